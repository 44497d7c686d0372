// The sect family through the game's own connection to a local world: a guest opens the
// hall from the lobby, joins a sect its master founded earlier (in the world's store)
// with the sect's number and password, hears the sect's information, and leaves it,
// after which the client treats the guest as no member.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "account/downloads.h"
#include "account/update.h"
#include "data/datafile.h"
#include "endpoint/hosts.h"
#include "tests/support/game_world.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panels/sect.h"
#include "world/crypto_util.h"
#include "world/world.h"

namespace vesk_test {
namespace {

constexpr int kSect = 900001;  // the master's player id, which no guest gets

class SectSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(session.StartWorld(&error)) << error;
        // The sect a master founded before: in the store, as the world keeps it.
        Json::Value sect;
        ASSERT_TRUE(NetE::JParse(R"({"creatorId": 900001, "creatorName": "Anna",
            "fuZhangMenId": 0, "fuZhangMenName": "", "name": "Oak", "level": 1,
            "players": [{"playerId": 900001, "name": "Anna", "sex": 0, "lev": 30}],
            "maxPlayerLimit": 20, "gold": 0, "maxGoldLimit": 10000000, "gongGao": "",
            "gongXianDu": {}})", &sect));
        // The world runs in its own process (its clock is not the test's); the store
        // takes a second connection.
        vesk::world::CWorldStore store;
        ASSERT_TRUE(store.Open(world.dataDir() + "/world.db", &error)) << error;
        ASSERT_TRUE(store.SaveSect(kSect, sect, vesk::world::HashPassword("secret")));
        ASSERT_TRUE(session.StartGame({"logincmd.json", "accountcmd.json", "createcmd.json",
                                       "shimencmd.json", "shimeninfocmd.json",
                                       "shimensetupcmd.json", "baishicmd.json"}));
    }
    void TearDown() override { session.Stop(); }
    void Choose(int index) { session.Choose(index); }
    bool RunUntil(const std::function<bool()>& done) { return session.RunUntil(done); }
    void Type(const std::string& text) {
        game->Type(text);
        game->Key(engine::kKeyEnter);
    }
    CPlayer& Player() { return GM->m_hPlayer; }

    vesk::testing::SessionWorld session;
    vesk::testing::WorldLauncher& world = session.world;
    std::unique_ptr<HeadlessGame>& game = session.game;
};

TEST_F(SectSessionTest, AGuestJoinsASectHearsItAndLeavesIt) {
    Choose(1);  // a guest log-in, then the server list
    ASSERT_EQ(game->TopType(), 10);
    game->Key(engine::kKeyRightArrow);
    ASSERT_TRUE(RunUntil([&] { return game->TopType() == CLobbyUI::kType; }));

    Choose(0);  // the game menu
    Choose(6);  // the sect hall, which asks for the sect record
    ASSERT_EQ(game->TopType(), CShiMenUI::kType);
    Choose(4);  // set-up
    Choose(1);  // join
    ASSERT_EQ(game->TopType(), CBaiShiUI::kType);
    Choose(0);
    Type(std::to_string(kSect));
    Choose(1);
    Type("secret");
    Choose(2);
    ASSERT_TRUE(RunUntil([&] { return vesk::shimen::HasShiMen(); }))
        << ::testing::PrintToString(game->SpokenTexts());
    EXPECT_EQ(NetE::JInt(Player().SheJiao, "shiMenId"), kSect);
    EXPECT_NE(std::find(game->SpokenTexts().begin(), game->SpokenTexts().end(),
                        HeadlessGame::Text("jionShiMenOk")),
              game->SpokenTexts().end());
    EXPECT_EQ(NetE::JSize(NetE::JMember(vesk::shimen::Record(), "players")), 2u);

    // The hall again (the set-up closed with the request), and the sect's information.
    while (game->TopType() != CShiMenUI::kType && game->StackSize() > 1) game->game()->PopUI();
    Choose(0);
    ASSERT_EQ(game->TopType(), CShiMenInfoUI::kType);
    EXPECT_EQ(game->Top()->m_jItems[0]["cmd"].asString().rfind("Oak", 0), 0u)
        << game->Top()->m_jItems[0]["cmd"].asString();
    game->game()->PopUI();

    // Leaving takes two presses; then the client holds no sect and no membership.
    Choose(8);
    game->Key(engine::kKeyRightArrow);
    ASSERT_TRUE(RunUntil([&] { return vesk::shimen::Record().isNull(); }));
    EXPECT_EQ(NetE::JInt(Player().SheJiao, "shiMenId"), 0);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("quitShiMenOk"));
    // The world let the guest go too.
    vesk::world::CWorldStore store;
    std::string error;
    ASSERT_TRUE(store.Open(world.dataDir() + "/world.db", &error)) << error;
    std::vector<vesk::world::SectRow> sects = store.LoadSects();
    ASSERT_EQ(sects.size(), 1u);
    EXPECT_EQ(NetE::JMember(sects[0].record, "players").size(), 1u);
}

}  // namespace
}  // namespace vesk_test
