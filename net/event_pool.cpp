/*
 * Runs posted events on worker threads and keeps the pools under integer handles. PostEvent puts
 * an event, with a copy of its data if asked, in a bounded queue and wakes a worker, which takes a
 * batch, runs the handler outside the lock and frees the copies. The pool's mutex_ ties the stop
 * flag to the queue, while the handle functions guard their map with a separate mutex. Init has to
 * succeed before a pool accepts events.
 */
#include "net/event_pool.h"

#include <cstdlib>
#include <cstring>

#include "net/log.h"
#include "net/rand.h"

namespace NetE {

void CEventQueue::SetLimit(size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = limit;
}

bool CEventQueue::Push(const _tagEEVENT& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (limit_ != 0 && events_.size() >= limit_) return false;
    events_.push_back(event);
    return true;
}

size_t CEventQueue::PopEvents(std::vector<_tagEEVENT>& out, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = count == 0 ? events_.size() : std::min(count, events_.size());
    // Only the structs move: a copied block changes hands with its `copied` flag, and whoever
    // popped it must free it. With 5 queued, count 3 moves 3 and leaves 2.
    out.insert(out.end(), events_.begin(), events_.begin() + static_cast<long>(n));
    events_.erase(events_.begin(), events_.begin() + static_cast<long>(n));
    return n;
}

void CEventQueue::Destory() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const _tagEEVENT& e : events_)
        if (e.copied) free(e.data);
    events_.clear();
}

size_t CEventQueue::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

bool CEventPool::Init(PEVENTHANDLER handler, void* userData, int threads, int batch, bool copy) {
    if (initialised_.load() || threads < 0 || batch < 0) {
        OutLogA(kNetLog, "EventPool already init!");
        return false;
    }
    if (threads == 0) threads = GetCPUNum();
    handler_ = handler;
    userData_ = userData;
    batch_ = static_cast<size_t>(batch);
    copy_ = copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    queue_.SetLimit(kQueueLimit);
    // The settings are stored before the threads start, because the workers read them without a
    // lock.
    for (int i = 0; i < threads; ++i) threads_.emplace_back(&CEventPool::EventPoolFunciton, this);
    initialised_ = true;
    return true;
}

bool CEventPool::PostEvent(void* data, int length, uint32_t value) {
    if (!initialised_.load()) {
        OutLogA(kNetLog, "Event pool not init!");
        return false;
    }
    _tagEEVENT event{data, length, value, false};
    // Null data or a length of 0 or less is passed on as it came, with nothing to free.
    if (copy_ && length > 0 && data) {
        event.data = malloc(static_cast<size_t>(length));
        if (!event.data) return false;
        memcpy(event.data, data, static_cast<size_t>(length));
        event.copied = true;
    }
    bool queued;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Tested under the lock that guards stopping_, so no event can slip in after Destory has
        // emptied the queue and strand its copy there.
        queued = !stopping_ && queue_.Push(event);
    }
    if (!queued) {
        if (event.copied) free(event.data);
        return false;
    }
    cond_.notify_one();
    return true;
}

// Must not be called from this pool's own handler, as a worker cannot join itself. A worker
// finishes the batch it holds before it sees the flag. A repeated call, as from the destructor,
// finds no threads and an empty queue.
void CEventPool::Destory() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    cond_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    queue_.Destory();
    initialised_ = false;
    copy_ = true;
}

void CEventPool::EventPoolFunciton() {
    std::vector<_tagEEVENT> batch;
    for (;;) {
        batch.clear();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The queue is filled under mutex_, so no post is missed between the check
            // and the wait.
            cond_.wait(lock, [&] { return stopping_ || queue_.Size() > 0; });
            if (stopping_) return;
            queue_.PopEvents(batch, batch_);
        }
        for (const _tagEEVENT& e : batch) {
            if (handler_) handler_(e.data, e.length, e.value, userData_);
            // The copy lives only until the handler returns, so a handler must not keep the
            // pointer.
            if (e.copied) free(e.data);
        }
    }
}

namespace {
_EVENT_MANAGE& Manager() {
    static _EVENT_MANAGE* manager = new _EVENT_MANAGE;  // outlives static destruction
    return *manager;
}
}  // namespace

}  // namespace NetE

extern "C" int CreateEventPool(PEVENTHANDLER handler, void* userData, int threads, int batch,
                               int copy) {
    NetE::_EVENT_MANAGE& m = NetE::Manager();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The number is used up even when Init fails: if the second call returns 0, the third gets 3.
    int handle = m.next++;
    if (m.pools.count(handle)) return 0;
    auto* pool = new NetE::CEventPool;
    if (!pool->Init(handler, userData, threads, batch, copy != 0)) {
        delete pool;
        return 0;
    }
    m.pools[handle] = pool;
    return handle;
}

extern "C" NetE::CEventPool* GetEventHandle(int handle) {
    NetE::_EVENT_MANAGE& m = NetE::Manager();
    std::lock_guard<std::mutex> lock(m.mutex);
    auto it = m.pools.find(handle);
    return it == m.pools.end() ? nullptr : it->second;
}

extern "C" void DestoryEventPool(int handle) {
    NetE::CEventPool* pool = nullptr;
    {
        NetE::_EVENT_MANAGE& m = NetE::Manager();
        std::lock_guard<std::mutex> lock(m.mutex);
        auto it = m.pools.find(handle);
        if (it == m.pools.end()) return;
        pool = it->second;
        m.pools.erase(it);
    }
    // Joined after the manager's lock is released, so a handler still running can look up a handle
    // without deadlock.
    pool->Destory();
    delete pool;
}

extern "C" void DestoryAllEventPool() {
    std::map<int, NetE::CEventPool*> pools;
    {
        NetE::_EVENT_MANAGE& m = NetE::Manager();
        std::lock_guard<std::mutex> lock(m.mutex);
        pools.swap(m.pools);
        // Numbering starts over, so an old handle may later name a new pool and must not be kept.
        m.next = 1;
    }
    for (auto& [handle, pool] : pools) {
        pool->Destory();
        delete pool;
    }
    OutLogA(NetE::kNetLog, "desotry all event poll OK!");
}
