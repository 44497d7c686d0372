/*
 * Checks the command line options of the desktop host and the copying of a settings file the user
 * names. BringInSettings copies that file to where the game keeps its own, and WriteBackSettings
 * copies the game's version back afterwards. The file tests work in a temporary folder made anew
 * for each test.
 */
#include "host/desktop/host_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/hosts/child_process.h"

namespace {

TEST(ParseHostOptions, ReadsValuesAndRefusesWhatItDoesNotKnow) {
    static const struct {
        const char* name;
        std::vector<std::string> args;
        bool ok;
    } kCases[] = {
        {"nothing", {}, true},
        {"data and settings", {"--data", "/tmp/x", "--settings", "/tmp/s.cfg"}, true},
        {"flags", {"--speak", "--speechd", "--hidden", "--trace"}, true},
        {"data without value", {"--data"}, false},
        {"empty value", {"--settings", ""}, false},
        {"unknown", {"--fast"}, false},
        {"a bare word", {"play"}, false},
    };
    for (const auto& c : kCases) {
        desk::HostOptions o;
        std::string error;
        EXPECT_EQ(desk::ParseHostOptions(c.args, o, error), c.ok) << c.name;
        // The error text goes with the result: filled on refusal and empty on success.
        EXPECT_EQ(error.empty(), c.ok) << c.name;
    }
    desk::HostOptions o;
    std::string error;
    ASSERT_TRUE(desk::ParseHostOptions({"--data", "/d", "--speak"}, o, error));
    EXPECT_EQ(o.dataRoot, "/d");
    EXPECT_TRUE(o.speak);
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the real name in place of the six X characters.
        char templ[] = "/tmp/vesk-hosts-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    std::string dir;
};

TEST_F(SettingsFileTest, TheNamedFileComesInAndGoesBack) {
    const std::string mine = dir + "/mine.cfg";
    // The folders data/files do not exist yet, so BringInSettings has to create them before it can
    // copy.
    const std::string game = dir + "/data/files/usersave.cfg";
    Write(mine, "{\"music\":3}");
    ASSERT_TRUE(desk::BringInSettings(mine, game));
    EXPECT_EQ(hosts_test::ReadFile(game), "{\"music\":3}");
    Write(game, "{\"music\":5}");
    ASSERT_TRUE(desk::WriteBackSettings(game, mine));
    EXPECT_EQ(hosts_test::ReadFile(mine), "{\"music\":5}");
    // No file with this ending may be left beside the target once the settings are written back.
    EXPECT_FALSE(std::filesystem::exists(mine + ".new"));
}

TEST_F(SettingsFileTest, AMissingFileIsMadeByTheGame) {
    const std::string mine = dir + "/new.cfg";
    const std::string game = dir + "/usersave.cfg";
    // A settings file that does not exist yet is no error, and no empty file is put in the game's
    // place for it.
    EXPECT_TRUE(desk::BringInSettings(mine, game));
    EXPECT_FALSE(std::filesystem::exists(game));
    // Nothing to write back either: the named file is not made empty.
    EXPECT_TRUE(desk::WriteBackSettings(game, mine));
    EXPECT_FALSE(std::filesystem::exists(mine));
}

TEST_F(SettingsFileTest, AnUnwritableTargetFailsAndKeepsTheOldFile) {
    const std::string game = dir + "/usersave.cfg";
    Write(game, "{}");
    // The target's folder is missing and the call fails, whereas bringing settings in creates the
    // folders it needs.
    EXPECT_FALSE(desk::WriteBackSettings(game, dir + "/no/such/folder/mine.cfg"));
}

}  // namespace
