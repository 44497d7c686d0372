// The settings panel, the about panel's program update and the more-games downloads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/device_paths.h"
#include "data/datafile.h"
#include "data/save.h"
#include "data/sound.h"
#include "host/host.h"
#include "net/crc32.h"
#include "tests/ui/lobby_fixture.h"

namespace vesk_test {
namespace {

using MusicState = engine::HeadlessAudio::MusicState;

// The settings as they are on disk.
Json::Value SavedSettings() {
    // If the file cannot be read, `saved` stays a null value, so a test that must tell "no file"
    // from "a zero" has to check for that itself.
    std::string text;
    Json::Value saved;
    if (ReadWholeFile(CSave::FilePath(), &text)) NetE::JParse(text, &saved);
    return saved;
}

// [SECTION] Settings

class SetupTest : public LobbyTest {
protected:
    // The music item has three texts here, so that it cycles 0, 1, 2.
    SetupTest()
        : LobbyTest({{"setupcmd.json",
                      R"([{"cmd": ["Music off", "Music low", "Music high"]},
                          {"cmd": ["Effects off", "Effects on"]},
                          {"cmd": ["Slide off", "Slide on"]},
                          {"cmd": ["Shown", "Hidden"]},
                          {"cmd": ["a0", "a1"]}, {"cmd": ["b0", "b1"]},
                          {"cmd": ["c0", "c1"]}, {"cmd": ["d0", "d1"]},
                          {"cmd": ["e0", "e1"]}, {"cmd": ["f0", "f1"]},
                          {"cmd": ["g0", "g1"]},
                          {"cmd": ["Rate 0", "Rate 1", "Rate 2", "Rate 3"]}])"}}) {}
    // The settings panel has no Home key: up to the top, then down.
    void FocusSetting(int index) {
        // Going up stops at the first item, so kKeyCount presses reach item 0 from wherever the
        // focus was. The records are cleared last, so a test sees only the speech and sounds of
        // its own change, not those of the walk.
        for (int i = 0; i < CSetupUI::kKeyCount; ++i) game.Key(engine::kKeyUpArrow);
        for (int i = 0; i < index; ++i) game.Key(engine::kKeyDownArrow);
        game.ClearRecords();
    }
};

// Each slide moves to (value + 1) mod 3, so 2 wraps to 0, then come 1, 2 and 0 again. The test
// never calls PlayMusic after the start, so the step to 1 also shows that leaving 0 brings the
// music back by itself.
TEST_F(SetupTest, AThreeTextSettingCyclesAndMusicStopsAtOnceAtZero) {
    CSave::get()["music"] = 2;
    PlayMusic("sound/bkground3.ogg", true);
    // The music must be running here, or the kStopped expected after the first slide would prove
    // nothing.
    ASSERT_EQ(game.engine().audio().GetMusicState(), MusicState::kPlaying);
    Open(new CSetupUI());
    static const struct {
        const char* name;
        int value;
        const char* spoken;
        MusicState music;
    } kSteps[] = {
        {"from 2 to 0", 0, "Music off", MusicState::kStopped},
        {"to 1", 1, "Music low", MusicState::kPlaying},
        {"to 2", 2, "Music high", MusicState::kPlaying},
        {"back to 0", 0, "Music off", MusicState::kStopped},
    };
    for (const auto& s : kSteps) {
        game.ClearRecords();
        game.SlideRight();
        // The value in memory and the one on disk are compared separately, because a change that
        // is not written would still pass the first check.
        EXPECT_EQ(NetE::JInt(CSave::get(), "music"), s.value) << s.name;
        EXPECT_EQ(NetE::JInt(SavedSettings(), "music"), s.value) << s.name << ": saved at once";
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{s.spoken})) << s.name;
        EXPECT_EQ(game.engine().audio().GetMusicState(), s.music) << s.name;
    }
}

// All cases run on one open panel and their changes add up: the cases after "pictures hidden" run
// with the pictures off, and the effects stay on until the end of the test.
TEST_F(SetupTest, EveryChangeIsSavedAndTakesEffect) {
    static const struct {
        const char* name;
        int item;
        const char* key;
        const char* spoken;  // after one right slide from the default
        int value;
        // A null effect means that only the saved value, the speech and the sound are checked.
        std::function<bool(HeadlessGame&)> effect;
    } kCases[] = {
        {"effects off", 1, "soundEffect", "Effects on", 1,
         [](HeadlessGame& g) { return !g.engine().audio().EffectsPaused(); }},
        {"card sliding", 2, "slideSelectCard", "Slide on", 1, nullptr},
        {"pictures hidden", 3, "disbaleui", "Hidden", 1,
         [](HeadlessGame& g) { return !g.game()->IsVisible(); }},
        {"a play option", 9, "openAi", "f1", 1, nullptr},
        {"speech rate", 11, "speedRate", "Rate 2", 2,
         [](HeadlessGame& g) { return g.host().Rate() == host::SpeedRateForIndex(2); }},
    };
    Open(new CSetupUI());
    for (const auto& c : kCases) {
        // This also clears the records, so each case expects exactly one text and one sound.
        FocusSetting(c.item);
        game.Key(engine::kKeyRightArrow);
        EXPECT_EQ(NetE::JInt(SavedSettings(), c.key), c.value) << c.name;
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{c.spoken})) << c.name;
        EXPECT_EQ(game.Sounds(), (std::vector<std::string>{"sound/onclick.ogg"})) << c.name;
        if (c.effect) {
            EXPECT_TRUE(c.effect(game)) << c.name;
        }
    }
    // Effects go off again: paused at once.
    FocusSetting(1);
    // The first case left soundEffect at 1, so this step gives (1 + 1) mod 2 = 0.
    game.Key(engine::kKeyRightArrow);
    EXPECT_TRUE(game.engine().audio().EffectsPaused());
    EXPECT_EQ(NetE::JInt(SavedSettings(), "soundEffect"), 0);
}

TEST_F(SetupTest, AValueADamagedFileHoldsStillCyclesWithinTheTexts) {
    // The stored number may be any int, but the next one must be a valid index into the three
    // texts. 4 gives 5 mod 3 = 2. For 2147483647 the sum is 2^31, which does not fit an int, so
    // the step needs a wider or unsigned type. -5 + 1 = -4, and the C++ remainder of -4 by 3 is
    // -1, so a plain % would not give the 0 expected here.
    static const struct {
        const char* name;
        int stored;
        int next;
    } kCases[] = {
        {"negative", -5, 0},
        {"beyond the texts", 4, 2},
        {"the largest number", 2147483647, 2},  // 2^31 mod 3
    };
    Open(new CSetupUI());
    for (const auto& c : kCases) {
        // The value is changed under an open panel, so the panel has to read the setting at each
        // slide and not keep a copy from when it opened.
        CSave::get()["music"] = c.stored;
        game.ClearRecords();
        game.SlideRight();
        // The default of -1 keeps a missing key from passing as the 0 that the first case expects.
        EXPECT_EQ(NetE::JInt(SavedSettings(), "music", -1), c.next) << c.name;
        // An index outside the texts would show up as an empty speech.
        EXPECT_EQ(game.EmptySpeeches(), 0) << c.name;
    }
}

// Four actions give three texts, because the End key adds none. Music is not set here, so "Music
// high" is the text of its default value. No sound is expected, as that belongs to a change of
// value.
TEST_F(SetupTest, MovingTheFocusSpeaksTheCurrentValueWithoutASound) {
    CSave::get()["speedRate"] = 3;
    CSave::get()["soundEffect"] = 0;
    Open(new CSetupUI());
    game.Key(engine::kKeyUpArrow);  // clamped at the first item, still spoken
    game.Key(engine::kKeyDownArrow);
    game.Key(engine::kKeyEnd);  // not a settings key
    // Items are 180 high and the focus is on item 1, so ten items would reach item 11. The
    // eleventh runs past the end, where the list stops. Only the item the drag ends on is spoken.
    game.Drag(-180 * 11);       // by finger to the last item
    EXPECT_EQ(game.SpokenTexts(),
              (std::vector<std::string>{"Music high", "Effects off", "Rate 3"}));
    EXPECT_TRUE(game.Sounds().empty());
}

// This test uses the menu files from LobbyMenuFiles() and not the short texts of SetupTest, so a
// setting with a missing or empty text is found here.
TEST(SetupMenuFile, EverySettingSpeaksAtItsDefaultAndAtEachValue) {
    // The hosts and the lobby are declared before the game, so they are destroyed after it and are
    // there for as long as it runs.
    ScopedLoopbackHosts hosts;
    RecordingLobbyHost lobby;
    HeadlessGame::Options o;
    o.files = LobbyMenuFiles();
    HeadlessGame game(o);
    ClearPanels(game);
    CSetupUI* setup = game.Push(new CSetupUI());
    // The loop indexes kKeys by item number, so it must not start when the two counts differ.
    ASSERT_EQ(setup->m_nCount, CSetupUI::kKeyCount);
    for (int i = 0; i < setup->m_nCount; ++i) {
        // The default has to be checked before the inner loop, which stores a value under the same
        // key.
        EXPECT_FALSE(setup->ItemText(i).empty()) << CSetupUI::kKeys[i] << " at its default";
        const int texts = static_cast<int>(setup->m_jItems[i]["cmd"].size());
        for (int v = 0; v < texts; ++v) {
            CSave::get()[CSetupUI::kKeys[i]] = v;
            EXPECT_FALSE(setup->ItemText(i).empty()) << CSetupUI::kKeys[i] << " = " << v;
        }
    }
    // The volume and rate settings have one text per step.
    EXPECT_EQ(setup->m_jItems[0]["cmd"].size(), 6u);
    EXPECT_EQ(setup->m_jItems[1]["cmd"].size(), 6u);
    EXPECT_EQ(setup->m_jItems[11]["cmd"].size(), 7u);
}

// [SECTION] About: the program update

// Records what the settings file held when the package went to the installer.
class InstallWatcher : public host::RecordingActivity {
public:
    InstallWatcher() : host::RecordingActivity(true) {}
    void InstPack(const std::string& path) override {
        // The settings are read before the call is passed on. A look at the file after the test
        // could not tell a save before the install from one after it.
        savedAtInstall = SavedSettings();
        host::RecordingActivity::InstPack(path);
    }
    // Stays null until InstPack is called, and also when the settings file could not be read.
    Json::Value savedAtInstall;
};

class AboutTest : public LobbyTest {
protected:
    AboutTest() : folder(vesk::DevicePath("/mnt/sdcard/vesk/update/")) {
        // WriteFile does not create folders, so the update folder has to exist before a test
        // writes to it.
        std::filesystem::create_directories(folder);
        // The flag starts at 1 on disk, so that a 0 found later can only come from the install
        // path.
        CSave::get()["newfullDownload"] = 1;
        CSave::save();
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes as given, so the CRC in the manifest matches the file. The
        // stream is a temporary that closes at the end of the statement, so the file is complete
        // on return.
        std::ofstream(folder + name, std::ios::binary) << bytes;
    }
    // A manifest listing the package, with the CRC of `bytes`.
    void WriteManifest(const std::string& localFile, const std::string& bytes) {
        // The local name and the name on the server differ on purpose, so a mix-up of the two
        // shows in the download record. The package itself is not written: a test that wants it on
        // the device calls WriteFile too.
        Json::Value entry;
        entry["LocalFile"] = localFile;
        entry["UrlFile"] = "vesk-1.9.0.apk";
        entry["CRC"] = CRC32(bytes);
        entry["CompressSize"] = 0;
        Json::Value index;
        index["Ver"] = "1.9.0";
        index["FileList"].append(entry);
        WriteFile("fileindex.txt", NetE::JCompact(index));
    }
    const std::string kPackage = "a program package";
    std::string folder;
};

TEST_F(AboutTest, ItemThreeNamesBothVersions) {
    // 1.8.8 is the running version and 1.9.0 the newest one the lobby reports unless a test sets
    // another.
    CAboutUI* about = Open(new CAboutUI());
    const std::string text = about->ItemText(CAboutUI::kUpdateItem);
    EXPECT_NE(text.find("1.8.8"), std::string::npos) << text;
    EXPECT_NE(text.find("1.9.0"), std::string::npos) << text;
}

TEST_F(AboutTest, WithNothingNewerTheUpdateSaysItIsUpToDateAndFetchesNothing) {
    // An empty version means that nothing is known, and then the update is still offered. 1.8.10
    // would sort before 1.8.8 as text, but 10 is greater than 8 as a number.
    static const struct {
        const char* name;
        const char* newest;
        bool upToDate;
    } kCases[] = {
        {"the same version", "1.8.8", true},
        {"an older one", "1.8.7", true},
        {"a newer one", "1.9.0", false},
        {"newer by a two-digit part", "1.8.10", false},
        {"the check did not run", "", false},
    };
    // With a package to fetch, an empty download list shows that the panel declined, not that it
    // had nothing to ask for.
    WriteManifest("vesk.apk", kPackage);  // a package the update could fetch
    for (const auto& c : kCases) {
        lobby.newest = c.newest;
        lobby.downloads.clear();
        CAboutUI* about = Open(new CAboutUI());
        const std::string item = about->ItemText(CAboutUI::kUpdateItem);
        Choose(CAboutUI::kUpdateItem);
        if (c.upToDate) {
            // The 2 is the length of "%s", which the running version replaces.
            EXPECT_EQ(item, game.Text("updateNone").replace(game.Text("updateNone").find("%s"), 2,
                                                            "1.8.8"))
                << c.name;
            EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{item})) << c.name;
            EXPECT_TRUE(lobby.downloads.empty()) << c.name;
        } else {
            EXPECT_NE(item.find("Slide right to update"), std::string::npos) << c.name << item;
            EXPECT_EQ(lobby.downloads.size(), 1u) << c.name;
        }
        // The next case opens a new panel, so neither the item text nor a running download carries
        // over.
        game.game()->PopUI();
    }
}

TEST(AboutVersions, ANewerVersionIsComparedPartByPartAsNumbers) {
    static const struct {
        const char* newest;
        const char* current;
        bool newer;
    } kCases[] = {
        {"1.8.8", "1.8.8", false}, {"1.8.9", "1.8.8", true},  {"1.10", "1.9", true},
        {"1.9", "1.10", false},    {"2", "1.99.99", true},   {"1.8", "1.8.0", false},
        {"1.8.0.1", "1.8", true},  {"", "1.8.8", false},     {"1.8.8-rc", "1.8.8", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CAboutUI::IsNewerVersion(c.newest, c.current), c.newer)
            << c.newest << " against " << c.current;
    }
}

TEST_F(AboutTest, APackageOnTheDeviceGoesToTheInstallerAfterTheSettingsAreSaved) {
    // The file has the very bytes whose CRC the manifest gives, so it counts as already fetched.
    WriteFile("vesk.apk", kPackage);
    WriteManifest("vesk.apk", kPackage);
    Open(new CAboutUI());
    InstallWatcher watcher;
    Choose(CAboutUI::kUpdateItem);
    EXPECT_TRUE(lobby.downloads.empty()) << "nothing to fetch";
    ASSERT_EQ(watcher.InstalledPackages(), (std::vector<std::string>{folder + "vesk.apk"}));
    // Without this check a settings file that could not be read would be reported as a wrong flag
    // value.
    ASSERT_TRUE(watcher.savedAtInstall.isObject());
    EXPECT_EQ(NetE::JInt(watcher.savedAtInstall, "newfullDownload", -1), 0);
    // The host is told to clean up first, then to install; then the engine ends.
    std::vector<host::Method> calls;
    // Speech is left out, so the comparison covers just the order of the other calls.
    for (const auto& call : watcher.Calls()) {
        if (call.method != host::Method::kOnSpeaker) calls.push_back(call.method);
    }
    EXPECT_EQ(calls, (std::vector<host::Method>{host::Method::kCloseTB, host::Method::kInstPack}));
    EXPECT_TRUE(game.engine().Ended());
}

TEST_F(AboutTest, AMissingPackageIsDownloadedThenInstalled) {
    WriteManifest("vesk.apk", kPackage);
    // A file of the right name but with other bytes fails the CRC, so it is treated like a missing
    // one.
    WriteFile("vesk.apk", "an old package");
    Open(new CAboutUI());
    Choose(CAboutUI::kUpdateItem);
    ASSERT_EQ(lobby.downloads.size(), 1u);
    // The reference is used until the end of the test, so lobby.downloads must not be cleared in
    // between.
    const DownloadRecord& d = *lobby.downloads[0];
    EXPECT_TRUE(d.started);
    ASSERT_EQ(d.files.size(), 1u);
    EXPECT_EQ(d.files[0].urlPath, "vesk-1.9.0.apk");
    EXPECT_EQ(d.files[0].localPath, folder + "vesk.apk");
    EXPECT_EQ(d.files[0].crc, CRC32(kPackage));
    EXPECT_FALSE(std::filesystem::exists(folder + "vesk.apk")) << "the old copy goes";

    InstallWatcher watcher;
    game.ClearRecords();
    game.Key(engine::kKeyRightArrow);  // while it runs: the progress
    EXPECT_EQ(watcher.Spoken().back().text,
              vesk::Format(NetE::JString(game.game()->GetBaseInfo(), "downloading"), 40, 12));
    // Time passing is not enough for an install: the download still reports that it is working.
    game.AdvanceMs(200);
    EXPECT_TRUE(watcher.InstalledPackages().empty());

    // No longer working and without failures means that the download succeeded. The panel notices
    // this as time advances, then stops the download and hands over the package.
    lobby.downloads[0]->working = false;
    game.AdvanceMs(100);
    EXPECT_TRUE(d.stopped);
    EXPECT_EQ(watcher.InstalledPackages(), (std::vector<std::string>{folder + "vesk.apk"}));
    EXPECT_EQ(NetE::JInt(watcher.savedAtInstall, "newfullDownload", -1), 0);
}

TEST_F(AboutTest, NoPackageIsInstalledWhenItCannotBeHad) {
    // The second case climbs out of the update folder with backslashes, so these have to count as
    // separators too. It is refused before a download starts, while the third case starts one that
    // fails.
    static const struct {
        const char* name;
        const char* localFile;  // null: no manifest
        bool download;          // a download runs and fails
    } kCases[] = {
        {"no manifest", nullptr, false},
        {"a package outside the folder", "..\\..\\vesk.apk", false},
        {"the download fails", "vesk.apk", true},
    };
    for (const auto& c : kCases) {
        // A manifest from the case before would otherwise still be there. Removing a file that
        // does not exist is not an error.
        std::filesystem::remove(folder + "fileindex.txt");
        if (c.localFile != nullptr) WriteManifest(c.localFile, kPackage);
        lobby.downloads.clear();
        Open(new CAboutUI());
        InstallWatcher watcher;
        Choose(CAboutUI::kUpdateItem);
        EXPECT_EQ(lobby.downloads.size(), c.download ? 1u : 0u) << c.name;
        if (c.download) {
            // A finished download with a failure must not be taken for a complete one.
            lobby.downloads[0]->failures = 1;
            lobby.downloads[0]->working = false;
            game.AdvanceMs(100);
        }
        EXPECT_EQ(watcher.Spoken().back().text,
                  NetE::JString(game.game()->GetBaseInfo(), "downdloadFail"))
            << c.name;
        EXPECT_TRUE(watcher.InstalledPackages().empty()) << c.name;
        EXPECT_FALSE(game.engine().Ended()) << c.name;
        // The flag keeps its 1, because it is cleared only on the way to an install.
        EXPECT_EQ(NetE::JInt(SavedSettings(), "newfullDownload"), 1) << c.name;
        game.game()->PopUI();
    }
}

// [SECTION] More games

class MoreGamesTest : public LobbyTest {
protected:
    MoreGamesTest() : folder(vesk::DevicePath("/mnt/sdcard/vesk/update/")) {}
    void List(const std::string& filename) {
        // The list reaches the panel as the program file moregames.txt, so List has to be called
        // before the panel is opened.
        Json::Value entry;
        entry["cmd"] = "Cards by ear";
        entry["filename"] = filename;
        entry["url"] = "/packet/android/cards";
        Json::Value list;
        list.append(entry);
        lobby.programFiles["moregames.txt"] = NetE::JCompact(list);
    }
    std::string folder;
};

TEST_F(MoreGamesTest, AMissingListIsSpokenAsNone) {
    // No moregames.txt was given, so there is no entry, and the slide below has nothing to fetch.
    game.Push(new CMoreGamesUI());
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("wu")}));
    game.SlideRight();
    EXPECT_TRUE(lobby.downloads.empty());
}

TEST_F(MoreGamesTest, AFileNameThatLeavesTheDownloadFolderIsRefused) {
    // The whole path counts, not just its start: "games/../../cards.apk" goes one level down and
    // two up, which ends above the folder. A sub-folder is allowed and stays part of the local
    // path.
    static const struct {
        const char* name;
        const char* filename;
        bool fetched;
    } kCases[] = {
        {"a plain name", "cards.apk", true},
        {"a sub-folder", "games/cards.apk", true},
        {"a parent folder", "../cards.apk", false},
        {"climbing out of a sub-folder", "games/../../cards.apk", false},
        {"an absolute path", "/tmp/cards.apk", false},
        {"no name", "", false},
    };
    for (const auto& c : kCases) {
        lobby.downloads.clear();
        List(c.filename);
        Open(new CMoreGamesUI());
        game.SlideRight();
        // The record is read by index next, so a wrong count has to end the test here.
        ASSERT_EQ(lobby.downloads.size(), c.fetched ? 1u : 0u) << c.name;
        if (c.fetched) {
            const DownloadRecord& d = *lobby.downloads[0];
            EXPECT_EQ(d.base, "/packet/android/cards") << c.name;
            ASSERT_EQ(d.files.size(), 1u) << c.name;
            EXPECT_EQ(d.files[0].localPath, folder + c.filename) << c.name;
            EXPECT_EQ(game.LastSpoken(), Mess("startDownload", "Cards by ear")) << c.name;
        } else {
            EXPECT_EQ(game.LastSpoken(), Mess("downloadFail", "Cards by ear")) << c.name;
        }
        game.game()->PopUI();
    }
}

TEST_F(MoreGamesTest, ADownloadedGameIsInstalledByATap) {
    List("cards.apk");
    Open(new CMoreGamesUI());
    game.SlideRight();
    ASSERT_EQ(lobby.downloads.size(), 1u);
    game.ClearRecords();
    // A tap has two meanings: during the download it speaks the progress, and after a successful
    // end it installs the file.
    game.Tap();  // while it runs: the progress
    EXPECT_EQ(game.LastSpoken(),
              vesk::Format(NetE::JString(game.game()->GetBaseInfo(), "downloading"), 40, 12));
    lobby.downloads[0]->working = false;
    game.AdvanceMs(100);
    EXPECT_EQ(game.LastSpoken(), Mess("downloadOk", "Cards by ear"));
    game.Tap();
    EXPECT_EQ(game.host().InstalledPackages(), (std::vector<std::string>{folder + "cards.apk"}));
    EXPECT_TRUE(game.host().TalkBackOn());
    // The install also closes the panel, which leaves the stack empty.
    EXPECT_EQ(game.StackSize(), 0u);
}

TEST_F(MoreGamesTest, BackWhileDownloadingAsksOnceThenLeaves) {
    List("cards.apk");
    Open(new CMoreGamesUI());
    game.SlideRight();
    game.Back();
    EXPECT_EQ(game.LastSpoken(), game.Text("quitDownload"));
    // The first Back only asks. The panel stays on top and the download goes on until the second
    // one.
    EXPECT_EQ(game.TopType(), CMoreGamesUI::kType);
    game.Back();
    EXPECT_EQ(game.StackSize(), 0u);
    // The lobby still holds the record after the panel has been deleted, so it can be read here.
    EXPECT_TRUE(lobby.downloads[0]->stopped) << "the download ends with its panel";
}

}  // namespace
}  // namespace vesk_test
