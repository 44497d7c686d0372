// A local world with its game server for tests that play through it: the world started
// in this process on its own loopback address, the game server beside it on the world's
// store and signer (no timer thread, one reactor thread: the test drives its Tick), and
// roles put straight into the store and signed in as a finished log-in leaves them.
// Owns the world and the server; use from the test's thread only.
//
// SessionWorld: a whole session of the headless game against a local world in its own
// process (which runs its game server too), the world's client settings in force.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/headless_game.h"
#include "tests/support/world_launcher.h"
#include "tests/world/game_test_client.h"

namespace vesk::world {
class CWorld;
struct WorldContext;
namespace game {
class CGameServer;
}
}  // namespace vesk::world

namespace vesk::testing {

class GameWorld {
public:
    // `seed`: the battles' dice (0: random).
    explicit GameWorld(uint32_t seed = 7);
    ~GameWorld();
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    // Starts the world, then the game server. False with a reason.
    bool Start(std::string* error);
    // Stops the game server (its sessions are written back), then the world.
    void Stop();
    // Stops only the game server: the world's store stays open to be read.
    void StopServer();

    // Makes an account `account` with the character `name` holding `record` (null: a
    // new character's record), connects `client` to the game server and signs in.
    // The character's player id, or 0 when any step failed.
    int SignIn(world::testing::GameTestClient* client, const std::string& account,
               const std::string& name, const Json::Value& record = Json::Value());

    WorldLauncher& launcher() { return world_; }
    // The in-process world (its store and signer), null before Start.
    world::CWorld* world() { return world_.world(); }
    world::game::CGameServer& server() { return *server_; }
    const std::string& address() const { return world_.address(); }
    int port() const;

private:
    uint32_t seed_;
    WorldLauncher world_;
    std::atomic<int> online_{0};
    std::unique_ptr<world::WorldContext> context_;
    std::unique_ptr<world::game::CGameServer> server_;
};

// A recording host (Base) whose every sent message also goes to the world over `client`,
// a real connection to its game server: what a panel sends, the world answers.
template <class Base>
class WorldConnected : public Base {
public:
    using Base::Base;
    int SendJson(Json::Value& msg) override {
        Base::SendJson(msg);
        client.Send(msg);
        return 1;
    }
    world::testing::GameTestClient client;
};

// Puts the game's connection globals (server address and port, quick log-in, the
// download and its address list) back as the program starts with them.
void ResetConnectionGlobals();

// Hands what `client` receives to the game's dispatch (the game layer's routes and the
// open panels), as the game's own connection would, until a message of `cmd` was
// handled (a copy in *out when given); false when none came within 200 messages, or
// when five seconds passed without one.
bool DispatchUntil(world::testing::GameTestClient& client, int cmd, Json::Value* out = nullptr);

// The game's sessions on a world in a child process: the connection globals and the
// settings are the process's, so Stop puts them back as the program ships them.
class SessionWorld {
public:
    SessionWorld();
    ~SessionWorld() { Stop(); }
    SessionWorld(const SessionWorld&) = delete;
    SessionWorld& operator=(const SessionWorld&) = delete;

    // Forgets the connection globals, starts the world and puts its client settings in
    // force (without the what-is-my-address page). False with a reason.
    bool StartWorld(std::string* error);
    // Builds the game on the lobby's menu files and `menus` (read from res/), started
    // as after its update check, pointed at the world, with only the main menu open and
    // nothing recorded yet. False when the game could not be built.
    bool StartGame(const std::vector<const char*>& menus);
    // The game goes, then the shipped settings and the connection globals come back.
    void Stop();

    // A right slide on item `index` of the top panel, reached by keys.
    void Choose(int index);
    // Runs frames until `done` holds (the world answers on its own threads); at most
    // `frames` frames of `ms` milliseconds.
    bool RunUntil(const std::function<bool()>& done, int frames = 400, int ms = 20);

    WorldLauncher world;
    std::unique_ptr<vesk_test::HeadlessGame> game;

private:
    bool active_ = false;  // started, and not put back yet
};

}  // namespace vesk::testing
