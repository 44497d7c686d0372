// CListTouch, the gesture layer: the panel stack (it owns the panels and deletes each one
// when it is popped), the finger lists of its entries, the shake detector and the one
// text field. It turns the engine's touches, keys and accelerometer samples into
// gestures for the top panel. The game layer derives from it. Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/events.h"
#include "engine/node.h"
#include "ui/gesture.h"
#include "ui/ui_base.h"

// The text field the player types into: the engine's field plus whether it holds the
// keyboard. The field node belongs to the layer it was added to; this object only
// borrows it and must be dropped before the field is removed.
class CLTInput : public engine::TextFieldDelegate {
public:
    static std::unique_ptr<CLTInput> Create(const std::string& prompt, engine::Size box,
                                            engine::HAlign align, const std::string& fontFile,
                                            float fontSize);
    ~CLTInput() override;

    // Takes the keyboard unless this field holds it already.
    bool attachWithIME();
    // Releases the keyboard when this field holds it.
    bool detachWithIME();
    engine::TextField* field() const { return field_; }
    std::string text() const;

    bool attached = false;

    void OnDetach(engine::TextField& field) override;

private:
    explicit CLTInput(engine::TextField* field) : field_(field) {}
    engine::TextField* field_;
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

private:
    struct Entry {
        vesk::ListTrack track;
        CUIBase* panel = nullptr;  // owned
        std::unique_ptr<CLTInput> input;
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
    // Removes the top entry's field; with `deliver` its text goes to OnEndFromInput.
    void CloseInput(bool deliver);
    void DispatchGesture(vesk::Gesture g, int index);

    std::vector<std::unique_ptr<Entry>> m_stack;
    uint64_t m_nextSerial = 1;
    vesk::ShakeDetector m_shake;
    bool m_bFingerDown = false;

    static CListTouch* s_layer;
};
