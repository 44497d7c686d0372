// vesk: the game on the SDL backend. Speech is espeak-ng synthesised in the process and
// played on a mixer channel of its own (or Speech Dispatcher with --speechd); the host
// adds the review of speech, a key for every gesture and a spoken help on F1.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "data/device_paths.h"
#include "app/game.h"
#include "app/host_view.h"
#include "config/install_paths.h"
#include "data/save.h"
#include "engine/sdl/sdl_engine.h"
#include "host/desktop/desktop_activity.h"
#include "host/desktop/desktop_keys.h"
#include "host/desktop/espeak_speech.h"
#include "host/desktop/host_options.h"
#include "host/desktop/input_script.h"
#include "host/desktop/speechd_speech.h"
#include "host/host.h"
#include "net/json_safe.h"

namespace {

// Runs the game in a desktop window: main turns the command line into options, brings the settings
// file in, lets a DesktopHost run the app and then writes the settings back. The host ties the
// engine to a speech output through hooks set before the engine runs. Script lines and gesture
// keys become commands in one timeline, and each frame plays the steps that have fallen due, as
// SDL events or as calls to the director. Speech flows from the activity to the voice and, with
// espeak-ng, on to the mixer. The launch time is taken during static initialisation, so traced
// delays include the engine's start.
const auto g_launch = std::chrono::steady_clock::now();

int64_t MsSinceLaunch() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 g_launch)
        .count();
}

// The resident memory of this process in kB (0 when it cannot be read).
long ResidentKb() {
    // Linux gives the figure on a line such as "VmRSS:   5120 kB". atol starts after the six
    // characters of the label, skips the blanks and stops at the unit, which gives 5120. If the
    // file cannot be opened, getline fails at once and the result is 0.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

constexpr const char kUsage[] =
    "usage: vesk [--data DIR] [--settings FILE] [--speechd] [--hidden] [--trace]\n"
    "            [--script FILE] [--screenshot FILE.png|FILE.bmp]\n";

// The key of the volume in the game's own save. Frame reads it and ChangeVolume writes it, so both
// must use this one name for the setting to last from run to run.
constexpr const char kSpeechVolumeKey[] = "speechVolume";
constexpr int kDefaultSpeechVolume = 8;

// The mixer's voice channel as espeak-ng's sound sink.
class MixerVoice : public desk::PcmSink {
public:
    explicit MixerVoice(engine::SdlAudio& audio) : audio_(audio) {}
    void PlayVoice(std::vector<int16_t> samples, int rate, bool interrupt) override {
        audio_.PlayVoice(std::move(samples), rate, interrupt);
    }
    void StopVoice() override { audio_.StopVoice(); }
    void SetVoiceVolume(float volume) override { audio_.SetVoiceVolume(volume); }

private:
    // A plain reference into the engine, so the engine must outlive this sink. The member order of
    // DesktopHost sees to that.
    engine::SdlAudio& audio_;
};

// Gives a script step's key the SDL key code that a real press would carry. A code not listed
// becomes SDLK_UNKNOWN, and Play still queues it as a press and a release.
SDL_Keycode SdlKeyFor(engine::KeyCode code) {
    switch (code) {
        case engine::kKeyDownArrow:
            return SDLK_DOWN;
        case engine::kKeyUpArrow:
            return SDLK_UP;
        case engine::kKeyLeftArrow:
            return SDLK_LEFT;
        case engine::kKeyRightArrow:
            return SDLK_RIGHT;
        case engine::kKeyKpEnter:
            return SDLK_RETURN;
        case engine::kKeyBack:
            return SDLK_ESCAPE;
        case engine::kKeyKpHome:
            return SDLK_HOME;
        case engine::kKeyEnd:
            return SDLK_END;
        default:
            return SDLK_UNKNOWN;
    }
}

// The desktop host: the backend, the voice, the activity and the input timeline.
class DesktopHost {
public:
    explicit DesktopHost(const desk::HostOptions& options)
        : options_(options), engine_(SdlOptions(options)) {}

    // Wires everything up, runs the app to its end and returns the exit code: 0 after a good run,
    // 1 when the engine cannot open or its run fails, 2 when the script cannot be read or parsed.
    // The order matters: the sink needs the opened engine's audio, the voice may need the sink,
    // and the activity needs the voice.
    int Run(AppDelegate& app) {
        if (!engine_.Open()) return 1;
        mixerVoice_ = std::make_unique<MixerVoice>(engine_.audio());
        if (options_.speechd) {
            voice_ = std::make_unique<desk::SpeechdSpeech>();
            if (!voice_->Ready()) {
                std::fprintf(stderr, "vesk: Speech Dispatcher is not running; using espeak-ng\n");
                // Emptying the pointer is what lets the test below fall back to espeak-ng.
                voice_.reset();
            }
        }
        if (!voice_) voice_ = std::make_unique<desk::EspeakSpeech>(mixerVoice_.get());
        activity_ = std::make_unique<desk::DesktopActivity>(voice_.get());
        // Flushed after every line, so a program reading the output through a pipe gets each line
        // as it is printed and not when the buffer fills.
        activity_->SetPrinter([](const std::string& line) {
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);
        });
        activity_->SetClipboard(
            [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
        host::SetActivity(activity_.get());

        engine_.director().Files().AddSearchPath(vesk::InstalledOr("packed", VESK_PACKED_DIR));
        engine_.SetKeyHook([this](const SDL_KeyboardEvent& k) { return HostKey(k); });
        engine_.SetFrameHook([this] { Frame(); });
        engine_.SetTypingHook([this](const std::string& text, bool deleted) {
            // Whether the text is secret is asked of the field that has the keyboard at this
            // moment. The trace then shows "(secret)" in place of the text, and the activity is
            // told through the flag. With no field the text counts as ordinary.
            const engine::TextField* field = engine_.director().GetKeyboardField();
            const bool secret = field != nullptr && field->IsSecret();
            if (options_.trace) {
                std::fprintf(stderr, "trace: %s %s\n", deleted ? "delete" : "type",
                             secret ? "(secret)" : text.c_str());
            }
            deleted ? activity_->EchoDeleted(text, secret) : activity_->EchoTyped(text, secret);
        });
        engine_.SetMessageHook([this](const std::string& text, const std::string& title) {
            activity_->SayHost(title.empty() ? text : title + ": " + text);
        });
        if (options_.trace) {
            engine_.SetInputTrace(
                [](const std::string& line) { std::fprintf(stderr, "trace: %s\n", line.c_str()); });
        }
        if (!options_.screenshot.empty()) engine_.RequestScreenshot(options_.screenshot);
        // The whole script is parsed before the engine runs, so a bad line ends the program here
        // and not halfway through a game.
        if (!LoadScript()) return 2;

        const bool ran = engine_.Run(app);
        if (options_.trace) {
            std::fprintf(stderr, "trace: label %s\n", engine_.LastDrawnText().c_str());
            std::string rows;
            // Joins the rows with a bar between them and none in front: "Play" and "Shop" become
            // "Play | Shop".
            for (const std::string& r : engine_.DrawnRows()) rows += (rows.empty() ? "" : " | ") + r;
            std::fprintf(stderr, "trace: rows %s\ntrace: focused row %d\n", rows.c_str(),
                         engine_.DrawnFocusRow());
        }
        // The activity belongs to this object, which main destroys soon after, so the global
        // pointer is cleared first.
        host::SetActivity(nullptr);
        return ran ? 0 : 1;
    }

private:
    static engine::SdlEngine::Options SdlOptions(const desk::HostOptions& o) {
        engine::SdlEngine::Options so;
        so.hidden = o.hidden;
        return so;
    }

    // No script is a success with nothing to play. Otherwise each line must parse, and the first
    // one that does not is reported and stops the load. The commands wait in script_ until the
    // game layer runs.
    bool LoadScript() {
        if (options_.script.empty()) return true;
        std::ifstream in(options_.script);
        if (!in) {
            std::fprintf(stderr, "vesk: cannot read %s\n", options_.script.c_str());
            return false;
        }
        for (std::string line; std::getline(in, line);) {
            desk::InputCommand c;
            std::string error;
            if (!desk::ParseInputLine(line, c, error)) {
                std::fprintf(stderr, "vesk: %s\n", error.c_str());
                return false;
            }
            script_.push_back(c);
        }
        return true;
    }

    void Frame() {
        // Input waits for the game layer: keys given to the launch scene would be lost.
        if (GM == nullptr || !GM->IsRunning()) return;
        if (!started_) {
            if (options_.trace) {
                std::fprintf(stderr, "trace: game layer after %lld ms\n",
                             static_cast<long long>(MsSinceLaunch()));
            }
            // The speech volume is the player's setting, read once the game has its files.
            started_ = true;
            activity_->SetVolumeStep(
                NetE::JInt(CSave::get(), kSpeechVolumeKey, kDefaultSpeechVolume));
            // Every command is added with the engine time of this first running frame, so a script
            // counts from the start of the game and not from the launch of the process.
            for (const desk::InputCommand& c : script_) timeline_.Add(c, engine_.NowMs());
        }
        // Steps are played before the activity is updated and the panel is read.
        for (const desk::InputStep& s : timeline_.TakeDue(engine_.NowMs())) Play(s);
        activity_->Update();
        // The open panel as the window shows it, with the sentence being read below.
        engine::PanelView view;
        vesk::ReadTopPanel(view);
        view.lastSentence = activity_->History().Current();
        engine_.SetPanelView(std::move(view));
        if (options_.trace) TraceFigures();
    }

    // The figures the host is measured by: launch to the first sound of speech, and the
    // resident memory once the game has run for a second.
    void TraceFigures() {
        ++frames_;
        // heard_ keeps this to one line per run, at the first frame that finds the voice channel
        // playing.
        if (!heard_ && engine_.audio().IsVoicePlaying()) {
            heard_ = true;
            std::fprintf(stderr, "trace: first speech after %lld ms\n",
                         static_cast<long long>(MsSinceLaunch()));
        }
        // Tested for equality, so the memory is printed once, on the thirtieth frame with the game
        // layer running. Frames of the launch scene do not count.
        if (frames_ == kMemoryFrame) {
            std::fprintf(stderr, "trace: resident memory %ld kB\n", ResidentKb());
        }
    }

    // Returns true when the host has used the key. The host's own actions are tried first, so a
    // key that had both an action and a gesture would only do the action. A gesture is not played
    // here: it joins the timeline, and Frame plays its steps when they are due.
    bool HostKey(const SDL_KeyboardEvent& k) {
        const std::string name = SDL_GetKeyName(k.keysym.sym);
        switch (desk::ActionForKey(name)) {
            case desk::HostAction::kHelp:
                activity_->SayHost(desk::DesktopKeysHelp());
                return true;
            case desk::HostAction::kVolumeDown:
                ChangeVolume(-1);
                return true;
            case desk::HostAction::kVolumeUp:
                ChangeVolume(+1);
                return true;
            case desk::HostAction::kRepeatLast:
                activity_->RepeatLast();
                return true;
            case desk::HostAction::kPrevious:
                activity_->ReviewPrevious();
                return true;
            case desk::HostAction::kNext:
                activity_->ReviewNext();
                return true;
            case desk::HostAction::kFirst:
                activity_->ReviewFirst();
                return true;
            case desk::HostAction::kLast:
                activity_->ReviewLast();
                return true;
            case desk::HostAction::kCopy:
                activity_->CopyCurrent();
                return true;
            case desk::HostAction::kNone:
                break;
        }
        const std::string gesture = desk::GestureForKey(name, (k.keysym.mod & KMOD_SHIFT) != 0,
                                                        (k.keysym.mod & KMOD_CTRL) != 0);
        if (gesture.empty()) return false;
        desk::InputCommand c;
        std::string error;
        // A gesture that does not parse is dropped, yet the key still counts as used.
        if (desk::ParseInputLine(gesture, c, error)) timeline_.Add(c, engine_.NowMs());
        return true;
    }

    void ChangeVolume(int delta) {
        // The activity changes the step first and the save takes the value it reports afterwards,
        // so what is stored is the step really in force. Saving at once keeps the choice even if
        // the run ends badly.
        activity_->ChangeVolume(delta);
        CSave::get()[kSpeechVolumeKey] = activity_->VolumeStep();
        CSave::save();
    }

    // Script keys and the one finger go in as SDL events, so they take the same way as
    // the player's keyboard and mouse; more fingers and the rest go to the director.
    void Play(const desk::InputStep& s) {
        using Kind = desk::InputStep::Kind;
        engine::Director& d = engine_.director();
        SDL_Event e{};
        // SDL mouse events carry window pixels, while the director takes the step's design
        // coordinates as they are.
        const SDL_Point px = engine_.DesignToPixel(s.point);
        switch (s.kind) {
            case Kind::kKey:
                e.type = SDL_KEYDOWN;
                e.key.keysym.sym = SdlKeyFor(s.key);
                e.key.state = SDL_PRESSED;
                SDL_PushEvent(&e);
                // The same event is queued again as the release, so both halves carry the same
                // key.
                e.type = SDL_KEYUP;
                e.key.state = SDL_RELEASED;
                SDL_PushEvent(&e);
                break;
            case Kind::kTouchDown:
            case Kind::kTouchUp:
                if (s.atFocus && s.kind == Kind::kTouchDown) vesk::AimTapAtFocus();
                if (s.fingers > 1) {
                    s.kind == Kind::kTouchDown ? d.DispatchTouchBegan(s.finger, s.point)
                                               : d.DispatchTouchEnded(s.finger, s.point);
                    break;
                }
                e.type = s.kind == Kind::kTouchDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = px.x;
                e.button.y = px.y;
                SDL_PushEvent(&e);
                break;
            case Kind::kTouchMove:
                if (s.fingers > 1) {
                    d.DispatchTouchMoved(s.finger, s.point);
                    break;
                }
                e.type = SDL_MOUSEMOTION;
                e.motion.x = px.x;
                e.motion.y = px.y;
                SDL_PushEvent(&e);
                break;
            case Kind::kShakeSample:
                // The time is passed in seconds: 1500 ms becomes 1.5.
                d.DispatchAcceleration(engine::Acceleration{2.0, 0, 0, engine_.NowMs() / 1000.0});
                break;
            case Kind::kType:
                // An SDL text event holds 32 bytes including the closing zero, so longer text is
                // sent in pieces of 31: 70 bytes go as 31, 31 and 8.
                for (size_t i = 0; i < s.text.size(); i += sizeof(e.text.text) - 1) {
                    SDL_Event t{};
                    t.type = SDL_TEXTINPUT;
                    const std::string part = s.text.substr(i, sizeof(t.text.text) - 1);
                    std::snprintf(t.text.text, sizeof(t.text.text), "%s", part.c_str());
                    SDL_PushEvent(&t);
                }
                break;
            case Kind::kHelp:
                activity_->SayHost(desk::DesktopKeysHelp());
                break;
            case Kind::kQuit:
                // Queued behind the events pushed before it, so those are taken from the queue
                // first.
                e.type = SDL_QUIT;
                SDL_PushEvent(&e);
                break;
        }
    }

    desk::HostOptions options_;
    // Members are destroyed from the last to the first: the activity goes before the voice it
    // speaks through, the voice before its sink, and the sink before the engine whose audio it
    // uses. Keep this order when adding members.
    engine::SdlEngine engine_;
    std::unique_ptr<MixerVoice> mixerVoice_;
    std::unique_ptr<desk::SpeechOutput> voice_;
    std::unique_ptr<desk::DesktopActivity> activity_;
    std::vector<desk::InputCommand> script_;
    desk::InputTimeline timeline_;
    bool started_ = false;
    bool heard_ = false;
    int frames_ = 0;
    static constexpr int kMemoryFrame = 30;
};

}  // namespace

int main(int argc, char** argv) {
    desk::HostOptions options;
    std::string error;
    // Bad options, --help and a request to speak all end here with the usage text. Only a plain
    // request for help returns 0; the others return 2.
    if (!desk::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error) ||
        options.help || options.speak) {
        if (!error.empty()) std::fprintf(stderr, "vesk: %s\n", error.c_str());
        std::fprintf(stderr, "%s%s\n", kUsage, desk::DesktopKeysHelp());
        return options.help && error.empty() ? 0 : 2;
    }
    AppDelegate app(options.dataRoot);
    const std::string gameSettings = vesk::WritableFolder() + CSave::kFileName;
    // Done before the host exists, because the first running frame already reads the speech volume
    // from the save.
    if (!desk::BringInSettings(options.settingsFile, gameSettings)) {
        std::fprintf(stderr, "vesk: cannot read %s\n", options.settingsFile.c_str());
        return 1;
    }
    int rc = 0;
    {
        // The inner block destroys the host, with its voice and window, before the settings are
        // written back.
        DesktopHost host(options);
        rc = host.Run(app);
    }
    // Runs whatever the game returned. A failure here replaces that exit code with 1.
    if (!desk::WriteBackSettings(gameSettings, options.settingsFile)) {
        std::fprintf(stderr, "vesk: cannot write %s\n", options.settingsFile.c_str());
        return 1;
    }
    return rc;
}
