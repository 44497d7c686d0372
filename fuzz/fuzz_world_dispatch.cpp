// The world's game-command dispatch without a network: two players signed in on sessions
// whose sockets are one end of a socket pair (what the server sends is read and thrown
// away), fed commands built from the fuzzer's bytes: a code the client may send and the
// fields the handlers read, each with a value of any kind. After every message neither
// player's spendable gold (Gold - ConsumeGold) nor any item count is below 0. Both
// players sign in afresh with the same record at the start of every input.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "config/settings.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "proto/command_table.h"
#include "world/auth_signer.h"
#include "world/game/game_server.h"
#include "world/game_auth.h"
#include "world/world.h"
#include "world/world_store.h"

namespace vesk::world::game {

// Reaches the server's sessions and dispatch; everything under the game lock as the
// reactor threads do it.
struct GameServerProbe {
    using SessionPtr = CGameServer::SessionPtr;

    static SessionPtr SignIn(CGameServer& g, const CharacterRow& role, int* peer) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) ::abort();
        for (int fd : fds) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        *peer = fds[1];
        auto s = std::make_shared<CGameSession>();
        s->socket = fds[0];
        s->peer = "fuzz";
        NetE::KeyConnectionCiphers(NetE::CipherOrder::kServer, &s->sendCipher, &s->recvCipher);
        {
            std::lock_guard<std::mutex> lock(g.gameMutex_);
            s->id = g.nextId_++;
        }
        if (!g.reactor_->Attach(s->socket, s->id, false) || !(s->entry = g.reactor_->Find(s->socket)))
            ::abort();
        CGameServer::AuthCheck auth;
        auth.result = static_cast<int>(GameAuthResult::kOk);
        auth.role = role;
        Json::Value m(Json::objectValue);
        m["cmd"] = CLI_AUTH;
        m["reconnect"] = 0;
        {
            std::lock_guard<std::mutex> lock(g.gameMutex_);
            s->connectedAt = s->lastReceive = EGetTickCount();
            s->lastHeartbeat = s->connectedAt;
            g.bySocket_[s->socket] = s;
            g.HandleAuth(s, m, &auth);
            // The same start for every input, whatever the last one saved.
            s->record["Gold"] = 300;
            s->record["ConsumeGold"] = 0;
            NetE::JParse(R"([{"itemid": 30000, "count": 2}, {"itemid": 30100, "count": 1},
                             {"itemid": 13001, "count": 1}])",
                         &s->record["Items"]);
        }
        g.AfterLocked();
        return s;
    }

    static void Dispatch(CGameServer& g, const SessionPtr& s, const Json::Value& m) {
        {
            std::lock_guard<std::mutex> lock(g.gameMutex_);
            if (!s->closed) g.Dispatch(s, m, nullptr);
        }
        g.AfterLocked();
    }

    static bool Closed(CGameServer& g, const SessionPtr& s) {
        std::lock_guard<std::mutex> lock(g.gameMutex_);
        return s->closed;
    }

    // Aborts when a player could spend gold they do not have or holds a negative count.
    static void Check(CGameServer& g, const SessionPtr& s, int cmd) {
        std::lock_guard<std::mutex> lock(g.gameMutex_);
        const Json::Value& r = s->record;
        const long long spendable = static_cast<long long>(NetE::JInt(r, "Gold")) -
                                    NetE::JInt(r, "ConsumeGold");
        if (spendable < 0) {
            std::fprintf(stderr, "after command %d: spendable gold %lld\n", cmd, spendable);
            ::abort();
        }
        for (const Json::Value& item : NetE::JMember(r, "Items")) {
            if (NetE::JInt(item, "count") < 0) {
                std::fprintf(stderr, "after command %d: item %d counts %d\n", cmd,
                             NetE::JInt(item, "itemid"), NetE::JInt(item, "count"));
                ::abort();
            }
        }
    }
};

}  // namespace vesk::world::game

namespace {

using vesk::world::game::GameServerProbe;

// The bytes of one input, read front to back; zeros once they run out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The fields the world's handlers read.
const char* const kFields[] = {"accountId", "aiCeLve", "cardPos", "direction", "groupPlayerId",
                               "itemId",    "itemid",  "junTuanLimit", "mess", "num",
                               "petPos",    "playerId", "state",  "taskId", "time",
                               "type",      "zuoJia",  "id",      "count",  "pos"};

Json::Value Value(Bytes& in, int playerIds[2]) {
    static const int kEdges[] = {0,     1,     -1,    2,      5,          100,
                                 30000, 30100, 13001, 12000, 2147483647, -2147483647 - 1};
    switch (in.Below(7)) {
        case 0:
            return kEdges[in.Below(sizeof kEdges / sizeof kEdges[0])];
        case 1:
            return static_cast<int>(static_cast<int8_t>(in.Next()));
        case 2:
            return playerIds[in.Below(2)];
        case 3: {
            static const char* const kTexts[] = {"", "hello", "%s%n", "\xe2\x80\xae", "\xff"};
            return kTexts[in.Below(sizeof kTexts / sizeof kTexts[0])];
        }
        case 4:
            return static_cast<double>(static_cast<int8_t>(in.Next())) * 1e10;
        case 5: {
            Json::Value a(Json::arrayValue);
            for (size_t i = in.Below(4); i > 0; --i) a.append(static_cast<int>(in.Below(8)));
            return a;
        }
        default:
            return in.Below(2) == 0 ? Json::Value() : Json::Value(true);
    }
}

struct World {
    World() {
        folder = (std::filesystem::temp_directory_path() /
                  ("vesk-fuzz-dispatch-" + std::to_string(::getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        NetE::SetLogFolder(folder);
        std::string error;
        if (!store.Open(":memory:", &error) || !signer.Open(folder + "/secret")) ::abort();
        options.dataDir = folder;
        options.address = "127.0.0.1";
        options.gamePort = 0;
        context = std::make_unique<vesk::world::WorldContext>(vesk::world::WorldContext{
            options, vesk::Settings(), store, signer, online});
        vesk::world::game::GameServerOptions go;
        go.timerThread = false;
        go.reactorThreads = 1;
        go.seed = 7;
        server = std::make_unique<vesk::world::game::CGameServer>(go);
        if (!server->Start(*context, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ::abort();
        }
        for (int i = 0; i < 2; ++i) {
            vesk::world::AccountRow account;
            const std::string name = "fuzzer" + std::to_string(i);
            store.CreateAccount(name, "x", true, &account);
            store.CreateCharacter(account.id, "Fuzz" + std::to_string(i), 1,
                                  Json::Value(Json::objectValue), &roles[i]);
            playerIds[i] = roles[i].id;
        }
    }

    void SignIn(int i) {
        if (peers[i] >= 0) ::close(peers[i]);
        sessions[i] = GameServerProbe::SignIn(*server, roles[i], &peers[i]);
    }

    // What the server wrote is of no use here; reading it keeps the queues short.
    void Drain() {
        char buffer[65536];
        for (int fd : peers) {
            while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
            }
        }
    }

    NetE::ScopedManualClock clock;  // first: the server starts on the driven clock
    std::string folder;
    vesk::world::CWorldStore store;
    vesk::world::CAuthSigner signer;
    vesk::world::WorldOptions options;
    std::atomic<int> online{0};
    std::unique_ptr<vesk::world::WorldContext> context;
    std::unique_ptr<vesk::world::game::CGameServer> server;
    vesk::world::CharacterRow roles[2];
    int playerIds[2] = {0, 0};
    GameServerProbe::SessionPtr sessions[2];
    int peers[2] = {-1, -1};
};

World& TheWorld() {
    static World* world = new World();  // lives to the end of the process
    return *world;
}

// The codes a client sends.
std::vector<int> ClientCodes() {
    std::vector<int> codes;
    for (const vesk::CommandInfo& c : vesk::kCommands) {
        if (c.direction != vesk::CmdDirection::kFromServer) codes.push_back(c.code);
    }
    return codes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Each message logs and queues saves that other threads free later: leaks are left to
    // the sanitizer test stage (see fuzz_account.cpp).
    static std::vector<char*> args(*argv, *argv + *argc);
    static char noLeakScan[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noLeakScan);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<int> codes = ClientCodes();
    World& world = TheWorld();
    world.SignIn(0);
    world.SignIn(1);
    Bytes in(data, size);
    for (int step = 0; step < 48 && !in.empty(); ++step) {
        const int who = static_cast<int>(in.Below(2));
        if (in.Below(8) == 0) {
            // Time passes: turns run out, battles play on.
            world.clock.Advance(100 + 500 * in.Below(8));
            world.server->Tick();
        } else {
            Json::Value m(Json::objectValue);
            for (size_t n = in.Below(5); n > 0; --n)
                m[kFields[in.Below(sizeof kFields / sizeof kFields[0])]] =
                    Value(in, world.playerIds);
            const int cmd = codes[in.Below(codes.size())];
            m["cmd"] = cmd;
            GameServerProbe::Dispatch(*world.server, world.sessions[who], m);
            GameServerProbe::Check(*world.server, world.sessions[0], cmd);
            GameServerProbe::Check(*world.server, world.sessions[1], cmd);
        }
        world.Drain();
        for (int i = 0; i < 2; ++i) {
            if (GameServerProbe::Closed(*world.server, world.sessions[i])) world.SignIn(i);
        }
    }
    return 0;
}
