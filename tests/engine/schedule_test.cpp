// The headless clock and the per-frame and interval schedules it drives.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/headless/headless.h"
#include "net/clock.h"
#include "tests/engine/engine_fixture.h"

namespace {

using engine::HeadlessEngine;
using engine_test::EngineTest;

// One row drives a fresh engine for totalMs in steps of chunkMs and names the number of calls that
// must result, whatever the step.
struct ScheduleCase {
    const char* name;
    int fps;
    float interval;    // 0: every frame
    uint64_t chunkMs;  // time is driven in chunks of this size
    uint64_t totalMs;
    int expected;
};

// At 60 fps an interval of 0.05 s is 3 frames, so 60 frames give 20 calls. At 30 fps it is one and
// a half frames, and 20 calls come out only if the time left over after a firing is carried to the
// next. At 999 ms the 60th frame, due at 1000 ms, has not run, so the 0.25 s interval stands at 3.
static const ScheduleCase kScheduleCases[] = {
    {"a 0.05 s interval at 60 fps fires 20 times in a second", 60, 0.05f, 1000, 1000, 20},
    {"the same driven in odd 7 ms steps", 60, 0.05f, 7, 1001, 20},
    {"the same driven 1 ms at a time", 60, 0.05f, 1, 1000, 20},
    {"a 0.05 s interval at 30 fps still fires 20 times", 30, 0.05f, 1000, 1000, 20},
    {"every frame at 60 fps is 60 calls a second", 60, 0.0f, 1000, 1000, 60},
    {"every frame at 30 fps is 30 calls a second", 30, 0.0f, 250, 1000, 30},
    {"a 0.25 s interval has not fired a fourth time at 999 ms", 60, 0.25f, 999, 999, 3},
    {"an interval longer than the time driven never fires", 60, 2.0f, 1000, 1999, 0},
};

TEST(HeadlessSchedules, FireOnTheFrameGridWhateverTheDrivingSteps) {
    for (const auto& c : kScheduleCases) {
        HeadlessEngine::Options options;
        options.framesPerSecond = c.fps;
        // A new engine for each row starts the frame grid and the time carried over from zero, so
        // no row affects the next.
        HeadlessEngine engine(options);
        auto* scene = new engine::Scene();
        engine.director().RunWithScene(scene);
        int calls = 0;
        if (c.interval > 0) {
            scene->Schedule("tick", c.interval, [&](float) { ++calls; });
        } else {
            scene->ScheduleEveryFrame("tick", [&](float) { ++calls; });
        }
        for (uint64_t done = 0; done < c.totalMs; done += c.chunkMs) {
            // The last step is cut to what remains: 1999 ms in chunks of 1000 runs as 1000 and
            // 999. A full last chunk would reach 2000 ms and fire the two-second interval.
            engine.AdvanceMs(std::min(c.chunkMs, c.totalMs - done));
        }
        EXPECT_EQ(calls, c.expected) << c.name;
    }
}

TEST(HeadlessSchedules, AdvancingMovesTheProgramClockByExactlyTheTimeDriven) {
    // Declared before the engine because the options hold a pointer to its clock. Locals are
    // destroyed in reverse order, so the clock outlives the engine.
    NetE::ScopedManualClock clock(5'000);
    HeadlessEngine::Options options;
    options.manualClock = &clock.clock();
    HeadlessEngine engine(options);
    auto* scene = new engine::Scene();
    engine.director().RunWithScene(scene);
    std::vector<uint32_t> ticks;
    scene->ScheduleEveryFrame("tick", [&](float) { ticks.push_back(EGetTickCount()); });

    const uint32_t start = EGetTickCount();
    engine.AdvanceMs(50);
    EXPECT_EQ(EGetTickCount() - start, 50u);
    // Frames at 16.67, 33.33 and 50 ms see the clock at the frame's whole millisecond.
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0] - start, 16u);
    EXPECT_EQ(ticks[1] - start, 33u);
    EXPECT_EQ(ticks[2] - start, 50u);
    // Time moved by someone else on the same clock is kept, not rewound.
    clock.Advance(1000);
    engine.AdvanceMs(10);
    // The sum is 50 driven, 1000 moved from outside and 10 driven. An engine that set the clock
    // from its own count would show 60 here.
    EXPECT_EQ(EGetTickCount() - start, 1060u);
}

TEST(HeadlessSchedules, CallbacksSeeTheFrameStepAndTheIntervalAsDt) {
    HeadlessEngine engine;
    auto* scene = new engine::Scene();
    engine.director().RunWithScene(scene);
    float frameDt = 0, intervalDt = 0;
    scene->ScheduleEveryFrame("frame", [&](float dt) { frameDt = dt; });
    scene->Schedule("interval", 0.05f, [&](float dt) { intervalDt = dt; });
    // The interval first fires on the third frame, at 50 ms, so this is long enough for both
    // callbacks to store their dt.
    engine.AdvanceMs(100);
    EXPECT_NEAR(frameDt, 1.0f / 60, 1e-6);
    EXPECT_NEAR(intervalDt, 0.05f, 1e-6);
}

class ScheduleTest : public EngineTest {};

TEST_F(ScheduleTest, ACallbackCanCancelItselfAndStopsAtOnce) {
    int calls = 0;
    // The callback removes its own entry while the engine is going through the schedules, so that
    // walk must tolerate the change. One call remains of the 60 frames driven.
    layer_->ScheduleEveryFrame("once", [&](float) {
        ++calls;
        layer_->Unschedule("once");
    });
    engine_.AdvanceMs(1000);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(layer_->IsScheduled("once"));
}

TEST_F(ScheduleTest, SchedulingAKeyAgainReplacesTheCallback) {
    int first = 0, second = 0;
    layer_->ScheduleEveryFrame("k", [&](float) { ++first; });
    // A key names one schedule per node. The new entry takes the place of the old one, which
    // therefore never runs.
    layer_->ScheduleEveryFrame("k", [&](float) { ++second; });
    engine_.AdvanceFrames(3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
}

TEST_F(ScheduleTest, ANodeOutsideTheRunningSceneWaitsUntilItIsAdded) {
    auto* node = new engine::Node();
    int calls = 0;
    node->Schedule("tick", 0.05f, [&](float) { ++calls; });
    engine_.AdvanceMs(500);
    EXPECT_EQ(calls, 0);
    layer_->AddChild(node);
    engine_.AdvanceMs(500);
    // 500 ms at 50 ms each is 10 calls. The 500 ms spent outside the scene are not made up, or
    // there would be 20.
    EXPECT_EQ(calls, 10);
}

TEST_F(ScheduleTest, AStoppedFrameLoopRunsNothingWhileTheClockGoesOn) {
    int calls = 0;
    layer_->Schedule("tick", 0.05f, [&](float) { ++calls; });
    engine_.director().StopAnimation();
    const uint32_t start = EGetTickCount();
    engine_.AdvanceMs(1000);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(EGetTickCount() - start, 1000u);
    engine_.director().StartAnimation();
    engine_.AdvanceMs(1000);
    // The count covers the second after the restart; the 20 firings missed during the stop do not
    // follow later.
    EXPECT_EQ(calls, 20);
}

TEST_F(ScheduleTest, AnEndedDirectorRunsNoFurtherFrame) {
    int calls = 0;
    layer_->ScheduleEveryFrame("tick", [&](float) {
        // The loop ends inside the second frame, so the other 58 frames of the second must not
        // run.
        if (++calls == 2) engine_.director().End();
    });
    engine_.AdvanceMs(1000);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(engine_.Ended());
}

TEST_F(ScheduleTest, ASceneReplacedFromItsOwnCallbackTakesOverAtTheNextFrame) {
    // The one-frame splash: the first call cancels itself and replaces the scene.
    auto* next = new engine::Scene();
    int splashCalls = 0, nextCalls = 0;
    // The tick is set before next runs, so it counts nothing until the scene has taken over.
    next->ScheduleEveryFrame("tick", [&](float) { ++nextCalls; });
    scene_->ScheduleEveryFrame("splash", [&](float) {
        ++splashCalls;
        scene_->Unschedule("splash");
        engine_.director().ReplaceScene(next);
    });
    engine_.AdvanceFrames(1);
    // ReplaceScene only registers the request. The old scene is still executing its callback, so
    // it has to remain the running one to the end of this frame.
    EXPECT_EQ(engine_.director().GetRunningScene(), scene_);
    engine_.AdvanceFrames(2);
    EXPECT_EQ(engine_.director().GetRunningScene(), next);
    EXPECT_EQ(splashCalls, 1);
    // The change happens before the callbacks of the second frame, so next ticks in both of the
    // two frames driven after the first.
    EXPECT_EQ(nextCalls, 2);
}

}  // namespace

namespace {

TEST(HeadlessRealTime, LeavesTheProgramClockAloneAndReturnsWhenTheDirectorEnds) {
    NetE::TickSource* before = NetE::GetTickSource();
    HeadlessEngine::Options options;
    options.clock = HeadlessEngine::ClockMode::kReal;
    HeadlessEngine engine(options);
    // In real-time mode the engine must not install a tick source of its own, so the pointer read
    // before it was built has to be unchanged.
    EXPECT_EQ(NetE::GetTickSource(), before);
    auto* scene = new engine::Scene();
    engine.director().RunWithScene(scene);
    int frames = 0;
    scene->ScheduleEveryFrame("end", [&](float) {
        ++frames;
        engine.director().End();
    });
    // The caller never asks to stop, so End is the one way out of this loop; were it not honoured,
    // the test would hang.
    engine.RunRealTime([] { return true; });
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(engine.Ended());
}

TEST(HeadlessRealTime, ReturnsAtOnceWhenTheCallerSaysStop) {
    HeadlessEngine::Options options;
    options.clock = HeadlessEngine::ClockMode::kReal;
    HeadlessEngine engine(options);
    engine.RunRealTime([] { return false; });
    // Zero frames proves that the caller is asked before the first frame and not after it.
    EXPECT_EQ(engine.director().GetTotalFrames(), 0u);
}

}  // namespace
