// Bots against one local world: N clients built on the frame code connect to the
// game server, authenticate with a signature of the world's signer, join a map, walk
// it, fight every battle they meet and answer every heartbeat. Prints the sessions
// held, the messages per second through the server, the answer latency of moves and
// blows (p50, p99, max) and the heartbeats sent and answered.
//   bench_world_bots [--bots N] [--seconds S] [--threads T]
// Run from a RelWithDebInfo build; it raises its own descriptor limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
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
#include <mutex>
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
#include "world/world.h"

namespace {

using namespace vesk::world;
using Clock = std::chrono::steady_clock;
using NetE::JInt;
using NetE::JMember;

// Every interval here is a difference of two of these readings. The steady clock keeps a change of
// the wall clock from bending a latency.
int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// One client connection and where it stands in the game. A bot belongs to one worker thread once
// main has dealt it to a group, so its fields need no lock. It has at most one timed request open,
// held in askedUs and askedCmd; moves are sent only while askedUs is 0.
struct Bot {
    int fd = -1;
    NetE::FrameCodec codec;
    Json::Value auth;
    bool authed = false;
    bool onMap = false;
    bool inBattle = false;
    int direction = 1;
    int64_t nextActUs = 0;
    int64_t askedUs = 0;  // when the request being answered was sent, 0 when none
    int askedCmd = 0;
};

// What the workers report to main. The counters are atomic because all threads add to them while
// the run goes on. Move and blow latencies gather in a vector of each thread first and reach this
// struct once, at the thread's end, so the mutex does not disturb the timing.
struct Shared {
    std::mutex mutex;
    std::vector<int64_t> latencies;  // microseconds, guarded by mutex: moves and blows
    std::vector<int64_t> logins;     // microseconds, guarded by mutex: log-ins and map joins
    std::atomic<uint64_t> heartbeats{0};
    std::atomic<uint64_t> battles{0};
    std::atomic<uint64_t> errors{0};
};

// Frames one message with the bot's own codec and sends all of it, in as many pieces as the kernel
// takes. False when the connection fails part way.
bool SendMessage(Bot& bot, const Json::Value& m) {
    std::string frame;
    bot.codec.Write(NetE::JCompact(m), &frame);
    size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole benchmark.
        ssize_t n = ::send(bot.fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            std::this_thread::yield();
        } else {
            return false;
        }
    }
    return true;
}

Json::Value Cmd(int cmd) {
    Json::Value m(Json::objectValue);
    m["cmd"] = cmd;
    return m;
}

// Sends a request whose answer is to be timed. The clock starts before the message is encoded and
// sent, so that cost counts in the latency. Answered() stops it, and until then BotThread sends no
// move for this bot.
void Ask(Bot& bot, const Json::Value& m) {
    bot.askedUs = NowUs();
    bot.askedCmd = JInt(m, "cmd");
    SendMessage(bot, m);
}

// Closes the open request when cmd is the command it waits for, and files the time taken. Log-ins
// and map joins happen about once per bot, so they go straight to the shared list under the lock;
// the frequent moves and blows go to the thread's own vector.
void Answered(Bot& bot, int cmd, Shared& shared, std::vector<int64_t>& local) {
    // The server also sends messages nobody asked for. Those that do not match the open request
    // must leave its clock running.
    if (bot.askedUs == 0 || cmd != bot.askedCmd) return;
    const int64_t us = NowUs() - bot.askedUs;
    bot.askedUs = 0;
    if (cmd == vesk::world::game::CLI_AUTH || cmd == vesk::world::game::CLI_RPG_JION_MAP) {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.logins.push_back(us);
    } else {
        local.push_back(us);
    }
}

// The bot's reaction to one server message, and the whole of its play: a good log-in leads to a
// map join, a move that meets monsters to a fight, and a turn in battle to a blow. Only the moves
// start elsewhere, in BotThread. Unknown commands are ignored.
void Handle(Bot& bot, const Json::Value& m, Shared& shared, std::vector<int64_t>& local) {
    const int cmd = JInt(m, "cmd");
    using namespace vesk::world::game;
    switch (cmd) {
        case kHeartbeat: {
            Json::Value r = Cmd(kHeartbeat);
            r["sendTime"] = m["sendTime"];
            r["localDiffTime"] = 0;
            // Sent without Ask(), since a heartbeat may arrive while a request is open and must
            // not overwrite its start time.
            SendMessage(bot, r);
            shared.heartbeats.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        case CLI_AUTH:
            Answered(bot, cmd, shared, local);
            if (JInt(m, "result") != 0) {
                // A refused log-in leaves authed false, so this bot never joins a map or moves.
                shared.errors.fetch_add(1);
                break;
            }
            bot.authed = true;
            Ask(bot, Cmd(CLI_RPG_JION_MAP));
            break;
        case CLI_RPG_JION_MAP:
            Answered(bot, cmd, shared, local);
            bot.onMap = JInt(m, "result") == 0;
            break;
        case CLI_RPG_MOVE:
            Answered(bot, cmd, shared, local);
            // Turns the bot round at both ends of the map, so it walks back and forth for as long
            // as the run lasts.
            if (JInt(m, "pos") <= 0) bot.direction = 1;
            if (JInt(m, "pos") >= vesk::world::game::CGameData::kMapLength - 1) bot.direction = -1;
            // The move's answer has just been filed, so the request slot is free for the fight.
            if (JMember(m, "monsters").isArray()) Ask(bot, Cmd(CLI_RPG_ATTACK_MONSTERS));
            break;
        case CLI_RPG_PVE:
            // The request to fight is answered under another command, so the command asked is
            // passed here, not the one received. With cmd itself Answered() would find no match,
            // askedUs would stay set and the bot would never move again.
            Answered(bot, CLI_RPG_ATTACK_MONSTERS, shared, local);
            // Holds back the moves until the battle's result arrives.
            bot.inBattle = true;
            break;
        case CLI_RPG_ATTACK_REDAY:
            // Only the low byte of pos decides whether the bot strikes: 257 (0x101) gives 1 and a
            // blow is sent, 258 (0x102) gives 2 and the bot waits.
            if ((JInt(m, "pos") & 0xFF) == 1) {
                Json::Value a = Cmd(CLI_RPG_ATTACK);
                a["srcPos"] = 0;
                a["cardPos"].append(0);
                a["targetPos"] = 0;
                Ask(bot, a);
            }
            break;
        case CLI_RPG_ATTACK:
            Answered(bot, cmd, shared, local);
            break;
        case CLI_RPG_ZHANDOU_RESULT:
            bot.inBattle = false;
            shared.battles.fetch_add(1, std::memory_order_relaxed);
            break;
        default:
            break;
    }
}

// Runs one group of bots until stop is set: reads what has arrived, lets Handle() answer it, then
// sends the moves that are due. The group must not grow or be reordered meanwhile, because epoll
// carries each bot's index in the vector.
void BotThread(std::vector<Bot>* bots, const std::atomic<bool>* stop, int64_t stepUs,
               Shared* shared) {
    int ep = epoll_create1(0);
    // First moves are spread evenly over one step so the bots do not all move at once. With 500
    // bots and a step of 1,000,000 us, bot 250 starts 500,000 us after the loop reaches it.
    for (size_t i = 0; i < bots->size(); ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        epoll_ctl(ep, EPOLL_CTL_ADD, (*bots)[i].fd, &ev);
        (*bots)[i].nextActUs =
            NowUs() + stepUs * static_cast<int64_t>(i) /
                          static_cast<int64_t>(std::max<size_t>(bots->size(), 1));
    }
    std::vector<int64_t> local;
    std::vector<Json::Value> messages;
    char buf[65536];
    epoll_event ready[256];
    while (!stop->load()) {
        // The 5 ms limit brings the thread back to the moves and the stop flag even when no
        // message comes.
        int n = epoll_wait(ep, ready, 256, 5);
        for (int k = 0; k < n; ++k) {
            Bot& bot = (*bots)[ready[k].data.u64];
            // One read per wake-up is enough: epoll is level-triggered here, so bytes left in the
            // socket make it ready again on the next wait.
            ssize_t got = ::recv(bot.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (got <= 0) {
                if (got == 0 || errno != EAGAIN) {
                    // 0 means the server closed the connection. The socket must leave the epoll
                    // set, or it would be reported ready on every wait. Main closes the descriptor
                    // later.
                    epoll_ctl(ep, EPOLL_CTL_DEL, bot.fd, nullptr);
                    bot.authed = false;
                    shared->errors.fetch_add(1);
                }
                continue;
            }
            messages.clear();
            // One read may hold several messages or only part of one, so the codec hands back
            // whatever number it completed, perhaps none.
            if (bot.codec.Read(buf, static_cast<int>(got), &messages) != NetE::FrameError::kNone)
                shared->errors.fetch_add(1);
            for (const Json::Value& m : messages) Handle(bot, m, *shared, local);
        }
        const int64_t now = NowUs();
        for (Bot& bot : *bots) {
            if (now < bot.nextActUs) continue;
            // Set before the checks below and counted from now: a busy bot gives up this turn and
            // waits a full step, and a thread that fell behind does not send a burst to catch up.
            bot.nextActUs = now + stepUs;
            if (!bot.authed || !bot.onMap || bot.inBattle || bot.askedUs != 0) continue;
            Json::Value move = Cmd(vesk::world::game::CLI_RPG_MOVE);
            move["direction"] = bot.direction;
            move["cardPos"] = 0;
            move["zuoJia"] = 0;
            Ask(bot, move);
        }
    }
    close(ep);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->latencies.insert(shared->latencies.end(), local.begin(), local.end());
}

// The number after the first argument equal to name, or fallback. A name given last, with no value
// after it, is not looked at and so gives the fallback too.
int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int botCount = Arg(argc, argv, "--bots", 2000);
    const int seconds = Arg(argc, argv, "--seconds", 16);
    const int threads = Arg(argc, argv, "--threads", 4);
    const int stepMs = Arg(argc, argv, "--step-ms", 1000);
    // Server and bots live in this one process, so each connection takes two descriptors, one for
    // each end. The soft limit is raised to the hard limit, the most a process may do without
    // privileges.
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);

    WorldOptions options;
    std::string root;
    if (!vesk::bench::BenchWorldOptions("vesk-bots", "127.77.77.127", &options, &root)) return 1;
    CWorld world(options);
    game::CGameServer* game = vesk::bench::StartWithGame(world);
    if (game == nullptr) return 1;

    // Accounts and roles straight in the store; each bot signs in with the signature
    // the account service would have handed it.
    const std::string hash = HashPassword("bot");
    const uint32_t now = static_cast<uint32_t>(NetE::EUnixTime());
    std::vector<Bot> bots(botCount);
    // All bots share the one password hash computed above, so making thousands of accounts does
    // not cost thousands of hashes.
    for (int i = 0; i < botCount; ++i) {
        Json::Value record = CAccountService::NewCharacterRecord();
        record["Maps"]["bigMap"] = 1;  // straight to the valley, where the monsters are
        if (!vesk::bench::MakePlayer(world, "bot" + std::to_string(i), hash,
                                     "Bot" + std::to_string(i), i % 2, record, now, "bot",
                                     &bots[i].auth)) {
            std::fprintf(stderr, "cannot make bot %d\n", i);
            return 1;
        }
    }

    Shared shared;
    const int64_t connectStart = NowUs();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(game->port()));
    inet_pton(AF_INET, options.address.c_str(), &addr.sin_addr);
    int connected = 0;
    for (Bot& bot : bots) {
        bot.fd = socket(AF_INET, SOCK_STREAM, 0);
        // Without TCP_NODELAY the kernel could hold small messages back to join them, and the
        // latencies would measure that wait.
        int on = 1;
        setsockopt(bot.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(bot.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
            close(bot.fd);
            bot.fd = -1;
            continue;
        }
        // The codec needs its key before the first message, and the log-in is that message.
        bot.codec.Key(NetE::CipherOrder::kClient);
        // The log-in clock starts here, but answers are read only once the workers run. The log-in
        // latency of an early bot therefore includes the time spent connecting those after it.
        Ask(bot, bot.auth);
        ++connected;
    }
    const double connectSeconds = (NowUs() - connectStart) / 1e6;

    // Sized once and never resized, because the workers keep pointers to the inner vectors.
    std::vector<std::vector<Bot>> groups(threads);
    // Deals the connected bots out in turn: with 4 threads, bot 5 goes to group 1. They are moved,
    // so from here on the groups hold the bots and the old vector is not to be read. Bots that did
    // not connect are left out.
    for (size_t i = 0; i < bots.size(); ++i) {
        if (bots[i].fd >= 0) groups[i % threads].push_back(std::move(bots[i]));
    }
    std::atomic<bool> stop{false};
    // Starting values of the server's counters. Only the difference over the run is reported,
    // which leaves out messages counted while the bots were connecting.
    const uint64_t in0 = game->stats().messagesIn.load(), out0 = game->stats().messagesOut.load();
    const int64_t runStart = NowUs();
    std::vector<std::thread> workers;
    for (auto& g : groups)
        workers.emplace_back(BotThread, &g, &stop, int64_t(stepMs) * 1000, &shared);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Counted while the bots are still connected, and together with the message counters, before
    // the extra wait below can add to them.
    const int held = game->SessionCount();
    const uint64_t in1 = game->stats().messagesIn.load(), out1 = game->stats().messagesOut.load();
    const double runSeconds = (NowUs() - runStart) / 1e6;
    // Let the last heartbeat answers arrive before counting them.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    // After the joins no worker touches shared any more and their vectors are merged in, so main
    // may sort and read it without the lock.
    for (auto& w : workers) w.join();
    const uint64_t sent = game->stats().heartbeatsSent.load();
    const uint64_t answered = game->stats().heartbeatsAnswered.load();

    // The value at share p of a sorted list, from microseconds to milliseconds. For 200 values and
    // p 0.50 the index is 100. The index is capped at the last element, and an empty list gives 0.
    auto pct = [](const std::vector<int64_t>& v, double p) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(p * v.size()))] / 1000.0;
    };
    std::vector<int64_t>& lat = shared.latencies;
    std::vector<int64_t>& logins = shared.logins;
    std::sort(lat.begin(), lat.end());
    std::sort(logins.begin(), logins.end());
    std::printf(
        "bots %d, connected %d in %.2f s, sessions held %d, reactor threads of the server 4\n",
        botCount, connected, connectSeconds, held);
    std::printf("%.1f s: %.0f messages/s through the server (%.0f in, %.0f out), %llu battles\n",
                runSeconds, (in1 - in0 + out1 - out0) / runSeconds, (in1 - in0) / runSeconds,
                (out1 - out0) / runSeconds, (unsigned long long)shared.battles.load());
    std::printf("answer latency over %zu moves and blows: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                lat.size(), pct(lat, 0.50), pct(lat, 0.99),
                lat.empty() ? 0.0 : lat.back() / 1000.0);
    std::printf("log-in and map join latency over %zu answers: p50 %.2f ms, p99 %.2f ms\n",
                logins.size(), pct(logins, 0.50), pct(logins, 0.99));
    std::printf(
        "heartbeats sent %llu, answered %llu, seen by bots %llu; dropped %llu, bot errors %llu\n",
        (unsigned long long)sent, (unsigned long long)answered,
        (unsigned long long)shared.heartbeats.load(),
        (unsigned long long)game->stats().dropped.load(), (unsigned long long)shared.errors.load());
    // A round of saves of every bot's record: one transaction against one disk write
    // per record, as the saver wrote before it batched.
    std::vector<std::pair<int, Json::Value>> batch;
    // The records are read back from the store through the playerId each bot logged in with. Both
    // timings below then save the same batch, so they differ only in how it is written.
    for (const auto& g : groups) {
        for (const Bot& bot : g) {
            CharacterRow row;
            if (world.store().FindCharacter(NetE::JInt(bot.auth, "playerId"), &row))
                batch.emplace_back(row.id, row.record);
        }
    }
    const int64_t oneStart = NowUs();
    int savedOne = 0;
    for (const auto& [player, record] : batch)
        savedOne += world.store().SaveCharacterRecord(player, record) ? 1 : 0;
    const double oneMs = (NowUs() - oneStart) / 1000.0;
    const int64_t batchStart = NowUs();
    const int savedBatch = world.store().SaveCharacterRecords(batch);
    const double batchMs = (NowUs() - batchStart) / 1000.0;
    std::printf(
        "saving %zu records: one by one %.1f ms (%d saved), in one transaction %.1f ms "
        "(%d saved)\n",
        batch.size(), oneMs, savedOne, batchMs, savedBatch);
    // The store was still needed for the timings above, so the world stops only now, after the
    // clients have hung up.
    for (auto& g : groups)
        for (Bot& bot : g) close(bot.fd);
    world.Stop();
    // --keep leaves the world's folder (its log says why a session was dropped).
    bool keep = false;
    for (int i = 1; i < argc; ++i) keep |= std::strcmp(argv[i], "--keep") == 0;
    // With an error code remove_all does not throw, so a failed clean-up does not spoil a finished
    // run.
    std::error_code ec;
    if (keep)
        std::printf("world folder kept: %s\n", root.c_str());
    else
        std::filesystem::remove_all(root, ec);
    return 0;
}
