#include "net/reactor.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "net/clock.h"
#include "net/log.h"
#include "net/rand.h"
#include "net/socket.h"

std::atomic<CIOReactor*> g_pIOReactor{nullptr};

namespace {

// Markers in a socket's pending-receive slot besides nullptr and a real record.
_tagEIOEVENT* const kRecvBusy = reinterpret_cast<_tagEIOEVENT*>(uintptr_t{1});    // being read
_tagEIOEVENT* const kRecvClosed = reinterpret_cast<_tagEIOEVENT*>(uintptr_t{2});  // detached

bool IsRecord(_tagEIOEVENT* p) {
    return p != nullptr && p != kRecvBusy && p != kRecvClosed;
}

constexpr int kMaxReady = 10;  // ready sockets handled per wait
constexpr int kWaitMs = 2000;  // bounds how long a thread sleeps without news
constexpr int kEpollHint = 3000;
constexpr int kMaxBatch = 128;  // queued stream records written by one system call

// Which reactor thread the calling thread is, so a send queued from a callback is
// written at the end of the pass instead of costing an epoll change and a wake-up.
thread_local CIOReactor* t_reactor = nullptr;
thread_local int t_index = -1;
thread_local std::vector<std::shared_ptr<_tagSOCKET_REG>>* t_flush = nullptr;

// A reactor thread announces a system call on an entry's socket, which it makes
// without the entry lock, so Detach can wait for it: after Detach returns the caller
// may close the descriptor, and the number may come back as another socket.
bool BeginIO(_tagSOCKET_REG& entry) {
    std::lock_guard<std::mutex> lock(entry.sendMutex);
    if (entry.detached) return false;
    ++entry.ioBusy;
    return true;
}

void EndIO(_tagSOCKET_REG& entry) {
    std::lock_guard<std::mutex> lock(entry.sendMutex);
    if (--entry.ioBusy == 0 && entry.detached) entry.ioDone.notify_all();
}

void Complete(_tagEIOEVENT* event, int error, uint32_t user) {
    event->error = error;
    event->time = EGetTickCount();
    event->user = user;
}

}  // namespace

extern "C" _tagEIOEVENT* EAllocEvent(int type, int socket, int length, int spare) {
    if (length < 0 || spare < 0) return nullptr;
    size_t size = sizeof(_tagEIOEVENT) + static_cast<size_t>(length) + static_cast<size_t>(spare);
    auto* event = static_cast<_tagEIOEVENT*>(malloc(size));
    if (!event) return nullptr;
    memset(event, 0, sizeof(_tagEIOEVENT));
    event->type = type;
    event->socket = socket;
    event->length = length;
    event->data = reinterpret_cast<char*>(event + 1);
    if (spare > 0) memset(event->data + length, 0, static_cast<size_t>(spare));
    event->time = EGetTickCount();
    return event;
}

extern "C" void EFreeEvent(_tagEIOEVENT* event) {
    free(event);
}

CIOReactor::~CIOReactor() {
    Destory();
}

bool CIOReactor::Init(PEIOCALLBACK accept, PEIOCALLBACK send, PEIOCALLBACK recv, void* userData,
                      int threads) {
    if (initialised_.load()) {
        OutLogA(NetE::kNetLog, "IOReactor already init!");
        return false;
    }
    initialised_ = true;
    running_ = true;
    accept_ = accept;
    send_ = send;
    recv_ = recv;
    userData_ = userData;
    if (!Startup()) {
        initialised_ = false;
        running_ = false;
        return false;
    }
    if (threads <= 0) threads = GetCPUNum() + 2;
    if (threads > 255) threads = 255;  // the entry keeps its thread index in a byte
    for (int i = 0; i < threads; ++i) {
        int ep = epoll_create(kEpollHint);
        int wake = ep < 0 ? -1 : eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = wake;
        if (ep < 0 || wake < 0 || epoll_ctl(ep, EPOLL_CTL_ADD, wake, &ev) != 0) {
            OutLogA(NetE::kNetLog, "IOReactor epoll create error %d", errno);
            if (ep >= 0) close(ep);
            if (wake >= 0) close(wake);
            StopThreads();
            Cleanup();
            initialised_ = false;
            return false;
        }
        epolls_.push_back(ep);
        wakers_.push_back(wake);
    }
    {
        // Held back so a listening socket can still take (and shed) a connection when
        // the process runs out of descriptors.
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (spare_ < 0) spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // The threads start only once every instance exists: they read epolls_ unlocked.
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back(&CIOReactor::IOReactorFunction, this, i);
    init_srand();
    return true;
}

bool CIOReactor::Attach(int socket, uint32_t user, bool listening) {
    if (!initialised_.load() || socket == -1) {
        OutLogA(NetE::kNetLog, "IOReactor attach error!");
        return false;
    }
    Entry entry = std::make_shared<_tagSOCKET_REG>();
    entry->user = user;
    entry->socket = socket;
    entry->listening = listening;
    // The entry stays locked until epoll watches the socket, so a send queued meanwhile
    // from another thread cannot change an interest that does not exist yet.
    std::unique_lock<std::mutex> entryLock(entry->sendMutex, std::defer_lock);
    {
        std::lock_guard<std::mutex> lock(registryMutex_);
        if (shuttingDown_.load() || registry_.count(socket)) return false;
        entryLock.lock();  // the registry mutex first, as everywhere
        counter_ = (counter_ + 1) % epolls_.size();
        entry->reactorIndex = static_cast<uint8_t>(counter_);
        if (registry_.empty()) registry_.reserve(10);
        registry_.emplace(socket, entry);
    }
    if (listening) EIoctlSocket(socket, O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = socket;
    if (epoll_ctl(epolls_[entry->reactorIndex], EPOLL_CTL_ADD, socket, &ev) == 0) return true;
    // A socket epoll cannot watch would never be served: refuse it instead.
    OutLogA(NetE::kNetLog, "IOReactor epoll add error %d", errno);
    entry->detached = true;
    entryLock.unlock();
    std::lock_guard<std::mutex> lock(registryMutex_);
    auto it = registry_.find(socket);
    if (it != registry_.end() && it->second == entry) registry_.erase(it);
    return false;
}

void CIOReactor::Detach(int socket) {
    if (!initialised_.load()) {
        OutLogA(NetE::kNetLog, "IOReactor not init!");
        return;
    }
    if (socket == -1) return;
    Entry entry = Find(socket);
    if (entry) Release(entry);
}

void CIOReactor::Release(const Entry& entry) {
    if (!entry || !initialised_.load()) return;
    bool deferred = false;
    bool first = false;  // this call detached it: it removes the epoll watch
    {
        std::lock_guard<std::mutex> lock(registryMutex_);
        // The registry may already have let go of it (a Detach by number, or Destory),
        // and the number may belong to a newer socket by now: only this entry goes.
        auto it = registry_.find(entry->socket);
        if (it != registry_.end() && it->second == entry) registry_.erase(it);
        std::lock_guard<std::mutex> entryLock(entry->sendMutex);
        if (!entry->detached) {
            first = true;
            entry->detached = true;
            // Records a reactor thread is writing right now stay for it to complete.
            std::deque<_tagEIOEVENT*>& sends = entry->sends;
            const size_t keep = std::min(sends.size(), static_cast<size_t>(entry->inflight));
            for (size_t i = keep; i < sends.size(); ++i) {
                Complete(sends[i], -1, entry->user);
                deferred_.push_back(sends[i]);
            }
            sends.resize(keep);
            // A record the reactor thread is reading (busy) stays with that thread.
            _tagEIOEVENT* recv = entry->pendingRecv.exchange(kRecvClosed);
            if (IsRecord(recv)) {
                Complete(recv, -1, entry->user);
                deferred_.push_back(recv);
            }
        }
        deferred = !deferred_.empty();
    }
    // Callbacks run with no call in progress, so a release from a callback never waits
    // for its own thread. Every caller waits, also one that came second: for the calls
    // in progress, and for the first caller to take the socket out of epoll, since the
    // descriptor may be closed as soon as any caller returns.
    std::unique_lock<std::mutex> entryLock(entry->sendMutex);
    entry->ioDone.wait(entryLock, [&] { return entry->ioBusy == 0; });
    if (first) {
        epoll_ctl(epolls_[entry->reactorIndex], EPOLL_CTL_DEL, entry->socket, nullptr);
        entry->released = true;
        entry->ioDone.notify_all();
    } else {
        entry->ioDone.wait(entryLock, [&] { return entry->released; });
    }
    entryLock.unlock();
    if (deferred) Wake(entry->reactorIndex);
}

bool CIOReactor::PostSendEvent(int index, int socket) {
    Entry entry = Find(socket);
    if (!entry || index != entry->reactorIndex) return false;
    std::lock_guard<std::mutex> lock(entry->sendMutex);
    if (entry->detached) return false;
    if (!entry->writeArmed) {
        entry->writeArmed = true;
        ApplyInterest(*entry);
    }
    return true;
}

void CIOReactor::Destory() {
    if (!initialised_.load() || shuttingDown_.exchange(true)) return;
    std::vector<int> sockets;
    {
        std::lock_guard<std::mutex> lock(registryMutex_);
        for (auto& [socket, entry] : registry_) sockets.push_back(socket);
    }
    for (int socket : sockets) Detach(socket);
    {
        std::lock_guard<std::mutex> lock(registryMutex_);
        registry_.clear();
    }
    StopThreads();
    OutLogA(NetE::kNetLog, "cleanup ioreactor ...");
    // Whatever the threads did not deliver before they ended still completes once.
    DeliverDeferred();
    Cleanup();
    {
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (spare_ >= 0) close(spare_);
        spare_ = -1;
    }
    initialised_ = false;
    shuttingDown_ = false;
    OutLogA(NetE::kNetLog, "IO destory ok!");
}

void CIOReactor::StopThreads() {
    for (const std::thread& t : threads_) {
        assert(t.get_id() != std::this_thread::get_id() &&
               "Destory called from a reactor callback");
        (void)t;
    }
    running_ = false;
    for (size_t i = 0; i < wakers_.size(); ++i) Wake(static_cast<int>(i));
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    for (int fd : epolls_) close(fd);
    for (int fd : wakers_) close(fd);
    epolls_.clear();
    wakers_.clear();
}

void CIOReactor::Wake(int index) {
    uint64_t one = 1;
    ssize_t r = write(wakers_[index], &one, sizeof one);
    (void)r;  // a full counter still wakes the thread
}

std::shared_ptr<_tagSOCKET_REG> CIOReactor::Find(int socket) {
    std::lock_guard<std::mutex> lock(registryMutex_);
    auto it = registry_.find(socket);
    return it == registry_.end() ? nullptr : it->second;
}

bool CIOReactor::SetSendLimit(int socket, uint32_t limit) {
    Entry entry = Find(socket);
    if (!entry) return false;
    std::lock_guard<std::mutex> lock(entry->sendMutex);
    entry->sendLimit = limit;
    return true;
}

bool CIOReactor::QueueSend(const Entry& entry, _tagEIOEVENT* event) {
    std::lock_guard<std::mutex> lock(entry->sendMutex);
    if (entry->detached) return false;
    // The list may reach limit + 1 records: the check is made before appending.
    if (entry->sendLimit != 0 && entry->sends.size() > entry->sendLimit) return false;
    entry->sends.push_back(event);
    if (entry->writeArmed || entry->flushQueued) return true;
    if (t_reactor == this && t_index == entry->reactorIndex) {
        entry->flushQueued = true;
        t_flush->push_back(entry);
    } else {
        entry->writeArmed = true;
        ApplyInterest(*entry);
    }
    return true;
}

bool CIOReactor::PostReceive(const Entry& entry, _tagEIOEVENT* event) {
    _tagEIOEVENT* expected = nullptr;
    if (!entry->pendingRecv.compare_exchange_strong(expected, event)) return false;
    std::lock_guard<std::mutex> lock(entry->sendMutex);
    if (entry->readParked && !entry->detached) {
        entry->readParked = false;
        ApplyInterest(*entry);
    }
    return true;
}

void CIOReactor::ApplyInterest(_tagSOCKET_REG& entry) {
    if (entry.detached) return;  // the descriptor may already belong to another socket
    epoll_event ev{};
    if (!entry.readParked) ev.events |= EPOLLIN;
    if (entry.writeArmed) ev.events |= EPOLLOUT;
    // Errors and hang-ups are reported whatever the mask; one-shot keeps a socket with
    // nothing to do from waking the thread again until a request re-arms it.
    if (ev.events == 0) ev.events = EPOLLONESHOT;
    ev.data.fd = entry.socket;
    if (epoll_ctl(epolls_[entry.reactorIndex], EPOLL_CTL_MOD, entry.socket, &ev) != 0)
        OutLogA(NetE::kNetLog, "IOReactor epoll mod error %d", errno);
}

void CIOReactor::EventFunction(_tagEIOEVENT* event) {
    PEIOCALLBACK callback = nullptr;
    switch (event->type) {
        case EIO_ACCEPT:
            callback = accept_;
            break;
        case EIO_SEND:
        case EIO_SENDTO:
            callback = send_;
            break;
        case EIO_RECV:
        case EIO_RECVFROM:
            callback = recv_;
            break;
        default:
            break;
    }
    if (callback) callback(event, userData_);
    EFreeEvent(event);
}

void CIOReactor::IOReactorFunction(int index) {
    std::vector<Entry> flush;
    t_reactor = this;
    t_index = index;
    t_flush = &flush;
    const int ep = epolls_[index];
    const int waker = wakers_[index];
    epoll_event ready[kMaxReady];
    while (running_.load()) {
        int n = epoll_wait(ep, ready, kMaxReady, kWaitMs);
        if (n < 0 && errno != EINTR) OutLogA(NetE::kNetLog, "IOReactor epoll wait error %d", errno);
        for (int i = 0; i < n; ++i) {
            int fd = ready[i].data.fd;
            if (fd == waker) {
                uint64_t count;
                ssize_t r = read(waker, &count, sizeof count);
                (void)r;
                continue;
            }
            Entry entry = Find(fd);
            // An event fetched for a socket detached since may name a descriptor number
            // that now belongs to a newer socket watched by another thread: that socket
            // is that thread's alone to read and write.
            if (!entry || entry->reactorIndex != index) continue;
            if (entry->listening) {
                HandleAccept(entry);
                continue;
            }
            uint32_t events = ready[i].events;
            if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) HandleRead(entry);
            if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) HandleWrite(entry);
        }
        // Deferred completions first: their callbacks may queue sends for the flush.
        DeliverDeferred();
        FlushQueued();
    }
    FlushQueued();
    t_reactor = nullptr;
    t_index = -1;
    t_flush = nullptr;
}

void CIOReactor::HandleAccept(const Entry& entry) {
    _tagEIOEVENT* event = EAllocEvent(EIO_ACCEPT, entry->socket, 0, 0);
    if (!event) return;
    if (!BeginIO(*entry)) return EFreeEvent(event);
    socklen_t len = sizeof event->address;
    int s = accept(entry->socket, reinterpret_cast<sockaddr*>(&event->address), &len);
    event->error = s < 0 ? errno : 0;
    if (s < 0 && (event->error == EMFILE || event->error == ENFILE)) {
        // Out of descriptors the connection stays in the backlog and the socket stays
        // readable: every thread would spin on it. Shed it with the spare descriptor.
        ShedConnection(entry->socket, event->error);
    } else if (s >= 0 && shedding_.exchange(false)) {
        OutLogA(NetE::kNetLog, "IOReactor accepting again after %llu connections shed",
                static_cast<unsigned long long>(shed_.load()));
    }
    EndIO(*entry);
    event->user = static_cast<uint32_t>(s);
    event->time = EGetTickCount();
    if (s >= 0 && accept_) {
        EventFunction(event);
        return;
    }
    // Nobody takes connections without an accept callback: do not leak them.
    if (s >= 0) close(s);
    EFreeEvent(event);
}

void CIOReactor::ShedConnection(int listening, int error) {
    std::lock_guard<std::mutex> lock(spareMutex_);
    if (spare_ >= 0) {
        close(spare_);
        spare_ = -1;
    }
    int s = accept(listening, nullptr, nullptr);
    if (s >= 0) {
        shed_.fetch_add(1);  // counted before the peer can see its connection end
        close(s);
    }
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!shedding_.exchange(true)) {
        OutLogA(NetE::kNetLog, "IOReactor out of descriptors (errno %d): shedding new connections",
                error);
    }
    // Nothing could be taken (no spare either): wait a moment rather than spin.
    if (s < 0) std::this_thread::sleep_for(std::chrono::milliseconds(kShedPauseMs));
}

void CIOReactor::HandleRead(const Entry& entry) {
    _tagEIOEVENT* event = entry->pendingRecv.load();
    while (IsRecord(event) && !entry->pendingRecv.compare_exchange_weak(event, kRecvBusy)) {
    }
    if (!IsRecord(event)) {
        // Readable with no receive posted: stop listening for input until one is posted.
        std::lock_guard<std::mutex> lock(entry->sendMutex);
        if (entry->pendingRecv.load() == nullptr && !entry->readParked) {
            entry->readParked = true;
            ApplyInterest(*entry);
        }
        return;
    }
    bool nothingYet = false;  // woke without data: keep the receive posted
    int error = 0;
    const bool open = BeginIO(*entry);
    if (!open) {
        error = -1;  // detached before the read: the record is this thread's to complete
    } else if (event->type == EIO_RECVFROM) {
        for (;;) {
            socklen_t len = sizeof event->address;
            ssize_t r = recvfrom(entry->socket, event->data, event->length, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&event->address), &len);
            if (r < 0 && errno == EINTR) continue;
            if (r >= 0)
                event->transferred = static_cast<int>(r);
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                nothingYet = true;
            else
                error = errno, event->transferred = -1;
            break;
        }
    } else {
        for (;;) {
            int want = event->length - event->transferred;
            if (want <= 0) break;
            ssize_t r = recv(entry->socket, event->data + event->transferred, want, MSG_DONTWAIT);
            if (r > 0) {
                event->transferred += static_cast<int>(r);
                // A short read has emptied the socket; anything arriving later makes it
                // readable again, so asking once more would only cost a system call.
                if (r < want) break;
                continue;
            }
            if (r == 0) break;  // the peer closed
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                nothingYet = event->transferred == 0;
                break;
            }
            error = errno;
            event->transferred = -1;
            break;
        }
    }
    if (open) EndIO(*entry);
    if (nothingYet) {
        _tagEIOEVENT* busy = kRecvBusy;
        if (entry->pendingRecv.compare_exchange_strong(busy, event)) return;
        error = -1;  // detached while it was being read
    } else {
        // Free the slot before delivering so the callback can post the next receive; a
        // Detach that came meanwhile has left the closed marker, which stays.
        _tagEIOEVENT* busy = kRecvBusy;
        entry->pendingRecv.compare_exchange_strong(busy, nullptr);
    }
    event->data[event->transferred > 0 ? event->transferred : 0] = 0;
    Complete(event, error, entry->user);
    EventFunction(event);
}

void CIOReactor::HandleWrite(const Entry& entry) {
    thread_local std::vector<_tagEIOEVENT*> done;
    done.clear();
    {
        std::unique_lock<std::mutex> lock(entry->sendMutex);
        entry->flushQueued = false;
        std::deque<_tagEIOEVENT*>& sends = entry->sends;
        bool blocked = false;
        // inflight: another call has the head records in flight; they are its to finish.
        while (!entry->detached && !sends.empty() && !blocked && entry->inflight == 0) {
            // Consecutive stream records go out in one call, the head from where it
            // stopped; a datagram goes alone. The records written stay at the head of the
            // list, marked in flight, while the lock is released for the call, so senders
            // can keep queuing and Detach leaves them to this thread.
            iovec iov[kMaxBatch];
            int count = 0;
            _tagEIOEVENT* head = sends.front();
            const bool datagram = head->type == EIO_SENDTO;
            for (auto it = sends.begin(); it != sends.end() && count < kMaxBatch; ++it) {
                _tagEIOEVENT* e = *it;
                if (e->type != head->type || (datagram && count == 1)) break;
                iov[count].iov_base = e->data + e->transferred;
                iov[count].iov_len = static_cast<size_t>(e->length - e->transferred);
                ++count;
            }
            entry->inflight = count;
            ++entry->ioBusy;
            lock.unlock();
            msghdr msg{};
            msg.msg_iov = iov;
            msg.msg_iovlen = static_cast<size_t>(count);
            if (datagram) {
                msg.msg_name = &head->address;
                msg.msg_namelen = sizeof head->address;
            }
            ssize_t r;
            do {
                r = sendmsg(entry->socket, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
            } while (r < 0 && errno == EINTR);
            const int error = r < 0 ? errno : 0;
            lock.lock();
            entry->inflight = 0;
            if (--entry->ioBusy == 0 && entry->detached) entry->ioDone.notify_all();
            if (r < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
                blocked = true;
            } else if (r < 0) {
                head->transferred = -1;
                sends.pop_front();
                Complete(head, error, entry->user);
                done.push_back(head);
            } else if (datagram) {
                head->transferred = static_cast<int>(r);
                sends.pop_front();
                Complete(head, 0, entry->user);
                done.push_back(head);
            } else {
                size_t left = static_cast<size_t>(r);
                for (int i = 0; i < count; ++i) {
                    _tagEIOEVENT* e = sends.front();
                    if (left < iov[i].iov_len) {
                        e->transferred += static_cast<int>(left);
                        blocked = true;  // the kernel buffer is full
                        break;
                    }
                    left -= iov[i].iov_len;
                    e->transferred = e->length;
                    sends.pop_front();
                    Complete(e, 0, entry->user);
                    done.push_back(e);
                }
            }
            if (entry->detached) {
                // Detach came during the call and left the records in flight to this
                // thread; those not written completely end as detached.
                for (_tagEIOEVENT* e : sends) {
                    Complete(e, -1, entry->user);
                    done.push_back(e);
                }
                sends.clear();
            }
        }
        if (!entry->detached) {
            bool wantWrite = !sends.empty();
            if (wantWrite != entry->writeArmed) {
                entry->writeArmed = wantWrite;
                ApplyInterest(*entry);
            }
        }
    }
    // Callbacks may queue more sends on this socket: deliver from a copy.
    if (done.empty()) return;
    std::vector<_tagEIOEVENT*> finished;
    finished.swap(done);
    for (_tagEIOEVENT* event : finished) EventFunction(event);
    finished.clear();
    if (done.capacity() < finished.capacity()) done.swap(finished);
}

void CIOReactor::FlushQueued() {
    std::vector<Entry>& flush = *t_flush;
    // Callbacks run by a flush may queue again; each round writes what they added.
    while (!flush.empty()) {
        std::vector<Entry> round;
        round.swap(flush);
        for (const Entry& entry : round) HandleWrite(entry);
    }
}

void CIOReactor::DeliverDeferred() {
    std::vector<_tagEIOEVENT*> events;
    {
        std::lock_guard<std::mutex> lock(registryMutex_);
        if (deferred_.empty()) return;
        events.swap(deferred_);
    }
    for (_tagEIOEVENT* event : events) EventFunction(event);
}

// ---- C entry points: all forward to the one reactor ----

extern "C" int InitIOReactor(PEIOCALLBACK accept, PEIOCALLBACK send, PEIOCALLBACK recv,
                             void* userData, int threads) {
    if (g_pIOReactor.load()) return 0;
    auto* reactor = new CIOReactor;
    if (!reactor->Init(accept, send, recv, userData, threads)) {
        delete reactor;  // a failed start leaves no reactor behind, so it can be retried
        return 0;
    }
    CIOReactor* expected = nullptr;
    if (!g_pIOReactor.compare_exchange_strong(expected, reactor)) {
        delete reactor;
        return 0;
    }
    return 1;
}

extern "C" int AttachToIOReactor(int socket, uint32_t user, int listening) {
    CIOReactor* reactor = g_pIOReactor.load();
    return reactor && reactor->Attach(socket, user, listening != 0) ? 1 : 0;
}

extern "C" int DetachFromIOReactor(int socket) {
    CIOReactor* reactor = g_pIOReactor.load();
    if (!reactor) return 0;
    reactor->Detach(socket);
    return 1;
}

extern "C" int PostSendEvent(int index, int socket) {
    CIOReactor* reactor = g_pIOReactor.load();
    return reactor && reactor->PostSendEvent(index, socket) ? 1 : 0;
}

extern "C" int DestoryIOReactor() {
    CIOReactor* reactor = g_pIOReactor.exchange(nullptr);
    if (!reactor) return 0;
    reactor->Destory();
    delete reactor;
    return 1;
}
