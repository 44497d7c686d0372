// A well-behaved client against one local world, first alone and then beside a
// thousand hostile connections (silent ones and ones that trickle a TLS hand-shake a
// byte at a time, on the account, resource and game ports, from forty addresses) and
// two floods (wrong-password log-ins for guessed guest names, and connections opened
// and dropped at once). Prints the client's log-in (both account steps), file fetch
// and game round trip (sign-in, then a map join) unloaded and loaded, and the ratios.
//   bench_hostile_load [--samples N] [--idle N] [--seconds S]
// Each phase spreads its samples over S seconds (default 20), long enough for the
// world's time limits on hostile connections to come round more than once.
// Run from a RelWithDebInfo build; it raises its own descriptor limit.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_world.h"
#include "net/clock.h"
#include "net/frame.h"
#include "net/json_safe.h"
#include "world/account_service.h"
#include "world/auth_signer.h"
#include "world/crypto_util.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/resource_service.h"
#include "world/world.h"

namespace {

using namespace vesk::world;
using Clock = std::chrono::steady_clock;

// Measures how long an ordinary client waits, first on a quiet world and then while three threads
// load it. The world runs inside this process on a loopback address. main makes the files and
// players, then calls the same measuring lambda twice, with Load started in between, and prints
// both sets of times. Client does the HTTPS work, while game messages pass through Await and Send
// with one codec per connection. Load's threads share only atomics with main and must be joined
// through Stop before it is destroyed.
double NowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The first match wins. The loop stops one short of the end, so a name given last without a value
// is ignored and the fallback holds.
int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    }
    return fallback;
}

// Escapes all but letters, digits and three marks, since the quotes, ampersands and equals signs
// of JSON would otherwise break up the form field: "{" becomes "%7B". The loop variable is
// unsigned so that bytes above 127 give a valid index into kHex.
std::string FormEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Opens a blocking connection and hands the descriptor to the caller, who must close it; -1 means
// failure, with nothing left open. A source address makes the world see that address as the peer.
// With an empty source the bind is skipped and the system chooses.
int ConnectFrom(const std::string& source, const std::string& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if ((!source.empty() && ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// libcurl takes any return value other than the full size as an error and ends the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    if (out) static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// The client's transfers: one connection per request, the names resolved to the world.
struct Client {
    // The host names go into the URLs and are checked against the certificates; the address is
    // where the connections really go.
    std::string address, caFile, accountHost, resourceHost;
    int accountPort = 0, resourcePort = 0, gamePort = 0;

    // Prepares a transfer without running it. The caller owns both the handle and the resolve list
    // and frees the handle first, since it still refers to the list. body must live as long as the
    // handle is used, because Collect appends to it.
    CURL* Handle(const std::string& host, int port, const std::string& path, std::string* body,
                 curl_slist** resolve) const {
        CURL* curl = curl_easy_init();
        std::string url = "https://" + host + ":" + std::to_string(port) + path;
        *resolve = curl_slist_append(
            nullptr, (host + ":" + std::to_string(port) + ":" + address).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // The entry has the form host:port:address, so no name server is asked and the certificate
        // is still checked against the host name.
        curl_easy_setopt(curl, CURLOPT_RESOLVE, *resolve);
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        // Keeps libcurl from using signals for its timeouts, which matters here because several
        // threads run transfers.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Each request opens a new connection, so a log-in pays for two TLS hand-shakes, one per
        // step.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
        return curl;
    }

    // Both log-in steps; false when either fails.
    bool LogIn(const std::string& name, const std::string& pwd) const {
        std::string body;
        curl_slist* resolve = nullptr;
        CURL* curl = Handle(accountHost, accountPort, CAccountService::kPaths[0], &body, &resolve);
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookies kept on the handle
        Json::Value req(Json::objectValue);
        req["CMD"] = 4099;
        req["Name"] = name;
        req["Pwd"] = pwd;
        std::string post = "data=" + FormEncode(NetE::JCompact(req));
        // libcurl does not copy this text, so the string has to live until the transfer is done.
        // The same holds for post2 below.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.c_str());
        bool ok = curl_easy_perform(curl) == CURLE_OK;
        Json::Value reply;
        ok = ok && NetE::JParse(body, &reply) && NetE::JString(reply, "ERR") == "no";
        if (ok) {
            Json::Value step2(Json::objectValue);
            step2["CMD"] = 16385;
            // The second step proves the first by handing back the ID, time and signature from its
            // reply, on the same handle so that the cookies go along.
            step2["AccountID"] = NetE::JInt(reply, "ID");
            step2["Time"] = NetE::JUInt(reply, "Time");
            step2["Sign"] = NetE::JString(reply, "Sign");
            std::string post2 = "data=" + FormEncode(NetE::JCompact(step2));
            std::string url = "https://" + accountHost + ":" + std::to_string(accountPort) +
                              CAccountService::kPaths[1];
            // Collect only appends, so the first reply must go before the second arrives.
            body.clear();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post2.c_str());
            ok = curl_easy_perform(curl) == CURLE_OK && NetE::JParse(body, &reply) &&
                 NetE::JString(reply, "ERR") == "no";
        }
        curl_easy_cleanup(curl);
        curl_slist_free_all(resolve);
        return ok;
    }

    bool Fetch(const std::string& path, size_t expect) const {
        std::string body;
        curl_slist* resolve = nullptr;
        CURL* curl = Handle(resourceHost, resourcePort, path, &body, &resolve);
        // Only the length of the body is compared, so an error page of another size counts as a
        // failure.
        bool ok = curl_easy_perform(curl) == CURLE_OK && body.size() == expect;
        curl_easy_cleanup(curl);
        curl_slist_free_all(resolve);
        return ok;
    }
};

// Waits for one message with `cmd` on a game connection; false on a timeout.
bool Await(int fd, NetE::FrameCodec& codec, int cmd, int timeoutMs) {
    char buf[65536];
    std::vector<Json::Value> messages;
    // The deadline covers the whole wait, not each read. poll sleeps at most 50 ms at a time, so
    // the deadline is passed by little.
    double end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0) return false;
        messages.clear();
        codec.Read(buf, static_cast<int>(got), &messages);
        for (const Json::Value& m : messages) {
            // Messages with another cmd are dropped, as are those that follow the match in the
            // same read.
            if (NetE::JInt(m, "cmd") == cmd) return true;
        }
    }
    return false;
}

bool Send(int fd, NetE::FrameCodec& codec, const Json::Value& m) {
    std::string frame;
    codec.Write(NetE::JCompact(m), &frame);
    // MSG_NOSIGNAL turns a connection closed by the world into an error instead of a signal that
    // would end the process. A frame sent only in part counts as failed.
    return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

// Times in milliseconds for one phase. Only successes are recorded and the rest are counted in
// failures, so a list may be shorter than the number of samples. game and join grow together.
struct Sample {
    std::vector<double> login, fetch, game, join;
    int failures = 0;
};

// Takes a copy because it sorts. For an even count it gives the upper of the two middle values: of
// 30 samples the sixteenth smallest. -1 stands for no samples.
double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double P90(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    // With 30 samples the index is 27, the twenty-eighth smallest.
    return v[std::min(v.size() - 1, v.size() * 9 / 10)];
}

// The hostile side: idle and trickling connections kept up, and the floods.
struct Load {
    std::string address;
    // KeepIdle picks ports by position, so this order has to be kept.
    std::vector<int> ports;  // account, resource, game
    int idle = 1000;
    // Set by Stop and read by all three loops. Each finishes the round it is in before it ends.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reopened{0}, guesses{0}, drops{0};
    // The connections open at the last pass of KeepIdle; main reads it to see whether the load has
    // built up.
    std::atomic<int> held{0};
    std::vector<std::thread> threads;

    // The client is copied into its thread, but each thread also holds this object's address, so
    // the object must stay where it is until Stop returns.
    void Start(const Client& client) {
        threads.emplace_back([this] { KeepIdle(); });
        threads.emplace_back([this, client] { GuessFlood(client); });
        threads.emplace_back([this] { DropFlood(); });
    }
    void Stop() {
        stop = true;
        // May wait for a log-in still under way, which its own timeout holds to 5 seconds.
        for (auto& t : threads) t.join();
    }

    // Keeps the given number of connections open from a single thread. Each pass reopens what was
    // closed, sends the trickle when it is due, then waits up to 100 ms for the world to answer or
    // hang up.
    void KeepIdle() {
        struct Conn {
            int fd = -1;
            int port = 0;
            std::string source;
            bool trickle = false;
        };
        std::vector<Conn> conns(idle);
        for (int i = 0; i < idle; ++i) {
            // Four in ten on each HTTPS port, two in ten on the game port.
            int which = i % 10 < 4 ? 0 : i % 10 < 8 ? 1 : 2;
            // With 1000 connections this gives 400 on the account port, 400 on the resource port
            // and 200 on the game port.
            conns[i].port = ports[which];
            // Forty sources in turn, so 1000 connections make 25 from each.
            conns[i].source = "127.0.5." + std::to_string(1 + i % 40);
            // Changes over every ten connections, so 0 to 9 are silent and 10 to 19 trickle. Each
            // group of ten has the same mix of ports, and both kinds therefore reach all three.
            conns[i].trickle = (i / 10) % 2 == 1;
        }
        double nextTrickle = 0;
        std::vector<pollfd> polls;
        while (!stop) {
            int open = 0;
            for (Conn& c : conns) {
                if (c.fd < 0) {
                    c.fd = ConnectFrom(c.source, address, c.port);
                    if (c.fd >= 0) ++reopened;
                }
                if (c.fd >= 0) ++open;
            }
            held = open;
            if (NowMs() >= nextTrickle) {
                nextTrickle = NowMs() + 2000;
                for (Conn& c : conns) {
                    // 0x16 is the byte that opens a TLS hand-shake record. One is sent every two
                    // seconds, which keeps the connection active without getting the hand-shake
                    // anywhere.
                    if (c.fd >= 0 && c.trickle) ::send(c.fd, "\x16", 1, MSG_NOSIGNAL);
                }
            }
            polls.clear();
            // A closed entry stays in the list with descriptor -1, which poll skips, so polls[i]
            // always belongs to conns[i].
            for (Conn& c : conns) polls.push_back(pollfd{c.fd, POLLIN, 0});
            ::poll(polls.data(), polls.size(), 100);
            for (size_t i = 0; i < conns.size(); ++i) {
                if (conns[i].fd < 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[4096];
                // Whatever the world sends is read and thrown away. When it has closed the
                // connection, the slot is emptied and the next pass opens it again.
                if (::recv(conns[i].fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) {
                    ::close(conns[i].fd);
                    conns[i].fd = -1;
                }
            }
        }
        for (Conn& c : conns) {
            if (c.fd >= 0) ::close(c.fd);
        }
    }

    // Wrong-password log-ins for guessed guest names, one connection each, from one
    // address, as fast as the service lets them through.
    void GuessFlood(const Client& client) {
        // A fixed seed, so every run tries the same names in the same order.
        std::mt19937 rng(7);
        while (!stop) {
            std::string body;
            curl_slist* resolve = nullptr;
            CURL* curl = client.Handle(client.accountHost, client.accountPort,
                                       CAccountService::kPaths[0], &body, &resolve);
            // A source address of its own keeps this flood apart from the measured client and the
            // idle connections.
            curl_easy_setopt(curl, CURLOPT_INTERFACE, "127.0.9.1");
            // Replaces the 30 seconds set by Handle, so a stalled attempt does not hold the flood
            // up for long.
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
            Json::Value req(Json::objectValue);
            req["CMD"] = 4099;
            // Six digits, from 100000 to 999999.
            req["Name"] = "guest" + std::to_string(100000 + rng() % 900000);
            req["Pwd"] = "1234";
            std::string post = "data=" + FormEncode(NetE::JCompact(req));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.c_str());
            curl_easy_perform(curl);
            curl_easy_cleanup(curl);
            curl_slist_free_all(resolve);
            ++guesses;
        }
    }

    // Connections opened and dropped at once, on all three ports, from one address.
    void DropFlood() {
        size_t k = 0;
        while (!stop) {
            // k walks through the ports in turn, so each gets a third of the connections.
            int fd = ConnectFrom("127.0.9.2", address, ports[k++ % ports.size()]);
            if (fd >= 0) ::close(fd);
            ++drops;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int samples = Arg(argc, argv, "--samples", 30);
    const int idle = Arg(argc, argv, "--idle", 1000);
    const int seconds = Arg(argc, argv, "--seconds", 20);
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    // Raises the soft limit to the hard one. The world runs in this process, so each connection
    // takes two descriptors here, one at either end.
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    // Has to come before any other thread exists, as libcurl's global set-up is not thread-safe in
    // every build.
    curl_global_init(CURL_GLOBAL_ALL);

    WorldOptions options;
    std::string root;
    if (!vesk::bench::BenchWorldOptions("vesk-hostile", "127.78.78.127", &options, &root)) return 1;
    // Files of the sizes the data set has: a few kilobytes to a few hundred.
    const std::vector<size_t> fileSizes = {2'000, 17'000, 64'000, 250'000};
    std::mt19937 rng(3);
    for (size_t i = 0; i < fileSizes.size(); ++i) {
        std::string bytes(fileSizes[i], '\0');
        // Random bytes, so compression could not shrink them, from a fixed seed, so each run
        // serves the same files.
        for (char& c : bytes) c = static_cast<char>(rng());
        std::ofstream(options.packedDir + "/file" + std::to_string(i) + ".dat", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CWorld world(options);
    game::CGameServer* game = vesk::bench::StartWithGame(world);
    if (game == nullptr) return 1;

    // One account per log-in sample, one player per game sample.
    const std::string pwd = "well-behaved";
    // Hashed once and shared by all the players, since they have the same password.
    const std::string hash = HashPassword(pwd);
    // Twice the samples because there are two phases: with 30 samples the quiet phase signs in to
    // the game as players 0 to 29 and the loaded one as 30 to 59.
    const int accounts = samples * 2;
    std::vector<Json::Value> auths;
    for (int i = 0; i < accounts; ++i) {
        const uint32_t now = static_cast<uint32_t>(NetE::EUnixTime());
        Json::Value a;
        if (!vesk::bench::MakePlayer(world, "player" + std::to_string(i), hash,
                                     "Player" + std::to_string(i), i % 2,
                                     CAccountService::NewCharacterRecord(), now, "bench", &a)) {
            std::fprintf(stderr, "cannot make player %d\n", i);
            return 1;
        }
        auths.push_back(a);
    }

    Client client;
    client.address = options.address;
    client.caFile = world.certificates().caFile;
    client.accountHost = world.settings().accountHost;
    client.resourceHost = world.settings().resourceHost;
    client.accountPort = world.accountPort();
    client.resourcePort = world.resourcePort();
    client.gamePort = game->port();

    // Runs one phase and returns its times. A failed operation adds to failures and the sample
    // goes on with the next one.
    auto measure = [&](int phase) {
        Sample s;
        const double start = NowMs();
        for (int i = 0; i < samples; ++i) {
            // Spreads the starts evenly over the phase: with 30 samples in 20 seconds, sample 15
            // is due after 10 seconds. A sample that overruns makes the next one start at once.
            const double due = start + 1000.0 * seconds * i / samples;
            while (NowMs() < due) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            double t0 = NowMs();
            if (client.LogIn("player" + std::to_string(i), pwd)) {
                s.login.push_back(NowMs() - t0);
            } else {
                ++s.failures;
            }
            // Takes the files in turn, so the fetch figures mix all four sizes, in the same way in
            // both phases.
            size_t f = static_cast<size_t>(i) % fileSizes.size();
            t0 = NowMs();
            if (client.Fetch(std::string(CResourceService::kDataBase) + "/file" +
                                 std::to_string(f) + ".dat",
                             fileSizes[f])) {
                s.fetch.push_back(NowMs() - t0);
            } else {
                ++s.failures;
            }
            t0 = NowMs();
            int fd = ConnectFrom("", options.address, client.gamePort);
            NetE::FrameCodec codec;
            // The codec is new for each connection and is keyed before the first frame is written.
            codec.Key(NetE::CipherOrder::kClient);
            int one = 1;
            // Without this the system could hold back small frames to join them, and that delay
            // would show in the times.
            if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The sign-in time includes opening the connection. If that failed, nothing is sent
            // and the whole game part counts as one failure.
            bool ok = fd >= 0 && Send(fd, codec, auths[phase * samples + i]) &&
                      Await(fd, codec, game::CLI_AUTH, 10'000);
            double t1 = NowMs();
            Json::Value join(Json::objectValue);
            join["cmd"] = game::CLI_RPG_JION_MAP;
            ok = ok && Send(fd, codec, join) && Await(fd, codec, game::CLI_RPG_JION_MAP, 10'000);
            if (ok) {
                s.game.push_back(t1 - t0);
                s.join.push_back(NowMs() - t1);
            } else {
                ++s.failures;
            }
            if (fd >= 0) ::close(fd);
        }
        return s;
    };

    // The quiet phase has to come first, before any hostile thread is started.
    Sample alone = measure(0);

    Load load;
    load.address = options.address;
    load.ports = {client.accountPort, client.resourcePort, client.gamePort};
    load.idle = idle;
    load.Start(client);
    // Let the idle connections and the floods build up first.
    for (int i = 0; i < 100 && load.held < idle * 9 / 10; ++i) {
        // Waits 10 seconds at most and stops early once nine tenths of the connections are held,
        // 900 of 1000.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int heldAtStart = load.held;
    const double loadStart = NowMs();
    Sample loaded = measure(1);
    const double loadSeconds = (NowMs() - loadStart) / 1000;
    const int heldAtEnd = load.held;
    load.Stop();

    std::printf("hostile load: %d idle or trickling connections held (%d at the end), %llu "
                "reopened; %llu wrong-password log-ins and %llu dropped connections in %.1f s\n",
                heldAtStart, heldAtEnd, static_cast<unsigned long long>(load.reopened.load()),
                static_cast<unsigned long long>(load.guesses.load()),
                static_cast<unsigned long long>(load.drops.load()), loadSeconds);
    std::printf("%-34s %10s %10s %10s %10s %8s\n", "well-behaved client, ms", "alone p50",
                "loaded p50", "alone p90", "loaded p90", "ratio");
    auto row = [](const char* name, const std::vector<double>& a, const std::vector<double>& b) {
        // -1 when the quiet phase gave no times, which avoids dividing by nothing. Medians of 12
        // and 30 ms give 2.50x and the mark for more than twice.
        double ratio = Median(a) > 0 ? Median(b) / Median(a) : -1;
        std::printf("%-34s %10.2f %10.2f %10.2f %10.2f %7.2fx%s\n", name, Median(a), Median(b),
                    P90(a), P90(b), ratio, ratio <= 2.0 ? "" : "  (over 2x)");
    };
    row("log-in (both account steps)", alone.login, loaded.login);
    row("file fetch (2-250 KB)", alone.fetch, loaded.fetch);
    row("game sign-in round trip", alone.game, loaded.game);
    row("game map join round trip", alone.join, loaded.join);
    std::printf("failures: alone %d, loaded %d\n", alone.failures, loaded.failures);

    // The load is already joined, so the world stops without clients, and only then is its folder
    // removed.
    world.Stop();
    std::filesystem::remove_all(root);
    curl_global_cleanup();
    // Slow results do not change the exit code; the ratios are there to be read.
    return 0;
}
