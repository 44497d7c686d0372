// Event pools: worker threads that hand posted events (data, length, value) to one
// handler, and the handle manager that numbers the pools. A pool owns the copies it
// made of posted data; PostEvent may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

typedef void (*PEVENTHANDLER)(void* data, int length, uint32_t value, void* userData);

namespace NetE {

struct _tagEEVENT {
    void* data;
    int length;
    uint32_t value;
    bool copied;  // data is the pool's own copy, freed after handling
};

// The queue of a pool, bounded by its limit. Thread-safe.
class CEventQueue {
public:
    ~CEventQueue() { Destory(); }
    void SetLimit(size_t limit);
    // False (and nothing queued) when the queue is full.
    bool Push(const _tagEEVENT& event);
    // Moves up to `count` events (all for 0) to the end of `out`; how many were moved.
    size_t PopEvents(std::vector<_tagEEVENT>& out, size_t count);
    // Drops every queued event and frees the copies among them.
    void Destory();
    size_t Size();

private:
    std::mutex mutex_;
    std::deque<_tagEEVENT> events_;  // guarded by mutex_
    size_t limit_ = 0;               // guarded by mutex_; 0: unbounded
};

class CEventPool {
public:
    static constexpr size_t kQueueLimit = 10000;

    CEventPool() = default;
    ~CEventPool() { Destory(); }
    CEventPool(const CEventPool&) = delete;
    CEventPool& operator=(const CEventPool&) = delete;

    // `threads` 0: the processor count; `batch` 0: every queued event per pass. With
    // `copy` set, posted data is copied; otherwise the caller's pointer is handed on.
    bool Init(PEVENTHANDLER handler, void* userData, int threads, int batch, bool copy);
    bool PostEvent(void* data, int length, uint32_t value);
    // Stops and joins the threads; queued events are dropped unhandled.
    void Destory();
    void EventPoolFunciton();

private:
    // Lock order: mutex_, then the queue's own mutex.
    std::atomic<bool> initialised_{false};  // set by Init and Destory, read by PostEvent
    bool stopping_ = false;                 // guarded by mutex_
    bool copy_ = true;
    std::vector<std::thread> threads_;
    PEVENTHANDLER handler_ = nullptr;
    void* userData_ = nullptr;
    size_t batch_ = 0;
    std::mutex mutex_;
    std::condition_variable cond_;
    CEventQueue queue_;
};

// The pools by handle (the handle manager).
struct _EVENT_MANAGE {
    std::mutex mutex;
    std::map<int, CEventPool*> pools;  // guarded by mutex
    int next = 1;                      // guarded by mutex
};

}  // namespace NetE

extern "C" {
// A new pool's handle (1, 2, 3 ... in order), or 0 when its Init fails.
int CreateEventPool(PEVENTHANDLER handler, void* userData, int threads, int batch, int copy);
NetE::CEventPool* GetEventHandle(int handle);
void DestoryEventPool(int handle);
void DestoryAllEventPool();
}
