// Start-up and the game layer: the splash frame, the label and logo, the device folders,
// a menu walked by finger and key, the root Back, background and foreground, the
// background pictures and the start of play.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/device_paths.h"
#include "data/save.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "tests/support/headless_game.h"

namespace vesk_test {
namespace {

// The key in the files list is the name that tests later hand to PushMenu, so both have to stay
// the same. The menu comes from the source tree, and a test that counts on its entries breaks when
// that JSON changes.
HeadlessGame::Options WithTestMenu() {
    HeadlessGame::Options o;
    o.files = {{"testmenucmd.json", HeadlessGame::ReadSourceFile("tests/ui/testmenucmd.json")}};
    return o;
}

class LaunchTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one starts with a game of its
    // own, already started and holding the test menu.
    LaunchTest() : game(WithTestMenu()) {}
    HeadlessGame game;
};

TEST_F(LaunchTest, TheSplashFrameGivesWayToTheGameLayerWithItsWaitingLabel) {
    EXPECT_TRUE(game.SawSplash());
    CGame* g = game.game();
    ASSERT_NE(g, nullptr);
    engine::Director& d = game.engine().director();
    EXPECT_EQ(d.GetDesignSize(), (engine::Size{640, 960}));
    EXPECT_EQ(d.GetResolutionPolicy(), engine::ResolutionPolicy::kExactFit);
    EXPECT_DOUBLE_EQ(d.GetAnimationInterval(), 1.0 / 30);
    EXPECT_FALSE(d.IsDisplayStats());

    // The cast gives null both when no child has the tag and when the child is of another type, so
    // the one assertion below covers both before the label is used.
    auto* label = dynamic_cast<engine::Label*>(g->GetChildByTag(CGame::kLabelTag));
    ASSERT_NE(label, nullptr);
    // This compares pointers: the global g_item has to be the very node that hangs in the layer,
    // not a second label with the same text.
    EXPECT_EQ(label, g_item);
    EXPECT_EQ(label->GetString(), "Waiting...");
    EXPECT_EQ(label->GetFontFile(), "fonts/wqy-microhei.ttc");
    EXPECT_EQ(label->GetFontSize(), 36);
    EXPECT_EQ(label->GetDimensions(), (engine::Size{390, 390}));
    EXPECT_EQ(label->GetHAlign(), engine::HAlign::kCenter);
    EXPECT_EQ(label->GetVAlign(), engine::VAlign::kTop);
    EXPECT_EQ(label->GetAnchorPoint(), (engine::Vec2{0, 0}));
    EXPECT_EQ(label->GetPosition(), (engine::Vec2{112, 320}));
    EXPECT_EQ(label->GetOutlineWidth(), 2);
    EXPECT_EQ(label->GetOutlineColor(), (engine::Color3{0, 0, 0}));
    EXPECT_EQ(label->GetZOrder(), 10);

    auto* logo = dynamic_cast<engine::Sprite*>(g->GetChildByTag(CGame::kLogoTag));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetName(), "logo.jpg");
    EXPECT_EQ(logo->GetZOrder(), 0);
    // The default of -1 tells a missing region from a stored 0, which is the value expected here.
    EXPECT_EQ(NetE::JInt(CSave::get(), "region", -1), 0);
    EXPECT_TRUE(d.IsAccelerometerEnabled());
    EXPECT_FALSE(NetE::JString(g->GetBaseInfo(), "downloading").empty())
        << "the base information is read plain at start";
    EXPECT_TRUE(game.Spoken().empty()) << "nothing is said before a panel speaks";
}

TEST_F(LaunchTest, TheDeviceFoldersLieUnderTheDataRoot) {
    EXPECT_EQ(vesk::DataRoot(), game.root());
    EXPECT_TRUE(std::filesystem::is_directory(game.root() + "/sdcard/vesk"));
    EXPECT_TRUE(std::filesystem::is_directory(game.root() + "/sdcard/vesk/update"));
    EXPECT_EQ(game.engine().files().GetWritablePath(), vesk::WritableFolder());
    EXPECT_EQ(NetE::ResolveLogPath(NetE::kNetLog), vesk::WritableFolder() + NetE::kNetLog);
    // The device prefix /mnt/sdcard is swapped for the sdcard folder under the data root, and the
    // rest of the path is kept.
    EXPECT_EQ(vesk::DevicePath("/mnt/sdcard/vesk/update"), game.root() + "/sdcard/vesk/update");
    // A refusal is an empty string. The rows climb out with "..", share only the first letters of
    // the prefix (sdcardx), lie elsewhere, or lack the leading slash. The fourth starts inside the
    // folder, but three steps up from /mnt/sdcard/vesk reach the root, so it means /x.
    static const char* const kRefused[] = {"/mnt/sdcard/../x", "/mnt/sdcardx", "/etc/passwd",
                                           "/mnt/sdcard/vesk/../../../x", "mnt/sdcard"};
    for (const char* path : kRefused) EXPECT_EQ(vesk::DevicePath(path), "") << path;
}

TEST_F(LaunchTest, AMenuFromAMenuFileIsWalkedByFingerAndByKey) {
    game.PushMenu("testmenucmd.json", 50);
    EXPECT_EQ(game.Label(), "Start the game");
    // Two drags lead to Friends and Settings, the down arrow to Help, End to the last entry and
    // the keypad's Home back to the first. With the line spoken on opening, that makes the six
    // speeches expected below, in this order.
    game.Drag(-180);
    game.Drag(-180);
    game.Key(engine::kKeyDownArrow);
    game.Key(engine::kKeyEnd);
    game.Key(engine::kKeyKpHome);
    EXPECT_EQ(game.Spoken(), (std::vector<HeadlessGame::Speech>{{"Start the game", 0},
                                                                {"Friends", 0},
                                                                {"Settings", 0},
                                                                {"Help", 0},
                                                                {"Quit", 0},
                                                                {"Start the game", 0}}));
    EXPECT_EQ(game.Label(), "Start the game");
    // The slide does the work of Back: it says so and takes the menu off the stack.
    game.SlideLeft();
    EXPECT_EQ(game.LastSpoken(), "Back");
    EXPECT_EQ(game.StackSize(), 0u);
}

TEST_F(LaunchTest, TheSecondBackAtAnEmptyStackEndsTheProgramAndEachSaysSo) {
    game.Back();
    EXPECT_FALSE(game.engine().Ended()) << "the first Back only warns";
    EXPECT_EQ(game.SpokenTexts(), std::vector<std::string>{game.Text("exitBackAgain")});
    EXPECT_EQ(game.host().CloseCount(), 0);
    // The warning is dropped from the record so that the next check sees only what the second Back
    // says.
    game.ClearRecords();
    game.Back();
    EXPECT_EQ(game.SpokenTexts(), std::vector<std::string>{game.Text("exitGame")});
    EXPECT_TRUE(game.engine().Ended());
    EXPECT_EQ(game.host().CloseCount(), 1);
}

TEST_F(LaunchTest, BackWithAPanelOnTheStackGoesToThePanel) {
    game.PushMenu("testmenucmd.json");
    // The first Back closes the menu, the second meets an empty stack and only warns, and the
    // third ends the program. If the Back that closed the menu were counted, the program would
    // already have ended at the second.
    game.Back();
    game.Back();
    EXPECT_FALSE(game.engine().Ended()) << "only Backs at an empty stack count";
    game.Back();
    EXPECT_TRUE(game.engine().Ended());
}

TEST_F(LaunchTest, TheBackgroundPausesTheMusicAndHandsOverToTheScreenReader) {
    // The setting is written before StartPlaying, because that call starts the music whose pausing
    // is checked below.
    CSave::get()["music"] = 2;
    game.game()->StartPlaying();
    game.engine().EnterBackground();
    EXPECT_FALSE(game.engine().director().IsAnimating());
    EXPECT_EQ(game.engine().audio().GetMusicState(), engine::HeadlessAudio::MusicState::kPaused);
    EXPECT_TRUE(game.host().TalkBackOn());
    game.engine().EnterForeground();
    EXPECT_TRUE(game.engine().director().IsAnimating());
    EXPECT_EQ(game.engine().audio().GetMusicState(), engine::HeadlessAudio::MusicState::kPlaying);
    EXPECT_FALSE(game.host().TalkBackOn());
}

TEST_F(LaunchTest, ComingBackWithAnOpenFieldKeepsTheScreenReader) {
    game.PushMenu("testmenucmd.json");
    // The open field is what makes the difference to the test before: there the screen reader is
    // switched off on return, here it has to stay on.
    game.game()->OpenInput("name");
    game.engine().EnterBackground();
    game.engine().EnterForeground();
    EXPECT_TRUE(game.host().TalkBackOn());
}

TEST_F(LaunchTest, StartingPlayReplacesTheLogoAndStartsTheMusic) {
    game.game()->StartPlaying();
    CGame* g = game.game();
    EXPECT_EQ(g->GetChildByTag(CGame::kLogoTag), nullptr);
    auto* bg = dynamic_cast<engine::Sprite*>(g->GetChildByTag(CGame::kBackgroundTag));
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->GetName(), "image/main.jpg");
    EXPECT_EQ(game.engine().audio().GetMusicFile(), "sound/bkground3.ogg");
    EXPECT_TRUE(game.engine().audio().IsMusicLooping());
    EXPECT_EQ(NetE::JInt(CSave::get(), "newfullDownload"), 1);
    EXPECT_TRUE(g->IsVisible());
}

TEST_F(LaunchTest, BackgroundPicturesFollowTheirIndex) {
    static const struct {
        int index;
        const char* picture;  // nullptr: the picture before stays
    } kCases[] = {
        {0, "image/main.jpg"}, {1, "image/lobby.jpg"}, {2, "image/tianti.jpg"},
        {3, "image/maps.jpg"}, {4, "image/diyu.jpg"},  {5, nullptr},
        {-1, nullptr},
    };
    CGame* g = game.game();
    for (const auto& c : kCases) {
        // Picture 2 is set first in each round, so an index without a picture has a known one to
        // leave in place: 2 and then 5 must still show image/tianti.jpg.
        g->ChangeBackgroundImage(2);
        g->ChangeBackgroundImage(c.index);
        auto* bg = dynamic_cast<engine::Sprite*>(g->GetChildByTag(CGame::kBackgroundTag));
        ASSERT_NE(bg, nullptr) << c.index;
        EXPECT_EQ(bg->GetName(), c.picture ? c.picture : "image/tianti.jpg") << c.index;
        EXPECT_EQ(bg->GetAnchorPoint(), (engine::Vec2{0, 0})) << c.index;
        int count = 0;
        // Each comparison adds 1 or 0, so this counts the children tagged 101. After two changes
        // in a row there must still be exactly one.
        for (engine::Node* child : g->GetChildren()) count += child->GetTag() == 101;
        EXPECT_EQ(count, 1) << c.index;
    }
}

TEST(LaunchSettings, TheSpeechRateComesFromTheSettings) {
    HeadlessGame::Options o;
    // The launch is held back so that the setting is in place before the game starts; Launch is
    // then called by hand.
    o.launch = false;
    HeadlessGame game(o);
    CSave::get()["speedRate"] = 2;
    ASSERT_TRUE(game.Launch());
    // A stored 2 is not passed on as it is: the host gets 1.5.
    EXPECT_FLOAT_EQ(game.host().Rate(), 1.5f);
}

TEST(LaunchSettings, AHiddenInterfaceHidesTheLayerWhenPlayStarts) {
    HeadlessGame game;
    // The flag is set after the launch, since it is StartPlaying that acts on it. Without the flag
    // the layer stays visible, as the test of starting play checks.
    CSave::get()["disbaleui"] = 1;
    game.game()->StartPlaying();
    EXPECT_FALSE(game.game()->IsVisible());
}

}  // namespace
}  // namespace vesk_test
