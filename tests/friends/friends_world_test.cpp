// The social panels against the local world's game server, with the game's own dispatch
// of what the world sends: a second player writes privately, the player befriends them
// from the private chat's menu, creates a group they join, and accepts their proposal
// from the system news; each answer lands where the panels and the record read it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "data/format.h"
#include "net/clock.h"
#include "proto/command_table.h"
#include "tests/support/game_world.h"
#include "tests/ui/lobby_fixture.h"
#include "tests/world/game_test_client.h"
#include "ui/panels/chat.h"
#include "ui/panels/friends.h"
#include "ui/panels/players.h"
#include "world/account_service.h"
#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JString;
using vesk::world::testing::GameTestClient;

std::vector<HeadlessGame::Options::File> Files() {
    std::vector<HeadlessGame::Options::File> files = LobbyMenuFiles();
    for (const char* menu :
         {"groupcmd.json", "creategroupcmd.json", "moreopera2.json", "forbidden.json"}) {
        files.push_back({menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu)});
    }
    return files;
}

class FriendsWorldTest : public ::testing::Test {
protected:
    FriendsWorldTest()
        : game((UseLoopbackHosts(), [] {
              HeadlessGame::Options o;
              o.files = Files();
              return o;
          }())) {
        ClearPanels(game);
    }

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(play.Start(&error)) << error;
        Json::Value bertRecord = vesk::world::CAccountService::NewCharacterRecord();
        bertRecord["Pets"][0]["petid"] = 100021;
        Json::Value ring(Json::objectValue);
        ring["itemid"] = 14002;
        ring["count"] = 1;
        bertRecord["Items"].append(ring);
        me = play.SignIn(&host.client, "me", "Me");
        bert = play.SignIn(&bertClient, "bert", "Bert", bertRecord);
        ASSERT_GT(me, 0);
        ASSERT_GT(bert, 0);
        host.player.UserID = me;
        host.player.UserName = "Me";
        host.player.Lev = 3;
        host.player.FriendList = Json::Value(Json::arrayValue);
    }

    void TearDown() override {
        while (GM != nullptr && GM->GetUICount() > 0) GM->PopUI();
        host.client.Close();
        bertClient.Close();
        play.Stop();
    }

    // Hands the world's messages to the game's dispatch until one of `cmd` was handled.
    bool PumpUntil(int cmd, Json::Value* out = nullptr) {
        return vesk::testing::DispatchUntil(host.client, cmd, out);
    }
    static Json::Value To(int cmd, int playerId) {
        Json::Value m(Json::objectValue);
        m["cmd"] = cmd;
        m["playerId"] = playerId;
        return m;
    }

    HeadlessGame game;
    vesk::testing::WorldConnected<CRecordingHost> host{CRecordingHost::kOwnState};
    vesk::testing::GameWorld play;
    GameTestClient bertClient;
    int me = 0;
    int bert = 0;
};

TEST_F(FriendsWorldTest, APrivateLineAFriendAGroupAndAWedding) {
    // Bert writes; the line is in the private history with his id.
    Json::Value line = To(mc::CLI_CHAT_PRIVATE, me);
    line["mess"] = "hi there";
    bertClient.Send(line);
    ASSERT_TRUE(PumpUntil(mc::CLI_CHAT_PRIVATE));
    EXPECT_EQ(CChatGame::NewestLine(ChatChannel::kPrivate),
              Mess("chatPrivateFrom", "Bert", "hi there"));
    EXPECT_EQ(JInt(ChatGame().m_hPrivate.front(), "playerId"), bert);

    // Befriended from the private chat's menu, once.
    Json::Value arg(Json::objectValue);
    arg["playerId"] = bert;
    auto* menu = game.Push(new CMoreOpera2UI(arg));
    menu->SetFocus(0);
    menu->OnOneRightSlide();
    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_ADD_FRIEND));
    ASSERT_EQ(host.player.FriendList.size(), 1u);
    EXPECT_EQ(JString(host.player.FriendList[0], "name"), "Bert");
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Mess("addFriend", "Bert")}));
    game.game()->PopUI();

    // A group of the player's, which Bert joins.
    auto* group = game.Push(new CGroupUI());
    group->SetFocus(2);
    group->OnOneRightSlide();
    auto* create = dynamic_cast<CCreateGroupUI*>(game.Top());
    ASSERT_NE(create, nullptr);
    create->SetFocus(2);
    create->OnOneRightSlide();
    ASSERT_TRUE(PumpUntil(mc::CLI_CREATE_GROUP));
    EXPECT_EQ(host.player.GroupId, me);
    EXPECT_EQ(group->ItemText(0), vesk::Format(group->m_strTemplate, me));
    Json::Value join(Json::objectValue);
    join["cmd"] = mc::CLI_JION_GROUP;
    join["groupPlayerId"] = me;
    bertClient.Send(join);
    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_JION_GROUP));
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Bert" + MessText("groupAdd")}));
    ASSERT_EQ(host.player.GroupMembers.size(), 1u);
    game.game()->PopUI();

    // Bert proposes; the proposal is in the news and accepted from there.
    Json::Value propose = To(mc::CLI_HUNYIN_QIU, me);
    propose["itemId"] = 14002;
    bertClient.Send(propose);
    ASSERT_TRUE(PumpUntil(mc::CLI_HUNYIN_QIU));
    ASSERT_FALSE(host.Broadcasts().empty());
    const Json::Value event = host.Broadcasts().front().second;
    EXPECT_EQ(JInt(event, "sysEvent"), 1);
    auto* answer = game.Push(new CSysEventUI(event));
    answer->SetFocus(1);
    answer->OnOneRightSlide();
    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_HUNYIN_STATE));
    EXPECT_EQ(JString(host.player.SheJiao["hunYin"], "name"), "Bert");
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Mess("hunYinJieHun2", "Bert")}));
    Json::Value news;
    ASSERT_TRUE(bertClient.WaitFor(mc::CLI_HUNYIN_STATE, &news));
    EXPECT_EQ(JString(news["hunYin"], "name"), "Me");
}

}  // namespace
}  // namespace vesk_test
