// A local world on the test's own loopback address and the headless game started with
// the world's client settings (its hosts and CA), with the log-in menus in place and
// the chosen address pointing at the world. Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/headless_game.h"
#include "tests/support/world_launcher.h"

namespace vesk_test {

class AccountWorldTest : public ::testing::Test {
protected:
    // `packedDir`: the data set the world serves (empty: the build's).
    void StartAll(const std::string& packedDir = std::string());
    void SetUp() override { StartAll(); }
    void TearDown() override;

    // Speech heard since the last call, as one list.
    std::vector<std::string> Heard() { return game->TakeSpoken(); }
    static bool Contains(const std::vector<std::string>& texts, const std::string& text);

    bool keepUpdateCheck = false;  // set before StartAll to let the start-up update run
    std::unique_ptr<vesk::testing::WorldLauncher> world;
    std::unique_ptr<HeadlessGame> game;
};

// The menu files of the log-in panels, as HeadlessGame files.
std::vector<HeadlessGame::Options::File> LoginMenuFiles();
// Forgets the chosen address, the host list and the quick log-in flag.
void ResetAccountGlobals();

}  // namespace vesk_test
