// A whole session on the headless engine against a local world: the main menu and the
// settings, a guest log-in that opens the lobby, the lobby's menus walked, a suggestion
// stored by the account service, and Back leaving the server.
#include <gtest/gtest.h>
#include <unistd.h>

#include "account/downloads.h"
#include "endpoint/hosts.h"
#include "account/update.h"
#include "data/datafile.h"
#include "data/save.h"
#include "tests/support/game_world.h"
#include "tests/ui/lobby_fixture.h"

namespace vesk_test {
namespace {

const char* const kLoginMenus[] = {"logincmd.json", "accountcmd.json", "createcmd.json"};

class LobbySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(session.StartWorld(&error)) << error;
        ASSERT_TRUE(session.StartGame({std::begin(kLoginMenus), std::end(kLoginMenus)}));
    }
    void TearDown() override { session.Stop(); }
    // A right slide on item `index` of the top panel, reached by keys.
    void Choose(int index) { session.Choose(index); }
    // Runs frames until `done` holds; the world answers on its own threads.
    bool RunUntil(const std::function<bool()>& done) { return session.RunUntil(done); }
    // Walks the top panel's items and expects each to be heard.
    void ExpectEveryItemHeard(const char* what) {
        const int count = game->Top()->m_nCount;
        const std::vector<std::string> heard = game->WalkItems();
        EXPECT_GT(count, 0) << what;
        EXPECT_GE(static_cast<int>(heard.size()), count) << what;
        EXPECT_EQ(game->EmptySpeeches(), 0) << what;
    }

    // The world's own process, which runs its game server too.
    vesk::testing::SessionWorld session;
    vesk::testing::WorldLauncher& world = session.world;
    std::unique_ptr<HeadlessGame>& game = session.game;
};

TEST_F(LobbySessionTest, TheMainMenuAndTheSettingsAreHeardAndAChangeIsKept) {
    ExpectEveryItemHeard("the main menu");
    Choose(5);
    ASSERT_EQ(game->TopType(), CSetupUI::kType);
    const int music = NetE::JInt(CSave::get(), "music");
    game->Key(engine::kKeyRightArrow);
    std::string text;
    Json::Value saved;
    ASSERT_TRUE(ReadWholeFile(CSave::FilePath(), &text));
    ASSERT_TRUE(NetE::JParse(text, &saved));
    EXPECT_EQ(NetE::JInt(saved, "music"), (music + 1) % 6);
    game->Back();
    EXPECT_EQ(game->TopType(), CMainUI::kType);
    EXPECT_EQ(game->EmptySpeeches(), 0);
}

TEST_F(LobbySessionTest, AGuestLogsInWalksTheLobbyAndLeavesWithBack) {
    Choose(1);  // quick log-in: a guest account, then the server list
    ASSERT_EQ(game->TopType(), 10) << "the server list";
    game->Key(engine::kKeyRightArrow);
    ASSERT_TRUE(RunUntil([&] { return game->TopType() == CLobbyUI::kType; }))
        << "the lobby opens once the server takes the log-in; heard: "
        << ::testing::PrintToString(game->SpokenTexts()) << " top " << game->TopType();
    EXPECT_EQ(GM->m_nMapState, CGame::kMapLobby);
    ExpectEveryItemHeard("the lobby");

    static const struct {
        const char* name;
        int item;
        int type;
    } kMenus[] = {
        {"the game menu", 0, CLobby2UI::kType},
        {"the links", 2, CLobby4UI::kType},
        {"the shops", 3, CLobby3UI::kType},
        {"the notices", 5, CLobby5UI::kType},
    };
    for (const auto& m : kMenus) {
        Choose(m.item);
        ASSERT_EQ(game->TopType(), m.type) << m.name;
        ExpectEveryItemHeard(m.name);
        game->Back();
        ASSERT_EQ(game->TopType(), CLobbyUI::kType) << m.name;
    }

    // A new guest is below the sign-in's level.
    Choose(0);
    Choose(2);
    EXPECT_EQ(game->LastSpoken(), Mess("qianDaoLev", CLobby2UI::kSignInLev));
    game->Back();

    // The suggestion reaches the account service.
    Choose(CLobbyUI::kSuggestionItem);
    game->Type("The map could use more sounds");
    game->Key(engine::kKeyEnter);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("SuggestionOk"));

    game->Back();
    EXPECT_EQ(game->TopType(), CMainUI::kType);
    EXPECT_EQ(GM->m_nMapState, CGame::kMapNoSession);
    EXPECT_EQ(GM->m_hPlayer.Loaded, 0);
    EXPECT_EQ(GM->GetSocket(), -1) << "the connection is closed";
}

}  // namespace
}  // namespace vesk_test
