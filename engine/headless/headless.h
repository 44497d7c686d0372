// The headless backend: no window, no sound card. It runs the director on a clock that
// the caller drives (or on real time), takes injected touches, keys, samples and typing,
// and records every label text, sound, music call, node, action, message box and text
// field call so a test can read them. Owns its director; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "net/clock.h"

namespace engine {

// The audio engine without a sound card: it keeps the state a player would hear and
// records every call.
class HeadlessAudio : public AudioEngine {
public:
    enum class MusicState { kStopped, kPlaying, kPaused };
    struct Call {
        std::string op;  // the method name: "PlayEffect", "SetEffectsVolume", ...
        std::string file;
        bool loop = false;
        float pitch = 1, pan = 0, gain = 1;
        float volume = 0;
        unsigned id = 0;
    };

    unsigned PlayEffect(const std::string& file, bool loop, float pitch, float pan,
                        float gain) override;
    void PreloadEffect(const std::string& file) override;
    void StopEffect(unsigned id) override;
    void PauseAllEffects() override;
    void ResumeAllEffects() override;
    void StopAllEffects() override;
    void SetEffectsVolume(float volume) override;
    float GetEffectsVolume() const override { return effectsVolume_; }
    void PlayBackgroundMusic(const std::string& file, bool loop) override;
    void PauseBackgroundMusic() override;
    void ResumeBackgroundMusic() override;
    void StopBackgroundMusic() override;
    bool IsBackgroundMusicPlaying() const override { return music_ == MusicState::kPlaying; }
    void SetBackgroundMusicVolume(float volume) override;
    float GetBackgroundMusicVolume() const override { return musicVolume_; }

    const std::vector<Call>& Calls() const { return calls_; }
    // The effect files played, in order.
    std::vector<std::string> EffectsPlayed() const;
    // Calls with the given op, in order.
    std::vector<Call> CallsOf(const std::string& op) const;
    MusicState GetMusicState() const { return music_; }
    const std::string& GetMusicFile() const { return musicFile_; }
    bool IsMusicLooping() const { return musicLoop_; }
    // Effects started and not stopped (headless effects never end by themselves).
    size_t ActiveEffects() const { return active_.size(); }
    bool EffectsPaused() const { return effectsPaused_; }
    void Clear() { calls_.clear(); }

private:
    std::vector<Call> calls_;
    std::vector<unsigned> active_;
    unsigned nextId_ = 1;
    bool effectsPaused_ = false;
    float effectsVolume_ = 1;
    float musicVolume_ = 1;
    MusicState music_ = MusicState::kStopped;
    std::string musicFile_;
    bool musicLoop_ = false;
};

class HeadlessEngine : public Backend {
public:
    enum class ClockMode {
        kManual,  // time moves only through Advance*
        kReal,    // frames follow the real clock (RunRealTime)
    };
    struct Options {
        ClockMode clock = ClockMode::kManual;
        // Manual mode: the clock to drive. Null: the engine installs one of its own
        // for its lifetime.
        NetE::ManualClock* manualClock = nullptr;
        // The fixed frame step in manual mode.
        int framesPerSecond = 60;
        Size frameSize{640, 960};
        // The folder under which the writable folder lies. Empty: a fresh temporary
        // folder, removed again with the engine.
        std::string dataRoot;
    };

    // What the scene and the devices saw, in order.
    struct NodeEvent {
        bool added = true;
        NodeKind kind = NodeKind::kNode;
        int tag = kNoTag;
        int zOrder = 0;
        int parentTag = kNoTag;
        std::string name;  // label text or sprite name at the time
    };
    struct LabelText {
        int tag = kNoTag;
        NodeKind kind = NodeKind::kLabel;
        std::string text;
    };
    struct ActionStart {
        int tag = kNoTag;
        NodeKind kind = NodeKind::kNode;
        std::string action;
    };
    struct MessageBoxCall {
        std::string text;
        std::string title;
    };
    struct FieldCall {
        TextFieldEvent event;
        std::string text;
    };

    HeadlessEngine();
    explicit HeadlessEngine(Options options);
    ~HeadlessEngine() override;

    Director& director() { return *director_; }
    HeadlessAudio& audio() { return audio_; }
    const HeadlessAudio& audio() const { return audio_; }
    FileUtils& files() { return director_->Files(); }
    const std::string& DataRoot() const { return dataRoot_; }

    // Launch and lifecycle of the application object (borrowed while it runs).
    bool Launch(Application& app);
    void EnterBackground();
    void EnterForeground();

    // Manual time: moves the clock by ms, running a frame at every frame step on the way.
    void AdvanceMs(uint64_t ms);
    // Runs n frames, moving the clock by one frame step each.
    void AdvanceFrames(int n);
    int64_t FrameStepNs() const;
    // Real time: runs frames at the animation interval until the director ends or
    // `keepGoing` says no (checked once per frame).
    void RunRealTime(const std::function<bool()>& keepGoing);

    // Input in design units. Touch ids tell fingers apart.
    void TouchBegan(int id, Vec2 p);
    void TouchMoved(int id, Vec2 p);
    void TouchEnded(int id, Vec2 p);
    void TouchCancelled(int id, Vec2 p);
    void KeyPressed(KeyCode code);
    void KeyReleased(KeyCode code);
    // Press and release.
    void Key(KeyCode code);
    void Accelerate(double x, double y, double z);
    // The system keyboard: typing, the delete key, and its own Done key, which closes
    // the keyboard and detaches the field. Ignored when no field holds the keyboard.
    void TypeText(const std::string& text);
    void TypeDelete();
    void KeyboardDone();
    bool IsKeyboardOpen() const { return keyboardOpen_; }

    // Records.
    const std::vector<NodeEvent>& NodeEvents() const { return nodeEvents_; }
    const std::vector<LabelText>& LabelTexts() const { return labelTexts_; }
    const std::vector<ActionStart>& ActionsStarted() const { return actions_; }
    const std::vector<MessageBoxCall>& MessageBoxes() const { return messageBoxes_; }
    const std::vector<FieldCall>& FieldCalls() const { return fieldCalls_; }
    bool Ended() const { return ended_; }
    bool ViewCreated() const { return viewCreated_; }
    void ClearRecords();
    // Sets the size PictureSize reports for a picture (default: the frame size).
    void SetPictureSize(const std::string& path, Size size);

    // Backend.
    AudioEngine& Audio() override { return audio_; }
    Size FrameSize() const override { return options_.frameSize; }
    bool HasView() const override { return true; }
    bool CreateView(const std::string& title, Size size, float zoom) override;
    void ShowMessageBox(const std::string& text, const std::string& title) override;
    bool OpenKeyboard(TextField& field) override;
    bool CloseKeyboard(TextField& field) override;
    Size PictureSize(const std::string& path) override;
    void OnEnd() override;
    void OnNodeAdded(const Node& parent, const Node& child) override;
    void OnNodeRemoved(const Node& parent, const Node& child) override;
    void OnLabelText(const Label& label) override;
    void OnActionStarted(const Node& node, const Action& action) override;
    void OnTextField(const TextField& field, TextFieldEvent event,
                     const std::string& text) override;

private:
    void RunFrameAt(int64_t frameNs);

    Options options_;
    std::unique_ptr<NetE::ScopedManualClock> ownClock_;
    NetE::ManualClock* clock_ = nullptr;
    HeadlessAudio audio_;
    std::unique_ptr<Director> director_;
    Application* app_ = nullptr;
    std::string dataRoot_;
    bool ownDataRoot_ = false;
    int64_t nowNs_ = 0;        // driven time since construction
    int64_t frameIndex_ = 0;   // frames on the grid so far
    int64_t lastFrameNs_ = 0;  // time of the last frame that ran
    uint64_t clockMsMoved_ = 0;
    bool keyboardOpen_ = false;
    bool ended_ = false;
    bool viewCreated_ = false;
    std::vector<NodeEvent> nodeEvents_;
    std::vector<LabelText> labelTexts_;
    std::vector<ActionStart> actions_;
    std::vector<MessageBoxCall> messageBoxes_;
    std::vector<FieldCall> fieldCalls_;
    std::vector<std::pair<std::string, Size>> pictureSizes_;
};

}  // namespace engine
