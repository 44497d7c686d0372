// The I/O reactor: epoll threads that perform the reads and writes the socket layer
// queues on each attached socket and hand every finished request to a callback on a
// reactor thread. One reactor per process (g_pIOReactor); its methods may be called
// from any thread, callbacks run on the reactor threads without any reactor lock held.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Request kinds of an event record.
enum {
    EIO_ACCEPT = 1,
    EIO_SEND = 2,
    EIO_RECV = 3,
    EIO_SENDTO = 4,
    EIO_RECVFROM = 5,
};

// One request and its completion: this header immediately followed by the request's
// data bytes, allocated and freed as one block (EAllocEvent / EFreeEvent).
struct _tagEIOEVENT {
    int type;             // EIO_*
    int socket;           // for accept: the listening socket
    sockaddr_in address;  // accepted peer, send-to destination or receive-from source
    int length;           // bytes to send, or capacity of the receive buffer
    char* data;           // the bytes behind this header
    int transferred;      // bytes sent or received so far; -1 after an error
    uint32_t user;        // the socket's user value at completion (accept: the new socket)
    uint32_t value1;      // caller values of ESend, carried unchanged
    uint32_t value2;
    int error;      // errno at completion, 0 on success, -1 when detached
    uint32_t time;  // EGetTickCount when made, replaced at completion
};

typedef void (*PEIOCALLBACK)(_tagEIOEVENT* event, void* userData);

extern "C" {
// A record with room for `length` data bytes plus `spare` zeroed bytes behind them;
// time is now, everything else zero. nullptr for a negative size or out of memory.
_tagEIOEVENT* EAllocEvent(int type, int socket, int length, int spare);
void EFreeEvent(_tagEIOEVENT* event);
}

// The registry entry of one watched socket, shared between the registry, the socket
// layer and a reactor thread working on it, so a concurrent Detach never frees it.
struct _tagSOCKET_REG {
    uint32_t user = 0;
    // The posted receive: nullptr, a record, or a marker (being read, detached). Claimed
    // by the poster with a compare-exchange from nullptr and taken by whoever completes
    // it, so a record is delivered exactly once.
    std::atomic<_tagEIOEVENT*> pendingRecv{nullptr};
    int socket = -1;
    std::atomic<int> recvSize{0};  // kernel receive buffer size, read at the first receive
    // Guards the fields below it (listening and reactorIndex are fixed at attach).
    // Lock order: the reactor's registry mutex may be held while this one is taken,
    // never the other way round; no callback runs while it is held.
    std::mutex sendMutex;
    std::deque<_tagEIOEVENT*> sends;  // oldest first
    uint32_t sendLimit = 0;           // maximum queued sends, 0 for no limit
    bool listening = false;
    uint8_t reactorIndex = 0;
    bool detached = false;     // set once by Detach; nothing is queued or armed after it
    bool released = false;     // epoll no longer watches it: the descriptor may be closed
    bool writeArmed = false;   // epoll watches for writability (only while sends are queued)
    bool readParked = false;   // readable with no receive posted: read interest dropped
    bool flushQueued = false;  // on its reactor thread's list of sockets to write after a pass
    int inflight = 0;          // head records a reactor thread is writing without the lock
    int ioBusy = 0;            // system calls in progress on the socket without the lock
    std::condition_variable ioDone;  // signalled when ioBusy drops to 0 after a Detach
};

class CIOReactor {
public:
    CIOReactor() = default;
    ~CIOReactor();
    CIOReactor(const CIOReactor&) = delete;
    CIOReactor& operator=(const CIOReactor&) = delete;

    // Starts `threads` epoll threads (0: processors + 2). False when already initialised.
    bool Init(PEIOCALLBACK accept, PEIOCALLBACK send, PEIOCALLBACK recv, void* userData,
              int threads);
    // Registers a socket for readability. False for -1, before Init, when it is already
    // registered or while shutting down. A listening socket is made non-blocking so an
    // accept can never stall its reactor thread.
    bool Attach(int socket, uint32_t user, bool listening);
    // Unregisters the socket and completes its pending requests with error -1 on a
    // reactor thread. Returns once no reactor thread uses the descriptor any more, so
    // the caller may close it. The socket is not closed.
    void Detach(int socket);
    // Detach for one entry (as Find gave it): also right when the registry has let go
    // of it already or its number now names a newer socket, and, like Detach, it
    // returns only once no reactor thread uses the descriptor. Any thread.
    void Release(const std::shared_ptr<_tagSOCKET_REG>& entry);
    // Tells the reactor thread `index` that `socket` has queued sends.
    bool PostSendEvent(int index, int socket);
    // Detaches every socket and stops the threads; returns without waiting out an epoll
    // timeout. Records still undelivered then are delivered on the calling thread.
    void Destory();

    // Delivers one completed record to its callback and frees it.
    void EventFunction(_tagEIOEVENT* event);
    // The body of reactor thread `index`.
    void IOReactorFunction(int index);

    // The entry of an attached socket, or nullptr.
    std::shared_ptr<_tagSOCKET_REG> Find(int socket);
    // Queues a send record (the socket layer's send entry points). On false the caller
    // still owns the record.
    bool QueueSend(const std::shared_ptr<_tagSOCKET_REG>& entry, _tagEIOEVENT* event);
    // Posts a receive record. On false the caller still owns the record.
    bool PostReceive(const std::shared_ptr<_tagSOCKET_REG>& entry, _tagEIOEVENT* event);
    // Sets the send limit of an attached socket; false when not attached.
    bool SetSendLimit(int socket, uint32_t limit);

    bool Initialised() const { return initialised_.load(); }
    int ThreadCount() const { return static_cast<int>(epolls_.size()); }

private:
    using Entry = std::shared_ptr<_tagSOCKET_REG>;

    void HandleAccept(const Entry& entry);
    // Accept failed for want of descriptors: frees the spare one, accepts and closes the
    // oldest waiting connection, takes the spare again, and logs once per episode.
    void ShedConnection(int listening, int error);
    void HandleRead(const Entry& entry);
    // Writes as much of the send list as the socket takes and delivers what finished.
    void HandleWrite(const Entry& entry);
    // Writes the sockets that callbacks on this thread queued sends on during the pass.
    void FlushQueued();
    void DeliverDeferred();
    // Sets the epoll interest from the entry's state; the entry mutex is held.
    void ApplyInterest(_tagSOCKET_REG& entry);
    void Wake(int index);
    void StopThreads();

    // Set by Init before the threads start and cleared by Destory after they ended.
    std::vector<int> epolls_;  // one per reactor thread
    std::vector<int> wakers_;  // an eventfd in each epoll instance, to end a wait early
    uint32_t counter_ = 0;     // guarded by registryMutex_: places new sockets
    PEIOCALLBACK accept_ = nullptr;
    PEIOCALLBACK send_ = nullptr;
    PEIOCALLBACK recv_ = nullptr;
    void* userData_ = nullptr;
    // Lock order: registryMutex_ first; an entry's sendMutex may be taken under it.
    std::mutex registryMutex_;
    std::unordered_map<int, Entry> registry_;  // guarded by registryMutex_
    std::vector<_tagEIOEVENT*> deferred_;      // guarded by registryMutex_: filled by Detach
    std::atomic<bool> initialised_{false};
    std::atomic<bool> shuttingDown_{false};
    std::vector<std::thread> threads_;
    std::atomic<bool> running_{false};
    static constexpr int kShedPauseMs = 10;
    std::mutex spareMutex_;
    int spare_ = -1;  // guarded by spareMutex_: a descriptor held back for shedding
    std::atomic<bool> shedding_{false};
    std::atomic<uint64_t> shed_{0};

public:
    // Connections closed unserved because descriptors ran out (tests, logs).
    uint64_t ShedCount() const { return shed_.load(); }
};

// The process's reactor, or nullptr.
extern std::atomic<CIOReactor*> g_pIOReactor;

extern "C" {
// Creates and initialises the reactor; 0 when one exists already or Init fails.
int InitIOReactor(PEIOCALLBACK accept, PEIOCALLBACK send, PEIOCALLBACK recv, void* userData,
                  int threads);
int AttachToIOReactor(int socket, uint32_t user, int listening);
int DetachFromIOReactor(int socket);
int PostSendEvent(int index, int socket);
int DestoryIOReactor();
}
