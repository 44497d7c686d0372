/*
 * Runs periodic callbacks on a fixed set of threads. An added task goes into the set of one
 * worker, whose loop makes passes over that set, calls what is due and then sleeps until the next
 * task falls due or the idle pause ends. A worker's own mutex guards its task set, while the
 * pool's mutex guards the start and stop flags and pairs with the condition variable. Shutting
 * down joins each thread before freeing its tasks.
 */
#include "net/thread_pool.h"

#include <algorithm>
#include <chrono>

#include "net/clock.h"

namespace NetE {

namespace {
constexpr uint32_t kIdleMs = 10;  // pause between passes when nothing falls due sooner
}

bool CThreadPool::Create(int workers) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (created_) return true;
        created_ = true;
        stopping_ = false;
    }
    cond_.notify_all();
    // All records exist before the first thread starts, because TPRun indexes workers_ at once and
    // a later push_back could move the vector's storage under it.
    for (int i = 0; i < workers; ++i) workers_.push_back(std::make_unique<_THREAD_DATA>());
    for (int i = 0; i < workers; ++i)
        workers_[i]->thread = std::thread(&CThreadPool::TPRun, this, i);
    return true;
}

CThreadPool::_TASK_PARAM* CThreadPool::AddTask(std::function<void()> func, int runsPerSecond) {
    if (workers_.empty() || !func || runsPerSecond < 1 || runsPerSecond > 1000) return nullptr;
    size_t chosen = 0;
    int fewest = workers_[0]->count.load();
    // Ties go to the lowest index, and a worker without tasks ends the search: counts of 2, 1 and
    // 1 choose index 1.
    for (size_t i = 1; i < workers_.size() && fewest > 0; ++i) {
        int count = workers_[i]->count.load();
        if (count < fewest) fewest = count, chosen = i;
    }
    auto* task = new _TASK_PARAM;
    task->func = std::move(func);
    task->worker = static_cast<int>(chosen);
    // Whole milliseconds, rounded down: 60 runs a second give 16 ms. The limit of 1000 runs keeps
    // the interval at 1 or more.
    task->interval = 1000u / static_cast<uint32_t>(runsPerSecond);
    // Counting from now puts the first run one interval after the task is added.
    task->lastRun = EGetTickCount();
    {
        _THREAD_DATA& worker = *workers_[chosen];
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.tasks.insert(task);
        worker.count = static_cast<int>(worker.tasks.size());
    }
    {
        // Taken so a worker between its empty check and its wait cannot miss the news.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    cond_.notify_all();
    return task;
}

void CThreadPool::RemoveTask(_TASK_PARAM* task) {
    if (!task || task->worker < 0 || task->worker >= static_cast<int>(workers_.size())) return;
    _THREAD_DATA& worker = *workers_[task->worker];
    {
        // A pass holds this mutex while it calls its tasks, so once it is taken here the task is
        // not running and can be freed after leaving the set.
        std::lock_guard<std::mutex> lock(worker.mutex);
        if (worker.tasks.erase(task) == 0) return;
        worker.count = static_cast<int>(worker.tasks.size());
    }
    delete task;
}

void CThreadPool::Destory() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second call, such as the destructor's after an explicit one, ends here.
        if (!created_) return;
        stopping_ = true;
    }
    cond_.notify_all();
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) worker->thread.join();
        for (_TASK_PARAM* task : worker->tasks) delete task;
        worker->tasks.clear();
    }
    workers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    created_ = false;
    stopping_ = false;
}

int CThreadPool::WorkerCount() {
    return static_cast<int>(workers_.size());
}

int CThreadPool::TaskCount(int worker) {
    if (worker < 0 || worker >= static_cast<int>(workers_.size())) return 0;
    return workers_[worker]->count.load();
}

void CThreadPool::TPRun(int index) {
    _THREAD_DATA& self = *workers_[index];
    for (;;) {
        uint32_t pause = kIdleMs;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopping_) return;
            if (self.count.load() == 0) {
                cond_.wait(lock, [&] { return stopping_ || self.count.load() > 0; });
                continue;
            }
        }
        {
            std::lock_guard<std::mutex> lock(self.mutex);
            const uint32_t now = EGetTickCount();
            for (_TASK_PARAM* task : self.tasks) {
                // A tick counter that went backwards (wrapped) restarts the interval.
                if (static_cast<int32_t>(now - task->lastRun) < 0) task->lastRun = now;
                if (now - task->lastRun >= task->interval) {
                    task->lastRun = now;
                    task->func();
                }
                // After a run lastRun equals now, so the full interval remains. With an interval
                // of 16 and 12 ms gone, 4 are left, and the pause drops from 10 to 4.
                uint32_t dueIn = task->interval - (now - task->lastRun);
                pause = std::min(pause, dueIn);
            }
        }
        if (pause == 0) continue;
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait_for(lock, std::chrono::milliseconds(pause), [&] { return stopping_; });
    }
}

}  // namespace NetE
