// From a cold start against the local world (with its game server): the host choice,
// the data update, the main menu, the guest log-in, the server list and the lobby.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "account/downloads.h"
#include "endpoint/hosts.h"
#include "data/device_paths.h"
#include "app/game.h"
#include "config/settings.h"
#include "net/json_safe.h"
#include "tests/account/account_fixture.h"
#include "tests/support/headless_game.h"
#include "tests/support/world_launcher.h"

namespace vesk_test {
namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAccountGlobals();
        vesk::testing::WorldLauncher::Options options;
        options.mode = vesk::testing::WorldLauncher::Mode::kChildProcess;
        world_ = std::make_unique<vesk::testing::WorldLauncher>(options);
        std::string error;
        ASSERT_TRUE(world_->Start(&error)) << error;
        ASSERT_TRUE(world_->UseClientSettings(&error)) << error;
        // Nothing but the texts needed before the update: the rest comes from the world.
        game_ = std::make_unique<HeadlessGame>();
    }
    void TearDown() override {
        game_.reset();
        ResetAccountGlobals();
        world_.reset();
        std::string error;
        vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
    }
    // Runs frames until the top panel has `type`, within a generous bound of real time
    // (the downloads and the game server answer on other threads).
    bool RunUntilTop(int type) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (game_->TopType() != type) {
            if (std::chrono::steady_clock::now() > limit) return false;
            game_->AdvanceMs(40);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void RightSlideOn(int index) {
        auto* panel = static_cast<CStaticUI*>(game_->Top());
        panel->SetFocus(index);
        game_->Key(engine::kKeyRightArrow);
    }

    std::unique_ptr<vesk::testing::WorldLauncher> world_;
    std::unique_ptr<HeadlessGame> game_;
};

TEST_F(StartupTest, AColdStartChoosesAHostUpdatesAndLogsAGuestIntoTheLobby) {
    ASSERT_EQ(game_->TopType(), 1) << "the host choice comes first";
    EXPECT_EQ(game_->SpokenTexts(), std::vector<std::string>{"Server 1"});
    RightSlideOn(0);
    EXPECT_EQ(g_strSrvID, world_->address());

    // The data arrive and the game starts in the main menu.
    ASSERT_TRUE(RunUntilTop(2)) << "top panel " << game_->TopType();
    EXPECT_TRUE(std::filesystem::exists(vesk::WritableFolder() + "maincmd.json"));
    EXPECT_TRUE(std::filesystem::exists(vesk::WritableFolder() + "crccache.db"));
    EXPECT_EQ(GM->GetChildByTag(CGame::kLogoTag), nullptr);
    EXPECT_EQ(game_->StackSize(), 1u);

    // Guest log-in: the role is made, the server list opens, the server connects and
    // its answer to the authentication opens the lobby.
    RightSlideOn(1);
    ASSERT_EQ(game_->TopType(), 10);
    EXPECT_EQ(GM->m_hPlayer.Loaded, 1);
    RightSlideOn(0);
    ASSERT_TRUE(RunUntilTop(19)) << "top panel " << game_->TopType();
    EXPECT_EQ(g_nQuickLogin, 1);
}

}  // namespace
}  // namespace vesk_test
