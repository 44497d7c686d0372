/*
 * Runs the game without a screen, drives it by touch and key, and reports what it spoke and
 * played. The constructor makes a temporary data root, clears the loaded tables and writes the
 * data files before it launches, because the game reads those files as it starts. Input helpers
 * pass events to the engine, and time moves only when the manual clock is advanced, which runs the
 * frames on the way. Readers take their answers from the records of the host and the audio, which
 * grow until ClearRecords. GM, the tables and the data search path are shared by the process, so
 * keep one HeadlessGame alive at a time.
 */
#include "tests/support/headless_game.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/splash_layer.h"
#include "config/settings.h"
#include "data/datafile.h"
#include "data/messinfo.h"
#include "data/save.h"
#include "net/json_safe.h"
#include "net/xxtea.h"

namespace vesk_test {

namespace {

// mkdtemp writes the chosen name over the X's, so the template must be a writable array. The
// answer is "" when no directory could be made.
std::string MakeTempRoot() {
    char templ[] = "/tmp/vesk-game-XXXXXX";
    const char* made = ::mkdtemp(templ);
    return made != nullptr ? made : "";
}

bool SceneHoldsSplash(engine::Scene* scene) {
    if (scene == nullptr) return false;
    for (engine::Node* child : scene->GetChildren()) {
        if (dynamic_cast<SplashLayer*>(child) != nullptr) return true;
    }
    return false;
}

}  // namespace

HeadlessGame::HeadlessGame() : HeadlessGame(Options{}) {}

HeadlessGame::HeadlessGame(Options options) : options_(std::move(options)), root_(MakeTempRoot()) {
    std::filesystem::create_directories(resources());
    std::filesystem::create_directories(root_ + "/files");
    SetDataSearchPath(resources(), root_ + "/files/");
    // The tables outlive a game, so what an earlier test loaded is dropped before this game's
    // files are written.
    CMessInfo::Reset();
    CSave::Reset();
    // The message table and the base information the game ships with.
    WriteData("messinfo.json", ReadSourceFile("res/messinfo.json"));
    WriteData("baseinfo.json", ReadSourceFile("res/baseinfo.json"), false);
    // Written after the shipped files, so an entry named like one of them replaces it for this
    // game.
    for (const Options::File& f : options_.files) WriteData(f.name, f.json, f.encipher);

    host_ = std::make_unique<host::RecordingActivity>(true);
    engine::HeadlessEngine::Options eo;
    eo.manualClock = &clock_.clock();
    eo.framesPerSecond = options_.framesPerSecond;
    eo.dataRoot = root_;
    engine_ = std::make_unique<engine::HeadlessEngine>(eo);
    // A constructor has no result to return, so a failed launch is reported to the test, which
    // goes on running. game() may then be null, and callers such as SessionWorld::StartGame check
    // it.
    if (options_.launch && !Launch()) ADD_FAILURE() << "the game layer did not start";
}

HeadlessGame::~HeadlessGame() {
    engine_.reset();  // deletes the scene and with it the game layer
    app_.reset();
    host_.reset();
    CMessInfo::Reset();
    CSave::Reset();
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

bool HeadlessGame::Launch() {
    app_ = std::make_unique<AppDelegate>(root_);
    if (!engine_->Launch(*app_)) return false;
    // The first frame runs the splash scene, which asks for the game's scene; the next
    // frame shows it.
    engine_->AdvanceFrames(1);
    // Has to be read between the two frames: after the second one the game's scene is the running
    // one.
    sawSplash_ = SceneHoldsSplash(engine_->director().GetRunningScene());
    engine_->AdvanceFrames(1);
    // A game layer that merely exists is not enough; it must hang in the scene being shown.
    return GM != nullptr && GM->GetParent() == engine_->director().GetRunningScene();
}

// Enciphers a copy in place, so the caller's text stays as it was. The key comes from the settings
// in force at the time of the call.
void HeadlessGame::WriteData(const std::string& name, const std::string& json, bool encipher) {
    std::string bytes = json;
    if (encipher) {
        XXTEAEncrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                     static_cast<unsigned int>(bytes.size()), vesk::Settings().dataFileKey.data());
    }
    const std::filesystem::path path = std::filesystem::path(resources()) / name;
    // The name may hold a subfolder, which must exist before the file can be opened.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened gives "" without an error, so a mistyped path shows up only later,
// as empty data.
std::string HeadlessGame::ReadSourceFile(const std::string& relative) {
    std::ifstream in(std::string(VESK_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each text becomes an object with a "cmd" member: {"Anna", "Bo"} gives
// [{"cmd":"Anna"},{"cmd":"Bo"}].
std::string HeadlessGame::MenuJson(const std::vector<std::string>& texts) {
    Json::Value items(Json::arrayValue);
    for (const std::string& t : texts) {
        Json::Value item;
        item["cmd"] = t;
        items.append(item);
    }
    return NetE::JCompact(items);
}

CStaticUI* HeadlessGame::PushMenu(const std::string& menuFile, int type) {
    CStaticUI* panel = new CStaticUI(menuFile.c_str(), type);
    GM->PushUI(panel);
    return panel;
}

std::vector<std::string> HeadlessGame::WalkItems() {
    // Throws away what was spoken before the walk, so the answer holds the walk alone.
    TakeSpoken();
    CUIBase* top = Top();
    if (top == nullptr) return {};
    Key(engine::kKeyKpHome);
    // Home already stands on the first item, so three items take two Downs. The walk ends early if
    // a key brings another panel to the top.
    for (int i = 1; i < top->m_nCount && Top() == top; ++i) Key(engine::kKeyDownArrow);
    return TakeSpoken();
}

// [SECTION] Fingers

void HeadlessGame::Down(int finger, engine::Vec2 p) {
    engine_->TouchBegan(finger, p);
}
void HeadlessGame::Move(int finger, engine::Vec2 p) {
    engine_->TouchMoved(finger, p);
}
void HeadlessGame::Up(int finger, engine::Vec2 p) {
    engine_->TouchEnded(finger, p);
}
void HeadlessGame::Cancel(int finger, engine::Vec2 p) {
    engine_->TouchCancelled(finger, p);
}

void HeadlessGame::Tap(engine::Vec2 p, uint64_t ms) {
    Down(0, p);
    AdvanceMs(ms);
    Up(0, p);
}

void HeadlessGame::Slide(engine::Vec2 from, engine::Vec2 to, uint64_t ms, int steps) {
    // Keeps the divisions by `steps` below from dividing by zero.
    if (steps < 1) steps = 1;
    Down(0, from);
    uint64_t spent = 0;
    for (int i = 1; i <= steps; ++i) {
        // Each time is worked out from the whole, so rounding does not add up: 100 ms in 3 steps
        // gives 33, 66 and 100, that is advances of 33, 33 and 34.
        const uint64_t at = ms * i / steps;
        AdvanceMs(at - spent);
        spent = at;
        const float f = static_cast<float>(i) / steps;
        Move(0, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    Up(0, to);
}

// With one step the finger rests for the 700 ms and then moves the whole way at once: Drag(-180)
// goes from y 600 straight to 420.
void HeadlessGame::Drag(float dy, int steps) {
    Slide(kCentre, {kCentre.x, kCentre.y + dy}, 700, steps);
}

void HeadlessGame::Fingers(int count, float dx, uint64_t ms) {
    // All fingers land before the clock moves, 100 units apart at x 100, 200, 300, so they count
    // as down together.
    for (int i = 0; i < count; ++i) Down(i, {100.0f + 100 * i, 500});
    AdvanceMs(ms);
    for (int i = 0; i < count; ++i) {
        const engine::Vec2 to{100.0f + 100 * i + dx, 500};
        // A tap sends no move at all, not even one of zero length.
        if (dx != 0) Move(i, to);
        Up(i, to);
    }
}

void HeadlessGame::Shake(uint64_t gapMs) {
    for (int i = 0; i < 4; ++i) {
        // The gap lies only between samples: four of them span three gaps, 300 ms by default.
        if (i > 0) AdvanceMs(gapMs);
        Accelerate(2.0, 0, 0);
    }
}

// [SECTION] Readers

std::vector<HeadlessGame::Speech> HeadlessGame::Spoken() const {
    std::vector<Speech> out;
    for (const auto& s : host_->Spoken()) out.push_back(Speech{s.text, s.mode});
    return out;
}

std::vector<std::string> HeadlessGame::SpokenTexts() const {
    std::vector<std::string> out;
    for (const auto& s : host_->Spoken()) out.push_back(s.text);
    return out;
}

std::vector<std::string> HeadlessGame::TakeSpoken() {
    const auto& spoken = host_->Spoken();
    std::vector<std::string> out;
    // spokenTaken_ is the position in the host's list up to which texts were handed out. Only
    // TakeSpoken moves it forward; the other readers see the whole list.
    for (size_t i = spokenTaken_; i < spoken.size(); ++i) out.push_back(spoken[i].text);
    spokenTaken_ = spoken.size();
    return out;
}

int HeadlessGame::EmptySpeeches() const {
    int n = 0;
    for (const auto& s : host_->Spoken()) n += s.text.empty();
    return n;
}

std::vector<std::string> HeadlessGame::Sounds() const {
    return engine_->audio().EffectsPlayed();
}

std::string HeadlessGame::Label() const {
    return g_item ? g_item->GetString() : std::string();
}

std::string HeadlessGame::Text(const char* key) {
    return CMessInfo::Text(key);
}

void HeadlessGame::ClearRecords() {
    host_->Clear();
    // Must go back together with the host's list: left at 5, it would hide the next five texts
    // from TakeSpoken.
    spokenTaken_ = 0;
    engine_->ClearRecords();
    engine_->audio().Clear();
}

}  // namespace vesk_test
