// Two players on one local world, the first through the game itself: a guest log-in by
// the account service, the server list and the game's own connection to the game server,
// every message taken by the game's dispatch and heard through its panels. The second
// player is a plain game client. They write to each other privately, befriend each other,
// form a group joined by number, and the first accepts the second's proposal from the
// system news; each side hears or reads what the other did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/downloads.h"
#include "account/update.h"
#include "app/game.h"
#include "data/format.h"
#include "data/res.h"
#include "endpoint/hosts.h"
#include "proto/command_table.h"
#include "tests/support/game_world.h"
#include "tests/support/stored_player.h"
#include "tests/support/world_launcher.h"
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
using NetE::JMember;
using NetE::JString;
using vesk::world::testing::GameTestClient;

// The chat chooser's items, in the order of its file.
enum ChooserItem { kPublic = 0, kGroup = 1, kShiMen = 2, kMap = 3, kPrivate = 4, kNews = 5 };

class TwoPlayersWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        vesk::testing::ResetConnectionGlobals();
        std::string error;
        ASSERT_TRUE(world.Start(&error)) << error;
        ASSERT_TRUE(world.UseClientSettings(&error)) << error;
        ASSERT_TRUE(UseSettingsOnThisMachine(world.clientSettingsPath()));
        // The world's game server on the port its server list hands out.
        vesk::world::CWorld* w = world.world();
        ASSERT_NE(w, nullptr);
        vesk::world::game::GameServerOptions options;
        options.timerThread = false;
        options.seed = 7;
        options.reactorThreads = 1;
        server = std::make_unique<vesk::world::game::CGameServer>(options);
        context = std::make_unique<vesk::world::WorldContext>(vesk::world::WorldContext{
            w->options(), w->settings(), w->store(), w->signer(), online});
        ASSERT_TRUE(server->Start(*context, &error)) << error;

        HeadlessGame::Options o;
        o.files = LobbyMenuFiles();
        for (const char* menu :
             {"chatselectcmd.json", "moreopera2.json", "groupcmd.json", "creategroupcmd.json",
              "forbidden.json", "itemscmd.json", "pet.json"}) {
            o.files.push_back({menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu)});
        }
        game = std::make_unique<HeadlessGame>(o);
        ASSERT_NE(game->game(), nullptr);
        game->game()->Unschedule(vesk::account::kUpdateCheckKey);
        game->game()->StartPlaying();
        g_strSrvID = world.address();
        while (game->StackSize() > 0) game->game()->PopUI();
        game->Push(new CMainUI());
    }

    void TearDown() override {
        bert.Close();
        game.reset();
        if (server) server->Stop();
        server.reset();
        world.Stop();
        std::string error;  // the world's settings go with it
        vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
        vesk::testing::ResetConnectionGlobals();
    }

    // Runs frames until `done` holds (asked once more each frame: it may take what it
    // waits for); the world answers on its own threads.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            game->AdvanceMs(20);
            ::usleep(1000);
        }
    }
    // Runs frames until the game has said `text` after what was heard before it.
    bool Hears(const std::string& text) {
        const bool heard = RunUntil([&] {
            const std::vector<std::string> spoken = game->SpokenTexts();
            for (size_t i = heardUpTo_; i < spoken.size(); ++i) {
                if (spoken[i] != text) continue;
                heardUpTo_ = i + 1;
                return true;
            }
            return false;
        });
        if (!heard) {
            const std::vector<std::string> spoken = game->SpokenTexts();
            std::string lately;
            for (size_t i = spoken.size() > 12 ? spoken.size() - 12 : 0; i < spoken.size(); ++i) {
                lately += "\n  " + spoken[i];
            }
            ADD_FAILURE() << "never heard \"" << text << "\"; heard last:" << lately;
        }
        return heard;
    }
    // Focuses item `index` of the top panel by keys and acts on it (a right slide).
    void Choose(int index) { game->ChooseByKeys(index); }
    // Types into the open text field and closes it with Enter.
    void TypeLine(const std::string& text) {
        game->Type(text);
        game->Key(engine::kKeyEnter);
    }

    // Waits for Bert's next message of `cmd` while the game runs its frames.
    bool BertGets(int cmd, Json::Value* out) {
        return RunUntil([&] { return bert.WaitFor(cmd, out, nullptr, 0); });
    }
    static Json::Value To(int cmd, int playerId) {
        Json::Value m(Json::objectValue);
        m["cmd"] = cmd;
        m["playerId"] = playerId;
        return m;
    }

    vesk::testing::WorldLauncher world;
    std::atomic<int> online{0};
    std::unique_ptr<vesk::world::WorldContext> context;
    std::unique_ptr<vesk::world::game::CGameServer> server;
    std::unique_ptr<HeadlessGame> game;
    GameTestClient bert;
    size_t heardUpTo_ = 0;  // the spoken lines Hears() has gone past
};

TEST_F(TwoPlayersWorldTest, TheyWriteBefriendGroupAndMarryEachHearingTheOther) {
    // The game's guest logs in and reaches the lobby through its own connection.
    Choose(1);
    ASSERT_EQ(game->TopType(), 10) << "the server list";
    game->Key(engine::kKeyRightArrow);
    ASSERT_TRUE(RunUntil([&] { return game->TopType() == CLobbyUI::kType; }))
        << ::testing::PrintToString(game->SpokenTexts());
    const int me = GM->m_hPlayer.UserID;
    const std::string myName = GM->m_hPlayer.UserName;
    ASSERT_GT(me, 0);
    ASSERT_FALSE(myName.empty());

    // Bert, with a pet past its first form, gold and a ring to propose with.
    Json::Value record = vesk::world::CAccountService::NewCharacterRecord();
    record["Pets"][0]["petid"] = 100021;
    record["Gold"] = 1000;
    Json::Value ring(Json::objectValue);
    ring["itemid"] = 14002;
    ring["count"] = 1;
    record["Items"].append(ring);
    const int bertId = vesk::testing::SignInStoredPlayer(
        *world.world(), world.address(), server->port(), &bert, "bert", "Bert", record);
    ASSERT_GT(bertId, 0);

    // Bert writes privately; the game's chooser names his line under private chat.
    Json::Value line = To(mc::CLI_CHAT_PRIVATE, me);
    line["mess"] = "Hello from Bert";
    bert.Send(line);
    Json::Value got;
    ASSERT_TRUE(bert.WaitFor(mc::CLI_CHAT_PRIVATE, &got));  // his own copy
    EXPECT_EQ(JString(got, "toName"), myName);
    const std::string fromBert = Mess("chatPrivateFrom", "Bert", "Hello from Bert");
    ASSERT_TRUE(RunUntil([&] { return CChatGame::NewestLine(ChatChannel::kPrivate) == fromBert; }));
    Choose(7);  // the lobby's chat item
    ASSERT_EQ(game->TopType(), CChatSelectUI::kType);
    game->Key(engine::kKeyKpHome);
    for (int i = 0; i < kPrivate; ++i) game->Key(engine::kKeyDownArrow);
    Json::Value chooser;
    ASSERT_TRUE(NetE::JParse(HeadlessGame::ReadSourceFile("res/chatselectcmd.json"), &chooser));
    EXPECT_EQ(game->LastSpoken(),
              vesk::Format(JString(NetE::JAt(chooser, kPrivate), "cmd"), fromBert));

    // The private chat: a tap on Bert's line opens the field, and the answer reaches him
    // (its forbidden word masked on the way) and comes back into the game's list.
    game->Key(engine::kKeyRightArrow);
    ASSERT_EQ(game->TopType(), CChatPrivateUI::kType);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("openPrivateChat"));
    game->Key(engine::kKeyKpEnter);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("inputMess"));
    TypeLine("Hello Bert, no shit");
    ASSERT_TRUE(BertGets(mc::CLI_CHAT_PRIVATE, &got));
    EXPECT_EQ(JString(got, "mess"), "Hello Bert, no ****");
    EXPECT_EQ(JString(got, "name"), myName);
    EXPECT_EQ(JInt(got, "playerId"), me);
    ASSERT_TRUE(Hears(Mess("chatPrivateTo", "Bert", "Hello Bert, no ****")));

    // Befriended from the line's menu, and Bert befriends the game's player back.
    game->Key(engine::kKeyRightArrow);
    ASSERT_EQ(game->TopType(), CMoreOpera2UI::kType);
    Choose(0);
    ASSERT_TRUE(Hears(Mess("addFriend", "Bert")));
    ASSERT_EQ(GM->m_hPlayer.FriendList.size(), 1u);
    EXPECT_EQ(JInt(GM->m_hPlayer.FriendList[0], "playerId"), bertId);
    bert.Send(To(mc::CLI_ADD_FRIEND, me));
    ASSERT_TRUE(BertGets(mc::CLI_ADD_FRIEND, &got));
    EXPECT_EQ(JInt(got, "result"), 0);
    EXPECT_EQ(JString(got, "name"), myName);
    EXPECT_EQ(JInt(got, "playerId"), me);
    for (int i = 0; i < 3; ++i) game->Back();  // the menu, the private chat, the chooser
    ASSERT_EQ(game->TopType(), CLobbyUI::kType);

    // Bert leads a group; the game's player joins it by its number.
    Json::Value create(Json::objectValue);
    create["cmd"] = mc::CLI_CREATE_GROUP;
    create["junTuanLimit"] = 5;
    create["num"] = 5;
    bert.Send(create);
    ASSERT_TRUE(BertGets(mc::CLI_CREATE_GROUP, &got));
    ASSERT_EQ(JInt(got, "result"), 0);
    auto* group = game->Push(new CGroupUI());
    Choose(1);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("inputNum"));
    TypeLine(std::to_string(bertId));
    ASSERT_TRUE(Hears(Mess("groupJionOk", bertId)));
    ASSERT_TRUE(Hears("Bert" + MessText("groupAdd")));
    EXPECT_EQ(GM->m_hPlayer.GroupId, bertId);
    // The group panel names the group it is in now.
    const std::string shown = vesk::Format(group->m_strTemplate, bertId);
    EXPECT_TRUE(RunUntil([&] { return group->ItemText(0) == shown; })) << group->ItemText(0);
    ASSERT_TRUE(BertGets(mc::CLI_JION_GROUP, &got));
    EXPECT_EQ(JInt(got, "groupPlayerId"), bertId);
    EXPECT_EQ(JString(NetE::JAt(JMember(got, "playerInfo"), 0), "name"), myName);
    game->Back();

    // Bert proposes; the game hears it and accepts from the system news.
    Json::Value propose = To(mc::CLI_HUNYIN_QIU, me);
    propose["itemId"] = 14002;
    bert.Send(propose);
    const std::string ringName = JString(GM->Res().GetItems(14002), "itemname");
    ASSERT_FALSE(ringName.empty());
    const std::string asked = Mess("hunYinQiuInfo1", "Bert", FormatId(bertId), ringName);
    ASSERT_TRUE(Hears(asked));
    ASSERT_TRUE(BertGets(mc::CLI_HUNYIN_QIU, &got));
    EXPECT_EQ(JInt(got, "result"), 0) << "the proposal was taken";
    Choose(7);
    game->Key(engine::kKeyKpHome);
    for (int i = 0; i < kNews; ++i) game->Key(engine::kKeyDownArrow);
    game->Key(engine::kKeyRightArrow);
    ASSERT_EQ(game->TopType(), CChatBroadcastUI::kType);
    game->Key(engine::kKeyKpEnter);  // the newest piece of news, read out
    EXPECT_EQ(game->LastSpoken(), asked);
    game->Key(engine::kKeyRightArrow);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("juJue"));
    game->Key(engine::kKeyDownArrow);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("jieShou"));
    game->Key(engine::kKeyRightArrow);
    ASSERT_TRUE(Hears(Mess("hunYinJieHun2", "Bert")));
    EXPECT_EQ(JString(JMember(GM->m_hPlayer.SheJiao, "hunYin"), "name"), "Bert");
    ASSERT_TRUE(BertGets(mc::CLI_HUNYIN_STATE, &got));
    EXPECT_EQ(JString(JMember(got, "hunYin"), "name"), myName);
    EXPECT_EQ(game->EmptySpeeches(), 0);
}

}  // namespace
}  // namespace vesk_test
