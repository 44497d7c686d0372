// Loopback figures for the reactor: a ping-pong of 200-byte messages through the reactor
// beside the same exchange over plain blocking sockets and a bare epoll loop, and a
// stream of queued 200-byte sends beside blocking writes of 16 messages per call.
// Prints a table and the two ratios. Run from a RelWithDebInfo build.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/reactor.h"
#include "net/socket.h"

namespace {

// Each variant gets a fresh TCP pair from Connect, hands the peer end to a helper thread that
// echoes or discards, and times the exchange on its own end. Closing that end is what lets the
// helper thread finish, so every variant closes it before joining. The reactor variants pass a
// driver object as the callbacks' user pointer, and the calling thread sleeps on the driver's
// condition variable until the callbacks report the end. main runs all variants in each round,
// reduces ping-pong samples to a Row, and prints the median across rounds.
constexpr int kMessage = 200;
using Clock = std::chrono::steady_clock;

// Steady clock, so a change of the wall time cannot distort an interval; only differences between
// two readings mean anything.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Turns off Nagle's algorithm, which could otherwise hold a small message back until earlier data
// is acknowledged and add that delay to the figures.
void NoDelay(int s) {
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A connected loopback pair: `mine` for the code under test, `peer` for the helper thread.
void Connect(int* mine, int* peer) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free port, which is read back below for the connect.
    EBindS(l, "127.0.0.1", 0);
    EListen(l, 4);
    uint16_t port = 0;
    EGetSockN(l, nullptr, &port);
    *mine = socket(AF_INET, SOCK_STREAM, 0);
    // Connecting before accept works on one thread because the kernel completes the handshake into
    // the listen backlog.
    if (!EConnectS(*mine, "127.0.0.1", port)) {
        perror("connect");
        exit(1);
    }
    *peer = accept(l, nullptr, nullptr);
    // The accepted connection does not depend on the listener, so the listener can go at once.
    close(l);
    NoDelay(*mine);
    NoDelay(*peer);
}

// TCP keeps no message borders, so a 200-byte message may arrive as 120 and then 80 bytes; the
// loop gathers both. End of stream or an error gives false, even when part of the message has been
// read.
bool ReadFull(int fd, char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Sends every 200-byte message straight back until the connection closes.
std::thread EchoPeer(int peer) {
    // The thread owns the peer descriptor and closes it itself. It blocks in read, so joining it
    // before the other end is closed would hang.
    return std::thread([peer] {
        char buf[kMessage];
        while (ReadFull(peer, buf, kMessage))
            if (write(peer, buf, kMessage) != kMessage) break;
        close(peer);
    });
}

// Reads and drops everything until the connection closes.
std::thread SinkPeer(int peer) {
    return std::thread([peer] {
        std::vector<char> buf(1 << 16);
        while (read(peer, buf.data(), buf.size()) > 0) {
        }
        close(peer);
    });
}

// One sample per completed round trip, plus the time of the whole loop; an exchange that breaks
// off early leaves fewer samples than asked for.
struct RoundTrips {
    std::vector<int64_t> ns;
    int64_t totalNs = 0;
};

struct Row {
    std::string name;
    double perSecond;
    double p50us;
    double p99us;
};

// Sorts the samples in place, so their time order is lost. A percentile is the sample at the
// truncated index q * (n - 1): with 10000 samples p50 reads index 4999 and p99 index 9899.
// Dividing by 1e3 turns nanoseconds into microseconds.
Row Summarise(const char* name, RoundTrips& rt) {
    std::sort(rt.ns.begin(), rt.ns.end());
    auto pick = [&](double q) {
        return rt.ns.empty() ? 0.0 : rt.ns[static_cast<size_t>(q * (rt.ns.size() - 1))] / 1e3;
    };
    return Row{name, rt.ns.size() * 1e9 / static_cast<double>(rt.totalNs), pick(0.50), pick(0.99)};
}

RoundTrips BlockingPingPong(int count) {
    int mine, peer;
    Connect(&mine, &peer);
    std::thread echo = EchoPeer(peer);
    char out[kMessage] = {}, in[kMessage];
    RoundTrips rt;
    // Reserved ahead so that growing the vector does not fall inside the timed loop.
    rt.ns.reserve(count);
    int64_t start = NowNs();
    for (int i = 0; i < count; ++i) {
        int64_t t = NowNs();
        if (write(mine, out, kMessage) != kMessage || !ReadFull(mine, in, kMessage)) break;
        rt.ns.push_back(NowNs() - t);
    }
    rt.totalNs = NowNs() - start;
    close(mine);
    echo.join();
    return rt;
}

RoundTrips EpollPingPong(int count) {
    int mine, peer;
    Connect(&mine, &peer);
    EEnableFIONBIO(mine);
    std::thread echo = EchoPeer(peer);
    int ep = epoll_create1(0);
    epoll_event ev{};
    // Without EPOLLET the event is level-triggered: bytes left unread make the next epoll_wait
    // return again.
    ev.events = EPOLLIN;
    ev.data.fd = mine;
    epoll_ctl(ep, EPOLL_CTL_ADD, mine, &ev);
    char out[kMessage] = {}, in[kMessage];
    RoundTrips rt;
    rt.ns.reserve(count);
    int64_t start = NowNs();
    for (int i = 0; i < count; ++i) {
        int64_t t = NowNs();
        if (write(mine, out, kMessage) != kMessage) break;
        int got = 0;
        while (got < kMessage) {
            epoll_event ready[10];
            // Two seconds without an event, or a failed wait, gives up on this message.
            if (epoll_wait(ep, ready, 10, 2000) <= 0) break;
            ssize_t r = recv(mine, in + got, kMessage - got, MSG_DONTWAIT);
            if (r > 0)
                got += static_cast<int>(r);
            else if (r == 0 || (errno != EAGAIN && errno != EINTR))
                break;
        }
        // The breaks above leave only the inner loop; a short count here ends the whole run, so an
        // incomplete round trip is never recorded.
        if (got < kMessage) break;
        rt.ns.push_back(NowNs() - t);
    }
    rt.totalNs = NowNs() - start;
    close(ep);
    close(mine);
    echo.join();
    return rt;
}

// The reactor's ping-pong: each answer is timed and the next message sent from the
// receive callback, on the reactor thread, as a connection answers a heartbeat.
struct ReactorDriver {
    int socket = -1;
    int remaining = 0;
    int got = 0;
    // Atomic because in cross-thread mode the main thread stores it and the reactor thread reads
    // it.
    std::atomic<int64_t> sentAt{0};
    RoundTrips rt;
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    // Cross-thread mode: the main thread sends and waits for each answer.
    bool fromMain = false;
    // Guarded by the mutex: the main thread clears it before each send and the callback sets it.
    bool answered = false;

    void Finish() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cond.notify_all();
    }
    // Bytes add up in got across callbacks, so a message split into 120 and 80 counts once, on the
    // second call. Each call asks for just one further receive, so ERecv must be repeated until
    // the last answer or a closed connection.
    static void OnRecv(_tagEIOEVENT* e, void* user) {
        auto* d = static_cast<ReactorDriver*>(user);
        if (e->transferred <= 0) return d->Finish();
        d->got += e->transferred;
        if (d->got >= kMessage) {
            d->got -= kMessage;
            // The sample is taken before the main thread is woken, so in cross-thread mode that
            // wake-up shows in messages/s but not in the percentiles.
            d->rt.ns.push_back(NowNs() - d->sentAt);
            if (d->fromMain) {
                std::lock_guard<std::mutex> lock(d->mutex);
                d->answered = true;
                d->cond.notify_all();
            } else if (--d->remaining > 0) {
                static const char out[kMessage] = {};
                d->sentAt = NowNs();
                ESend(d->socket, out, kMessage, 0, 0, 0);
            } else {
                d->Finish();
                return;
            }
        }
        ERecv(d->socket);
    }
};

RoundTrips ReactorPingPong(int count, bool fromMain) {
    // Callbacks reach this object through a raw pointer, so the reactor is shut down before it
    // leaves scope.
    ReactorDriver d;
    d.remaining = count;
    d.fromMain = fromMain;
    d.rt.ns.reserve(count);
    if (!InitIOReactor(nullptr, nullptr, ReactorDriver::OnRecv, &d, 1)) exit(1);
    int peer;
    Connect(&d.socket, &peer);
    EEnableFIONBIO(d.socket);
    std::thread echo = EchoPeer(peer);
    AttachToIOReactor(d.socket, 1, 0);
    ERecv(d.socket);
    static const char out[kMessage] = {};
    int64_t start = NowNs();
    if (fromMain) {
        for (int i = 0; i < count; ++i) {
            // The lock is held from clearing the flag until the wait releases it. A fast answer
            // therefore blocks in the callback and cannot set the flag before it is cleared or
            // notify before the wait begins.
            std::unique_lock<std::mutex> lock(d.mutex);
            d.answered = false;
            d.sentAt = NowNs();
            ESend(d.socket, out, kMessage, 0, 0, 0);
            d.cond.wait(lock, [&] { return d.answered || d.done; });
        }
    } else {
        // Only the first message is sent here; the callback sends the rest. With a count of 3 it
        // takes remaining to 2 and 1, sending each time, then to 0 and finishes, giving three
        // samples.
        d.sentAt = NowNs();
        ESend(d.socket, out, kMessage, 0, 0, 0);
        std::unique_lock<std::mutex> lock(d.mutex);
        d.cond.wait(lock, [&] { return d.done; });
    }
    d.rt.totalNs = NowNs() - start;
    DestoryIOReactor();
    close(d.socket);
    echo.join();
    return d.rt;
}

double BlockingStream(int count, int perCall) {
    int mine, peer;
    Connect(&mine, &peer);
    std::thread sink = SinkPeer(peer);
    std::vector<char> msgs(static_cast<size_t>(kMessage) * perCall, 'm');
    std::vector<iovec> iov(perCall);
    // Each entry points at its own 200 bytes of one contiguous buffer, so a partial writev can be
    // resumed with a plain offset.
    for (int i = 0; i < perCall; ++i) iov[i] = {msgs.data() + i * kMessage, kMessage};
    int64_t start = NowNs();
    for (int sent = 0; sent < count; sent += perCall) {
        // Blocking writev takes everything but may return early on a signal; finish it.
        ssize_t left = static_cast<ssize_t>(kMessage) * perCall;
        ssize_t r = writev(mine, iov.data(), perCall);
        if (r != left) {
            if (r < 0) break;
            size_t off = static_cast<size_t>(r);
            // For 16 messages left is 3200; if writev took 500, the remaining 2700 are written
            // from offset 500.
            while (off < static_cast<size_t>(left)) {
                ssize_t w = write(mine, msgs.data() + off, left - off);
                if (w <= 0) break;
                off += static_cast<size_t>(w);
            }
        }
    }
    // The clock stops once the kernel has taken the last bytes, not when the sink has read them.
    int64_t ns = NowNs() - start;
    close(mine);
    sink.join();
    return count * 1e9 / static_cast<double>(ns);
}

struct StreamDriver {
    std::atomic<int> completed{0};
    int target = 0;
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable cond;
    static void OnSend(_tagEIOEVENT* e, void* user) {
        auto* d = static_cast<StreamDriver*>(user);
        // A completion that moved fewer bytes than requested counts as failed too. It is still
        // added to completed, so the waiting thread is not left hanging.
        if (e->error != 0 || e->transferred != e->length) d->failed = true;
        // fetch_add returns the old value, so exactly one completion sees the target reached and
        // notifies. Taking the mutex keeps the notification from slipping between the waiter's
        // check and its sleep.
        if (d->completed.fetch_add(1) + 1 == d->target) {
            std::lock_guard<std::mutex> lock(d->mutex);
            d->cond.notify_all();
        }
    }
};

// Queued 200-byte sends from the calling thread; the time runs until the last
// completion has been delivered.
double ReactorStream(int count, bool* failed) {
    StreamDriver d;
    d.target = count;
    if (!InitIOReactor(nullptr, StreamDriver::OnSend, nullptr, &d, 1)) exit(1);
    int mine, peer;
    Connect(&mine, &peer);
    EEnableFIONBIO(mine);
    std::thread sink = SinkPeer(peer);
    AttachToIOReactor(mine, 1, 0);
    // Static and never modified, so every queued send can refer to the same bytes for as long as
    // it needs them.
    static const char out[kMessage] = {};
    int64_t start = NowNs();
    for (int i = 0; i < count; ++i) ESend(mine, out, kMessage, 0, i, 0);
    {
        std::unique_lock<std::mutex> lock(d.mutex);
        d.cond.wait(lock, [&] { return d.completed.load() >= count; });
    }
    int64_t ns = NowNs() - start;
    *failed = d.failed.load();
    DestoryIOReactor();
    close(mine);
    sink.join();
    return count * 1e9 / static_cast<double>(ns);
}

void PrintRow(const Row& r) {
    printf("%-36s %12.0f %10.2f %10.2f\n", r.name.c_str(), r.perSecond, r.p50us, r.p99us);
}

// The machine is shared: each variant runs in several interleaved rounds and the round
// with the median p50 stands for it, so a burst of outside load hits all variants alike.
Row MedianRow(std::vector<Row> rounds) {
    std::sort(rounds.begin(), rounds.end(),
              [](const Row& a, const Row& b) { return a.p50us < b.p50us; });
    // Takes a whole round, so p50, p99 and messages/s in a row belong together. Five rounds give
    // index 2; an even number gives the upper of the two middle rounds. The list must not be
    // empty.
    return rounds[rounds.size() / 2];
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int pings = argc > 1 ? atoi(argv[1]) : 10000;
    int stream = argc > 2 ? atoi(argv[2]) : 200000;
    int rounds = argc > 3 ? atoi(argv[3]) : 5;
    // atoi yields 0 for text that is not a number, so such arguments end here as well. At least
    // one round is needed for the medians.
    if (pings < 1 || stream < 16 || rounds < 1) {
        fprintf(stderr, "usage: bench_reactor [round trips] [stream messages] [rounds]\n");
        return 2;
    }
    Startup();

    BlockingPingPong(1000);  // warm up the loopback path and the allocator
    const char* names[] = {"blocking sockets", "bare epoll loop",
                           "reactor (answer from the callback)",
                           "reactor (send from another thread)"};
    std::vector<Row> ping[4];
    std::vector<double> single, batched, queued;
    bool failed = false;
    for (int r = 0; r < rounds; ++r) {
        // A braced list is evaluated from left to right, so the variants run one after another and
        // each reactor is destroyed before the next is started.
        RoundTrips rt[4] = {BlockingPingPong(pings), EpollPingPong(pings),
                            ReactorPingPong(pings, false), ReactorPingPong(pings, true)};
        for (int i = 0; i < 4; ++i) ping[i].push_back(Summarise(names[i], rt[i]));
        // One call per message is run with an eighth of the messages, 25000 instead of 200000; the
        // result is a rate, so it stays comparable.
        single.push_back(BlockingStream(stream / 8, 1));
        batched.push_back(BlockingStream(stream, 16));
        bool f = false;
        queued.push_back(ReactorStream(stream, &f));
        failed = failed || f;
    }
    Row rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = MedianRow(ping[i]);
    printf("ping-pong of %d-byte messages, %d round trips, median of %d rounds\n", kMessage, pings,
           rounds);
    printf("%-36s %12s %10s %10s\n", "", "messages/s", "p50 us", "p99 us");
    for (const Row& r : rows) PrintRow(r);
    // Signs read in opposite ways: 11 us against 10 us prints +10.0 % and is slower, while a
    // positive messages/s figure is faster.
    printf("reactor round trip over the bare epoll loop: p50 %+.1f %%, messages/s %+.1f %%\n",
           (rows[2].p50us / rows[1].p50us - 1) * 100,
           (rows[2].perSecond / rows[1].perSecond - 1) * 100);

    double b = Median(batched), q = Median(queued);
    printf("\nstream of %d-byte messages (%d per round), median of %d rounds\n", kMessage, stream,
           rounds);
    printf("%-36s %12s\n", "", "messages/s");
    printf("%-36s %12.0f\n", "blocking, 1 message per call", Median(single));
    printf("%-36s %12.0f\n", "blocking, 16 messages per call", b);
    printf("%-36s %12.0f%s\n", "reactor, queued sends", q, failed ? "  (a completion failed)" : "");
    printf("queued sends reach %.0f %% of 16 messages per call\n", q / b * 100);

    // Destory wakes threads that sit in their idle wait instead of waiting it out.
    InitIOReactor(nullptr, nullptr, nullptr, nullptr, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the threads wait
    int64_t t = NowNs();
    DestoryIOReactor();
    printf("\nDestory with 4 idle reactor threads: %.3f ms (one idle wait is 2000 ms)\n",
           (NowNs() - t) / 1e6);
    return failed ? 1 : 0;
}
