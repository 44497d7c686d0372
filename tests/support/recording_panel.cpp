/*
 * Turns each callback on a panel into one text entry of a log that several panels may share, and
 * can reduce that log to one line for comparison. The overrides do nothing but add their entry and
 * do not call the base class, so a test sees the calls and none of their usual effects. Entries
 * stand in call order across the panels that share a log.
 */
#include "tests/support/recording_panel.h"

#include "net/json_safe.h"

namespace vesk_test {

// `log` must not be null, as each entry is written through it. An empty panel starts with focus
// -1, any other with its first item.
RecordingPanel::RecordingPanel(std::string name, PanelLog log, int count, int type)
    : name_(std::move(name)), log_(std::move(log)) {
    m_nCount = count;
    m_nFocus = count > 0 ? 0 : -1;
    m_nType = type;
}

// Members are still alive in the destructor body, so the entry can be written; the log outlives
// the panel while the test holds its own pointer.
RecordingPanel::~RecordingPanel() {
    Note("~");
}

void RecordingPanel::OnBegan(const engine::Vec2&) {
    Note("OnBegan");
}
void RecordingPanel::OnMoved(const engine::Vec2&) {
    Note("OnMoved");
}
void RecordingPanel::OnEnded(const engine::Vec2&) {
    Note("OnEnded");
}
void RecordingPanel::OnOneChick(int index) {
    Note("OnOneChick(" + std::to_string(index) + ")");
}
void RecordingPanel::OnOneSlide(int index) {
    Note("OnOneSlide(" + std::to_string(index) + ")");
}
void RecordingPanel::OnOneLeftSlide() {
    Note("OnOneLeftSlide");
}
void RecordingPanel::OnOneRightSlide() {
    Note("OnOneRightSlide");
}
void RecordingPanel::OnOneUpSlide() {
    Note("OnOneUpSlide");
}
void RecordingPanel::OnOneDownSlide() {
    Note("OnOneDownSlide");
}
void RecordingPanel::OnEndFromInput(std::string text) {
    Note("OnEndFromInput(" + text + ")");
}
void RecordingPanel::OnAccelerate(const CAccelSample&) {
    Note("OnAccelerate");
}
void RecordingPanel::OnTwoChick() {
    Note("OnTwoChick");
}
void RecordingPanel::OnTwoRightSlide() {
    Note("OnTwoRightSlide");
}
void RecordingPanel::OnTwoLeftSlide() {
    Note("OnTwoLeftSlide");
}
void RecordingPanel::OnThreeChick() {
    Note("OnThreeChick");
}
void RecordingPanel::OnThreeRightSlide() {
    Note("OnThreeRightSlide");
}
void RecordingPanel::OnThreeLeftSlide() {
    Note("OnThreeLeftSlide");
}
void RecordingPanel::OnRock(bool fingerDown) {
    Note(fingerDown ? "OnRock(1)" : "OnRock(0)");
}
void RecordingPanel::OnUpdate(float) {
    Note("OnUpdate");
}
// Only the command number is logged, not the rest of the message.
void RecordingPanel::AnalyPack(Json::Value& msg) {
    Note("AnalyPack(" + std::to_string(NetE::JInt(msg, "cmd")) + ")");
}
void RecordingPanel::OnBackClicked() {
    Note("OnBackClicked");
}
void RecordingPanel::OnMenuClicked() {
    Note("OnMenuClicked");
}
void RecordingPanel::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    Note("OnWin32KeyEvent(" + std::to_string(msg) + "," + std::to_string(key) + "," +
         std::to_string(extra) + ")");
}
void RecordingPanel::OnEnter() {
    Note("OnEnter");
}
void RecordingPanel::OnExit() {
    Note("OnExit");
}

// Joins the kept entries with single spaces: "A.OnBegan", "A.OnOneChick(2)", "A.~" gives
// "A.OnOneChick(2) A.~". An empty log gives an empty string.
std::string RecordingPanel::Decided(const PanelLog& log) {
    // Each pattern starts with the dot that Note puts after the panel name, so it is found
    // whatever the length of that name. A new override that fires constantly needs an entry here,
    // or it will show up in the result.
    static const char* const kNoise[] = {".OnBegan",     ".OnMoved",      ".OnEnded",
                                         ".OnOneSlide(", ".OnAccelerate", ".OnUpdate"};
    std::string out;
    for (const std::string& entry : *log) {
        bool noise = false;
        for (const char* n : kNoise) noise = noise || entry.find(n) != std::string::npos;
        if (noise) continue;
        if (!out.empty()) out += ' ';
        out += entry;
    }
    return out;
}

}  // namespace vesk_test
