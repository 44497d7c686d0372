// SpeakMess: speech through the host with its mode, mirrored on the label; skipped
// entirely, label included, by a host without a speech method.
#include <gtest/gtest.h>

#include "tests/support/headless_game.h"
#include "ui/speak.h"

namespace vesk_test {
namespace {

TEST_F(GameTest, SpeechGoesToTheHostWithItsModeAndShowsOnTheLabel) {
    SpeakMess("Welcome", 0);
    SpeakMess("Server 1", 1);
    EXPECT_EQ(game.Spoken(),
              (std::vector<HeadlessGame::Speech>{{"Welcome", 0}, {"Server 1", 1}}));
    EXPECT_EQ(game.Label(), "Server 1");
}

TEST_F(GameTest, AHostWithoutSpeechLeavesTheLabelAsItWas) {
    game.host().SetMissing(host::Method::kOnSpeaker);
    SpeakMess("Welcome", 0);
    EXPECT_TRUE(game.Spoken().empty());
    EXPECT_EQ(game.Label(), "Waiting...");
}

}  // namespace
}  // namespace vesk_test
