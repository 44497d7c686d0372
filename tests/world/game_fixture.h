// A world with its game server for one test: the services on the test's own loopback
// address, the game server started beside them on a driven clock (the test runs its
// Tick), and players logged in through the account service as the client does.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "net/clock.h"
#include "net/json_safe.h"
#include "tests/world/game_test_client.h"
#include "tests/world/world_fixture.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"

namespace vesk::world::testing {

// What the account service handed a logged-in player.
struct GameLogin {
    int accountId = 0;
    uint32_t time = 0;
    std::string sign;
    int playerId = 0;
};

class GameServerTest : public WorldTest {
protected:
    void SetUp() override {
        clock_ = std::make_unique<NetE::ScopedManualClock>();
        WorldTest::SetUp();
        if (HasFatalFailure()) return;
        StartGame();
    }

    void TearDown() override {
        StopGame();
        WorldTest::TearDown();
        clock_.reset();
    }

    void StartGame() {
        game::GameServerOptions options;
        options.timerThread = false;
        options.seed = 7;
        options.reactorThreads = 2;
        server_ = std::make_unique<game::CGameServer>(options);
        context_ = std::make_unique<WorldContext>(WorldContext{
            world_->options(), world_->settings(), world_->store(), world_->signer(), online_});
        std::string error;
        ASSERT_TRUE(server_->Start(*context_, &error)) << error;
    }

    void StopGame() {
        if (server_) server_->Stop();
        server_.reset();
    }

    // A guest account with a character named `role`, logged in as the client does it.
    GameLogin NewPlayer(const std::string& role) {
        GameLogin login;
        std::filesystem::remove(cookieFile_);
        Json::Value guest, first, reply;
        PostAccount(0, Parse(R"({"CMD":4097,"region":0})"), &guest);
        Json::Value req(Json::objectValue);
        req["CMD"] = 4099;
        req["Name"] = NetE::JString(guest, "Name");
        req["Pwd"] = NetE::JString(guest, "Pwd");
        PostAccount(0, req, &first);
        EXPECT_EQ(NetE::JString(first, "ERR"), "no");
        login.accountId = NetE::JInt(first, "ID");
        login.time = NetE::JUInt(first, "Time");
        login.sign = NetE::JString(first, "Sign");
        Json::Value step2(Json::objectValue);
        step2["CMD"] = 16385;
        step2["AccountID"] = login.accountId;
        step2["Time"] = login.time;
        step2["Sign"] = login.sign;
        PostAccount(1, step2, &reply);
        Json::Value create(Json::objectValue);
        create["CMD"] = 16388;
        create["UserName"] = role;
        create["Sex"] = 1;
        PostAccount(1, create, &reply);
        PostAccount(1, Parse(R"({"CMD":16387})"), &reply);
        login.playerId = NetE::JInt(reply, "UserID");
        EXPECT_GT(login.playerId, 0) << "no character for " << role;
        return login;
    }

    static Json::Value AuthMessage(const GameLogin& login) {
        Json::Value m(Json::objectValue);
        m["cmd"] = game::CLI_AUTH;
        m["accountId"] = login.accountId;
        m["time"] = login.time;
        m["sign"] = login.sign;
        m["playerId"] = login.playerId;
        m["kroCoin"] = 0;
        m["consumeKroCoin"] = 0;
        m["gameVer"] = 188;
        m["mcode"] = "test-device";
        m["reconnect"] = 0;
        m["platform"] = 1;
        return m;
    }

    // Connects and authenticates; the answer in *answer.
    bool SignIn(GameTestClient* client, const GameLogin& login, Json::Value* answer) {
        if (!client->Connect(address_, server_->port())) return false;
        client->Send(AuthMessage(login));
        return client->WaitFor(game::CLI_AUTH, answer) && NetE::JInt(*answer, "result") == 0;
    }

    // Signs in and joins the map the record names, as the client does on entering it;
    // true once the map's first hand has come.
    bool SignInOnMap(GameTestClient* client, const GameLogin& login) {
        Json::Value answer;
        if (!SignIn(client, login, &answer)) return false;
        client->Send(Cmd(game::CLI_RPG_JION_MAP));
        return client->WaitFor(game::CLI_RPG_UPDATE_CARDS, &answer);
    }

    static Json::Value Parse(const std::string& text) {
        Json::Value v;
        NetE::JParse(text, &v);
        return v;
    }

    static Json::Value Cmd(int cmd) {
        Json::Value m(Json::objectValue);
        m["cmd"] = cmd;
        return m;
    }

    // Moves the clock and lets the server see the time.
    void Advance(uint64_t ms) {
        clock_->Advance(ms);
        server_->Tick();
    }

    std::unique_ptr<NetE::ScopedManualClock> clock_;
    std::atomic<int> online_{0};
    std::unique_ptr<WorldContext> context_;
    std::unique_ptr<game::CGameServer> server_;
};

}  // namespace vesk::world::testing
