/*
 * Brings up and takes down the world and the headless game around each account test. StartAll
 * clears the account globals, starts the world and loads its client settings before it builds the
 * game, which is meant to start under those settings. TearDown drops the game ahead of the world,
 * then reloads the default settings so that the world's do not reach the next test.
 */
#include "tests/account/account_fixture.h"

#include <algorithm>

#include "account/downloads.h"
#include "endpoint/hosts.h"
#include "account/update.h"
#include "config/settings.h"

namespace vesk_test {

std::vector<HeadlessGame::Options::File> LoginMenuFiles() {
    std::vector<HeadlessGame::Options::File> files;
    for (const char* name : {"logincmd.json", "accountcmd.json", "bindmailcmd.json",
                             "unbindmailcmd.json", "changepwdcmd.json", "resetpwdcmd.json",
                             "createcmd.json", "zcpwdcmd.json", "changezcpwdcmd.json"}) {
        files.push_back({name, HeadlessGame::ReadSourceFile(std::string("res/") + name), true});
    }
    return files;
}

void ResetAccountGlobals() {
    g_hDownloads.StopDownload();
    g_strSrvID.clear();
    g_wPort = 0;
    g_nQuickLogin = 0;
    g_strXLanIp.clear();
    std::lock_guard<std::mutex> lock(g_hMutex);
    g_hURLList.clear();
}

void AccountWorldTest::StartAll(const std::string& packedDir) {
    ResetAccountGlobals();
    vesk::testing::WorldLauncher::Options options;
    options.packedDir = packedDir;
    world = std::make_unique<vesk::testing::WorldLauncher>(options);
    std::string error;
    // A failed ASSERT only returns from this function, and TearDown still runs, so `game` may be
    // empty there; resetting an empty pointer does nothing.
    ASSERT_TRUE(world->Start(&error)) << error;
    ASSERT_TRUE(world->UseClientSettings(&error)) << error;
    HeadlessGame::Options gameOptions;
    gameOptions.files = LoginMenuFiles();
    game = std::make_unique<HeadlessGame>(gameOptions);
    ASSERT_NE(game->game(), nullptr);
    // The start-up update is tested on its own; here it stays out of the way.
    if (!keepUpdateCheck) game->game()->Unschedule(vesk::account::kUpdateCheckKey);
    // Set only now, since ResetAccountGlobals emptied it and the address comes from the started
    // world.
    g_strSrvID = world->address();
    game->ClearRecords();
}

void AccountWorldTest::TearDown() {
    game.reset();
    ResetAccountGlobals();
    world.reset();
    std::string error;
    vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
}

bool AccountWorldTest::Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace vesk_test
