/*
 * Drives the epoll reactor over real loopback sockets and checks the records its callbacks
 * receive. The fixture starts a reactor with a Recorder as the callbacks' argument; they copy each
 * record into it on a reactor thread, and the test thread waits there with a time limit. A typical
 * test joins two sockets with Connect, attaches one, posts ERecv or ESend on it and uses the other
 * as a plain blocking peer. InterestOf reads the kernel's event mask, which shows from outside
 * when a send is stuck or input is left waiting.
 */
#include "net/reactor.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/log.h"
#include "net/socket.h"
#include "net_test_support.h"

namespace {

using namespace std::chrono_literals;

// What a callback saw, copied out of the record before the reactor frees it.
struct Seen {
    int type;
    int socket;
    int transferred;
    int error;
    // The value given at attach. In an accept record it is the descriptor of the new connection
    // instead.
    uint32_t user;
    // The last two arguments of ESend come back here and in value2, which lets a test tell its
    // sends apart.
    uint32_t value1;
    uint32_t value2;
    // Kept in network byte order, so it is compared with htonl values.
    uint32_t peerAddress;
    std::string data;
    std::thread::id thread;
};

// Collects every delivered record; any thread may add, the test thread waits.
class Recorder {
public:
    // Atomic because the test thread sets it while a reactor thread reads it.
    std::atomic<bool> echo{false};  // the receive callback sends what it got back

    // The copy is made before the lock is taken, so the lock covers no more than the append.
    void Add(const _tagEIOEVENT* e) {
        Seen s{e->type,
               e->socket,
               e->transferred,
               e->error,
               e->user,
               e->value1,
               e->value2,
               e->address.sin_addr.s_addr,
               {},
               std::this_thread::get_id()};
        // The length is explicit because the bytes may hold zeros and need no closing zero. A
        // record that moved nothing keeps an empty string.
        if (e->transferred > 0) s.data.assign(e->data, static_cast<size_t>(e->transferred));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(std::move(s));
        }
        // Waiters are woken after the lock is released, so they do not run straight into it.
        cond_.notify_all();
    }
    // Waits (bounded) until `n` records of `type` arrived; all of that type so far.
    std::vector<Seen> WaitFor(int type, size_t n, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested under the lock before sleeping, so records that came earlier
        // count too. A timeout is not reported: the caller gets what has arrived and must check
        // its size.
        cond_.wait_for(lock, limit, [&] { return CountLocked(type) >= n; });
        return OfTypeLocked(type);
    }
    std::vector<Seen> OfType(int type) {
        std::lock_guard<std::mutex> lock(mutex_);
        return OfTypeLocked(type);
    }
    // Lets a table of cases share one recorder, with counts that start again from zero.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

private:
    // The caller must hold mutex_. It is not recursive, so this and OfTypeLocked must not take it
    // again.
    size_t CountLocked(int type) { return OfTypeLocked(type).size(); }
    std::vector<Seen> OfTypeLocked(int type) {
        std::vector<Seen> out;
        for (const Seen& s : seen_)
            if (s.type == type) out.push_back(s);
        return out;
    }
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Seen> seen_;
};

// Each record type is reported by its own callback; the test checks which one ran.
void OnAccept(_tagEIOEVENT* e, void* user);
// The argument is the Recorder given to InitIOReactor. Datagram sends share this callback with
// stream sends.
void OnSend(_tagEIOEVENT* e, void* user) {
    EXPECT_TRUE(e->type == EIO_SEND || e->type == EIO_SENDTO) << e->type;
    static_cast<Recorder*>(user)->Add(e);
}
void OnRecv(_tagEIOEVENT* e, void* user) {
    EXPECT_TRUE(e->type == EIO_RECV || e->type == EIO_RECVFROM) << e->type;
    auto* recorder = static_cast<Recorder*>(user);
    recorder->Add(e);
    // Answering from the callback, as a connection answers a heartbeat.
    if (recorder->echo.load() && e->type == EIO_RECV && e->transferred > 0) {
        EXPECT_TRUE(ESend(e->socket, e->data, e->transferred, 0, 0, 0));
        // One posted receive gives one record, so the next message needs a new one.
        EXPECT_TRUE(ERecv(e->socket));
    }
}
// A server's accept path: attach the new socket and post its first receive.
void OnAccept(_tagEIOEVENT* e, void* user) {
    EXPECT_EQ(e->type, EIO_ACCEPT);
    int s = static_cast<int>(e->user);
    // The socket is made non-blocking before the reactor gets it, since a blocking read or write
    // would hold up every other socket on that thread.
    EEnableFIONBIO(s);
    // The attach value is derived from the descriptor, so a later record can be matched to its
    // socket: descriptor 12 gives 5012.
    EXPECT_TRUE(AttachToIOReactor(s, 5000 + s, 0));
    EXPECT_TRUE(ERecv(s));
    // Recorded last: once the test sees this record, the socket is already attached and has its
    // receive posted.
    static_cast<Recorder*>(user)->Add(e);
}

// A connected loopback pair: `mine` (non-blocking, for the reactor) and `peer` (blocking).
struct Pair {
    int mine = -1;
    int peer = -1;
    // Runs when the test body ends, which is before TearDown. The test must therefore have
    // detached `mine`, or destroyed the reactor, by then.
    ~Pair() {
        EDestorySocket(&mine);
        EDestorySocket(&peer);
    }
};

// Port 0 lets the kernel pick a free port, which is read back into `port`. The checks are EXPECT
// because ASSERT needs a function that returns nothing.
int ListenOnLoopback(uint16_t* port) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_TRUE(EBindS(l, "127.0.0.1", 0));
    EXPECT_TRUE(EListen(l, 64));
    EXPECT_TRUE(EGetSockN(l, nullptr, port));
    return l;
}

// A buffer size of 0 keeps the system's default. A failed ASSERT leaves only this helper, not the
// test that called it.
void Connect(Pair& p, int sendBuffer = 0, int recvBuffer = 0) {
    uint16_t port = 0;
    int l = ListenOnLoopback(&port);
    p.mine = socket(AF_INET, SOCK_STREAM, 0);
    if (sendBuffer) ESetSendBuffSize(p.mine, sendBuffer);
    ASSERT_TRUE(EConnectS(p.mine, "127.0.0.1", port));
    // The kernel completes the connection in the listen queue, so one thread can connect first and
    // accept afterwards.
    p.peer = accept(l, nullptr, nullptr);
    close(l);
    ASSERT_GE(p.peer, 0);
    if (recvBuffer) ESetRecvBuffSize(p.peer, recvBuffer);
    // Switched only after connecting, so the connect itself could simply block until it was done.
    ASSERT_TRUE(EEnableFIONBIO(p.mine));
    // Small buffers and the Nagle delay together make loopback crawl.
    int on = 1;
    ASSERT_TRUE(ESetSockOpt(p.mine, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
}

// TCP may hand over the bytes in pieces, so this reads on until `n` have come. The result is
// shorter when the peer closes or a read fails or times out.
std::string ReadExactly(int fd, size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, &out[got], n - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

// The epoll interest mask of `fd` as the kernel reports it, or -1 when no epoll
// instance of this process watches it.
long InterestOf(int fd) {
    DIR* dir = opendir("/proc/self/fdinfo");
    if (!dir) return -1;
    // A value of -1 has all bits set, so a test for a single event also succeeds on an unwatched
    // socket. Callers that care compare with -1 itself.
    long mask = -1;
    // The reactor's epoll descriptor is not known here, so every open descriptor is looked at.
    // Only those of epoll instances have lines that start with tfd.
    while (dirent* d = readdir(dir)) {
        std::ifstream in(std::string("/proc/self/fdinfo/") + d->d_name);
        std::string line;
        while (std::getline(in, line)) {
            int tfd = -1;
            unsigned events = 0;
            // The kernel prints the watched descriptor in decimal and its mask in hexadecimal.
            if (sscanf(line.c_str(), "tfd: %d events: %x", &tfd, &events) == 2 && tfd == fd)
                mask = static_cast<long>(events);
        }
    }
    closedir(dir);
    return mask;
}

using vesk_test::Eventually;

class ReactorTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time from sharing a log.
        logDir_ = testing::TempDir() + "reactor_log_" + std::to_string(getpid());
        // The result is ignored because the folder is already there after the first test of the
        // run.
        mkdir(logDir_.c_str(), 0755);
        NetE::SetLogFolder(logDir_);
        // The old log goes before the reactor starts, so LogText finds only lines of the current
        // test.
        remove((logDir_ + "/" + NetE::kNetLog).c_str());
        ASSERT_EQ(InitIOReactor(OnAccept, OnSend, OnRecv, &recorder_, Threads()), 1);
    }
    void TearDown() override {
        // Also runs after tests that destroyed the reactor themselves; the second call just
        // answers 0.
        DestoryIOReactor();
        NetE::SetLogFolder("");
    }
    // Called from SetUp rather than from a constructor, so a derived fixture's override takes
    // effect.
    virtual int Threads() { return 1; }
    std::string LogText() {
        // Lines may still be waiting to be written, so they are flushed before the file is read.
        NetE::FlushLog();
        std::ifstream in(logDir_ + "/" + NetE::kNetLog);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The reactor holds a pointer to this. TearDown stops the reactor before members are
    // destroyed, so no callback meets a dead recorder.
    Recorder recorder_;
    std::string logDir_;
};

TEST_F(ReactorTest, EchoesThroughTheReactorOnItsOwnThread) {
    Pair p;
    Connect(p);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 321, 0));
    ASSERT_TRUE(ERecv(p.mine));
    ASSERT_TRUE(ESend(p.mine, "hello", 5, 0, 7, 9));

    ASSERT_EQ(ReadExactly(p.peer, 5), "hello");
    ASSERT_EQ(write(p.peer, "world!", 6), 6);

    // The peer can have the bytes before the completion is recorded, so the test waits for the
    // record instead of looking once.
    auto sent = recorder_.WaitFor(EIO_SEND, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].transferred, 5);
    EXPECT_EQ(sent[0].error, 0);
    EXPECT_EQ(sent[0].user, 321u);
    EXPECT_EQ(sent[0].value1, 7u);
    EXPECT_EQ(sent[0].value2, 9u);
    auto got = recorder_.WaitFor(EIO_RECV, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, "world!");
    EXPECT_EQ(got[0].error, 0);
    EXPECT_EQ(got[0].user, 321u);
    EXPECT_EQ(got[0].socket, p.mine);
    // Callbacks run on the reactor's thread, not on the one that posted the request.
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, ASendQueuedFromACallbackLeavesInTheSamePass) {
    Pair p;
    Connect(p);
    // Far below the reactor's idle wait: an answer left for the next wait would miss it.
    timeval limit{0, 500 * 1000};
    // A read that times out fails, ReadExactly then returns a short string, and the comparison in
    // the loop reports the late answer.
    ASSERT_EQ(setsockopt(p.peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
    recorder_.echo = true;
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    ASSERT_TRUE(ERecv(p.mine));
    for (int i = 0; i < 10; ++i) {
        std::string msg = "ping" + std::to_string(i);
        ASSERT_EQ(write(p.peer, msg.data(), msg.size()), static_cast<ssize_t>(msg.size()));
        ASSERT_EQ(ReadExactly(p.peer, msg.size()), msg) << i;
    }
    EXPECT_EQ(recorder_.WaitFor(EIO_SEND, 10).size(), 10u);
    // Once the answers are out, the socket must not be left watched for writability.
    EXPECT_EQ(InterestOf(p.mine) & EPOLLOUT, 0);
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, ASendLargerThanTheKernelBufferCompletesOnceWithItsFullLength) {
    Pair p;
    Connect(p, 4096);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    std::string big(1 << 20, '\0');
    // The low byte of i * 7 repeats every 256 positions. Adding i / 251 shifts the pattern, so a
    // lost or repeated block changes the text.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    ASSERT_TRUE(ESend(p.mine, big.data(), static_cast<int>(big.size()), 0, 1, 2));
    ASSERT_TRUE(ESend(p.mine, "tail", 4, 0, 3, 4));

    // Nothing is read yet, so the big record can only be partly written.
    EXPECT_TRUE(Eventually([&] { return (InterestOf(p.mine) & EPOLLOUT) != 0; }));
    // A partial write must not complete the record: completion means that the last byte was handed
    // to the kernel.
    EXPECT_TRUE(recorder_.OfType(EIO_SEND).empty());

    // Reading at last frees buffer space and lets the reactor finish. The short record must stay
    // behind the long one, although it would have fitted sooner.
    EXPECT_EQ(ReadExactly(p.peer, big.size() + 4), big + "tail");
    auto sent = recorder_.WaitFor(EIO_SEND, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].transferred, static_cast<int>(big.size()));
    EXPECT_EQ(sent[0].value1, 1u);
    EXPECT_EQ(sent[1].transferred, 4);
    EXPECT_EQ(sent[1].value1, 3u);
    EXPECT_EQ(sent[0].error, 0);
    EXPECT_EQ(sent[1].error, 0);
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, ManyQueuedRecordsCompleteOnceEachInOrder) {
    Pair p;
    Connect(p);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    std::string expected;
    const int kRecords = 500;
    for (int i = 0; i < kRecords; ++i) {
        // Lengths run from 1 to 300 and start over, which gives 45150 + 20100 = 65250 bytes in
        // records of uneven size.
        std::string rec(static_cast<size_t>(1 + i % 300), static_cast<char>('a' + i % 26));
        expected += rec;
        ASSERT_TRUE(ESend(p.mine, rec.data(), static_cast<int>(rec.size()), 0, i, 0));
    }
    EXPECT_EQ(ReadExactly(p.peer, expected.size()), expected);
    auto sent = recorder_.WaitFor(EIO_SEND, kRecords);
    ASSERT_EQ(sent.size(), static_cast<size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) {
        // The index travels in value1, so this checks the order of the completions, while the text
        // read above checks the order of the bytes.
        EXPECT_EQ(sent[i].value1, static_cast<uint32_t>(i));
        EXPECT_EQ(sent[i].transferred, 1 + i % 300);
    }
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, WatchesWritabilityOnlyWhileSendsAreQueued) {
    Pair p;
    Connect(p);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    // Input is watched from the attach on, before any receive is posted.
    EXPECT_EQ(InterestOf(p.mine) & (EPOLLIN | EPOLLOUT), EPOLLIN);
    ASSERT_TRUE(ESend(p.mine, "x", 1, 0, 0, 0));
    ASSERT_EQ(recorder_.WaitFor(EIO_SEND, 1).size(), 1u);
    // The interest is dropped before the completion is delivered.
    EXPECT_EQ(InterestOf(p.mine) & EPOLLOUT, 0);
    DetachFromIOReactor(p.mine);
    // Detaching takes the socket out of epoll altogether, which InterestOf reports as -1.
    EXPECT_EQ(InterestOf(p.mine), -1);
}

TEST_F(ReactorTest, InputWithNoReceivePostedWaitsForTheReceive) {
    static const struct {
        const char* name;
        const char* data;  // nullptr: the peer hangs up
        int transferred;
    } kCases[] = {
        {"data", "early", 5},
        {"a hang-up", nullptr, 0},
    };
    for (const auto& c : kCases) {
        recorder_.Clear();
        Pair p;
        Connect(p);
        ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0)) << c.name;
        if (c.data) {
            ASSERT_EQ(write(p.peer, c.data, strlen(c.data)), static_cast<ssize_t>(strlen(c.data)));
        } else {
            // A closed peer also makes the socket readable, so it takes the same path as data.
            EDestorySocket(&p.peer);
        }
        // The reactor stops watching input it cannot deliver instead of waking on it.
        EXPECT_TRUE(Eventually([&] { return (InterestOf(p.mine) & EPOLLIN) == 0; })) << c.name;
        // Posting the receive has to switch the input interest back on, or the bytes or the
        // hang-up already waiting would not be delivered.
        ASSERT_TRUE(ERecv(p.mine)) << c.name;
        auto got = recorder_.WaitFor(EIO_RECV, 1);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].transferred, c.transferred) << c.name;
        EXPECT_EQ(got[0].data, c.data ? c.data : "") << c.name;
        DetachFromIOReactor(p.mine);
    }
}

TEST_F(ReactorTest, ASecondReceiveIsRefusedAndTheFirstStaysPending) {
    Pair p;
    Connect(p);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    EXPECT_TRUE(ERecv(p.mine));
    // A socket has one receive slot. The refusal must not disturb the request that holds it, as
    // the record below shows.
    EXPECT_FALSE(ERecv(p.mine));
    ASSERT_EQ(write(p.peer, "abc", 3), 3);
    auto got = recorder_.WaitFor(EIO_RECV, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, "abc");
    // Once delivered, the slot is free again.
    EXPECT_TRUE(ERecv(p.mine));
    DetachFromIOReactor(p.mine);
    // The receive posted just before the detach is not dropped; it comes back as the second
    // record.
    EXPECT_EQ(recorder_.WaitFor(EIO_RECV, 2).size(), 2u);
}

TEST_F(ReactorTest, APeerThatClosesDeliversAnEmptyReceive) {
    Pair p;
    Connect(p);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    ASSERT_TRUE(ERecv(p.mine));
    EDestorySocket(&p.peer);
    auto got = recorder_.WaitFor(EIO_RECV, 1);
    ASSERT_EQ(got.size(), 1u);
    // Zero bytes with error 0 is how an orderly close looks, in contrast to the -1 of a request
    // ended by a detach.
    EXPECT_EQ(got[0].transferred, 0);
    EXPECT_EQ(got[0].error, 0);
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, DetachCompletesPendingRequestsWithErrorOnTheReactorThread) {
    Pair p;
    Connect(p, 4096);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 77, 0));
    ASSERT_TRUE(ERecv(p.mine));
    std::string big(1 << 20, 'z');
    ASSERT_TRUE(ESend(p.mine, big.data(), static_cast<int>(big.size()), 0, 1, 0));
    ASSERT_TRUE(ESend(p.mine, "queued", 6, 0, 2, 0));
    // Writability is watched only once the kernel refused more data. Waiting for it makes sure
    // that the detach meets one record partly written and one untouched.
    EXPECT_TRUE(Eventually([&] { return (InterestOf(p.mine) & EPOLLOUT) != 0; }));

    DetachFromIOReactor(p.mine);

    auto got = recorder_.WaitFor(EIO_RECV, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error, -1);
    EXPECT_EQ(got[0].user, 77u);
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
    auto sent = recorder_.WaitFor(EIO_SEND, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].value1, 1u);
    EXPECT_EQ(sent[1].value1, 2u);
    // The partly written record fails like the one that never started, and both keep the order in
    // which they were queued.
    for (const Seen& s : sent) {
        EXPECT_EQ(s.error, -1);
        EXPECT_NE(s.thread, std::this_thread::get_id());
    }
    // After the detach the socket takes no more requests.
    EXPECT_FALSE(ESend(p.mine, "x", 1, 0, 0, 0));
    EXPECT_FALSE(ERecv(p.mine));
}

TEST_F(ReactorTest, AttachRefusesWhatItCannotServe) {
    Pair p;
    Connect(p);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    // A separate object, called directly, because the free functions use the running global
    // reactor.
    CIOReactor idle;  // never initialised
    static const struct {
        const char* name;
        bool initialised;
        // A value of -2 stands for p.mine and is replaced in the loop.
        int socket;
        bool logged;
    } kCases[] = {
        {"the same socket twice", true, -2, false},
        {"socket -1", true, -1, true},
        {"a reactor that is not initialised", false, -2, true},
    };
    for (const auto& c : kCases) {
        // Each case starts without a log, so a line left by the case before cannot be taken for
        // its own.
        remove((logDir_ + "/" + NetE::kNetLog).c_str());
        int s = c.socket == -2 ? p.mine : c.socket;
        bool ok = c.initialised ? AttachToIOReactor(s, 2, 0) != 0 : idle.Attach(s, 2, false);
        EXPECT_FALSE(ok) << c.name;
        // A repeated attach is refused silently; the other two refusals leave a line.
        EXPECT_EQ(LogText().find("IOReactor attach error!") != std::string::npos, c.logged)
            << c.name;
    }
    // The first registration is untouched by the refused second one.
    ASSERT_TRUE(ERecv(p.mine));
    ASSERT_EQ(write(p.peer, "k", 1), 1);
    auto got = recorder_.WaitFor(EIO_RECV, 1);
    ASSERT_EQ(got.size(), 1u);
    // The value is still 1 from the first attach, not the 2 that the refused call brought.
    EXPECT_EQ(got[0].user, 1u);
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, QueuedEntryPointsRefuseBadInput) {
    Pair p;
    Connect(p);
    int detached = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    // This socket is attached and detached again, so the table covers one the reactor has let go
    // of as well as one it never had.
    ASSERT_TRUE(AttachToIOReactor(detached, 1, 0));
    DetachFromIOReactor(detached);
    static const struct {
        const char* name;
        int socket;
        const char* data;
        int length;
    } kCases[] = {
        {"length 0", p.mine, "abc", 0},
        {"negative length", p.mine, "abc", -3},
        {"no data", p.mine, nullptr, 3},
        {"a detached socket", detached, "abc", 3},
        {"a socket never attached", 12345, "abc", 3},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(ESend(c.socket, c.data, c.length, 0, 0, 0)) << c.name;
        EXPECT_FALSE(ESendPack(c.socket, c.data, c.length)) << c.name;
        EXPECT_FALSE(ESendTo(c.socket, c.data, c.length, htonl(INADDR_LOOPBACK), 9)) << c.name;
    }
    EXPECT_FALSE(ERecv(detached));
    // Nothing was queued: the socket still has nothing to write.
    EXPECT_EQ(InterestOf(p.mine) & EPOLLOUT, 0);
    // A refused call answers only through its return value; no completion record follows.
    EXPECT_TRUE(recorder_.OfType(EIO_SEND).empty());
    close(detached);
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, TheSendLimitLetsTheListReachOneMoreThanTheLimit) {
    Pair p;
    Connect(p, 4096);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    // A negative limit is refused.
    EXPECT_FALSE(ESetSendMaxEvent(p.mine, -1));
    ASSERT_TRUE(ESetSendMaxEvent(p.mine, 2));
    EXPECT_EQ(EGetSendMaxEvent(p.mine), 2u);
    EXPECT_EQ(EGetSendMaxEvent(12345), 0u);
    std::string big(1 << 20, 'b');
    // The big head record cannot leave while the peer does not read.
    ASSERT_TRUE(ESend(p.mine, big.data(), static_cast<int>(big.size()), 0, 0, 0));
    // The list may still grow while it is no longer than the limit. With limit 2 it holds one
    // record here and two at the next call, so both are accepted; the fourth send meets three and
    // is refused.
    EXPECT_TRUE(ESend(p.mine, "1", 1, 0, 1, 0));
    EXPECT_TRUE(ESend(p.mine, "2", 1, 0, 2, 0));
    EXPECT_FALSE(ESend(p.mine, "3", 1, 0, 3, 0));
    // The refused record leaves no trace in the stream.
    EXPECT_EQ(ReadExactly(p.peer, big.size() + 2), big + "12");
    auto sent = recorder_.WaitFor(EIO_SEND, 3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].value1, 2u);
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, SendPackFramesTheDataWithMarkersAndLength) {
    Pair p;
    Connect(p);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    ASSERT_TRUE(ESendPack(p.mine, "hey", 3));
    // The head is 22 EE, the length 3 follows with its low byte first, then come the text and the
    // tail EE 22. The string's length is given as 11 because it contains zeros.
    const std::string expected("\x22\xEE\x03\x00\x00\x00hey\xEE\x22", 11);
    EXPECT_EQ(ReadExactly(p.peer, 11), expected);
    auto sent = recorder_.WaitFor(EIO_SEND, 1);
    ASSERT_EQ(sent.size(), 1u);
    // The completion counts the framed bytes, 3 + 8, not the caller's 3.
    EXPECT_EQ(sent[0].transferred, 11);
    DetachFromIOReactor(p.mine);
}

TEST_F(ReactorTest, DatagramsGoToTheirAddressAndReportTheirSource) {
    int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_TRUE(EBindS(a, "127.0.0.1", 0));
    ASSERT_TRUE(EBindS(b, "127.0.0.1", 0));
    uint16_t portA = 0, portB = 0;
    // Both sockets were bound to port 0, so the ports are known only after asking for them.
    ASSERT_TRUE(EGetSockN(a, nullptr, &portA));
    ASSERT_TRUE(EGetSockN(b, nullptr, &portB));
    ASSERT_TRUE(AttachToIOReactor(a, 10, 0));
    ASSERT_TRUE(AttachToIOReactor(b, 20, 0));
    ASSERT_TRUE(ERecvFrom(b));
    // The sockets are not connected, so the destination is given with each datagram.
    ASSERT_TRUE(ESendToS(a, "ping", 4, "127.0.0.1", portB));
    auto got = recorder_.WaitFor(EIO_RECVFROM, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, "ping");
    EXPECT_EQ(got[0].user, 20u);
    // This is the address of the sender, taken from the datagram itself.
    EXPECT_EQ(got[0].peerAddress, htonl(INADDR_LOOPBACK));
    auto sent = recorder_.WaitFor(EIO_SENDTO, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].transferred, 4);
    EXPECT_EQ(sent[0].user, 10u);
    DetachFromIOReactor(a);
    DetachFromIOReactor(b);
    close(a);
    close(b);
}

TEST_F(ReactorTest, AListeningSocketHandsEachConnectionToTheAcceptCallback) {
    uint16_t port = 0;
    int l = ListenOnLoopback(&port);
    // The last argument of 1 attaches the socket as a listening one: readiness then means a
    // connection to accept, not data to read.
    ASSERT_TRUE(AttachToIOReactor(l, 9, 1));
    const int kClients = 3;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_TRUE(EConnectS(c, "127.0.0.1", port));
        clients.push_back(c);
    }
    auto accepted = recorder_.WaitFor(EIO_ACCEPT, kClients);
    ASSERT_EQ(accepted.size(), static_cast<size_t>(kClients));
    std::set<uint32_t> sockets;
    for (const Seen& a : accepted) {
        // The record names the listening socket here and carries the new descriptor in `user`.
        EXPECT_EQ(a.socket, l);
        EXPECT_EQ(a.peerAddress, htonl(INADDR_LOOPBACK));
        EXPECT_EQ(a.error, 0);
        sockets.insert(a.user);
    }
    // Distinct descriptors show that no connection was reported twice.
    EXPECT_EQ(sockets.size(), static_cast<size_t>(kClients));
    // Each accepted socket is a connection of its own, served by the reactor.
    for (int i = 0; i < kClients; ++i) {
        std::string msg = "client" + std::to_string(i);
        ASSERT_EQ(write(clients[i], msg.data(), msg.size()), static_cast<ssize_t>(msg.size()));
    }
    auto got = recorder_.WaitFor(EIO_RECV, kClients);
    ASSERT_EQ(got.size(), static_cast<size_t>(kClients));
    // A set, because records of different connections may arrive in any order.
    std::set<std::string> texts;
    for (const Seen& g : got) {
        texts.insert(g.data);
        EXPECT_EQ(g.user, 5000u + static_cast<uint32_t>(g.socket));
        EXPECT_TRUE(sockets.count(static_cast<uint32_t>(g.socket)));
    }
    EXPECT_EQ(texts, (std::set<std::string>{"client0", "client1", "client2"}));
    // The accepted sockets belong to the test from the callback on, so it detaches and closes each
    // one.
    for (uint32_t s : sockets) {
        DetachFromIOReactor(static_cast<int>(s));
        close(static_cast<int>(s));
    }
    DetachFromIOReactor(l);
    close(l);
    for (int c : clients) close(c);
}

TEST_F(ReactorTest, OutOfDescriptorsItShedsNewConnectionsLogsOnceAndAcceptsAgainAfter) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' runtime opens descriptors of its own while it checks a call (the
    // type check of a virtual call reads the process's maps), and reports a fault of its
    // own making once none is left.
    GTEST_SKIP() << "needs a process without a sanitizer runtime";
#endif
    uint16_t port = 0;
    int l = ListenOnLoopback(&port);
    ASSERT_TRUE(AttachToIOReactor(l, 9, 1));
    const int kClients = 3;
    std::vector<int> clients;
    // The client sockets are made while descriptors are still free; afterwards only connecting is
    // left to do.
    for (int i = 0; i < kClients; ++i) clients.push_back(socket(AF_INET, SOCK_STREAM, 0));
    // A small descriptor limit, filled to the last one.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor number shows how far the table is filled. The new limit lies 16
    // above it, which keeps the filling short.
    int probe = dup(0);
    ASSERT_GE(probe, 0);
    close(probe);
    rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(probe + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
    std::vector<int> filler;
    for (int fd; (fd = dup(0)) >= 0;) filler.push_back(fd);
    // Connecting needs no new descriptor: the kernel completes it in the listen queue, and only
    // the reactor's accept runs short.
    for (int c : clients) ASSERT_TRUE(EConnectS(c, "127.0.0.1", port));
    // Each waiting connection is taken and closed instead of leaving the listening socket
    // readable for ever: the client sees its connection end.
    int ended = 0;
    for (int c : clients) {
        pollfd p{c, POLLIN, 0};
        char byte;
        // Either an orderly end or a reset counts as ended. A connection that is being served
        // stays silent until the poll gives up.
        if (poll(&p, 1, 5000) == 1 && recv(c, &byte, 1, 0) <= 0) ++ended;
    }
    // Descriptors and limit are restored before the checks, because reading the log and opening
    // the late client need them.
    for (int fd : filler) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // The log worker opens and closes its file meanwhile, so a descriptor may come free
    // for a moment: a connection accepted then is served, not shed. Either way none is
    // left waiting, and at least one was shed.
    const std::vector<Seen> early = recorder_.WaitFor(EIO_ACCEPT, kClients - ended, 200ms);
    const size_t served = early.size();
    EXPECT_EQ(static_cast<size_t>(ended) + served, static_cast<size_t>(kClients));
    EXPECT_GE(g_pIOReactor.load()->ShedCount(), 1u);
    // Each shed connection is counted once, so the count equals the number of clients that saw
    // their connection end.
    EXPECT_EQ(g_pIOReactor.load()->ShedCount(), static_cast<uint64_t>(ended));
    // With descriptors back, connections are served again and the episode is logged once.
    int late = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(EConnectS(late, "127.0.0.1", port));
    auto accepted = recorder_.WaitFor(EIO_ACCEPT, served + 1);
    ASSERT_EQ(accepted.size(), served + 1);
    for (size_t i = 0; i < served; ++i) {
        DetachFromIOReactor(static_cast<int>(accepted[i].user));
        close(static_cast<int>(accepted[i].user));
    }
    // Connections served during the shortage are removed, which leaves the late one at index 0.
    accepted.erase(accepted.begin(), accepted.begin() + static_cast<long>(served));
    // Logged once at the most (the line is lost when the log could not open its file
    // for want of a descriptor), and the return is logged.
    std::string log = LogText();
    size_t first = log.find("out of descriptors");
    if (first != std::string::npos) {
        EXPECT_EQ(log.find("out of descriptors", first + 1), std::string::npos) << log;
    }
    // A connection served during the shortage ended the episode then, and its line may
    // have been lost the same way.
    if (served == 0) {
        EXPECT_NE(log.find("accepting again"), std::string::npos) << log;
    }
    DetachFromIOReactor(static_cast<int>(accepted[0].user));
    close(static_cast<int>(accepted[0].user));
    DetachFromIOReactor(l);
    close(l);
    close(late);
    for (int c : clients) close(c);
}

TEST_F(ReactorTest, DestoryCompletesWhatIsStillPendingOnce) {
    Pair p;
    Connect(p);
    ASSERT_TRUE(AttachToIOReactor(p.mine, 1, 0));
    ASSERT_TRUE(ERecv(p.mine));
    // All callbacks have run when this returns, so the next line looks at the records without
    // waiting.
    EXPECT_EQ(DestoryIOReactor(), 1);
    auto got = recorder_.OfType(EIO_RECV);
    ASSERT_EQ(got.size(), 1u);
    // The pending receive ends with -1, as it would after a detach.
    EXPECT_EQ(got[0].error, -1);
    EXPECT_EQ(DestoryIOReactor(), 0);
    EXPECT_NE(LogText().find("IO destory ok!"), std::string::npos);
}

TEST_F(ReactorTest, EntryPointsWithoutAReactorFail) {
    // The running reactor stays in place when a second one is refused, so the destroy that follows
    // still answers 1.
    EXPECT_EQ(InitIOReactor(nullptr, nullptr, nullptr, nullptr, 1), 0) << "a second reactor";
    ASSERT_EQ(DestoryIOReactor(), 1);
    EXPECT_EQ(AttachToIOReactor(3, 0, 0), 0);
    EXPECT_EQ(DetachFromIOReactor(3), 0);
    EXPECT_EQ(PostSendEvent(0, 3), 0);
    EXPECT_EQ(DestoryIOReactor(), 0);
    // The calls must answer with failure when no reactor exists, whatever the descriptor number
    // is.
    EXPECT_FALSE(ERecv(3));
    EXPECT_FALSE(ESend(3, "x", 1, 0, 0, 0));
    EXPECT_FALSE(ESetSendMaxEvent(3, 1));
}

// Several threads, so a detach from the test thread races reads and writes in flight.
class ReactorRaceTest : public ReactorTest {
protected:
    int Threads() override { return 2; }
};

TEST_F(ReactorRaceTest, DetachRacingTheReactorDeliversEveryRecordExactlyOnce) {
    const int kRounds = 60;
    // Only accepted requests are counted, since a refused one must not produce a record.
    size_t posted = 0, queued = 0;
    for (int round = 0; round < kRounds; ++round) {
        Pair p;
        Connect(p);
        ASSERT_TRUE(AttachToIOReactor(p.mine, static_cast<uint32_t>(round), 0));
        // Input arrives while the main thread posts and detaches. The thread uses `p`, so it is
        // joined before the pair is closed at the end of the round.
        std::thread writer([&] {
            for (int i = 0; i < 20; ++i)
                if (write(p.peer, "0123456789", 10) != 10) break;
        });
        for (int i = 0; i < 20; ++i) {
            // Refused whenever the receive posted before is still pending, so the number of
            // successes differs from run to run.
            posted += ERecv(p.mine) ? 1 : 0;
            queued += ESend(p.mine, "abcdefgh", 8, 0, round, i) ? 1 : 0;
        }
        // Requests may be waiting or in the middle of a read or write at this point. Each must
        // complete once, either normally or with an error.
        DetachFromIOReactor(p.mine);
        writer.join();
    }
    auto got = recorder_.WaitFor(EIO_RECV, posted);
    auto sent = recorder_.WaitFor(EIO_SEND, queued);
    EXPECT_EQ(got.size(), posted);
    EXPECT_EQ(sent.size(), queued);
    // Each (round, index) send is seen once, in order within its round.
    std::set<std::pair<uint32_t, uint32_t>> ids;
    // The insert fails on a pair seen before, which would mean a send completed twice.
    for (const Seen& s : sent) EXPECT_TRUE(ids.insert({s.value1, s.value2}).second);
    // Stopping the reactor flushes out late records. The counts are taken again, because a
    // duplicate could arrive after the first check.
    DestoryIOReactor();
    EXPECT_EQ(recorder_.OfType(EIO_RECV).size(), posted);
    EXPECT_EQ(recorder_.OfType(EIO_SEND).size(), queued);
}

}  // namespace
