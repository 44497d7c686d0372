// The about and more-games panels against a local world: the program update found by
// the update check, fetched from the resource service and handed to the installer, and
// another game listed, fetched and installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "endpoint/hosts.h"
#include "account/update.h"
#include "data/device_paths.h"
#include "data/datafile.h"
#include "data/save.h"
#include "net/crc32.h"
#include "net/json_safe.h"
#include "tests/support/world_launcher.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panels/lobby.h"

namespace vesk_test {
namespace {

// Large enough to be more than a token file, and compared byte for byte with what arrives in the
// update folder.
const std::string kPackage(20000, 'p');

// Each test publishes files by writing them into the world's program folder, then drives the
// panels with keys or slides and runs frames until the download ends. The result is read from the
// update folder and from the host's list of installed packages.
class LobbyWorldTest : public ::testing::Test {
protected:
    // The order matters: the world has to run before it can give its client settings, and those
    // must be in force before the game is built, so that the game talks to the local world.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.Start(&error)) << error;
        ASSERT_TRUE(world.UseClientSettings(&error)) << error;
        ASSERT_TRUE(UseSettingsOnThisMachine(world.clientSettingsPath()));
        HeadlessGame::Options o;
        o.files = LobbyMenuFiles();
        game = std::make_unique<HeadlessGame>(o);
        // The start-up update has its own tests; here it would open the main menu.
        game->game()->Unschedule(vesk::account::kUpdateCheckKey);
        while (game->StackSize() > 0) game->game()->PopUI();
        // A global that outlives the fixture, so TearDown sets it back to "-1" for the tests that
        // follow.
        g_strSrvID = world.address();
        program = world.dataDir() + "/program/";
        update = vesk::DevicePath("/mnt/sdcard/vesk/update/");
    }
    void TearDown() override {
        // The game goes first, while the settings it was started with are still loaded.
        game.reset();
        std::string error;  // the world's settings go with it
        vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
        g_strSrvID = "-1";
    }
    void WriteProgramFile(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the next step. Binary mode keeps the bytes exactly as the checksums were computed.
        std::ofstream(program + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Publishes version 1.9.0 with one package, as the makers' upload would.
    void PublishPackage() {
        // Three files depend on each other: the index holds the package's CRC, and the third file
        // holds the CRC of the index text. Changing the package or the index means computing the
        // later ones again.
        WriteProgramFile("vesk-1.9.0.apk", kPackage);
        Json::Value entry;
        entry["LocalFile"] = "vesk.apk";
        entry["UrlFile"] = "vesk-1.9.0.apk";
        entry["CRC"] = CRC32(kPackage);
        entry["CompressSize"] = 0;
        Json::Value index;
        index["Ver"] = "1.9.0";
        index["FileList"].append(entry);
        // The same string is both written and summed. Serialising the index a second time in
        // another layout would give a different CRC.
        const std::string text = NetE::JCompact(index);
        WriteProgramFile("fileindex.txt", text);
        const uint32_t crc = CRC32(text);
        std::string crcBytes(4, '\0');
        // Stores the CRC as four raw bytes, lowest first: 0x12345678 becomes 78 56 34 12.
        for (int i = 0; i < 4; ++i) crcBytes[i] = static_cast<char>(crc >> (8 * i));
        WriteProgramFile("fileindex.txt.crc.txt", crcBytes);
    }
    // Runs frames until `done` holds; the downloads run on their own threads.
    bool RunUntil(const std::function<bool()>& done) {
        // Each round moves the game clock by 50 ms and sleeps 5 ms of real time for the download
        // threads. The limit is thus 50 s of game time, but only about 5 s of real waiting. The
        // condition is evaluated again at the return, so it must bear repeated calls.
        for (int i = 0; i < 1000 && !done(); ++i) {
            game->AdvanceMs(50);
            ::usleep(5000);
        }
        return done();
    }

    vesk::testing::WorldLauncher world;
    std::unique_ptr<HeadlessGame> game;
    std::string program;
    std::string update;
};

TEST_F(LobbyWorldTest, TheAboutPanelFetchesThePublishedPackageAndInstallsIt) {
    PublishPackage();
    // The check comes before the panel is opened, since the panel's update item is expected to
    // show the version it found.
    ASSERT_EQ(game->game()->CheckExeUpdate(), 1) << "a newer version is published";
    CAboutUI* about = game->Push(new CAboutUI());
    EXPECT_NE(about->ItemText(CAboutUI::kUpdateItem).find("1.9.0"), std::string::npos);
    // Goes to the first item, so that exactly kUpdateItem steps down land on the update item.
    game->Key(engine::kKeyKpHome);
    for (int i = 0; i < CAboutUI::kUpdateItem; ++i) game->Key(engine::kKeyDownArrow);
    game->Key(engine::kKeyRightArrow);
    ASSERT_EQ(about->m_nDownloading, 1);
    ASSERT_TRUE(RunUntil([&] { return !game->host().InstalledPackages().empty(); }));
    // The package is saved under the index's LocalFile name, not under the versioned name it has
    // on the server.
    EXPECT_EQ(game->host().InstalledPackages()[0], update + "vesk.apk");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(update + "vesk.apk", &bytes));
    EXPECT_EQ(bytes, kPackage);
    EXPECT_EQ(NetE::JInt(CSave::get(), "newfullDownload", -1), 0);
    // Handing over the program's own package also ends the running game.
    EXPECT_TRUE(game->engine().Ended());
}

TEST_F(LobbyWorldTest, AnotherGameIsListedFetchedAndInstalled) {
    WriteProgramFile("cards.apk", kPackage);
    // The entry's cmd is the title the panel speaks, and its filename names the file both on the
    // server and in the update folder.
    WriteProgramFile("moregames.txt",
                     R"([{"cmd": "Cards by ear", "filename": "cards.apk",
                          "url": "/packet/android/vesk"}])");
    game->Push(new CMoreGamesUI());
    EXPECT_EQ(game->LastSpoken(), "Cards by ear");
    game->SlideRight();
    EXPECT_EQ(game->LastSpoken(), Mess("startDownload", "Cards by ear"));
    // Waits for any other speech than the start message, so a failed download ends the wait as
    // well. The next check tells success from failure.
    ASSERT_TRUE(
        RunUntil([&] { return game->LastSpoken() != Mess("startDownload", "Cards by ear"); }));
    EXPECT_EQ(game->LastSpoken(), Mess("downloadOk", "Cards by ear"));
    game->Tap();
    // Comparing the whole list also proves that the tap installed the package once.
    EXPECT_EQ(game->host().InstalledPackages(), (std::vector<std::string>{update + "cards.apk"}));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(update + "cards.apk", &bytes));
    EXPECT_EQ(bytes, kPackage);
}

TEST_F(LobbyWorldTest, AGameMissingOnTheServerIsAFailedDownload) {
    // No gone.apk is written to the program folder, so the listing works and only the download
    // fails.
    WriteProgramFile("moregames.txt",
                     R"([{"cmd": "Cards by ear", "filename": "gone.apk",
                          "url": "/packet/android/vesk"}])");
    game->Push(new CMoreGamesUI());
    game->SlideRight();
    ASSERT_TRUE(
        RunUntil([&] { return game->LastSpoken() != Mess("startDownload", "Cards by ear"); }));
    EXPECT_EQ(game->LastSpoken(), Mess("downloadFail", "Cards by ear"));
    EXPECT_TRUE(game->host().InstalledPackages().empty());
}

}  // namespace
}  // namespace vesk_test
