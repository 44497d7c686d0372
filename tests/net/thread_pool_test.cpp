#include "net/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "net/clock.h"

namespace {

using namespace std::chrono_literals;

template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// A one-worker pool on a driven clock with a probe task that runs on every pass that
// sees a newer tick, so the test knows when the worker has looked at a given time. A
// pass reads the clock once, so every task of that pass saw the same tick.
class ThreadPoolClockTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pool_.Create(1));
        probe_ = pool_.AddTask([this] { ++probeRuns_; }, 1000);
        ASSERT_NE(probe_, nullptr);
    }
    void TearDown() override { pool_.Destory(); }
    // Advances the clock by 1 ms and waits until the worker ran a pass at the new time.
    void Step() {
        int before = probeRuns_.load();
        clock_.Advance(1);
        ASSERT_TRUE(Eventually([&] { return probeRuns_.load() > before; }));
    }

    NetE::ScopedManualClock clock_;
    NetE::CThreadPool pool_;
    NetE::CThreadPool::_TASK_PARAM* probe_ = nullptr;
    std::atomic<int> probeRuns_{0};
};

TEST_F(ThreadPoolClockTest, ThirtyRunsPerSecondRunEveryThirtyThreeMilliseconds) {
    const uint32_t start = EGetTickCount();
    std::mutex mutex;
    std::vector<uint32_t> runs;
    // The tick the worker ran it at: the test may move the clock while a pass is running.
    std::atomic<NetE::CThreadPool::_TASK_PARAM*> self{nullptr};
    auto* task = pool_.AddTask(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            runs.push_back(self.load()->lastRun - start);
        },
        30);
    ASSERT_NE(task, nullptr);
    self = task;
    EXPECT_EQ(task->interval, 33u);
    for (int ms = 0; ms < 100; ++ms) Step();
    // The probe may run before the task within a pass: let the last pass finish.
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return runs.size() >= 3;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(runs, (std::vector<uint32_t>{33, 66, 99}));
}

TEST_F(ThreadPoolClockTest, ATickThatGoesBackRestartsTheInterval) {
    std::atomic<uint32_t> firstRun{0};
    std::atomic<bool> armed{false};
    auto* task = pool_.AddTask(
        [&] {
            if (armed.load() && firstRun.load() == 0) firstRun.store(EGetTickCount());
        },
        100);  // every 10 ms
    ASSERT_NE(task, nullptr);
    for (int ms = 0; ms < 5; ++ms) Step();  // not due yet: nothing runs until the jump
    armed = true;
    clock_.clock().SetMs(clock_.clock().NowMs() - 1000);
    const uint32_t back = EGetTickCount();
    // The pass that sees the earlier tick restarts every interval, the probe's too, so
    // the probe may need an extra millisecond before it runs again.
    while (EGetTickCount() - back < 30) {
        int before = probeRuns_.load();
        clock_.Advance(1);
        Eventually([&] { return probeRuns_.load() > before; }, 100ms);
    }
    ASSERT_NE(firstRun.load(), 0u);
    EXPECT_GE(firstRun.load() - back, 10u) << "ran early after the clock went back";
    EXPECT_LE(firstRun.load() - back, 12u);
}

TEST_F(ThreadPoolClockTest, ARemovedTaskRunsNoMore) {
    std::atomic<int> runs{0};
    auto* task = pool_.AddTask([&] { ++runs; }, 1000);
    Step();
    EXPECT_TRUE(Eventually([&] { return runs.load() == 1; }));
    pool_.RemoveTask(task);  // waits for a pass in progress
    for (int ms = 0; ms < 3; ++ms) Step();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(pool_.TaskCount(0), 1) << "only the probe is left";
}

TEST(CThreadPool, PlacesATaskOnTheWorkerWithFewestTasksFirstOneOnATie) {
    NetE::CThreadPool pool;
    ASSERT_TRUE(pool.Create(3));
    EXPECT_TRUE(pool.Create(5)) << "already created";
    EXPECT_EQ(pool.WorkerCount(), 3);
    auto noop = [] {};
    std::vector<int> placed;
    for (int i = 0; i < 5; ++i) placed.push_back(pool.AddTask(noop, 1)->worker);
    EXPECT_EQ(placed, (std::vector<int>{0, 1, 2, 0, 1}));
    pool.Destory();
}

TEST(CThreadPool, RefusesTasksWithoutWorkersOrWithABadRate) {
    NetE::CThreadPool pool;
    EXPECT_EQ(pool.AddTask([] {}, 10), nullptr) << "not created";
    ASSERT_TRUE(pool.Create(1));
    EXPECT_EQ(pool.AddTask([] {}, 0), nullptr) << "rate 0";
    EXPECT_EQ(pool.AddTask(nullptr, 10), nullptr) << "no function";
    pool.Destory();
}

TEST(CThreadPool, DestoryReturnsWithIdleAndBusyWorkers) {
    NetE::CThreadPool pool;
    ASSERT_TRUE(pool.Create(4));
    std::atomic<int> runs{0};
    pool.AddTask([&] { ++runs; }, 1000);
    ASSERT_TRUE(Eventually([&] { return runs.load() > 0; }));
    pool.Destory();  // three idle workers wait on the condition, one is between passes
    EXPECT_EQ(pool.WorkerCount(), 0);
    // The pool can start again after Destory.
    ASSERT_TRUE(pool.Create(1));
    EXPECT_NE(pool.AddTask([] {}, 1), nullptr);
    pool.Destory();
}

}  // namespace
