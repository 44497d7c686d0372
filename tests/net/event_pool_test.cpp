/*
 * Checks the event pool directly and through its numbered handles, with a handler that the test
 * can hold back. Gate is both the handler and the record of what it saw: the pool's thread enters
 * Handle and waits, the test thread changes or queues things meanwhile, then opens the gate and
 * waits for the results. The waits give up after five seconds, so a lost event shows up as a
 * failure and not as a hang.
 */
#include "net/event_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A handler whose first call blocks until released, so events pile up behind it.
struct Gate {
    // Guards the fields below, which the handler's thread and the test thread share.
    std::mutex mutex;
    std::condition_variable cond;
    bool entered = false;
    bool open = false;
    std::vector<std::string> handled;
    std::vector<uint32_t> values;

    static void Handle(void* data, int length, uint32_t value, void* user) {
        auto* g = static_cast<Gate*>(user);
        std::unique_lock<std::mutex> lock(g->mutex);
        g->entered = true;
        g->cond.notify_all();
        // Waiting releases the mutex, which is what lets Open and WaitEntered take it. Once open
        // is set, later events pass straight through.
        g->cond.wait_for(lock, 5s, [&] { return g->open; });
        // The bytes are read after the wait, so a payload that was not copied shows whatever the
        // caller's buffer holds by then.
        g->handled.emplace_back(static_cast<char*>(data), length > 0 ? length : 0);
        g->values.push_back(value);
        g->cond.notify_all();
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cond.notify_all();
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, 5s, [&] { return entered; });
    }
    bool WaitHandled(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, 5s, [&] { return handled.size() >= n; });
    }
};

TEST(CEventPool, RefusesThe10001stQueuedEvent) {
    Gate gate;
    NetE::CEventPool pool;
    ASSERT_TRUE(pool.Init(Gate::Handle, &gate, 1, 1, true));
    char byte = 'x';
    ASSERT_TRUE(pool.PostEvent(&byte, 1, 0));
    ASSERT_TRUE(gate.WaitEntered());  // the first event is out of the queue
    // One event is held in the handler and 10000 fill the queue, so 10001 are accepted in all and
    // the next one is refused.
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(pool.PostEvent(&byte, 1, i)) << i;
    EXPECT_FALSE(pool.PostEvent(&byte, 1, 10000));
    gate.Open();
    pool.Destory();  // what is still queued is dropped unhandled
    EXPECT_LT(gate.handled.size(), 10001u);
}

TEST(CEventPool, HandsOnCopiesOrTheCallersPointer) {
    static const struct {
        const char* name;
        bool copy;
        const char* expected;
    } kCases[] = {
        {"copy", true, "before"},
        {"no copy", false, "after!"},
    };
    for (const auto& c : kCases) {
        Gate gate;
        NetE::CEventPool pool;
        ASSERT_TRUE(pool.Init(Gate::Handle, &gate, 1, 0, c.copy)) << c.name;
        char buffer[] = "before";
        ASSERT_TRUE(pool.PostEvent(buffer, 6, 42)) << c.name;
        ASSERT_TRUE(gate.WaitEntered()) << c.name;
        // The handler is known to be waiting and has not read the data yet, so this change
        // separates a copy made by PostEvent from the bare pointer.
        memcpy(buffer, "after!", 6);
        gate.Open();
        ASSERT_TRUE(gate.WaitHandled(1)) << c.name;
        EXPECT_EQ(gate.handled[0], c.expected) << c.name;
        EXPECT_EQ(gate.values[0], 42u) << c.name;
        pool.Destory();
    }
}

TEST(CEventPool, InitRefusesNegativeArgumentsAndASecondInit) {
    Gate gate;
    NetE::CEventPool pool;
    EXPECT_FALSE(pool.Init(Gate::Handle, &gate, -1, 0, true)) << "threads";
    EXPECT_FALSE(pool.Init(Gate::Handle, &gate, 1, -1, true)) << "batch";
    EXPECT_FALSE(pool.PostEvent(nullptr, 0, 0)) << "not initialised";
    // Zero threads and zero batch are valid, and the two refused calls before have not used up the
    // pool's one Init.
    ASSERT_TRUE(pool.Init(Gate::Handle, &gate, 0, 0, true));
    EXPECT_FALSE(pool.Init(Gate::Handle, &gate, 1, 0, true));
    pool.Destory();
    EXPECT_FALSE(pool.PostEvent(nullptr, 0, 0)) << "destroyed";
}

TEST(EventPoolHandles, CountFromOneAndRestartAfterDestroyingAll) {
    Gate gate;
    gate.Open();
    // Handles are shared by the whole process, so pools left by another test would shift the
    // numbers expected here.
    DestoryAllEventPool();
    EXPECT_EQ(CreateEventPool(Gate::Handle, &gate, 1, 0, 1), 1);
    EXPECT_EQ(CreateEventPool(Gate::Handle, &gate, 1, 0, 1), 2);
    // The failed creation returns 0 but still uses up number 3, which is why the next handle is 4.
    EXPECT_EQ(CreateEventPool(Gate::Handle, &gate, -1, 0, 1), 0) << "a failed Init";
    EXPECT_EQ(CreateEventPool(Gate::Handle, &gate, 1, 0, 1), 4);
    ASSERT_NE(GetEventHandle(2), nullptr);
    EXPECT_TRUE(GetEventHandle(2)->PostEvent(const_cast<char*>("hi"), 2, 7));
    EXPECT_TRUE(gate.WaitHandled(1));
    DestoryEventPool(2);
    EXPECT_EQ(GetEventHandle(2), nullptr);
    EXPECT_NE(GetEventHandle(1), nullptr);
    DestoryAllEventPool();
    EXPECT_EQ(GetEventHandle(1), nullptr);
    EXPECT_EQ(CreateEventPool(Gate::Handle, &gate, 1, 0, 1), 1);
    // The pools were given a pointer to the local gate, so they have to go before it does.
    DestoryAllEventPool();
}

}  // namespace
