#include "world/https_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "net/log.h"

namespace vesk::world {

// [SECTION] The worker pool

CWorkerPool::CWorkerPool(size_t maxWorkers, int idleExitMs)
    : max_(maxWorkers == 0 ? 1 : maxWorkers), idleExitMs_(idleExitMs) {}

CWorkerPool::~CWorkerPool() {
    shutdown();
}

void CWorkerPool::enqueue(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    JoinFinished();
    jobs_.push_back(std::move(fn));
    // A new worker only when every idle one already has a job waiting for it.
    if (jobs_.size() > idle_ && threads_.size() < max_) {
        std::thread t(&CWorkerPool::Work, this);
        std::thread::id id = t.get_id();
        threads_.emplace(id, std::move(t));
    }
    cond_.notify_one();
}

void CWorkerPool::shutdown() {
    std::map<std::thread::id, std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        cond_.notify_all();
        threads.swap(threads_);
        finished_.clear();
    }
    for (auto& [id, t] : threads) {
        if (t.joinable()) t.join();
    }
}

size_t CWorkerPool::Workers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size() - finished_.size();
}

void CWorkerPool::JoinFinished() {
    for (std::thread::id id : finished_) {
        auto it = threads_.find(id);
        if (it == threads_.end()) continue;
        // The thread has left its loop and only returns now; the wait is short.
        if (it->second.joinable()) it->second.join();
        threads_.erase(it);
    }
    finished_.clear();
}

void CWorkerPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        bool got = cond_.wait_for(lock, std::chrono::milliseconds(idleExitMs_),
                                  [&] { return stop_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) {
            if (stop_) return;
            // Idle for a while: the flood that made this worker is over. One worker
            // stays, so the next connection finds a thread without waiting.
            if (!got && threads_.size() - finished_.size() > 1) {
                finished_.push_back(std::this_thread::get_id());
                return;
            }
            continue;
        }
        std::function<void()> fn = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        fn();
        lock.lock();
    }
}

// [SECTION] The connection guard

namespace {

int ContextIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string PeerAddress(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text,
                    sizeof text);
    }
    return text[0] ? text : "?";
}

// One watch pass logs at most one line in this many milliseconds.
constexpr uint64_t kLogEveryMs = 10'000;

}  // namespace

CConnectionGuard::CConnectionGuard(std::string name, HttpsLimits limits, Clock clock)
    : name_(std::move(name)), limits_(limits), clock_(std::move(clock)) {}

CConnectionGuard::~CConnectionGuard() {
    Stop();
}

uint64_t CConnectionGuard::Now() const {
    if (clock_) return clock_();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool CConnectionGuard::Attach(SSL_CTX* ctx) {
    if (!ctx || EntryIndex() < 0 || ContextIndex() < 0) return false;
    SSL_CTX_set_ex_data(ctx, ContextIndex(), this);
    SSL_CTX_set_info_callback(ctx, &CConnectionGuard::OnInfo);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }
    if (!watcher_.joinable()) watcher_ = std::thread(&CConnectionGuard::Watch, this);
    return true;
}

void CConnectionGuard::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (Entry* e : entries_) CloseLocked(e);
        wake_.notify_all();
    }
    if (watcher_.joinable()) watcher_.join();
}

size_t CConnectionGuard::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

uint64_t CConnectionGuard::Refused() {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

uint64_t CConnectionGuard::TimedOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timedOut_;
}

int CConnectionGuard::EntryIndex() {
    // The free function runs for every SSL object of the process when it is freed; it
    // finds no entry on those that are not a guarded connection's (the client's own).
    static const int index =
        SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &CConnectionGuard::OnFree);
    return index;
}

void CConnectionGuard::OnInfo(const SSL* constSsl, int where, int) {
    SSL* ssl = const_cast<SSL*>(constSsl);
    auto* guard =
        static_cast<CConnectionGuard*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextIndex()));
    if (!guard) return;
    if (where & SSL_CB_HANDSHAKE_START) guard->Begin(ssl);
    if (where & SSL_CB_HANDSHAKE_DONE) guard->HandshakeDone(ssl);
}

void CConnectionGuard::OnFree(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
    auto* entry = static_cast<Entry*>(ptr);
    if (!entry) return;
    entry->guard->Forget(entry);
    delete entry;
}

void CConnectionGuard::Begin(SSL* ssl) {
    // The first hand-shake of a connection only; a later one (a renegotiation or a
    // TLS 1.3 ticket) finds its entry in place.
    if (SSL_get_ex_data(ssl, EntryIndex()) != nullptr) return;
    auto* entry = new Entry;
    entry->guard = this;
    entry->fd = SSL_get_fd(ssl);
    entry->address = PeerAddress(entry->fd);
    std::lock_guard<std::mutex> lock(mutex_);
    entry->startMs = Now();
    entries_.insert(entry);
    SSL_set_ex_data(ssl, EntryIndex(), entry);
    int& count = perAddress_[entry->address];
    if (stop_ || count >= limits_.perAddress) {
        ++refused_;
        if (!stop_ && overLimitLogged_.insert(entry->address).second) {
            OutLogA(NetE::kNetLog, "%s: %s holds %d connections, refusing more", name_.c_str(),
                    entry->address.c_str(), count);
        }
        if (count == 0) perAddress_.erase(entry->address);
        CloseLocked(entry);
        return;
    }
    ++count;
    entry->counted = true;
}

void CConnectionGuard::HandshakeDone(SSL* ssl) {
    auto* entry = static_cast<Entry*>(SSL_get_ex_data(ssl, EntryIndex()));
    if (!entry) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entry->handshakeDone = true;
}

void CConnectionGuard::Forget(Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(entry);
    if (!entry->counted) return;
    auto it = perAddress_.find(entry->address);
    if (it == perAddress_.end()) return;
    if (--it->second > 0) return;
    perAddress_.erase(it);
    // Its flood is over: a new one is worth a line again.
    overLimitLogged_.erase(entry->address);
}

void CConnectionGuard::CloseLocked(Entry* entry) {
    if (entry->closed) return;
    entry->closed = true;
    // Shutting down wakes the worker waiting on the socket; the worker closes it. The
    // descriptor is still the connection's: the entry goes before the socket is closed.
    if (entry->fd >= 0) ::shutdown(entry->fd, SHUT_RDWR);
}

void CConnectionGuard::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t lastLog = 0;
    uint64_t unlogged = 0;
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (stop_) break;
        uint64_t now = Now();
        for (Entry* e : entries_) {
            if (e->closed) continue;
            uint64_t age = now - e->startMs;
            if ((!e->handshakeDone && age > limits_.handshakeMs) || age > limits_.connectionMs) {
                CloseLocked(e);
                ++timedOut_;
                ++unlogged;
            }
        }
        if (unlogged > 0 && (lastLog == 0 || now - lastLog >= kLogEveryMs)) {
            OutLogA(NetE::kNetLog, "%s: closed %llu connections past their time limit",
                    name_.c_str(), static_cast<unsigned long long>(unlogged));
            lastLog = now;
            unlogged = 0;
        }
    }
}

}  // namespace vesk::world
