/*
 * Sets up local worlds for tests in two ways. GameWorld keeps the world in the test's own process
 * and runs a game server on its store and signer, and SignIn then brings a client in as a stored
 * character. SessionWorld leaves the world to a child process and plays the headless game against
 * it: StartWorld comes first, since StartGame needs the world's address and its settings in force.
 * Those settings and the connection globals belong to the whole process, which is why Stop has to
 * put them back. DispatchUntil carries a client's messages into the running game.
 */
#include "tests/support/game_world.h"

#include <unistd.h>

#include <mutex>

#include "account/downloads.h"
#include "account/update.h"
#include "app/game.h"
#include "endpoint/hosts.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/support/stored_player.h"
#include "tests/ui/lobby_fixture.h"
#include "world/account_service.h"
#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk::testing {

GameWorld::GameWorld(uint32_t seed) : seed_(seed) {}

GameWorld::~GameWorld() {
    Stop();
}

bool GameWorld::Start(std::string* error) {
    if (!world_.Start(error)) return false;
    world::CWorld* w = world_.world();
    if (w == nullptr) {
        if (error != nullptr) *error = "the world does not run in this process";
        return false;
    }
    world::game::GameServerOptions options;
    options.timerThread = false;
    options.seed = seed_;
    options.reactorThreads = 1;
    server_ = std::make_unique<world::game::CGameServer>(options);
    // Held in a member declared before server_, so on destruction the context outlives the server
    // that was started on it.
    context_ = std::make_unique<world::WorldContext>(
        world::WorldContext{w->options(), w->settings(), w->store(), w->signer(), online_});
    return server_->Start(*context_, error);
}

void GameWorld::StopServer() {
    if (server_) server_->Stop();
}

// The server goes before the world, because it works on the world's store. StopServer passes over
// a missing server, so this also serves after a failed Start.
void GameWorld::Stop() {
    StopServer();
    server_.reset();
    world_.Stop();
}

int GameWorld::port() const {
    return server_ ? server_->port() : 0;
}

int GameWorld::SignIn(world::testing::GameTestClient* client, const std::string& account,
                      const std::string& name, const Json::Value& record) {
    world::CWorld* w = world_.world();
    if (w == nullptr || !server_) return 0;
    const Json::Value kept =
        record.isNull() ? world::CAccountService::NewCharacterRecord() : record;
    return SignInStoredPlayer(*w, world_.address(), server_->port(), client, account, name, kept);
}

bool DispatchUntil(world::testing::GameTestClient& client, int cmd, Json::Value* out) {
    for (int i = 0; i < 200; ++i) {
        Json::Value msg;
        if (!client.Next(&msg, 5000)) return false;
        // Messages of other commands are handled too, in the order they came. Each is dispatched
        // at once on this thread, so the panels have already acted on the wanted one when this
        // returns. GM must exist, so a game has to be running.
        GM->PushPack(msg);
        GM->AnalyPacket();
        if (NetE::JInt(msg, "cmd") == cmd) {
            if (out != nullptr) *out = msg;
            return true;
        }
    }
    return false;
}

// [SECTION] SessionWorld

void ResetConnectionGlobals() {
    g_hDownloads.StopDownload();
    g_strSrvID = "-1";
    g_wPort = 0;
    g_nQuickLogin = 0;
    std::lock_guard<std::mutex> lock(g_hMutex);
    g_hURLList.clear();
}

namespace {

WorldLauncher::Options ChildWorld() {
    WorldLauncher::Options o;
    o.mode = WorldLauncher::Mode::kChildProcess;
    return o;
}

}  // namespace

SessionWorld::SessionWorld() : world(ChildWorld()) {}

bool SessionWorld::StartWorld(std::string* error) {
    // Set before anything can fail, so that Stop also cleans up after a start that broke off
    // halfway.
    active_ = true;
    ResetConnectionGlobals();
    if (!world.Start(error) || !world.UseClientSettings(error)) return false;
    if (!vesk_test::UseSettingsOnThisMachine(world.clientSettingsPath())) {
        if (error != nullptr) *error = "the world's client settings could not be put in force";
        return false;
    }
    return true;
}

bool SessionWorld::StartGame(const std::vector<const char*>& menus) {
    vesk_test::HeadlessGame::Options o;
    o.files = vesk_test::LobbyMenuFiles();
    for (const char* menu : menus) {
        o.files.push_back(
            {menu, vesk_test::HeadlessGame::ReadSourceFile(std::string("res/") + menu)});
    }
    game = std::make_unique<vesk_test::HeadlessGame>(o);
    if (game->game() == nullptr) return false;
    // The start-up update has its own tests; the game starts as after one.
    game->game()->Unschedule(vesk::account::kUpdateCheckKey);
    game->game()->StartPlaying();
    // Replaces the "-1" that ResetConnectionGlobals left, so the game connects to this world.
    g_strSrvID = world.address();
    while (game->StackSize() > 0) game->game()->PopUI();
    game->Push(new CMainUI());
    // Drops what start-up and the main menu's opening spoke, so a test sees only what its own
    // steps cause.
    game->ClearRecords();
    return true;
}

void SessionWorld::Stop() {
    if (!active_) return;
    active_ = false;
    // The game goes while the settings and globals it runs on are still in force.
    game.reset();
    std::string error;  // the world's settings go with it
    vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
    ResetConnectionGlobals();
}

void SessionWorld::Choose(int index) {
    game->FocusByKeys(index);
    // What was spoken on the way to the item is forgotten; the records then hold only the effect
    // of the choice.
    game->ClearRecords();
    game->Key(engine::kKeyRightArrow);
}

bool SessionWorld::RunUntil(const std::function<bool()>& done, int frames, int ms) {
    for (int i = 0; i < frames && !done(); ++i) {
        // The game's clock moves by the full `ms`, real time by about a tenth of it: with 20 ms a
        // frame sleeps 2000 microseconds, giving the world's threads time to answer. 400 such
        // frames are 8 seconds of game time in a little over 0.8 real ones.
        game->AdvanceMs(ms);
        ::usleep(static_cast<useconds_t>(ms) * 100);
    }
    // Asked once more, so a condition met in the very last frame still counts.
    return done();
}

}  // namespace vesk::testing
