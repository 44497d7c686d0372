// The items and pet panels against the local world's game server, two players on one
// world: the first, whose pets came back wounded and tired, uses a stamina item from
// the inventory, has the lobby restore its pet's life and merges two reserve pets in
// the merging panel, each answer heard and the record following the world's updates;
// the second sells a pet, refused while it names another species at the place. What
// the world answered is in its store afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "data/format.h"
#include "net/clock.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"
#include "tests/support/game_world.h"
#include "tests/world/game_test_client.h"
#include "ui/panels/items.h"
#include "ui/panels/pets.h"
#include "world/account_service.h"
#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;

// The recording host over a real connection to the world's game server.
class WorldItemsHost : public FakeMapHost {
public:
    int SendJson(Json::Value& msg) override {
        FakeMapHost::SendJson(msg);
        client.Send(msg);
        return 1;
    }
    vesk::world::testing::GameTestClient client;
};

const char* const kMenus[] = {"myitemcmd1.json", "petlobbycmd.json", "heticmd.json"};

class ItemsSessionTest : public ::testing::Test {
protected:
    ItemsSessionTest() : game((UseLoopbackHosts(), MapTest::Files())) {}

    void SetUp() override {
        host.res.Init();
        host.player.SetRes(&host.res);
        MapTest::StandAlone();
        for (const char* menu : kMenus) {
            game.WriteData(menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu));
        }
        std::string error;
        ASSERT_TRUE(play.Start(&error)) << error;

        Json::Value keeper = vesk::world::CAccountService::NewCharacterRecord();
        keeper["Pets"] = ParseJson(R"([{"petid": 100001, "name": "Red fox", "hp": 20, "tiLi": 10},
            {"petid": 100005, "name": "Grey wolf", "hp": 80, "tiLi": 50},
            {"petid": 100002, "name": "Blue hawk", "hp": 80, "tiLi": 50}])");
        keeper["Items"] = ParseJson(R"([{"itemid": 30100, "count": 2}])");
        keeper["Maps"]["junTuan"] = ParseJson("[0, 2, 1]");
        keeperId = play.SignIn(&host.client, "keeper", "Keeper", keeper);
        ASSERT_GT(keeperId, 0);
        Json::Value seller = vesk::world::CAccountService::NewCharacterRecord();
        seller["Pets"] = ParseJson(R"([{"petid": 100001}, {"petid": 100003}, {"petid": 100004}])");
        seller["Maps"]["junTuan"] = ParseJson("[0, 2]");
        sellerId = play.SignIn(&other, "seller", "Seller", seller);
        ASSERT_GT(sellerId, 0);

        // The client's record as the log-in would have filled it.
        host.player.UserID = keeperId;
        host.player.Pets = keeper["Pets"];
        host.player.Items = keeper["Items"];
        host.player.Maps = keeper["Maps"];
        host.panelsOpen = true;
        game.ClearRecords();
    }

    void TearDown() override {
        while (GM != nullptr && GM->GetUICount() > 0) GM->PopUI();
        host.client.Close();
        other.Close();
        play.Stop();
    }

    // Hands the world's messages to the game as the dispatcher does, until one with
    // `cmd` was handled; false when it never came.
    bool PumpUntil(int cmd) { return vesk::testing::DispatchUntil(host.client, cmd); }
    // Then the updates that follow it.
    void PumpRest() {
        Json::Value msg;
        while (host.client.Next(&msg, 300)) {
            GM->PushPack(msg);
            GM->AnalyPacket();
        }
    }
    void Choose(int index) {
        game.FocusByKeys(index);
        game.ClearRecords();
        game.Key(engine::kKeyRightArrow);
    }
    std::string LastSaid() const {
        const std::vector<std::string> said = game.SpokenTexts();
        return said.empty() ? "" : said.back();
    }

    HeadlessGame game;
    WorldItemsHost host;
    vesk::world::testing::GameTestClient other;
    vesk::testing::GameWorld play;
    int keeperId = 0;
    int sellerId = 0;
};

TEST_F(ItemsSessionTest, AWoundedPetIsLookedAfterAndTwoPetsMergeWhileAnotherPlayerSells) {
    // A stamina item from the inventory: bread gives 10.
    game.Push(new CMyItemSelectUI(0));
    Choose(4);
    ASSERT_NE(dynamic_cast<CMyItemsUI*>(game.Top()), nullptr);
    EXPECT_EQ(LastSaid(), "Bread: 2");
    game.ClearRecords();
    game.Top()->OnOneChick(0);
    ASSERT_TRUE(PumpUntil(mc::CLI_RPG_RESUME_TILI_USE_ITEM));
    EXPECT_EQ(LastSaid(), "Stamina up 10, now 20");
    PumpRest();
    EXPECT_TRUE(host.player.CheckItems(30100, 1));
    EXPECT_FALSE(host.player.CheckItems(30100, 2));
    while (GM->GetUICount() > 0) GM->PopUI();

    // The lobby restores the pet's life.
    game.Push(new CPetLobbyUI());
    Choose(1);
    ASSERT_TRUE(PumpUntil(mc::CLI_PET_RESUME_HP));
    EXPECT_EQ(LastSaid(), Mess("resumeHpOk", 100, 120));
    PumpRest();
    EXPECT_EQ(JInt(host.player.Pets[0], "hp"), 120);

    // Merging: the wolf takes a little defence from the hawk.
    Choose(5);
    auto* merge = dynamic_cast<CHeTiUI*>(game.Top());
    ASSERT_NE(merge, nullptr);
    Choose(0);  // the wolf
    Choose(0);  // the hawk
    Choose(5);  // kind 6
    game.Key(engine::kKeyRightArrow);
    ASSERT_NE(dynamic_cast<CPetLobbyUI*>(game.Top()), nullptr) << "the merging panel closed";
    ASSERT_TRUE(PumpUntil(mc::CLI_PET_HE_TI));
    EXPECT_EQ(LastSaid(), Mess("heTiOk"));
    PumpRest();
    ASSERT_EQ(host.player.Pets.size(), 2u);
    EXPECT_EQ(JInt(host.player.Pets[1], "petid"), 100005);
    EXPECT_GE(JInt(host.player.Pets[1]["heTi"], "fangYu"), 1);
    // The hawk stood in legion slot 1; the wolf keeps its slot under its new index.
    EXPECT_EQ(host.player.Maps["junTuan"], ParseJson("[0, 1]"));

    // The other player sells: refused for a species not at the place, then sold.
    Json::Value sell(Json::objectValue);
    sell["cmd"] = mc::CLI_SELL_PET;
    sell["pos"] = 1;
    sell["petid"] = 100004;
    other.Send(sell);
    Json::Value answer;
    ASSERT_TRUE(other.WaitFor(mc::CLI_SELL_PET, &answer));
    EXPECT_EQ(JInt(answer, "result"), 1);
    sell["petid"] = 100003;
    other.Send(sell);
    ASSERT_TRUE(other.WaitFor(mc::CLI_SELL_PET, &answer));
    EXPECT_EQ(JInt(answer, "result", -1), 0);
    ASSERT_TRUE(other.WaitFor(mc::CLI_RPG_UPDATE_PETS, &answer));
    EXPECT_EQ(answer["pets"].size(), 2u);

    // What was answered is kept.
    play.StopServer();
    vesk::world::CharacterRow keeper, seller;
    ASSERT_TRUE(play.world()->store().FindCharacter(keeperId, &keeper));
    ASSERT_TRUE(play.world()->store().FindCharacter(sellerId, &seller));
    EXPECT_EQ(keeper.record["Pets"].size(), 2u);
    EXPECT_EQ(JInt(keeper.record["Pets"][0], "hp"), 120);
    EXPECT_EQ(seller.record["Pets"].size(), 2u);
    EXPECT_EQ(seller.record["Maps"]["junTuan"], ParseJson("[0, 1]"));
}

}  // namespace
}  // namespace vesk_test
