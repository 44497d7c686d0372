// The start-up update against the local world serving a data set made by each test:
// files already up to date, files no longer listed, another program version, a file
// that never arrives, a manifest path that would leave the folder, and a full update
// that ends with the game started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "account/downloads.h"
#include "endpoint/hosts.h"
#include "account/update.h"
#include "data/device_paths.h"
#include "app/game.h"
#include "data/save.h"
#include "net/crc32.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/lz.h"
#include "tests/account/account_fixture.h"

namespace vesk_test {
namespace {

// One file of a data set. `bytes` is the unpacked content even when `compress` is set;
// WritePackedSet then packs what the server hands out.
struct PackedFile {
    std::string localFile;  // as the manifest lists it
    std::string bytes;      // the file as it ends up on the device
    bool compress = false;
    bool served = true;  // false: listed, but the server has no such file
};

// A missing file reads as an empty string, so use Exists where the difference matters.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Opening a stream for writing does not create folders, so the parents are made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
    // The word struct is needed, because stat is also the name of the function called below.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

uint32_t Crc(const std::string& bytes) {
    return CRC32_C(bytes.data(), bytes.size());
}

// Writes a data set (manifest, its CRC file, the files) into `folder`.
void WritePackedSet(const std::string& folder, const std::vector<PackedFile>& files,
                    const std::string& version = "1.8.8") {
    Json::Value manifest;
    manifest["Ver"] = version;
    manifest["FileList"] = Json::Value(Json::arrayValue);
    int n = 0;
    for (const PackedFile& f : files) {
        Json::Value entry;
        entry["LocalFile"] = f.localFile;
        // The name on the server comes from the position in the list and not from the local name:
        // the second file is files/1.bin, which the test of failing downloads looks for in the
        // log.
        const std::string url = "files/" + std::to_string(n++) + ".bin";
        entry["UrlFile"] = url;
        // Taken over the unpacked bytes, so for a packed file it matches what ends up on the
        // device and not what is sent.
        entry["CRC"] = Crc(f.bytes);
        std::string body = f.bytes;
        if (f.compress) {
            // Generous room, since packing can make data longer: 10 bytes get a buffer of 94. The
            // string is cut to the real size afterwards.
            std::string packed(f.bytes.size() * 3 + 64, '\0');
            NetE::CLZCompress lz;
            const int size = lz.Compress(f.bytes.data(), static_cast<int>(f.bytes.size()),
                                         packed.data(), static_cast<int>(packed.size()));
            packed.resize(size);
            body = packed;
            entry["CompressSize"] = size;
        } else {
            // Zero marks a file that is sent as it is.
            entry["CompressSize"] = 0;
        }
        // A file that is not served keeps its manifest entry, so the client asks for it and fails.
        if (f.served) WriteFile(folder + "/" + url, body);
        manifest["FileList"].append(entry);
    }
    // Turned into text once, so that the CRC covers exactly the bytes written to the manifest
    // file.
    const std::string text = NetE::JCompact(manifest);
    WriteFile(folder + "/fileindex.txt", text);
    const uint32_t crc = Crc(text);
    std::string head;
    // Lowest byte first, so a CRC of 0x11223344 is written as 44 33 22 11.
    for (int i = 0; i < 4; ++i) head.push_back(static_cast<char>(crc >> (8 * i)));
    WriteFile(folder + "/fileindex.txt.crc.txt", head);
}

// Repeatable filler that differs by seed: 'a' starts with "aho", each byte 7 above the last. The i
// / 251 term shifts the pattern as it goes, so it does not simply repeat every 256 bytes.
std::string Bytes(size_t size, char seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
}

class UpdaterTest : public AccountWorldTest {
protected:
    // Makes the folder only. The world is started later by Start, once the test has chosen its
    // data set.
    void SetUp() override {
        char templ[] = "/tmp/vesk-packed-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        packed_ = templ;
    }
    void TearDown() override {
        // The base goes first, because the world serves its files from the folder removed next.
        AccountWorldTest::TearDown();
        std::filesystem::remove_all(packed_);
    }
    void Start(const std::vector<PackedFile>& files, const std::string& version = "1.8.8") {
        // The set must be on disk before the world that serves it is started.
        WritePackedSet(packed_, files, version);
        StartAll(packed_);
        // No pause between attempts, so a file that keeps failing is given up quickly.
        g_hDownloads.SetRetryPauseMs(0);
    }
    std::string Local(const std::string& relative) const {
        return vesk::WritableFolder() + relative;
    }
    std::string Cache() const { return ReadFile(Local("crccache.db")); }
    // One line of crccache.db: the full local path, a space, the CRC in decimal and a line end.
    static std::string Record(const std::string& path, const std::string& bytes) {
        return path + " " + std::to_string(Crc(bytes)) + "\n";
    }
    // Runs frames (and with them the downloader's workers) until `done` holds or a
    // generous bound of real time passed.
    template <typename Done>
    bool RunUntil(Done done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // Moves the game on by 40 ms a round, while the short real sleep below gives the
            // downloader's threads time to work.
            game->AdvanceMs(40);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string packed_;
};

TEST_F(UpdaterTest, AFileAlreadyUpToDateIsRecordedAndNotFetched) {
    const std::string bytes = Bytes(5000, 'a');
    Start({{"data/a.json", bytes}});
    WriteFile(Local("data/a.json"), bytes);
    // 0 means there is nothing to fetch; the tests that do queue files expect 1.
    EXPECT_EQ(GM->DownloadRes(), 0);
    EXPECT_FALSE(g_hDownloads.IsRunning());
    // The test wrote no record itself, so this one was made from the file found on disk.
    EXPECT_EQ(Cache(), Record(Local("data/a.json"), bytes));
}

TEST_F(UpdaterTest, AFileNoLongerListedIsDeletedWithItsRecord) {
    const std::string kept = Bytes(300, 'k');
    Start({{"kept.json", kept}});
    WriteFile(Local("kept.json"), kept);
    WriteFile(Local("gone.json"), "old");
    // The record is what ties gone.json to the updater: it is in the cache but not in the
    // manifest, and so gets deleted.
    WriteFile(Local("crccache.db"),
              Record(Local("gone.json"), "old") + Record(Local("kept.json"), kept));
    EXPECT_EQ(GM->DownloadRes(), 0);
    EXPECT_FALSE(Exists(Local("gone.json")));
    EXPECT_TRUE(Exists(Local("kept.json")));
    EXPECT_EQ(Cache(), Record(Local("kept.json"), kept));
}

TEST_F(UpdaterTest, ACacheRecordOutsideTheWritableFolderIsNeverDeleted) {
    Start({{"kept.json", "k"}});
    const std::string outside = packed_ + "/outside.txt";
    WriteFile(outside, "stay");
    // Neither path is in the manifest, so both look like files to delete. The second begins with
    // the writable folder and still leads out of it, which a comparison of prefixes alone would
    // miss.
    WriteFile(Local("crccache.db"), outside + " 1\n" + Local("../outside2.txt") + " 1\n");
    GM->DownloadRes();
    EXPECT_TRUE(Exists(outside));
}

TEST_F(UpdaterTest, DataOfAnotherProgramVersionFetchNothingOnceTheDataWereComplete) {
    Start({{"new.json", "new"}}, "1.9.0");
    // This flag stands for a complete set of data. With it set, the set of version 1.9.0 is left
    // alone; with 0, the same call queues the file.
    CSave::get()["newfullDownload"] = 1;
    EXPECT_EQ(GM->DownloadRes(), 0);
    EXPECT_FALSE(Exists(Local("new.json")));
    // Without complete data the other version's set is still fetched.
    CSave::get()["newfullDownload"] = 0;
    EXPECT_EQ(GM->DownloadRes(), 1);
}

TEST_F(UpdaterTest, ManifestPathsThatLeaveTheFolderAreRefused) {
    static const struct {
        const char* name;
        const char* localFile;
    } kCases[] = {
        {"parent", "../escape.json"},
        {"parent inside", "data/../../escape.json"},
        {"backslashes", "..\\escape.json"},
        {"absolute", "/tmp/escape.json"},
    };
    std::vector<PackedFile> files;
    for (const auto& c : kCases) files.push_back({c.localFile, std::string("x") + c.name});
    Start(files);
    EXPECT_EQ(GM->DownloadRes(), 0) << "nothing may be queued";
    // The first three cases would all land on this one path, so a single check covers them.
    EXPECT_FALSE(Exists(vesk::WritableFolder() + "../escape.json"));
    EXPECT_FALSE(Exists("/tmp/escape.json"));

    // Calls the path check directly. Backslashes pass as separators between folders, while a dot
    // segment, an empty segment or a slash at the end gets the path refused.
    static const struct {
        const char* name;
        const char* path;
        bool ok;
    } kPaths[] = {
        {"plain", "a/b.json", true},
        {"backslash folders", "a\\b.json", true},
        {"dot segment", "a/./b.json", false},
        {"empty segment", "a//b.json", false},
        {"empty", "", false},
        {"trailing slash", "a/", false},
    };
    for (const auto& c : kPaths) {
        std::string out;
        EXPECT_EQ(vesk::account::SafeRelativePath(c.path, &out), c.ok) << c.name;
    }
}

TEST_F(UpdaterTest, AFileThatFailsElevenTimesEndsInDownloadFail) {
    Start({{"fine.json", Bytes(1000, 'f')}, {"missing.json", "never served", false, false}});
    const std::string fail = GM->BaseText("downdloadFail");
    keepUpdateCheck = true;
    GM->ScheduleUpdateCheck();
    // Waits for the spoken text, since the failure comes from the downloader's threads after an
    // unknown number of frames.
    ASSERT_TRUE(RunUntil([&] { return Contains(game->SpokenTexts(), fail); }));
    EXPECT_EQ(g_strSrvID, "-1") << "the player chooses a host again";
    EXPECT_FALSE(g_hDownloads.IsRunning());
    // The failing file does not hold up the other one, which arrives whole.
    EXPECT_EQ(ReadFile(Local("fine.json")), Bytes(1000, 'f'));
    EXPECT_FALSE(Exists(Local("missing.json")));
    // Eleven attempts, each logged, then the file is given up.
    ASSERT_TRUE(NetE::FlushLog());
    const std::string log = ReadFile(NetE::ResolveLogPath(NetE::kNetLog));
    size_t attempts = 0;
    // Searching on from at + 1 steps past the match just counted. Eleven matches are the first
    // attempt and ten more, in line with the "> 10" message.
    for (size_t at = log.find("download files/1.bin error"); at != std::string::npos;
         at = log.find("download files/1.bin error", at + 1)) {
        ++attempts;
    }
    EXPECT_EQ(attempts, 11u);
    EXPECT_NE(log.find("files/1.bin reconnect count > 10"), std::string::npos);
    EXPECT_NE(game->engine().director().GetRunningScene(), nullptr);
    // The logo stays up until the game starts, so finding it here means the start did not happen.
    EXPECT_NE(GM->GetChildByTag(CGame::kLogoTag), nullptr) << "the game did not start";
}

TEST_F(UpdaterTest, AFullUpdateFetchesDecompressesRecordsAndStartsTheGame) {
    std::vector<PackedFile> files;
    // Twelve files from 2000 to 18500 bytes, each with its own seed; numbers 0, 3, 6 and 9 are
    // sent packed.
    for (int i = 0; i < 12; ++i) {
        files.push_back(
            {"pack/f" + std::to_string(i) + ".json", Bytes(2000 + i * 1500, 'a' + i), i % 3 == 0});
    }
    Start(files);
    // Wrong content under a listed name: the CRC must expose it and have the file replaced.
    WriteFile(Local("pack/f1.json"), "stale copy");
    GM->ScheduleUpdateCheck();
    ASSERT_TRUE(RunUntil([&] { return GM->GetChildByTag(CGame::kLogoTag) == nullptr; }));
    for (const PackedFile& f : files) {
        EXPECT_EQ(ReadFile(Local(f.localFile)), f.bytes) << f.localFile;
        // Searches for the record instead of comparing the whole cache, so the order in which the
        // files finish does not matter.
        EXPECT_NE(Cache().find(Record(Local(f.localFile), f.bytes)), std::string::npos)
            << f.localFile;
    }
    EXPECT_EQ(NetE::JInt(CSave::get(), "newfullDownload"), 1);
    EXPECT_FALSE(GM->IsScheduled(vesk::account::kUpdateCheckKey));
    // The next start finds everything in place and fetches nothing.
    EXPECT_EQ(GM->DownloadRes(), 0);
}

TEST_F(UpdaterTest, AfterThreeFailedAttemptsTheNextHostServesTheFile) {
    const std::string bytes = Bytes(4000, 'h');
    Start({{"moved.json", bytes}});
    // A loader of its own, so the test can pick the hosts without going through the game's update.
    CDownloads loader;
    loader.SetRetryPauseMs(0);
    loader.SetBaseUrl(vesk::account::ResourceBaseUrl(vesk::account::kDataBase));
    loader.SetResolveEntry(vesk::account::ResourceResolveEntry("127.0.0.2"));  // nobody there
    // The CRC is that of the finished file, and the last argument is the packed size, 0 for a file
    // sent as it is.
    loader.AddDownloadFile("files/0.bin", Local("moved.json"), Crc(bytes), 0);
    // The list holds the hosts to fall back on; the one set above is tried first.
    ASSERT_TRUE(loader.StartDownload({vesk::account::ResourceResolveEntry(world->address())}, 1));
    ASSERT_TRUE(RunUntil([&] { return loader.Pending() == 0; }));
    // The attempts lost on the first host do not count as failures once the file has arrived.
    EXPECT_EQ(loader.Failures(), 0);
    EXPECT_EQ(ReadFile(Local("moved.json")), bytes);
    // The loader stays with the host that answered instead of going back to the first.
    EXPECT_EQ(loader.GetResolveEntry(), vesk::account::ResourceResolveEntry(world->address()));
    EXPECT_EQ(loader.GetDownLoadRate(), 100);
    loader.StopDownload();
}

TEST_F(UpdaterTest, ATouchDuringTheDownloadHearsItsProgressFirst) {
    Start({{"missing.json", "never served", false, false}});
    // With the zero pause set by Start, the attempts could run out before the tap.
    g_hDownloads.SetRetryPauseMs(200);  // the file stays queued for a while
    ASSERT_EQ(GM->DownloadRes(), 1);
    // Drops what was spoken so far, so that the first text left is the answer to the tap.
    game->ClearRecords();
    game->Tap();
    const std::vector<std::string> heard = game->SpokenTexts();
    ASSERT_FALSE(heard.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // text begins.
    EXPECT_EQ(heard.front().rfind("Downloading, ", 0), 0u) << heard.front();
    g_hDownloads.StopDownload();
    EXPECT_FALSE(g_hDownloads.IsRunning());
    game->ClearRecords();
    game->Tap();
    for (const std::string& text : game->SpokenTexts()) {
        EXPECT_EQ(text.rfind("Downloading, ", 0), std::string::npos) << text;
    }
}

TEST_F(UpdaterTest, NoAnsweringHostSpeaksNoLinkServerOnce) {
    Start({});
    // The value for "no host answered". The check speaks once and changes it to "-1", the same
    // value a failed download leaves for a new choice.
    g_strSrvID = "-2";
    GM->ScheduleUpdateCheck();
    // Several frames, so that a check that repeated its message would be caught by the count.
    game->AdvanceFrames(5);
    const std::string text = GM->BaseText("noLinkServer");
    int times = 0;
    // A comparison adds 1 when it holds and 0 when it does not.
    for (const std::string& s : game->SpokenTexts()) times += s == text;
    EXPECT_EQ(times, 1);
    EXPECT_EQ(g_strSrvID, "-1");
}

}  // namespace
}  // namespace vesk_test
