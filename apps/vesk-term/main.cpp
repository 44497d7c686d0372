// vesk-term: the game on the headless engine with the real clock. Every spoken text is
// printed as one line on standard output (and spoken with espeak-ng under --speak); keys
// and gestures come from standard input in the hosts' little input language, so a play
// session can be scripted or played in a terminal.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "app/device_paths.h"
#include "app/game.h"
#include "app/host_view.h"
#include "data/save.h"
#include "engine/headless/headless.h"
#include "host/desktop/desktop_activity.h"
#include "host/desktop/espeak_speech.h"
#include "host/desktop/host_options.h"
#include "host/desktop/input_script.h"
#include "host/host.h"

namespace {

constexpr const char kUsage[] =
    "usage: vesk-term [--data DIR] [--settings FILE] [--speak]\n"
    "Reads commands from standard input, one a line:\n";

// Standard input, read on a thread of its own so that frames keep running while the
// player thinks. Lines wait in `lines` (guarded by `mutex`) for the main thread.
struct StdinReader {
    std::mutex mutex;
    std::deque<std::string> lines;
    bool ended = false;

    void Start() {
        std::thread([this] {
            for (std::string line; std::getline(std::cin, line);) {
                std::lock_guard<std::mutex> lock(mutex);
                lines.push_back(line);
            }
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }).detach();  // it may sit in a read when the game ends; the process ends with it
    }
    std::vector<std::string> Take(bool& eof) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out(lines.begin(), lines.end());
        lines.clear();
        eof = ended;
        return out;
    }
};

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
    activity.SetPrinter([](const std::string& line) {
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
    });
    activity.SetClipboard([](const std::string&) {});
    host::SetActivity(&activity);

    engine::HeadlessEngine::Options eo;
    eo.clock = engine::HeadlessEngine::ClockMode::kReal;
    eo.dataRoot = vesk::DataRoot();
    engine::HeadlessEngine engine(eo);
    engine.files().AddSearchPath(VESK_PACKED_DIR);
    if (!engine.Launch(app)) {
        std::fprintf(stderr, "vesk-term: the game did not start\n");
        host::SetActivity(nullptr);
        return 1;
    }

    StdinReader input;
    input.Start();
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
        for (const std::string& line : input.Take(eof)) {
            desk::InputCommand command;
            if (desk::ParseInputLine(line, command, error)) {
                timeline.Add(command, now);
            } else {
                std::fprintf(stderr, "vesk-term: %s\n", error.c_str());
            }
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
