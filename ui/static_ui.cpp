/*
 * Runs a spoken menu: items come from a JSON file or from SetItems, one of them has the focus, and
 * gestures or keys move that focus or run the focused item's action. Taps, Enter and the right
 * slide meet in OnOneRightSlide, which looks first in m_actions by index and then at m_everyItem.
 * m_nPress counts the confirming presses of ConfirmPress and CheckAndSend, and SetFocus clears it
 * when the index changes. Panels are owned by the CListTouch stack, so an action may delete the
 * panel that started it. Two static members carry a Back from the popped panel to the one it
 * uncovers.
 */
#include "ui/static_ui.h"

#include <algorithm>

#include "data/datafile.h"
#include "data/sound.h"
#include "engine/types.h"
#include "host/host.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace {
constexpr unsigned kKeyReleased = 257;
constexpr const char kChoseSound[] = "sound/chose.ogg";
constexpr const char kClickSound[] = "sound/onclick.ogg";
}  // namespace

CStaticUI::CStaticUI(const char* menuFile, int type) {
    m_nType = type;
    m_jItems = Json::Value();
    if (menuFile != nullptr && ReadFileToJson(menuFile, m_jItems, true)) {
        m_nCount = static_cast<int>(NetE::JSize(m_jItems));
        m_nFocus = m_nCount > 0 ? 0 : -1;
        // While this constructor runs, a derived ItemText override is not reachable, so an item
        // whose "cmd" is an array of texts is left unspoken here.
        if (m_nCount > 0 && !NetE::JMember(NetE::JAt(m_jItems, 0), "cmd").isArray()) {
            SpeakItem(m_nFocus);
        }
    } else {
        m_nCount = 0;
        m_nFocus = -1;
    }
}

// [SECTION] Gestures and keys

void CStaticUI::OnOneChick(int index) {
    // Enter on an empty list arrives here with index -1 and stops. Otherwise the focus moves
    // first, because OnOneRightSlide acts on m_nFocus; tapping the same item again keeps the press
    // count.
    if (m_nCount < 1) return;
    SetFocus(index);
    OnOneRightSlide();
}

void CStaticUI::OnOneSlide(int index) {
    if (m_nCount <= 0 || index < 0 || index >= m_nCount) return;
    // A list of one item passes this test, since there is no other item to move to: it is spoken
    // again, without the chose sound.
    if (index == m_nFocus && m_nCount != 1) return;  // still on the same item: silent
    SetFocus(index);
    if (m_nCount != 1) PlayChose();
    SpeakItem(m_nFocus);
}

void CStaticUI::OnOneLeftSlide() {
    OnBackClicked();
}

void CStaticUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    Action act;
    if (m_nFocus < static_cast<int>(m_actions.size())) act = m_actions[m_nFocus];
    if (!act && m_everyItem) {
        // The index, item and handler are bound by value, so they stay valid if the handler
        // replaces m_jItems or pops this panel.
        const int index = m_nFocus;
        const Json::Value item = NetE::JAt(m_jItems, index);
        ItemAction every = m_everyItem;
        act = [every, index, item] { every(index, item); };
    }
    if (!act) {
        // An item that only informs says itself again rather than leaving the press silent.
        SpeakItem(m_nFocus);
        return;
    }
    PlayClick();
    // A copy runs, because the action may pop (and delete) this panel.
    act();
}

void CStaticUI::OnEndFromInput(std::string text) {
    if (m_nCount <= 0 || m_nFocus < 0 || m_nFocus >= m_nCount) return;
    // Items come from a file: only an object can take a value (writing a member into a
    // text or a number would throw).
    Json::Value& item = m_jItems[m_nFocus];
    if (item.isObject() || item.isNull()) item["value"] = text;
    // A field closed empty says so, rather than "You typed" with nothing after it or a
    // password of 0 characters.
    if (text.empty()) {
        // Cleared on this path too, so the secret mode does not carry over to later input.
        m_bSecretField = false;
        SpeakKey("inputNothing");
        return;
    }
    // A secret is never read back, only that it was taken.
    if (m_bSecretField) {
        m_bSecretField = false;
        SpeakKey("inputSecretOk", static_cast<int>(NetE::utf8_size(text)));
        return;
    }
    SpeakKey("inputOk", text);
}

void CStaticUI::OnEnter() {
    // One Back may uncover several panels in turn; the last to enter overwrites the earlier ones,
    // and SpeakUncovered speaks only that one.
    if (BackUnderway()) s_pUncovered = this;
}

void CStaticUI::SpeakUncovered() {
    CStaticUI* panel = s_pUncovered;
    s_pUncovered = nullptr;
    // Only when it is still on top: a panel uncovered on the way to another is gone.
    CListTouch* stack = Stack();
    if (panel == nullptr || stack == nullptr || stack->GetCurrUI() != panel) return;
    if (panel->m_nFocus < 0 || panel->m_nFocus >= panel->m_nCount) return;
    // Mode 1 queues the item behind the "return" message that OnBackClicked has just spoken; mode
    // 0 would cut that message off.
    panel->SpeakItem(panel->m_nFocus, 1);
}

void CStaticUI::OnBackClicked() {
    // The scope must open before PopTop so that OnEnter sees the Back. Its destructor runs after
    // this panel is deleted, which works because it touches static members only.
    BackScope back;
    SpeakKey("return");
    PopTop();  // this panel is gone now
}

void CStaticUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long /*extra*/) {
    if (msg != kKeyReleased) return;
    const bool moves = key == engine::kKeyUpArrow || key == engine::kKeyDownArrow ||
                       key == engine::kKeyKpHome || key == engine::kKeyEnd;
    // Only the moving keys are answered here. Left still reaches the switch, so the player can
    // leave an empty list.
    if (moves && m_nCount < 1) {
        SpeakKey("wu");  // an empty list says so rather than staying silent
        return;
    }
    switch (key) {
        case engine::kKeyEnd:
            if (m_nCount >= 1) KeyFocus(m_nCount - 1);
            break;
        case engine::kKeyLeftArrow:
            OnOneLeftSlide();
            break;
        case engine::kKeyRightArrow:
            OnOneRightSlide();
            break;
        case engine::kKeyUpArrow:
            if (m_nCount >= 1) OnKeyStep(-1);
            break;
        case engine::kKeyDownArrow:
            if (m_nCount >= 1) OnKeyStep(1);
            break;
        case engine::kKeyKpEnter:
            OnKeyEnter();
            break;
        case engine::kKeyKpHome:
            if (m_nCount >= 1) KeyFocus(0);
            break;
        default:
            break;
    }
}

void CStaticUI::OnKeyStep(int step) {
    // With 5 items and the focus on 4, a step of 1 gives 5, clamped to 4: the focus has not moved,
    // so "listEnd" is spoken. A list of one item takes the other branch and repeats its item.
    const int next = std::clamp(m_nFocus + step, 0, m_nCount - 1);
    if (next == m_nFocus && m_nCount > 1) {
        // Past either end the focus stays; the player hears which end it is.
        SpeakKey(step < 0 ? "listTop" : "listEnd");
    } else {
        PlayChose();
        OnOneSlide(next);
    }
    if (step < 0) {
        OnOneUpSlide();
    } else {
        OnOneDownSlide();
    }
}

void CStaticUI::OnKeyEnter() {
    OnOneChick(m_nFocus);
}

void CStaticUI::KeyFocus(int index) {
    PlayChose();
    SetFocus(index);
    // Unlike OnOneSlide, this speaks even when the focus did not change, so Home on the first item
    // repeats it.
    SpeakItem(m_nFocus);
}

// [SECTION] What the items do

void CStaticUI::OnItem(int index, Action act) {
    if (index < 0) return;
    // Resizing fills the gap with empty actions: setting item 3 in an empty table makes 4 entries,
    // and 0 to 2 count as having no action.
    if (static_cast<size_t>(index) >= m_actions.size()) m_actions.resize(index + 1);
    m_actions[index] = std::move(act);
}

void CStaticUI::OnItems(std::initializer_list<Action> acts) {
    int index = 0;
    for (const Action& act : acts) OnItem(index++, act);
}

void CStaticUI::OnConfirmedItem(int index, Action act, int threshold, const char* warnKey) {
    // The key is copied because the action outlives this call, and the caller's pointer may not.
    const std::string warn = warnKey ? warnKey : "";
    OnItem(index, [this, act = std::move(act), threshold, warn] {
        if (ConfirmPress(threshold, warn.empty() ? nullptr : warn.c_str())) act();
    });
}

void CStaticUI::OnEveryItem(ItemAction act) {
    m_everyItem = std::move(act);
}

CStaticUI::Action CStaticUI::PushMenu(const char* menuFile, int type) {
    const std::string file = menuFile;
    // The panel is built when the action runs, not when the table is filled, so the file is read
    // and its first item spoken at each opening.
    return [file, type] { PushPanel(new CStaticUI(file.c_str(), type)); };
}

void CStaticUI::OpenField(const char* promptKey, bool secret) {
    SpeakKey(promptKey);
    CListTouch* stack = Stack();
    if (stack == nullptr) return;
    stack->OpenInput(MessText(promptKey));
    if (CLTInput* field = stack->GetInput(); field != nullptr && secret) field->SetSecret(true);
    // The flag is written for plain fields as well, which clears one left by an earlier secret
    // field. OnEndFromInput reads it when the field closes.
    if (auto* panel = dynamic_cast<CStaticUI*>(stack->GetCurrUI())) panel->m_bSecretField = secret;
}

CStaticUI::Action CStaticUI::AskInput(const char* promptKey) {
    const std::string key = promptKey;
    return [key] { OpenField(key.c_str()); };
}

CStaticUI::Action CStaticUI::AskSecret(const char* promptKey) {
    const std::string key = promptKey;
    return [key] { OpenField(key.c_str(), true); };
}

bool CStaticUI::OpenNamed(const std::string& name, const Json::Value& arg) {
    if (Host().OpenPanel(name, arg)) return true;
    SpeakKey("notAvailable");
    return false;
}

CStaticUI::Action CStaticUI::Open(const char* name, Json::Value arg) {
    const std::string panel = name;
    return [panel, arg] { OpenNamed(panel, arg); };
}

CStaticUI::Action CStaticUI::NotYet() {
    return [] { SpeakKey("notAvailable"); };
}

void CStaticUI::OpenPage(const std::string& url) {
    // A refused address or a host without a page opener; an opener that starts and then
    // fails is reported by the host itself.
    if (!OperURL(url)) SpeakKey("pageOpenFail");
}

// [SECTION] Confirmation

bool CStaticUI::ConfirmPress(int threshold, const char* warnKey) {
    // Counted before comparing: with threshold 1 the first press gives 1 and is held back, the
    // second gives 2 and passes. Later presses pass too until the count is cleared.
    ++m_nPress;
    if (m_nPress > threshold) return true;
    if (warnKey != nullptr) {
        SpeakKey(warnKey);
    } else {
        SpeakItem(m_nFocus);
    }
    return false;
}

bool CStaticUI::CheckAndSend(PaidRequest p) {
    // A balance equal to the price is enough. The check is repeated on each press, so a balance
    // that drops between two presses still brings the refusal.
    if (p.balance < p.price) {
        if (!p.refusal.empty()) SpeakMess(p.refusal, 0);
        return false;
    }
    ++m_nPress;
    // With presses at 2, the first press speaks the confirmation and the second sends. Without
    // resetAfterSend the count stays at 2, so a third press sends again at once.
    if (m_nPress < p.presses) {
        if (!p.confirm.empty()) SpeakMess(p.confirm, 0);
        return false;
    }
    if (p.resetAfterSend) m_nPress = 0;
    Host().SendJson(p.request);
    return true;
}

// [SECTION] Items and speech

std::string CStaticUI::ItemText(int index) const {
    return NetE::JString(NetE::JMember(NetE::JAt(m_jItems, index), "cmd"));
}

void CStaticUI::SpeakItem(int index, int mode) const {
    if (index < 0 || index >= m_nCount) return;
    const std::string text = ItemText(index);
    if (!text.empty()) SpeakMess(text, mode);
}

void CStaticUI::SetFocus(int index) {
    // Clearing the count keeps a press made on one item from confirming another.
    if (index != m_nFocus) m_nPress = 0;
    m_nFocus = index;
}

void CStaticUI::SetItems(Json::Value items, int mode) {
    // Anything but an array becomes an empty list. The m_actions table is not touched, so actions
    // stay tied to their index even though the items there have changed.
    m_jItems = items.isArray() ? std::move(items) : Json::Value(Json::arrayValue);
    m_nCount = static_cast<int>(m_jItems.size());
    m_nPress = 0;
    m_nFocus = m_nCount > 0 ? 0 : -1;
    SpeakItem(m_nFocus, mode);
    CListTouch* stack = Stack();
    // An empty list has focus -1, but the stack is given 0.
    if (stack && stack->GetCurrUI() == this) stack->Reset(m_nCount, std::max(m_nFocus, 0));
}

void CStaticUI::ShowItems(Json::Value items) {
    SetItems(std::move(items));
    if (m_nCount == 0) SpeakKey("wu");
}

void CStaticUI::PlayClick() {
    PlaySound(kClickSound);
}
void CStaticUI::PlayChose() {
    PlaySound(kChoseSound);
}

CListTouch* CStaticUI::Stack() {
    return CListTouch::Layer();
}

CUIBase* CStaticUI::MakePanel(const char* name, const Json::Value& arg) {
    const vesk::PanelEntry* entry = vesk::FindPanel(name);
    return entry != nullptr ? entry->make(arg) : nullptr;
}

void CStaticUI::PopTop() {
    if (CListTouch* stack = Stack()) stack->PopUI();
}

// Takes ownership either way; without a stack the panel is already deleted on return, so the
// caller must not rely on the pointer.
void CStaticUI::PushPanel(CUIBase* panel) {
    if (CListTouch* stack = Stack()) {
        stack->PushUI(panel);
    } else {
        delete panel;  // no stack to own it
    }
}
