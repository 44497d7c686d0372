// CListTouch, the gesture layer: the panel stack (it owns the panels and deletes each one
// when it is popped), the finger lists of its entries, the shake detector and the one
// text field. It turns the engine's touches, keys and accelerometer samples into
// gestures for the top panel. The game layer derives from it. Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/events.h"
#include "engine/node.h"
#include "ui/gesture.h"
#include "ui/ui_base.h"

// The text field the player types into: the engine's one-line field plus whether it
// holds the keyboard. It is a node of the layer it was added to, which deletes it.
class CLTInput : public engine::TextField {
public:
    // A field with empty text showing `prompt` as its placeholder (when one is given).
    static CLTInput* create(const std::string& prompt, engine::Size box, engine::HAlign align,
                            const std::string& fontFile, float fontSize);

    // Takes the keyboard unless this field holds it already.
    bool attachWithIME();
    // Releases the keyboard when this field holds it.
    bool detachWithIME();
    // The engine calls this too when the keyboard closes by its own Done or Enter key.
    bool DetachWithIME() override;

    bool attached = false;

private:
    CLTInput() = default;
};

class CListTouch : public engine::Layer {
public:
    static constexpr float kUpdateInterval = 0.05f;
    static constexpr const char* kFontFile = "fonts/wqy-microhei.ttc";

    CListTouch();
    ~CListTouch() override;

    // The layer's set-up: the engine layer, the static layer pointer, the accelerometer
    // and the 0.05 s panel update. False when the engine layer does not initialise.
    virtual bool init();
    // Hands the engine's touches (one at a time) and keys to this layer's handlers.
    void RegisterInputListeners();
    // The layer the text field and the panels' stack calls go to (null before init).
    static CListTouch* Layer();

    // [SECTION] Panel stack. Everything is a no-op (or answers 0 / null) when it is empty.
    void PushUI(CUIBase* panel);
    void PopUI();
    CUIBase* GetCurrUI() const;
    int GetCurrUIType() const;
    size_t GetUICount() const { return m_stack.size(); }
    void Reset(int count, int index);
    void AnalyPackToUI(Json::Value& msg);
    engine::Vec2 GetMoveSpace() const;
    engine::Vec2 GetMoveSpeed() const;
    bool IsOpenInput() const;
    void OpenInput(const std::string& prompt);
    // The top entry's finger list (null when the stack is empty); for tests and panels
    // that read the scroll position.
    const vesk::ListTrack* GetTopTrack() const;
    // The open text field of the top entry, or null.
    CLTInput* GetInput() const;

    // [SECTION] Engine entry points.
    virtual bool onTouchBegan(const engine::Touch& touch);
    virtual void onTouchMoved(const engine::Touch& touch);
    virtual void onTouchEnded(const engine::Touch& touch);
    virtual void onTouchCancelled(const engine::Touch& touch);
    virtual void onAcceleration(const engine::Acceleration& sample);
    virtual void onKeyPressed(engine::KeyCode key);
    virtual void onKeyReleased(engine::KeyCode key);
    // Every 0.05 s: closes a field whose keyboard went away, else updates the top panel.
    void OnUpdate(float dt);

    // [SECTION] Gestures, each forwarded to the top panel.
    virtual void OnOneChick(int index);
    virtual void OnOneSlide(int index);
    virtual void OnOneLeftSlide();
    virtual void OnOneRightSlide();
    virtual void OnOneUpSlide();
    virtual void OnOneDownSlide();
    virtual void OnTwoChick();
    virtual void OnTwoRightSlide();
    virtual void OnTwoLeftSlide();
    virtual void OnThreeChick();
    virtual void OnThreeRightSlide();
    virtual void OnThreeLeftSlide();
    virtual void OnRock(bool fingerDown);
    virtual void OnEndFromInput(std::string text);
    virtual void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra);
    virtual void KeyBackClicked();
    virtual void KeyMenuClicked();

protected:
    bool IsFingerDown() const { return m_bFingerDown; }
    // Deletes every panel, top first, without OnEnter (the layer is going away).
    void DeleteAllUI();

private:
    struct Entry {
        vesk::ListTrack track;
        CUIBase* panel = nullptr;   // owned
        CLTInput* input = nullptr;  // a child of the layer while the field is open
        bool inputActive = false;
        uint64_t serial = 0;  // tells a new entry from a popped one at the same address
    };

    Entry* Top() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    bool IsTop(const Entry* e, uint64_t serial) const {
        return Top() == e && e != nullptr && e->serial == serial;
    }
    CUIBase* TopPanel() const {
        Entry* e = Top();
        return e ? e->panel : nullptr;
    }
    // Calls a panel operation on the top panel, when there is one.
    template <typename... Params, typename... Args>
    void Forward(void (CUIBase::*op)(Params...), Args&&... args) {
        if (CUIBase* p = TopPanel()) (p->*op)(std::forward<Args>(args)...);
    }
    // Removes the top entry's field; with `deliver` its text goes to OnEndFromInput.
    void CloseInput(bool deliver);
    void DispatchGesture(vesk::Gesture g, int index);

    std::vector<std::unique_ptr<Entry>> m_stack;
    uint64_t m_nextSerial = 1;
    vesk::ShakeDetector m_shake;
    bool m_bFingerDown = false;

    static CListTouch* s_layer;
};
