// CStaticUI, the menu panel: items read from a menu file (or filled at run time), the
// default focus walk, the key table, and the pieces of the panel pattern every panel
// reuses: a table of what each item does, the "play the click, then act" step, the
// confirmation counter and speaking by message key. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "data/format.h"
#include "ui/speak.h"
#include "ui/ui_base.h"

class CListTouch;

class CStaticUI : public CUIBase {
public:
    using Action = std::function<void()>;
    using ItemAction = std::function<void(int index, const Json::Value& item)>;

    // Reads the menu file `menuFile` deciphered (an empty name gives no items, for panels
    // that fill their items at run time) and speaks the first item.
    explicit CStaticUI(const char* menuFile, int type = 0);
    ~CStaticUI() override {
        if (s_pUncovered == this) s_pUncovered = nullptr;
    }

    void OnOneChick(int index) override;
    void OnOneSlide(int index) override;
    void OnOneLeftSlide() override;
    void OnOneRightSlide() override;
    void OnOneUpSlide() override {}
    void OnOneDownSlide() override {}
    void OnEndFromInput(std::string text) override;
    void OnBackClicked() override;
    // Uncovered by a Back: the focused item follows the "Back", so the player hears
    // where they are.
    void OnEnter() override;
    // The keys: Left and Right slide, Home and End jump, Up and Down step (OnKeyStep),
    // Enter acts (OnKeyEnter). A panel that steps or acts otherwise overrides the hook.
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    // Up (-1) or Down (1) with at least one item: the chose sound and a finger's move.
    virtual void OnKeyStep(int step);
    // Enter: a tap on the focused item.
    virtual void OnKeyEnter();

    // [SECTION] What the items do.
    // Item `index` acts on a right slide or a tap: the click plays, then `act` runs.
    void OnItem(int index, Action act);
    // The actions of items 0, 1, 2... in menu file order (nullptr: the item does nothing):
    //   OnItems({Push<CLobbyUI>(), AskInput("inputName"), nullptr, [this] { Quit(); }});
    void OnItems(std::initializer_list<Action> acts);
    // Like OnItem, but only a press after `threshold` earlier presses on the same item
    // acts; the earlier ones speak the item again, or the message `warnKey` when given.
    void OnConfirmedItem(int index, Action act, int threshold = 1, const char* warnKey = nullptr);
    // Every item without an action of its own (items built at run time): `act` gets the
    // index and the item.
    void OnEveryItem(ItemAction act);

    // Actions for the table: push a panel, push a plain menu panel, open a text field.
    template <typename Panel, typename... Args>
    static Action Push(Args... args) {
        return [=] { PushPanel(new Panel(args...)); };
    }
    static Action PushMenu(const char* menuFile, int type);
    // Speaks the prompt `promptKey` and opens a text field with it; a secret field (a
    // password) shows and speaks a star per character, never what was typed.
    static Action AskInput(const char* promptKey = "inputMess");
    static Action AskSecret(const char* promptKey = "inputPwd");
    static void OpenField(const char* promptKey, bool secret = false);
    // Opens the registered panel `name` through the host; while its family is not built
    // (nothing opens) the player hears "notAvailable" instead of silence. True when it opened.
    static bool OpenNamed(const std::string& name, const Json::Value& arg = Json::Value());
    static Action Open(const char* name, Json::Value arg = Json::Value());
    // An item whose panel is not built yet: says so.
    static Action NotYet();
    // Opens a web page outside the game; "pageOpenFail" when it cannot be handed over.
    static void OpenPage(const std::string& url);

    // [SECTION] Confirmation.
    // Counts a press on the focused item; true when the count is above `threshold`.
    // Until then the focused item is spoken again (or the message `warnKey`).
    bool ConfirmPress(int threshold = 1, const char* warnKey = nullptr);
    // One request that costs: when `balance` is below `price` the player hears `refusal`
    // and no press is counted; otherwise the press is counted, each press before the
    // `presses`th speaks `confirm`, and that press or a later one sends `request`
    // (after which the count starts over when `resetAfterSend`). An empty text is not
    // spoken; a request with nothing to pay leaves the price at 0.
    struct PaidRequest {
        int64_t balance = 0;
        int64_t price = 0;
        std::string refusal;
        std::string confirm;
        Json::Value request;
        int presses = 2;
        bool resetAfterSend = false;
    };
    // True when it sent (a panel that closes itself after sending does so on true).
    bool CheckAndSend(PaidRequest p);
    int m_nPress = 0;             // presses on the focused item; moving the focus starts over
    bool m_bSecretField = false;  // the field open on this panel takes a secret

    // [SECTION] Items and speech.
    // The spoken text of item `index`: its "cmd" when that is a text, "" otherwise. A
    // panel whose items hold one text per state overrides it to pick the current one.
    virtual std::string ItemText(int index) const;
    void SpeakItem(int index, int mode = 0) const;
    // Moves the focus (the press counter starts over on another item).
    void SetFocus(int index);
    // Replaces the items (a run-time list): count, focus 0 (or -1 when empty), the first
    // item spoken with `mode`, and the finger list re-described when the panel is on top.
    void SetItems(Json::Value items, int mode = 0);
    // SetItems, and an empty list says "none" rather than nothing.
    void ShowItems(Json::Value items);

    template <typename... Args>
    static void SpeakKey(const char* key, const Args&... args) {
        ::SpeakKey(key, args...);
    }
    template <typename... Args>
    static void SpeakKeyQueued(const char* key, const Args&... args) {
        ::SpeakKeyQueued(key, args...);
    }
    static void PlayClick();
    static void PlayChose();

    // While a Back pops panels: a panel uncovered meanwhile (OnEnter) was reached by
    // Back, not uncovered for a moment by a panel making way for the next one.
    class BackScope {
    public:
        BackScope() { ++s_nBackDepth; }
        // The Back is over: the menu it uncovered last says where the player is.
        ~BackScope() {
            if (--s_nBackDepth == 0) SpeakUncovered();
        }
        BackScope(const BackScope&) = delete;
        BackScope& operator=(const BackScope&) = delete;
    };
    static bool BackUnderway() { return s_nBackDepth > 0; }

    // The gesture layer holding the panel stack (null before it is initialised).
    static CListTouch* Stack();
    static void PushPanel(CUIBase* panel);
    // Pops the panel on top (the caller's own panel: it is deleted, so nothing of it may
    // be touched afterwards).
    static void PopTop();
    // A new registered panel `name` (made from `arg`), not pushed; null when no such
    // panel is registered.
    static CUIBase* MakePanel(const char* name, const Json::Value& arg = Json::Value());

private:
    static inline int s_nBackDepth = 0;
    // The menu a Back uncovered that does not say itself (see OnEnter); null: none.
    static inline CStaticUI* s_pUncovered = nullptr;
    static void SpeakUncovered();
    // Moves the focus by a key: the chose sound, the focus, the item spoken.
    void KeyFocus(int index);

    std::vector<Action> m_actions;  // by item index; empty entries have none
    ItemAction m_everyItem;
};
