// The connection's sending cost on loopback (compact JSON, checksum, frame, cipher and
// queuing under the send lock, as a panel's request or a heartbeat answer pays it), the
// cost of a dropped duplicate, and the command lookup of the dispatcher.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "net/clock.h"
#include "session/client.h"
#include "proto/command_table.h"

namespace {

// A loopback listener that accepts one connection and throws away what arrives.
class Sink {
public:
    Sink() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int s = ::accept(listen_, nullptr, nullptr);
            char buffer[65536];
            while (s >= 0 && ::recv(s, buffer, sizeof buffer, 0) > 0) {
            }
            if (s >= 0) ::close(s);
        });
    }
    ~Sink() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    uint16_t port() const { return port_; }

private:
    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

Json::Value MoveMessage(int x) {
    Json::Value m(Json::objectValue);
    m["cmd"] = 16386;
    m["mapId"] = 1001;
    m["x"] = x;
    m["y"] = 7;
    m["dir"] = 2;
    return m;
}

void BM_SendJson(benchmark::State& state) {
    Sink sink;
    CClient client;
    if (!client.StartReactor() || !client.ConnectTo("127.0.0.1", sink.port())) {
        state.SkipWithError("no loopback connection");
        return;
    }
    int x = 0;
    for (auto _ : state) {
        Json::Value m = MoveMessage(++x);  // a new position each time: never a duplicate
        benchmark::DoNotOptimize(client.SendJson(m));
    }
    state.SetItemsProcessed(state.iterations());
    client.Disconnect();
}
BENCHMARK(BM_SendJson);

void BM_SendJsonDuplicateDropped(benchmark::State& state) {
    NetE::ScopedManualClock clock;
    Sink sink;
    CClient client;
    if (!client.StartReactor() || !client.ConnectTo("127.0.0.1", sink.port())) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Json::Value first = MoveMessage(1);
    client.SendJson(first);
    for (auto _ : state) {
        Json::Value m = MoveMessage(1);
        benchmark::DoNotOptimize(client.SendJson(m));
    }
    state.SetItemsProcessed(state.iterations());
    client.Disconnect();
}
BENCHMARK(BM_SendJsonDuplicateDropped);

void BM_FindCommand(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const int code = vesk::kCommands[i++ % vesk::kCommandCount].code;
        benchmark::DoNotOptimize(vesk::IsGameCommand(code));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindCommand);

}  // namespace

BENCHMARK_MAIN();
