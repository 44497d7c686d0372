// The adventure panels against the local world's game server, two players on it: the
// first through the panels and the game's dispatch, the second a plain client. The
// first rents a dungeon by ear, the second joins it with the password and enters its
// map carrying its id, the first hears the member; the first sets up an arena by ear,
// the second finds it and joins, and the fight starts for both.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/game.h"
#include "net/clock.h"
#include "proto/command_table.h"
#include "tests/dungeon/adventure_fixture.h"
#include "tests/support/game_world.h"
#include "tests/world/game_test_client.h"
#include "ui/panels/arena.h"
#include "ui/panels/dungeon.h"
#include "world/account_service.h"
#include "world/game/arena_handlers.h"
#include "world/game/dungeon_handlers.h"
#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;
using vesk::world::testing::GameTestClient;

HeadlessGame::Options Files() {
    HeadlessGame::Options o;
    o.files = LobbyMenuFiles();
    for (auto& f : AdventureFiles()) o.files.push_back(f);
    return o;
}

Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(text, &v)) << text;
    return v;
}

class AdventureWorldTest : public ::testing::Test {
protected:
    AdventureWorldTest() : game((UseLoopbackHosts(), Files())) { ClearPanels(game); }

    void SetUp() override {
        vesk::world::game::ForgetDungeons();
        vesk::world::game::ForgetArenas();
        std::string error;
        ASSERT_TRUE(play.Start(&error)) << error;
        ids[0] = SignIn("asha", "Asha", &host.client);
        ids[1] = SignIn("bren", "Bren", &other);
        ASSERT_GT(ids[0], 0);
        ASSERT_GT(ids[1], 0);
        res.Init();
        CPlayer& p = host.player;
        p.SetRes(&res);
        p.UserID = ids[0];
        p.UserName = "Asha";
        p.Gold = 100000;
        p.Pets = Parse(R"([{"petid": 100001, "hp": 50}])");
        p.Maps = Parse(R"({"bigMap": 1, "smallMap": 0, "junTuan": [0]})");
        game.ClearRecords();
    }

    void TearDown() override {
        while (GM != nullptr && GM->GetUICount() > 0) GM->PopUI();
        host.client.Close();
        other.Close();
        play.Stop();
        vesk::world::game::ForgetDungeons();
        vesk::world::game::ForgetArenas();
    }

    // A role with 100000 gold on the valley's first map, signed in and on the map.
    int SignIn(const std::string& account, const std::string& role, GameTestClient* client) {
        Json::Value record = vesk::world::CAccountService::NewCharacterRecord();
        record["Maps"]["bigMap"] = 1;
        record["Gold"] = 100000;
        const int id = play.SignIn(client, account, role, record);
        if (id == 0) return 0;
        Json::Value join(Json::objectValue);
        join["cmd"] = mc::CLI_RPG_JION_MAP;
        client->Send(join);
        Json::Value answer;
        if (!client->WaitFor(mc::CLI_RPG_JION_MAP, &answer)) return 0;
        return id;
    }

    // Hands the first player's messages to the game until one with `cmd` was handled.
    bool PumpUntil(int cmd) { return vesk::testing::DispatchUntil(host.client, cmd); }
    void FocusItem(int index) { game.FocusByKeys(index); }
    void Choose(int index) {
        FocusItem(index);
        game.Key(engine::kKeyRightArrow);
    }
    void TypeText(const std::string& text) {
        game.Type(text);
        game.Key(engine::kKeyEnter);
    }

    ScopedLoopbackHosts hosts_;
    vesk::testing::WorldConnected<RecordingLobbyHost> host;
    HeadlessGame game;
    CRes res;
    GameTestClient other;
    vesk::testing::GameWorld play;
    int ids[2] = {0, 0};
};

TEST_F(AdventureWorldTest, ADungeonRentedByEarIsJoinedAndEnteredByTheOther) {
    Json::Value arg(Json::objectValue);
    arg["sid"] = 3;
    arg["fuBenType"] = 0;
    arg["bigMap"] = 2;
    game.Push(new CCreateMapFuBenUI(arg));
    const char* const values[] = {"2", "1", "abc"};
    for (int i = 0; i < 3; ++i) {
        Choose(i);
        TypeText(values[i]);
    }
    Choose(3);  // the price is spoken
    game.Key(engine::kKeyRightArrow);
    ASSERT_TRUE(PumpUntil(mc::CLI_CREATE_FU_BEN));
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("fuBenCreateOk"));

    Json::Value join(Json::objectValue);
    join["cmd"] = mc::CLI_JION_FU_BEN;
    join["bianHao"] = ids[0];
    join["pwd"] = "abc";
    other.Send(join);
    Json::Value answer;
    ASSERT_TRUE(other.WaitFor(mc::CLI_JION_FU_BEN, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    ASSERT_TRUE(other.WaitFor(mc::CLI_RPG_JION_MAP, &answer));
    EXPECT_EQ(JInt(answer, "fuBenId"), ids[0]);
    EXPECT_EQ(JInt(answer, "smallMap"), 3);

    game.Push(new CFuBenUI());
    Choose(6);
    ASSERT_TRUE(PumpUntil(mc::CLI_FU_BEN_MEMBERS));
    EXPECT_EQ(game.LastSpoken(), "Bren");
}

TEST_F(AdventureWorldTest, AnArenaSetUpByEarIsFoundJoinedAndFought) {
    auto* setup = game.Push(new CLeiTaiSetupUI());
    Choose(2);  // player against player
    Choose(CLeiTaiSetupUI::kGoldItem);
    TypeText("500");
    game.ClearRecords();
    Choose(CLeiTaiSetupUI::kCreateItem);
    ASSERT_TRUE(PumpUntil(mc::CLI_RPG_CREATE_LEITAI));
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("leiTaiCreateOk"));
    EXPECT_EQ(JInt(setup->m_jLeiTai, "gold"), 500);

    Json::Value search(Json::objectValue);
    search["cmd"] = mc::CLI_RPG_SEARCH_LEITAI;
    other.Send(search);
    Json::Value found;
    ASSERT_TRUE(other.WaitFor(mc::CLI_RPG_SEARCH_LEITAI, &found));
    EXPECT_EQ(JInt(NetE::JMember(found, "leiTai"), "gold"), 500);
    Json::Value join(Json::objectValue);
    join["cmd"] = mc::CLI_RPG_JION_LEITAI;
    other.Send(join);
    Json::Value answer;
    ASSERT_TRUE(other.WaitFor(mc::CLI_RPG_JION_LEITAI, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    ASSERT_TRUE(other.WaitFor(mc::CLI_RPG_PVP, &answer));
    Json::Value start;
    for (int i = 0; i < 50 && JInt(start, "cmd") != mc::CLI_RPG_PVP; ++i) {
        ASSERT_TRUE(host.client.Next(&start, 5000));
    }
    EXPECT_EQ(JInt(start, "playerId"), ids[1]);
}

}  // namespace
}  // namespace vesk_test
