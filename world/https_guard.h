// What keeps an HTTPS listener of the world serving under hostile load: a worker pool
// that grows with the connections it is given (so idle or slow peers cannot take every
// worker), and a guard on the TLS context that counts connections per peer address,
// refuses those over the limit, and closes any connection whose hand-shake or whole
// life runs past its deadline. The pool and the guard are shared by the listener's
// accept thread, its workers and the guard's own watch thread; both lock their mutex.
#pragma once

#include <openssl/ssl.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vesk::world {

struct HttpsLimits {
    int perAddress = 32;       // open connections one peer address may hold
    size_t maxWorkers = 1536;  // connections served at once; more wait for a worker
    int readSeconds = 5;       // one read may wait this long
    int writeSeconds = 10;     // one write may wait this long
    int keepAliveSeconds = 5;  // silence allowed between two requests of a connection
    // From the first hand-shake step: the hand-shake must be done within handshakeMs,
    // and the connection closed within connectionMs. The client's own limit on one
    // request is 30 s, so a minute is never reached by a client that means well.
    uint32_t handshakeMs = 10'000;
    uint32_t connectionMs = 60'000;
};

// Threads are started when a connection finds none idle, up to maxWorkers, and end
// again after a while without work.
class CWorkerPool : public httplib::TaskQueue {
public:
    explicit CWorkerPool(size_t maxWorkers, int idleExitMs = 30'000);
    ~CWorkerPool() override;
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then joins every worker.
    void shutdown() override;

    size_t Workers();

private:
    void Work();
    void JoinFinished();  // with mutex_ held

    const size_t max_;
    const int idleExitMs_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> jobs_;          // guarded by mutex_
    std::map<std::thread::id, std::thread> threads_;  // guarded by mutex_
    std::vector<std::thread::id> finished_;           // guarded by mutex_
    size_t idle_ = 0;                                 // guarded by mutex_
    bool stop_ = false;                               // guarded by mutex_
};

class CConnectionGuard {
public:
    using Clock = std::function<uint64_t()>;  // milliseconds, only ever growing

    CConnectionGuard(std::string name, HttpsLimits limits, Clock clock = Clock());
    ~CConnectionGuard();
    CConnectionGuard(const CConnectionGuard&) = delete;
    CConnectionGuard& operator=(const CConnectionGuard&) = delete;

    // Hooks the guard into `ctx` (which must outlive nothing of the guard: the guard
    // outlives every connection of the context) and starts the watch thread.
    bool Attach(SSL_CTX* ctx);
    // Closes every connection it knows and stops the watch thread.
    void Stop();

    // Connections open now, and connections refused or closed by a deadline so far.
    size_t Open();
    uint64_t Refused();
    uint64_t TimedOut();

private:
    struct Entry {
        CConnectionGuard* guard = nullptr;
        int fd = -1;
        std::string address;
        uint64_t startMs = 0;
        bool handshakeDone = false;
        bool counted = false;  // counted against its address
        bool closed = false;   // shut down by the guard
    };
    static int EntryIndex();
    static void OnInfo(const SSL* ssl, int where, int ret);
    static void OnFree(void* parent, void* ptr, CRYPTO_EX_DATA* ad, int idx, long argl,
                       void* argp);
    void Begin(SSL* ssl);
    void HandshakeDone(SSL* ssl);
    void Forget(Entry* entry);
    void Watch();
    void CloseLocked(Entry* entry);  // with mutex_ held
    uint64_t Now() const;

    const std::string name_;
    const HttpsLimits limits_;
    const Clock clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<Entry*> entries_;                 // guarded by mutex_
    std::map<std::string, int> perAddress_;    // guarded by mutex_
    std::set<std::string> overLimitLogged_;    // guarded by mutex_
    uint64_t refused_ = 0;                     // guarded by mutex_
    uint64_t timedOut_ = 0;                    // guarded by mutex_
    bool stop_ = false;                        // guarded by mutex_
    std::thread watcher_;
};

}  // namespace vesk::world
