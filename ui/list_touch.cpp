/*
 * Turns raw touches, keys and accelerometer samples into calls on the panel at the top of a stack,
 * and runs the one-line text field that belongs to a stack entry. A touch is looked up in the top
 * entry's track, the vesk functions update that track and name a gesture, and DispatchGesture
 * sends it through a virtual handler to the panel. A panel may push or pop panels inside such a
 * call, so the touch handlers check the entry by address and serial before they go on. init does
 * not register touches and keys; RegisterInputListeners does that separately.
 */
#include "ui/list_touch.h"

#include <cassert>
#include <cmath>
#include <utility>

#include "engine/action.h"
#include "engine/director.h"
#include "host/host.h"
#include "net/clock.h"

namespace {

// The message code onKeyReleased passes to OnWin32KeyEvent, which compares against it before it
// lets Enter close a field.
constexpr unsigned kKeyReleased = 257;
// Length of one fade, so a full blink, out and in again, takes 0.5 s.
constexpr float kBlinkSeconds = 0.25f;
constexpr float kInputFontSize = 40;
constexpr int kInputZOrder = 1;
constexpr const char kUpdateKey[] = "CListTouch::OnUpdate";

}  // namespace

// [SECTION] CLTInput

CLTInput* CLTInput::create(const std::string& prompt, engine::Size box, engine::HAlign align,
                           const std::string& fontFile, float fontSize) {
    CLTInput* field = new CLTInput();
    field->InitWithPlaceholder(prompt, box, align, fontFile, fontSize);
    return field;
}

bool CLTInput::attachWithIME() {
    // attached changes only with the engine's answer, so a refused keyboard leaves it false and
    // OnUpdate then closes the field.
    if (!attached) attached = AttachWithIME();
    return attached;
}

bool CLTInput::detachWithIME() {
    if (!attached) return false;
    // This goes through the override below, which clears attached itself; when the engine refuses,
    // attached stays true and the result is false.
    if (DetachWithIME()) attached = false;
    return !attached;
}

bool CLTInput::DetachWithIME() {
    const bool released = engine::TextField::DetachWithIME();
    // Only the flag changes here. When the engine closes the keyboard, the field stays in the
    // layer until the next OnUpdate sees the flag, so it is not removed inside its own call.
    if (released) attached = false;
    return released;
}

// [SECTION] Layer set-up

CListTouch* CListTouch::s_layer = nullptr;

CListTouch::CListTouch() = default;

CListTouch::~CListTouch() {
    DeleteAllUI();
    if (s_layer == this) s_layer = nullptr;
}

void CListTouch::DeleteAllUI() {
    // Top first, each while its entry is still on the stack, so that a destructor calling
    // Reset reaches its own entry. No OnEnter: nothing is shown again.
    while (!m_stack.empty()) {
        Entry* e = m_stack.back().get();
        CUIBase* panel = e->panel;
        // Cleared before the delete, so a gesture or text forwarded during the destructor finds no
        // panel instead of one half destroyed.
        e->panel = nullptr;
        delete panel;
        // An open field is a child node and goes with the layer's children.
        m_stack.pop_back();
    }
}

CListTouch* CListTouch::Layer() {
    return s_layer;
}

bool CListTouch::init() {
    if (!engine::Layer::Init()) return false;
    // Set only once the engine layer is up, so a failed init leaves Layer() as it was.
    s_layer = this;
    m_shake = vesk::ShakeDetector();
    m_bFingerDown = false;
    engine::Director* director = engine::Director::Get();
    assert(director && "the gesture layer needs a running engine");
    engine::AccelerationListener accel;
    accel.onSample = [this](const engine::Acceleration& a) { onAcceleration(a); };
    director->AddAccelerationListener(this, std::move(accel));
    director->SetAccelerometerEnabled(true);
    Schedule(kUpdateKey, kUpdateInterval, [this](float dt) { OnUpdate(dt); });
    return true;
}

void CListTouch::RegisterInputListeners() {
    engine::TouchListener touch;
    touch.onBegan = [this](const engine::Touch& t) { return onTouchBegan(t); };
    touch.onMoved = [this](const engine::Touch& t) { onTouchMoved(t); };
    touch.onEnded = [this](const engine::Touch& t) { onTouchEnded(t); };
    touch.onCancelled = [this](const engine::Touch& t) { onTouchCancelled(t); };
    engine::Director::Get()->AddTouchListener(this, std::move(touch));
    engine::KeyListener keys;
    keys.onPressed = [this](engine::KeyCode k) { onKeyPressed(k); };
    keys.onReleased = [this](engine::KeyCode k) { onKeyReleased(k); };
    engine::Director::Get()->AddKeyListener(this, std::move(keys));
}

// [SECTION] Panel stack

void CListTouch::PushUI(CUIBase* panel) {
    // The covered panel hears OnExit while it is still on top. The new panel gets no OnEnter here;
    // that call is kept for a panel uncovered by PopUI.
    if (CUIBase* below = TopPanel()) below->OnExit();
    auto e = std::make_unique<Entry>();
    e->panel = panel;
    // Serials only grow, so an entry allocated at the address of a popped one still fails IsTop.
    e->serial = m_nextSerial++;
    const int count = panel ? panel->m_nCount : 0;
    e->track.itemCount = count;
    // The last position inside the list: 3 items of height 100 end at 299, and an empty list ends
    // at -1.
    e->track.listEnd = count * e->track.itemHeight - 1;
    m_stack.push_back(std::move(e));
}

void CListTouch::PopUI() {
    if (m_stack.empty()) return;
    // The panel is deleted while its entry is still on the stack, so that a destructor
    // calling Reset (to drop its text field) reaches its own entry.
    Entry* e = m_stack.back().get();
    CUIBase* panel = e->panel;
    e->panel = nullptr;
    delete panel;
    assert(!m_stack.empty() && m_stack.back().get() == e && "a panel destructor changed the stack");
    if (e->input) {
        // A panel that left its field open: the field goes with it.
        e->input->detachWithIME();
        RemoveChild(e->input);
        e->input = nullptr;
        disableTalkBack();
    }
    m_stack.pop_back();
    // Called after the old entry is gone, so the uncovered panel sees itself as the top and can
    // open a field or push again.
    if (CUIBase* top = TopPanel()) top->OnEnter();
}

CUIBase* CListTouch::GetCurrUI() const {
    return TopPanel();
}

int CListTouch::GetCurrUIType() const {
    CUIBase* p = TopPanel();
    return p ? p->m_nType : 0;
}

void CListTouch::Reset(int count, int index) {
    Entry* e = Top();
    if (e == nullptr) return;
    e->track.Describe(count, index);
    // The field is dropped without delivering its text, since that text was meant for the list
    // being replaced.
    if (e->inputActive) CloseInput(false);
}

void CListTouch::AnalyPackToUI(Json::Value& msg) {
    // Only the panels that were on the stack when the message came hear it. A handler may
    // push or pop panels, so the walk goes by index and re-checks the size.
    const size_t n = m_stack.size();
    for (size_t i = 0; i < n && i < m_stack.size(); ++i) {
        // Covered panels hear the message too, bottom first, and they share one msg, so a change
        // made by one is seen by those above it.
        if (CUIBase* p = m_stack[i]->panel) p->AnalyPack(msg);
    }
}

engine::Vec2 CListTouch::GetMoveSpace() const {
    Entry* e = Top();
    return e ? e->track.moveSpace : engine::Vec2{};
}

engine::Vec2 CListTouch::GetMoveSpeed() const {
    Entry* e = Top();
    return e ? e->track.moveSpeed : engine::Vec2{};
}

bool CListTouch::IsOpenInput() const {
    Entry* e = Top();
    return e != nullptr && e->inputActive;
}

const vesk::ListTrack* CListTouch::GetTopTrack() const {
    Entry* e = Top();
    return e ? &e->track : nullptr;
}

CLTInput* CListTouch::GetInput() const {
    Entry* e = Top();
    return e ? e->input : nullptr;
}

// [SECTION] Text field

void CListTouch::OpenInput(const std::string& prompt) {
    Entry* e = Top();
    // One field per entry: a second call while one is open changes nothing, not even the prompt.
    if (e == nullptr || e->input) return;
    const engine::Size win = engine::Director::Get()->GetWinSize();
    CLTInput* field = CLTInput::create(prompt, engine::Size{win.width, win.height / 2},
                                       engine::HAlign::kCenter, kFontFile, kInputFontSize);
    AddChild(field, kInputZOrder);
    // Paired with the disableTalkBack calls in CloseInput and PopUI; another way of dropping the
    // field needs the same call.
    enableTalkBack();
    field->SetAnchorPoint(engine::Vec2{0, 0});
    field->SetPosition(engine::Vec2{0, 0});
    field->attachWithIME();
    field->RunAction(std::make_unique<engine::RepeatForever>(
        engine::Sequence::Of(std::make_unique<engine::FadeOut>(kBlinkSeconds),
                             std::make_unique<engine::FadeIn>(kBlinkSeconds))));
    e->input = field;
    e->inputActive = true;
}

void CListTouch::CloseInput(bool deliver) {
    Entry* e = Top();
    if (e == nullptr || !e->input) return;
    CLTInput* field = e->input;
    if (e->inputActive) {
        // The blink repeats forever and may stop in mid-fade, so the opacity is put back to full
        // by hand.
        field->StopAllActions();
        field->SetOpacity(255);
    }
    field->detachWithIME();
    disableTalkBack();
    // The text is copied out before RemoveChild, because the layer deletes the field with it.
    std::string text = field->GetText();
    RemoveChild(field);
    e->input = nullptr;
    e->inputActive = false;
    // Last on purpose: the entry is already free of its field, so the handler may open a new one,
    // and it may also pop the panel, after which e must not be used.
    if (deliver) OnEndFromInput(std::move(text));
}

// [SECTION] Touches

bool CListTouch::onTouchBegan(const engine::Touch& touch) {
    m_bFingerDown = true;
    Entry* e = Top();
    if (e == nullptr) return true;
    vesk::TrackBegan(e->track, touch.id, touch.location, EGetTickCount());
    if (e->panel) e->panel->OnBegan(touch.location);
    return true;
}

void CListTouch::onTouchMoved(const engine::Touch& touch) {
    Entry* e = Top();
    // While a field is open, moves neither scroll the list nor reach the panel.
    if (e == nullptr || e->input) return;
    const int record = vesk::FindDownRecord(e->track, touch.id);
    if (record < 0 || !vesk::IsNewPosition(e->track, record, touch.location)) return;
    // Taken before the panel runs, because e may be a dangling pointer afterwards; IsTop compares
    // the address first and reads the serial only on a match.
    const uint64_t serial = e->serial;
    if (e->panel) e->panel->OnMoved(touch.location);
    if (!IsTop(e, serial)) return;  // the panel went away in OnMoved
    // A sideways move is a slide on its way, not a look along the list: it says the item
    // only when it lands on another one (a one-item list would repeat it at every step).
    const vesk::GPoint last = e->track.fingers[record].last;
    // Measured from the finger's previous position, so it must come before TrackMoved. A step of
    // 30 across and 10 down is sideways; equal distances are not.
    const bool sideways = std::abs(touch.location.x - last.x) > std::abs(touch.location.y - last.y);
    const int before = e->track.Position();
    vesk::TrackMoved(e->track, record, touch.location);
    if (sideways && e->track.Position() == before) return;
    OnOneSlide(e->track.Position());
}

void CListTouch::onTouchEnded(const engine::Touch& touch) {
    m_bFingerDown = false;
    Entry* e = Top();
    if (e == nullptr) return;
    const int record = vesk::FindDownRecord(e->track, touch.id);
    // Read before TrackEnded, which takes it as an input to its decision.
    const bool inputOpen = e->input != nullptr;
    const vesk::EndDecision d =
        vesk::TrackEnded(e->track, record, touch.location, EGetTickCount(), inputOpen);
    if (d.lifted == 1 && inputOpen) {
        // A tap outside the field finishes the typing and delivers the text; a tap on it leaves it
        // open. Neither becomes a gesture for the panel.
        if (!e->input->HitTest(d.last)) CloseInput(true);
        return;
    }
    const uint64_t serial = e->serial;
    if (d.oneFingerEnded && e->panel) {
        e->panel->OnEnded(d.last);
        if (!IsTop(e, serial)) return;
    }
    // Nothing reads e after this, so the gesture handler is free to pop the panel.
    DispatchGesture(d.gesture, d.index);
}

void CListTouch::onTouchCancelled(const engine::Touch& touch) {
    onTouchEnded(touch);  // the game layer's version, which may speak first
    // The end is handled first, then the track starts over at item 0 with the same count. The top
    // is fetched again because the end may have popped the entry.
    if (Entry* e = Top()) Reset(e->track.itemCount, 0);
}

void CListTouch::DispatchGesture(vesk::Gesture g, int index) {
    using vesk::Gesture;
    // Only kOneChick uses the index; the slides and the gestures of more fingers concern the panel
    // as a whole.
    switch (g) {
        case Gesture::kNone:
            break;
        case Gesture::kOneChick:
            OnOneChick(index);
            break;
        case Gesture::kOneLeftSlide:
            OnOneLeftSlide();
            break;
        case Gesture::kOneRightSlide:
            OnOneRightSlide();
            break;
        case Gesture::kOneUpSlide:
            OnOneUpSlide();
            break;
        case Gesture::kOneDownSlide:
            OnOneDownSlide();
            break;
        case Gesture::kTwoChick:
            OnTwoChick();
            break;
        case Gesture::kTwoRightSlide:
            OnTwoRightSlide();
            break;
        case Gesture::kTwoLeftSlide:
            OnTwoLeftSlide();
            break;
        case Gesture::kThreeChick:
            OnThreeChick();
            break;
        case Gesture::kThreeRightSlide:
            OnThreeRightSlide();
            break;
        case Gesture::kThreeLeftSlide:
            OnThreeLeftSlide();
            break;
    }
}

// [SECTION] Accelerometer, keys, update

void CListTouch::onAcceleration(const engine::Acceleration& sample) {
    if (CUIBase* p = TopPanel()) p->OnAccelerate(CAccelSample{sample.x, sample.y, sample.z});
    // The detector gets each sample even with an empty stack. OnRock looks the top up again, so a
    // panel popped by OnAccelerate is not called.
    if (m_shake.Sample(sample.x, sample.y, sample.z, EGetTickCount())) OnRock(m_bFingerDown);
}

void CListTouch::onKeyPressed(engine::KeyCode /*key*/) {}

void CListTouch::onKeyReleased(engine::KeyCode key) {
    if (key == engine::kKeyBack) {
        KeyBackClicked();
    } else if (key == engine::kKeyMenu) {
        KeyMenuClicked();
    } else {
        OnWin32KeyEvent(kKeyReleased, static_cast<unsigned>(key), 0);
    }
}

void CListTouch::OnUpdate(float dt) {
    Entry* e = Top();
    if (e == nullptr || e->panel == nullptr) return;
    // Catches a field whose keyboard was closed by its own key. The text is delivered as if Enter
    // had been pressed, and the panel misses this one update.
    if (e->input && !e->input->attached) {
        CloseInput(true);
        return;
    }
    e->panel->OnUpdate(dt);
}

// [SECTION] Gestures to the top panel

void CListTouch::OnOneChick(int index) {
    // Forward finds the top panel at the moment of the call and does nothing without one, so these
    // handlers need no check of their own. They are virtual, so a derived layer can act before or
    // instead of the panel.
    Forward(&CUIBase::OnOneChick, index);
}

void CListTouch::OnOneSlide(int index) {
    Forward(&CUIBase::OnOneSlide, index);
}

void CListTouch::OnOneLeftSlide() {
    Forward(&CUIBase::OnOneLeftSlide);
}

void CListTouch::OnOneRightSlide() {
    Forward(&CUIBase::OnOneRightSlide);
}

void CListTouch::OnOneUpSlide() {
    Forward(&CUIBase::OnOneUpSlide);
}

void CListTouch::OnOneDownSlide() {
    Forward(&CUIBase::OnOneDownSlide);
}

void CListTouch::OnTwoChick() {
    Forward(&CUIBase::OnTwoChick);
}

void CListTouch::OnTwoRightSlide() {
    Forward(&CUIBase::OnTwoRightSlide);
}

void CListTouch::OnTwoLeftSlide() {
    Forward(&CUIBase::OnTwoLeftSlide);
}

void CListTouch::OnThreeChick() {
    Forward(&CUIBase::OnThreeChick);
}

void CListTouch::OnThreeRightSlide() {
    Forward(&CUIBase::OnThreeRightSlide);
}

void CListTouch::OnThreeLeftSlide() {
    Forward(&CUIBase::OnThreeLeftSlide);
}

void CListTouch::OnRock(bool fingerDown) {
    Forward(&CUIBase::OnRock, fingerDown);
}

void CListTouch::OnEndFromInput(std::string text) {
    Forward(&CUIBase::OnEndFromInput, text);
}

void CListTouch::KeyMenuClicked() {
    Forward(&CUIBase::OnMenuClicked);
}

void CListTouch::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    Entry* e = Top();
    if (e == nullptr) return;
    // An open field takes the keys: the panel hears none of them, and only a released Enter, on
    // either part of the keyboard, has an effect.
    if (!e->input) {
        if (e->panel) e->panel->OnWin32KeyEvent(msg, key, extra);
        return;
    }
    if (msg == kKeyReleased && (key == engine::kKeyEnter || key == engine::kKeyKpEnter)) {
        CloseInput(true);
    }
}

void CListTouch::KeyBackClicked() {
    // The typed text is thrown away, and the same key press still goes on to the panel as
    // OnBackClicked.
    if (IsOpenInput() || GetInput()) CloseInput(false);
    if (CUIBase* p = TopPanel()) p->OnBackClicked();
}
