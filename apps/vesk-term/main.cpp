// vesk-term: the game on the headless engine with the real clock. Every spoken text is
// printed as one line on standard output (and spoken with espeak-ng under --speak); keys
// and gestures come from standard input in the hosts' little input language, so a play
// session can be scripted or played in a terminal.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "data/device_paths.h"
#include "app/game.h"
#include "app/host_view.h"
#include "config/install_paths.h"
#include "data/save.h"
#include "engine/headless/headless.h"
#include "host/desktop/desktop_activity.h"
#include "host/desktop/espeak_speech.h"
#include "host/desktop/host_options.h"
#include "host/desktop/input_script.h"
#include "host/desktop/terminal_input.h"
#include "host/host.h"

namespace {

// How long a lone Escape waits for the rest of a key's sequence before it counts as Back.
constexpr int64_t kEscapeWaitMs = 50;

constexpr const char kUsage[] =
    "usage: vesk-term [--data DIR] [--settings FILE] [--speak]\n"
    "Reads commands from standard input, one a line:\n";

// Standard input, read on a thread of its own so that frames keep running while the
// player thinks. What was read waits in `chunks` (guarded by `mutex`) for the main
// thread: whole lines from a pipe or file, raw bytes from a terminal.
struct StdinReader {
    std::mutex mutex;
    std::deque<std::string> chunks;
    bool ended = false;

    void Start(bool raw) {
        std::thread([this, raw] {
            if (raw) {
                char buffer[256];
                for (;;) {
                    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    std::lock_guard<std::mutex> lock(mutex);
                    chunks.emplace_back(buffer, static_cast<size_t>(n));
                }
            } else {
                for (std::string line; std::getline(std::cin, line);) {
                    std::lock_guard<std::mutex> lock(mutex);
                    chunks.push_back(line);
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }).detach();  // it may sit in a read when the game ends; the process ends with it
    }
    std::vector<std::string> Take(bool& eof) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out(chunks.begin(), chunks.end());
        chunks.clear();
        eof = ended;
        return out;
    }
};

// A terminal on standard input is read key by key without its own echo; the settings it
// had come back when the program ends, also by a signal.
struct termios g_savedTerminal;
bool g_terminalRaw = false;

void RestoreTerminal() {
    if (g_terminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    g_terminalRaw = false;
}

void EndOnSignal(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool MakeTerminalRaw() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return false;
    struct termios raw = g_savedTerminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    g_terminalRaw = true;
    std::atexit(RestoreTerminal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, EndOnSignal);
    return true;
}

desk::InputCommand KeyCommand(engine::KeyCode key) {
    desk::InputCommand c;
    desk::InputStep s;
    s.kind = desk::InputStep::Kind::kKey;
    s.key = key;
    c.steps.push_back(s);
    return c;
}

void Play(engine::HeadlessEngine& engine, desk::DesktopActivity& activity,
          const desk::InputStep& s) {
    using Kind = desk::InputStep::Kind;
    switch (s.kind) {
        case Kind::kTouchDown:
            if (s.atFocus) vesk::AimTapAtFocus();
            engine.TouchBegan(s.finger, s.point);
            break;
        case Kind::kTouchMove:
            engine.TouchMoved(s.finger, s.point);
            break;
        case Kind::kTouchUp:
            engine.TouchEnded(s.finger, s.point);
            break;
        case Kind::kKey:
            engine.Key(s.key);
            break;
        case Kind::kShakeSample:
            engine.Accelerate(2.0, 0, 0);
            break;
        case Kind::kType:
            if (engine.IsKeyboardOpen()) {
                const engine::TextField* field = engine.director().GetKeyboardField();
                // Only what the field took is echoed: text past its limit was dropped.
                const size_t before = field != nullptr ? field->GetText().size() : 0;
                engine.TypeText(s.text);
                if (field != nullptr && field->GetText().size() > before) {
                    activity.EchoTyped(field->GetText().substr(before), field->IsSecret());
                }
            } else {
                std::fprintf(stderr, "vesk-term: no text field is open\n");
            }
            break;
        case Kind::kHelp:
            activity.SayHost(desk::InputLanguageHelp());
            break;
        case Kind::kQuit:
            engine.director().End();
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    desk::HostOptions options;
    std::string error;
    if (!desk::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error) ||
        options.help || options.speechd || !options.script.empty()) {
        if (!error.empty()) std::fprintf(stderr, "vesk-term: %s\n", error.c_str());
        std::fprintf(stderr, "%s%s\n", kUsage, desk::InputLanguageHelp());
        return options.help && error.empty() ? 0 : 2;
    }

    AppDelegate app(options.dataRoot);
    const std::string gameSettings = vesk::WritableFolder() + CSave::kFileName;
    if (!desk::BringInSettings(options.settingsFile, gameSettings)) {
        std::fprintf(stderr, "vesk-term: cannot read %s\n", options.settingsFile.c_str());
        return 1;
    }

    std::unique_ptr<desk::EspeakSpeech> voice;
    if (options.speak) voice = std::make_unique<desk::EspeakSpeech>(nullptr);
    desk::DesktopActivity activity(voice.get());
    const bool terminal = MakeTerminalRaw();
    desk::TerminalKeys keys;
    activity.SetPrinter([&](const std::string& line) {
        if (terminal) {
            // The line being typed is cleared, the text printed, and the line drawn again.
            std::fprintf(stdout, "\r\033[K%s\n%s", line.c_str(), keys.Shown().c_str());
        } else {
            std::fprintf(stdout, "%s\n", line.c_str());
        }
        std::fflush(stdout);
    });
    activity.SetClipboard([](const std::string&) {});
    host::SetActivity(&activity);

    engine::HeadlessEngine::Options eo;
    eo.clock = engine::HeadlessEngine::ClockMode::kReal;
    eo.dataRoot = vesk::DataRoot();
    engine::HeadlessEngine engine(eo);
    engine.files().AddSearchPath(vesk::InstalledOr("packed", VESK_PACKED_DIR));
    if (!engine.Launch(app)) {
        std::fprintf(stderr, "vesk-term: the game did not start\n");
        host::SetActivity(nullptr);
        return 1;
    }

    StdinReader input;
    input.Start(terminal);
    int64_t lastByteMs = 0;
    desk::InputTimeline timeline;
    const auto start = std::chrono::steady_clock::now();
    auto nowMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    bool eof = false;
    engine.RunRealTime([&] {
        // Input waits for the game layer: keys given to the launch scene would be lost.
        if (GM == nullptr || !GM->IsRunning()) return true;
        const int64_t now = nowMs();
        auto addLine = [&](const std::string& line) {
            desk::InputCommand command;
            if (desk::ParseInputLine(line, command, error)) {
                timeline.Add(command, now);
            } else {
                std::fprintf(stderr, "vesk-term: %s\n", error.c_str());
            }
        };
        bool inputEnded = false;
        const std::vector<std::string> chunks = input.Take(inputEnded);
        if (!terminal) {
            for (const std::string& line : chunks) addLine(line);
            eof = inputEnded;
        } else {
            const engine::TextField* field = engine.director().GetKeyboardField();
            keys.SetSecret(field != nullptr && field->IsSecret());
            std::vector<desk::TerminalEvent> events;
            for (const std::string& chunk : chunks) {
                for (desk::TerminalEvent& e : keys.Feed(chunk)) events.push_back(std::move(e));
                lastByteMs = now;
            }
            // A lone Escape is Back once nothing has followed it for a moment.
            if (chunks.empty() && now - lastByteMs > kEscapeWaitMs) {
                for (desk::TerminalEvent& e : keys.Flush()) events.push_back(std::move(e));
            }
            const std::string echo = keys.TakeEcho();
            if (!echo.empty()) {
                std::fputs(echo.c_str(), stdout);
                std::fflush(stdout);
            }
            using Kind = desk::TerminalEvent::Kind;
            for (const desk::TerminalEvent& e : events) {
                switch (e.kind) {
                    case Kind::kLine:
                        addLine(e.line);
                        break;
                    case Kind::kKey:
                        timeline.Add(KeyCommand(e.key), now);
                        break;
                    case Kind::kBackspace:
                        // Into an open field it deletes, as a keyboard's does; else it is Back.
                        if (engine.IsKeyboardOpen() && field != nullptr) {
                            const std::string before = field->GetText();
                            engine.TypeDelete();
                            if (field->GetText().size() < before.size()) {
                                activity.EchoDeleted(before.substr(field->GetText().size()),
                                                     field->IsSecret());
                            }
                        } else {
                            timeline.Add(KeyCommand(engine::kKeyBack), now);
                        }
                        break;
                    case Kind::kEnd:
                        inputEnded = true;
                        break;
                }
            }
            eof = eof || inputEnded;
        }
        for (const desk::InputStep& s : timeline.TakeDue(now)) {
            Play(engine, activity, s);
            if (engine.Ended()) return false;
        }
        activity.Update();
        // Input ended and everything it asked for has been played: the session is over.
        return !(eof && timeline.Empty() && now >= timeline.EndMs());
    });

    host::SetActivity(nullptr);
    if (!desk::WriteBackSettings(gameSettings, options.settingsFile)) {
        std::fprintf(stderr, "vesk-term: cannot write %s\n", options.settingsFile.c_str());
        return 1;
    }
    return 0;
}
