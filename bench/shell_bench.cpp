// The shell's per-event cost: one finger walking a long menu (touches to spoken items
// through the whole gesture layer on the headless engine), and the sound queue's frame
// update with many sequences in flight.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/app_delegate.h"
#include "app/game.h"
#include "data/sound_queue.h"
#include "engine/headless/headless.h"
#include "host/recording.h"
#include "ui/static_ui.h"

namespace {

// A launched game on the headless engine with a run-time menu of `items` entries.
class BenchGame {
public:
    explicit BenchGame(int items) {
        char templ[] = "/tmp/vesk-bench-XXXXXX";
        root_ = ::mkdtemp(templ);
        engine::HeadlessEngine::Options o;
        o.framesPerSecond = 30;
        o.dataRoot = root_;
        engine_ = std::make_unique<engine::HeadlessEngine>(o);
        app_ = std::make_unique<AppDelegate>(root_);
        engine_->Launch(*app_);
        engine_->AdvanceFrames(2);
        CStaticUI* menu = new CStaticUI("", 100);
        Json::Value list(Json::arrayValue);
        for (int i = 0; i < items; ++i) {
            Json::Value item;
            item["cmd"] = "Item " + std::to_string(i);
            list.append(item);
        }
        GM->PushUI(menu);
        menu->SetItems(list);
    }
    ~BenchGame() {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    engine::HeadlessEngine& engine() { return *engine_; }
    host::RecordingActivity& host() { return host_; }

private:
    std::string root_;
    host::RecordingActivity host_{true};
    std::unique_ptr<engine::HeadlessEngine> engine_;
    std::unique_ptr<AppDelegate> app_;
};

// One gesture: a finger down, ten moves of 18 units, up: the list walks one item (its
// text spoken, its sound played) and the lift is decided. Down and up in turn.
void BM_FingerWalksTheMenu(benchmark::State& state) {
    BenchGame game(50);
    float step = -18;
    for (auto _ : state) {
        const float y = step < 0 ? 900 : 100;
        game.engine().TouchBegan(0, {320, y});
        for (int i = 1; i <= 10; ++i) game.engine().TouchMoved(0, {320, y + step * i});
        game.engine().TouchEnded(0, {320, y + step * 10});
        step = -step;
        if (game.host().Spoken().size() > 4096) {
            state.PauseTiming();
            game.host().Clear();
            game.engine().audio().Clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FingerWalksTheMenu);

// One frame's update of the queue with `n` sequences of a sound and a text in flight.
void BM_SoundQueueUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    vesk::SoundSink sink{[](const std::string&) {}, [](const std::string&) {}};
    _tagSoundNode node;
    node.push("sound/attack.ogg", 1e9f, 0);  // never runs out while measured
    node.push("the monster takes 12 damage", 1, 1);
    vesk::CSoundQueue queue;
    for (int i = 0; i < n; ++i) queue.Push(node);
    for (auto _ : state) queue.Update(1.0f / 30, sink);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SoundQueueUpdate)->Arg(1)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
