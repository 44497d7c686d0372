/*
 * Runs the director without a window and keeps a record of what the scene does. In manual mode
 * AdvanceMs and AdvanceFrames pick frame times from a fixed grid and hand them to RunFrameAt,
 * which moves the clock and then draws; RunRealTime draws by the steady clock instead. Injected
 * touches, keys and samples go straight to the director's dispatch methods, while typing goes to
 * the field that holds the keyboard. Nodes report back through the On... callbacks, which append
 * copies to the record lists until ClearRecords empties them.
 */
#include "engine/headless/headless.h"

#include <stdlib.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace engine {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;

// The casts rely on Kind() matching the real class; a text field is a label too, so both share one
// branch.
std::string NameOf(const Node& node) {
    switch (node.Kind()) {
        case NodeKind::kLabel:
        case NodeKind::kTextField:
            return static_cast<const Label&>(node).GetString();
        case NodeKind::kSprite:
            return static_cast<const Sprite&>(node).GetName();
        default:
            return "";
    }
}

std::string MakeTempRoot() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vesk-headless-XXXXXX");
    // mkdtemp writes the final name over the X characters, so it needs the string's own buffer. An
    // empty result leaves the engine without a writable folder.
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

HeadlessAudio::Call Op(const char* op, const std::string& file = "") {
    HeadlessAudio::Call c;
    c.op = op;
    c.file = file;
    return c;
}

}  // namespace

// [SECTION] HeadlessAudio

unsigned HeadlessAudio::PlayEffect(const std::string& file, bool loop, float pitch, float pan,
                                   float gain) {
    const unsigned id = nextId_++;
    active_.push_back(id);
    // The effects volume is recorded beside the gain, not multiplied into it, so a test can check
    // each separately.
    calls_.push_back({"PlayEffect", file, loop, pitch, pan, gain, effectsVolume_, id});
    return id;
}

void HeadlessAudio::PreloadEffect(const std::string& file) {
    calls_.push_back(Op("PreloadEffect", file));
}

void HeadlessAudio::StopEffect(unsigned id) {
    // An id that is not active erases nothing, but the call is recorded all the same.
    std::erase(active_, id);
    Call c = Op("StopEffect");
    c.id = id;
    calls_.push_back(c);
}

void HeadlessAudio::PauseAllEffects() {
    effectsPaused_ = true;
    calls_.push_back(Op("PauseAllEffects"));
}

void HeadlessAudio::ResumeAllEffects() {
    effectsPaused_ = false;
    calls_.push_back(Op("ResumeAllEffects"));
}

void HeadlessAudio::StopAllEffects() {
    active_.clear();
    // Stopping also lifts the pause, so effects started afterwards do not count as paused.
    effectsPaused_ = false;
    calls_.push_back(Op("StopAllEffects"));
}

void HeadlessAudio::SetEffectsVolume(float volume) {
    // The clamped value is what gets stored and recorded: a volume of 1.5 shows up as 1.
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
    Call c = Op("SetEffectsVolume");
    c.volume = effectsVolume_;
    calls_.push_back(c);
}

void HeadlessAudio::PlayBackgroundMusic(const std::string& file, bool loop) {
    music_ = MusicState::kPlaying;
    musicFile_ = file;
    musicLoop_ = loop;
    Call c = Op("PlayBackgroundMusic", file);
    c.loop = loop;
    c.volume = musicVolume_;
    calls_.push_back(c);
}

void HeadlessAudio::PauseBackgroundMusic() {
    // Stopped music stays stopped here, so a later resume cannot start it. The call is recorded
    // whatever the state.
    if (music_ == MusicState::kPlaying) music_ = MusicState::kPaused;
    calls_.push_back(Op("PauseBackgroundMusic", musicFile_));
}

void HeadlessAudio::ResumeBackgroundMusic() {
    if (music_ == MusicState::kPaused) music_ = MusicState::kPlaying;
    calls_.push_back(Op("ResumeBackgroundMusic", musicFile_));
}

void HeadlessAudio::StopBackgroundMusic() {
    // The file name is kept, so GetMusicFile still names the last music after a stop.
    music_ = MusicState::kStopped;
    calls_.push_back(Op("StopBackgroundMusic", musicFile_));
}

void HeadlessAudio::SetBackgroundMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    Call c = Op("SetBackgroundMusicVolume");
    c.volume = musicVolume_;
    calls_.push_back(c);
}

std::vector<std::string> HeadlessAudio::EffectsPlayed() const {
    std::vector<std::string> files;
    for (const auto& c : calls_) {
        if (c.op == "PlayEffect") files.push_back(c.file);
    }
    return files;
}

std::vector<HeadlessAudio::Call> HeadlessAudio::CallsOf(const std::string& op) const {
    std::vector<Call> out;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out),
                 [&](const Call& c) { return c.op == op; });
    return out;
}

// [SECTION] HeadlessEngine: set-up

HeadlessEngine::HeadlessEngine() : HeadlessEngine(Options{}) {}

HeadlessEngine::HeadlessEngine(Options options) : options_(std::move(options)) {
    assert(options_.framesPerSecond > 0 && "a frame rate of zero");
    // In real mode clock_ stays null, which is what the asserts in the Advance methods test. A
    // clock passed in by the caller is borrowed and must outlive the engine.
    if (options_.clock == ClockMode::kManual) {
        clock_ = options_.manualClock;
        if (clock_ == nullptr) {
            ownClock_ = std::make_unique<NetE::ScopedManualClock>();
            clock_ = &ownClock_->clock();
        }
    }
    dataRoot_ = options_.dataRoot;
    if (dataRoot_.empty()) {
        dataRoot_ = MakeTempRoot();
        ownDataRoot_ = !dataRoot_.empty();
    }
    // The director comes before the writable path is set, because it owns the file utilities that
    // hold the path.
    director_ = std::make_unique<Director>(*this);
    if (!dataRoot_.empty()) {
        const std::string writable = dataRoot_ + "/writable";
        FileUtils::CreateDirectory(writable);
        director_->Files().SetWritablePath(writable);
    }
}

HeadlessEngine::~HeadlessEngine() {
    // The scene goes first: its nodes still talk to this backend while they are deleted.
    director_.reset();
    // Only a folder made by the constructor is deleted; one named in the options stays. The error
    // code keeps remove_all from throwing out of the destructor.
    if (ownDataRoot_) {
        std::error_code ec;
        std::filesystem::remove_all(dataRoot_, ec);
    }
}

bool HeadlessEngine::Launch(Application& app) {
    // The pointer is borrowed, so the application must live as long as background and foreground
    // calls may come. Before Launch those calls do nothing.
    app_ = &app;
    return app.ApplicationDidFinishLaunching();
}

void HeadlessEngine::EnterBackground() {
    if (app_ != nullptr) app_->ApplicationDidEnterBackground();
}

void HeadlessEngine::EnterForeground() {
    if (app_ != nullptr) app_->ApplicationWillEnterForeground();
}

// [SECTION] Time

int64_t HeadlessEngine::FrameStepNs() const {
    // Rounded down: 60 frames per second give 16,666,666 ns, and adding that up would lose 40 ns
    // each second. The frame loops therefore work from the frame index instead.
    return kNsPerSecond / options_.framesPerSecond;
}

void HeadlessEngine::AdvanceMs(uint64_t ms) {
    assert(clock_ != nullptr && "AdvanceMs needs the manual clock mode");
    const int64_t target = nowNs_ + static_cast<int64_t>(ms) * kNsPerMs;
    while (true) {
        // Frames sit on a fixed grid (k / fps seconds), so n seconds hold n * fps frames
        // whatever the steps in which the time was driven.
        const int64_t next = (frameIndex_ + 1) * kNsPerSecond / options_.framesPerSecond;
        // A frame exactly on the target still runs: from zero, 100 ms at 60 frames per second run
        // six frames, the sixth at 100,000,000 ns.
        if (next > target) break;
        RunFrameAt(next);
    }
    // Time past the last frame is kept, so two calls of 10 ms reach the frame at 16.67 ms during
    // the second one.
    nowNs_ = target;
    const uint64_t ms_total = static_cast<uint64_t>(nowNs_ / kNsPerMs);
    clock_->Advance(ms_total - clockMsMoved_);
    clockMsMoved_ = ms_total;
}

void HeadlessEngine::AdvanceFrames(int n) {
    assert(clock_ != nullptr && "AdvanceFrames needs the manual clock mode");
    for (int i = 0; i < n; ++i) {
        // The next grid point counts, not now plus one step. After AdvanceMs(20) at 60 frames per
        // second the first frame here is the one at 33.3 ms.
        const int64_t next = (frameIndex_ + 1) * kNsPerSecond / options_.framesPerSecond;
        RunFrameAt(next);
        nowNs_ = next;
    }
}

void HeadlessEngine::RunFrameAt(int64_t frameNs) {
    // Taking the step as the difference of two grid points keeps the sum exact: the first three
    // steps at 60 frames per second are 16,666,666, 16,666,667 and 16,666,667 ns, together 50 ms.
    const int64_t previous = frameIndex_ * kNsPerSecond / options_.framesPerSecond;
    ++frameIndex_;
    const uint64_t ms_total = static_cast<uint64_t>(frameNs / kNsPerMs);
    // The clock takes whole milliseconds, so it gets the difference from what it was already given
    // and rounding never piles up: 16, 17 and 17 for the first three frames. It moves before the
    // draw, so code that reads it during the frame sees the frame's time.
    clock_->Advance(ms_total - clockMsMoved_);
    clockMsMoved_ = ms_total;
    director_->DrawFrame(frameNs - previous);
}

void HeadlessEngine::RunRealTime(const std::function<bool()>& keepGoing) {
    using SteadyClock = std::chrono::steady_clock;
    auto last = SteadyClock::now();
    // An empty `keepGoing` means run until the director ends. Since ended_ is not reset, a later
    // call returns without drawing.
    while (!ended_ && (!keepGoing || keepGoing())) {
        const auto now = SteadyClock::now();
        const int64_t dt = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
        last = now;
        director_->DrawFrame(dt);
        if (ended_) break;
        const double interval = director_->GetAnimationInterval();
        // The wait is measured from the start of the frame, so drawing time counts towards the
        // interval and a late frame is followed by the next without a pause.
        std::this_thread::sleep_until(
            now + std::chrono::nanoseconds(SecondsToNs(interval > 0 ? interval : 1.0 / 60)));
    }
}

// [SECTION] Input

void HeadlessEngine::TouchBegan(int id, Vec2 p) {
    director_->DispatchTouchBegan(id, p);
}
void HeadlessEngine::TouchMoved(int id, Vec2 p) {
    director_->DispatchTouchMoved(id, p);
}
void HeadlessEngine::TouchEnded(int id, Vec2 p) {
    director_->DispatchTouchEnded(id, p);
}
void HeadlessEngine::TouchCancelled(int id, Vec2 p) {
    director_->DispatchTouchCancelled(id, p);
}
void HeadlessEngine::KeyPressed(KeyCode code) {
    director_->DispatchKey(code, true);
}
void HeadlessEngine::KeyReleased(KeyCode code) {
    director_->DispatchKey(code, false);
}

void HeadlessEngine::Key(KeyCode code) {
    KeyPressed(code);
    KeyReleased(code);
}

void HeadlessEngine::Accelerate(double x, double y, double z) {
    director_->DispatchAcceleration({x, y, z, static_cast<double>(nowNs_) / kNsPerSecond});
}

void HeadlessEngine::TypeText(const std::string& text) {
    TextField* field = director_->GetKeyboardField();
    if (field != nullptr && keyboardOpen_) field->InsertText(text);
}

void HeadlessEngine::TypeDelete() {
    TextField* field = director_->GetKeyboardField();
    if (field != nullptr && keyboardOpen_) field->DeleteBackward();
}

void HeadlessEngine::KeyboardDone() {
    TextField* field = director_->GetKeyboardField();
    if (field == nullptr || !keyboardOpen_) return;
    // The flag drops before the field is told, so typing injected from its detach callback is
    // ignored.
    keyboardOpen_ = false;
    // The keyboard closed itself: the field hears it through its own release method.
    field->DetachWithIME();
}

// [SECTION] Records

void HeadlessEngine::ClearRecords() {
    // Only the records go. Music state, volumes, active effects, picture sizes and the ended flag
    // survive.
    nodeEvents_.clear();
    labelTexts_.clear();
    actions_.clear();
    messageBoxes_.clear();
    fieldCalls_.clear();
    audio_.Clear();
}

void HeadlessEngine::SetPictureSize(const std::string& path, Size size) {
    // Entries are appended, not replaced. Sprite::Create reads the size once, so set it before the
    // sprite is made.
    pictureSizes_.emplace_back(path, size);
}

// [SECTION] Backend

bool HeadlessEngine::CreateView(const std::string& title, Size size, float zoom) {
    (void)title, (void)size, (void)zoom;
    viewCreated_ = true;
    return true;
}

void HeadlessEngine::ShowMessageBox(const std::string& text, const std::string& title) {
    messageBoxes_.push_back({text, title});
}

bool HeadlessEngine::OpenKeyboard(TextField& field) {
    (void)field;
    keyboardOpen_ = true;
    return true;
}

bool HeadlessEngine::CloseKeyboard(TextField& field) {
    (void)field;
    keyboardOpen_ = false;
    return true;
}

Size HeadlessEngine::PictureSize(const std::string& path) {
    // The newest entry for a path wins; a name matches its resolved path's end too.
    for (auto it = pictureSizes_.rbegin(); it != pictureSizes_.rend(); ++it) {
        const std::string& name = it->first;
        // The character before the match must be a slash: "hero.png" matches "/data/hero.png" but
        // not "/data/superhero.png". The length test comes first so that the index below cannot
        // wrap around.
        if (path == name || (path.size() > name.size() &&
                             path.compare(path.size() - name.size(), name.size(), name) == 0 &&
                             path[path.size() - name.size() - 1] == '/')) {
            return it->second;
        }
    }
    return options_.frameSize;
}

void HeadlessEngine::OnEnd() {
    // Only RunRealTime looks at this flag; the manual methods go on running frames after the end.
    ended_ = true;
}

void HeadlessEngine::OnNodeAdded(const Node& parent, const Node& child) {
    nodeEvents_.push_back(
        {true, child.Kind(), child.GetTag(), child.GetZOrder(), parent.GetTag(), NameOf(child)});
}

void HeadlessEngine::OnNodeRemoved(const Node& parent, const Node& child) {
    // Values are copied because the node may be freed soon after. Nodes deleted along with their
    // parent do not appear here, since the destructor does not go through DetachChild.
    nodeEvents_.push_back(
        {false, child.Kind(), child.GetTag(), child.GetZOrder(), parent.GetTag(), NameOf(child)});
}

void HeadlessEngine::OnLabelText(const Label& label) {
    labelTexts_.push_back({label.GetTag(), label.Kind(), label.GetString()});
}

void HeadlessEngine::OnActionStarted(const Node& node, const Action& action) {
    // RunAction reports after Start, so the description is that of an action already bound to its
    // node.
    actions_.push_back({node.GetTag(), node.Kind(), action.Describe()});
}

void HeadlessEngine::OnTextField(const TextField& field, TextFieldEvent event,
                                 const std::string& text) {
    (void)field;
    // The field itself is not recorded, so calls from several fields share one list in the order
    // they came.
    fieldCalls_.push_back({event, text});
}

}  // namespace engine
