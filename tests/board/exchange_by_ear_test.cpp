// The exchange between the game and a second player on the local world's game server:
// the game's player offers an item through the offer panel and the other accepts, and
// the other offers back and the game's player accepts in the exchange list. Both sides
// hear (or read) the outcome. The game's messages go through its own dispatch; the
// other player is a plain game client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "data/format.h"
#include "data/res.h"
#include "proto/command_table.h"
#include "tests/support/game_world.h"
#include "tests/ui/lobby_fixture.h"
#include "tests/world/game_test_client.h"
#include "ui/panels/exchange.h"
#include "world/account_service.h"
#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JString;

class ExchangeWorldGameTest : public ::testing::Test {
protected:
    ExchangeWorldGameTest() : game(Files()) { ClearPanels(game); }

    static HeadlessGame::Options Files() {
        HeadlessGame::Options o;
        o.files = LobbyMenuFiles();
        for (const char* f : {"ygbhcmd.json", "myitemcmd1.json", "bossselectcmd.json"}) {
            o.files.push_back({f, HeadlessGame::ReadSourceFile(std::string("res/") + f)});
        }
        return o;
    }

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(play.Start(&error)) << error;
        annaId = SignIn(&host.client, "anna", "Anna");
        bertId = SignIn(&bert, "bert", "Bert");
        ASSERT_GT(annaId, 0);
        ASSERT_GT(bertId, 0);
        host.player.UserID = annaId;
        host.player.UserName = "Anna";
        host.player.Lev = 5;
        host.player.Gold = 100;
    }
    void TearDown() override {
        while (GM != nullptr && GM->GetUICount() > 0) GM->PopUI();
        host.client.Close();
        bert.Close();
        play.Stop();
    }

    // A role with five rat tails and gold, signed in on `client`; its player id.
    int SignIn(vesk::world::testing::GameTestClient* client, const char* account,
               const char* name) {
        Json::Value record = vesk::world::CAccountService::NewCharacterRecord();
        record["Lev"] = 5;
        record["Gold"] = 100;
        Json::Value item(Json::objectValue);
        item["itemid"] = 40001;
        item["count"] = 5;
        record["Items"] = Json::Value(Json::arrayValue);
        record["Items"].append(item);
        return play.SignIn(client, account, name, record);
    }
    // Hands the game's messages to its dispatch until one of `cmd` was handled.
    bool PumpUntil(int cmd, Json::Value* out = nullptr) {
        return vesk::testing::DispatchUntil(host.client, cmd, out);
    }
    void Choose(int index) { game.ChooseByKeys(index); }
    void Enter(int index, const std::string& text) {
        Choose(index);
        game.Type(text);
        game.Key(engine::kKeyEnter);
    }

    ScopedLoopbackHosts hosts_;
    vesk::testing::WorldConnected<CRecordingHost> host{CRecordingHost::kOwnState};
    HeadlessGame game;
    vesk::testing::GameWorld play{0};
    vesk::world::testing::GameTestClient bert;
    int annaId = 0;
    int bertId = 0;
};

TEST_F(ExchangeWorldGameTest, AnOfferMadeByEarIsAcceptedAndBothSidesHearTheOutcome) {
    // Anna offers two rat tails to Bert through the offer panel.
    game.Push(new CYgbhUI3(40001, "Rat tail", true));
    Enter(0, "2");
    Enter(1, std::to_string(bertId));
    Choose(5);
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(game.StackSize(), 0u) << "the offer was sent";
    Json::Value offer;
    ASSERT_TRUE(bert.WaitFor(mc::CLI_USE_YGBH3, &offer));
    ASSERT_NE(NetE::JUInt(offer, "switchSN"), 0u);
    EXPECT_EQ(JString(offer, "itemname"), "Rat tail");

    Json::Value accept = Json::Value(Json::objectValue);
    accept["cmd"] = mc::CLI_SWITCH_ENTER;
    accept["type"] = 0;
    accept["switchSN"] = NetE::JUInt(offer, "switchSN");
    accept["fromPlayerId"] = annaId;
    bert.Send(accept);
    Json::Value answer;
    ASSERT_TRUE(bert.WaitFor(mc::CLI_SWITCH_ENTER, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    ASSERT_TRUE(bert.WaitFor(mc::CLI_USE_YGBH3, &answer));
    EXPECT_EQ(JString(answer, "fromName"), "Anna");

    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_USE_YGBH3));
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Mess("ygbhOk", 2, "Rat tail", "Bert")}));

    // Bert gives one back as a gift; Anna hears it in the exchange list and accepts.
    Json::Value gift(Json::objectValue);
    gift["cmd"] = mc::CLI_USE_YGBH3;
    gift["itemId"] = 40001;
    gift["itemname"] = "Rat tail";
    gift["count"] = 1;
    gift["switchPetId"] = 0;
    gift["switchPetName"] = "";
    gift["playerId"] = annaId;
    bert.Send(gift);
    ASSERT_TRUE(PumpUntil(mc::CLI_USE_YGBH3));
    ASSERT_EQ(ExchangeGame().SwitchOffers.size(), 1u);
    game.ClearRecords();
    game.Push(new CSwitchItemUI());
    game.AdvanceMs(50);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Mess("switchGiftInfo", FormatId(bertId),
                                                                1, "Rat tail", FormatId(annaId))}));
    game.Key(engine::kKeyRightArrow);
    ASSERT_TRUE(PumpUntil(mc::CLI_SWITCH_ENTER));
    ASSERT_TRUE(PumpUntil(mc::CLI_USE_YGBH3));
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{game.Text("switchItemOk"),
                                        Mess("ygbhOk1", "Bert", 1, "Rat tail")}));
    EXPECT_TRUE(ExchangeGame().SwitchOffers.empty());
    ASSERT_TRUE(bert.WaitFor(mc::CLI_USE_YGBH3, &answer));
    EXPECT_EQ(JString(answer, "toName"), "Anna") << "the giver hears the completion too";
}

}  // namespace
}  // namespace vesk_test
