// A pool of workers that run periodic tasks: each task is called a given number of
// times per second on the worker it was placed on. The pool owns its tasks; any thread
// may add and remove tasks while the pool is created; Create and Destory come from the
// owner's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace NetE {

class CThreadPool {
public:
    struct _TASK_PARAM {
        std::function<void()> func;
        int worker = 0;
        uint32_t interval = 0;  // milliseconds between runs
        uint32_t lastRun = 0;   // EGetTickCount of the last run
    };

    CThreadPool() = default;
    ~CThreadPool() { Destory(); }
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // Starts `workers` workers; true at once when already created.
    bool Create(int workers);
    // Places a task on the worker with the fewest tasks, to run `runsPerSecond` times a
    // second (1 to 1000). nullptr when the pool has no workers or the rate is out of range.
    _TASK_PARAM* AddTask(std::function<void()> func, int runsPerSecond);
    // Removes and frees a task once it is not running (so not from inside a task).
    // Unknown tasks are ignored.
    void RemoveTask(_TASK_PARAM* task);
    // Stops and joins the workers, frees every task.
    void Destory();
    // The body of worker `index`.
    void TPRun(int index);

    int WorkerCount();
    int TaskCount(int worker);

private:
    struct _THREAD_DATA {
        std::thread thread;
        std::mutex mutex;              // guards tasks; held while the worker runs them
        std::set<_TASK_PARAM*> tasks;  // owned
        std::atomic<int> count{0};     // tasks.size(), readable without waiting for a pass
    };

    // Lock order: a worker's mutex is never held while taking mutex_.
    bool created_ = false;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<std::unique_ptr<_THREAD_DATA>> workers_;  // changed by Create/Destory only
};

}  // namespace NetE
