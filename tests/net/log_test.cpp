/*
 * Drives the logger end to end: the OutLog and OutString families queue lines, FlushLog waits
 * until they are written, and the test then reads the file or the captured stderr. Reading without
 * a successful flush first could miss lines. The fixture gives each test its own folder. Folder,
 * size limits and display switch belong to the logger and outlive a test, so they have to be set
 * back.
 */
#include "net/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Points the logger at a fresh folder for the test and reads back what it wrote.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NetE::FlushLog());  // nothing of an earlier test lands in our folder
        // Process id and test name together keep test processes that run side by side out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("log_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        NetE::SetLogFolder(dir_.string());
    }
    void TearDown() override {
        // Flushed while the folder is still set, so that lines left by a test that ended early
        // land there and are removed with it.
        NetE::FlushLog();
        DisplayOutString(0);
        NetE::SetLogFolder("");
        std::filesystem::remove_all(dir_);
    }
    std::string Read(const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path dir_;
};

TEST_F(LogTest, UnderLimitsAFileIsPrivateAndMovedAsidePastItsSize) {
    std::ofstream(dir_ / "limited.log") << "from before";
    std::filesystem::permissions(dir_ / "limited.log", std::filesystem::perms(0644));
    NetE::SetLogFileLimits(0600, 4096);
    const std::string line(100, 'x');
    // With its header each line takes at least 121 bytes, so 200 lines make over 24000 and pass
    // the 4096 limit several times. A single move would not show whether a second old file is
    // kept.
    for (int i = 0; i < 200; ++i) OutLogA("limited.log", "%d %s", i, line.c_str());
    ASSERT_TRUE(NetE::FlushLog());
    // Set back before the checks in the loop can end the test; TearDown does not touch the limits.
    NetE::SetLogFileLimits(0666, 0);
    namespace fs = std::filesystem;
    for (const char* name : {"limited.log", "limited.log.1"}) {
        ASSERT_TRUE(fs::exists(dir_ / name)) << name;
        EXPECT_EQ(fs::status(dir_ / name).permissions() & fs::perms::all, fs::perms(0600)) << name;
        // One line past the limit at most: the size is looked at before each line.
        EXPECT_LT(fs::file_size(dir_ / name), 4096u + 200u) << name;
    }
    EXPECT_FALSE(fs::exists(dir_ / "limited.log.2")) << "one old file is kept, no more";
    EXPECT_NE(Read("limited.log").find("199 x"), std::string::npos) << "the newest line";
}

TEST_F(LogTest, OutLogAppendsEachLineAfterADateHeader) {
    std::ofstream(dir_ / "test.log") << "kept";
    OutLogA("test.log", "first %d", 1);
    OutLog("test.log", L"second %ls %s", L"wide", "\xC3\xA9");
    ASSERT_TRUE(NetE::FlushLog());
    std::string text = Read("test.log");
    const std::regex header(R"(\n\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} >> )");
    std::vector<std::string> lines;
    // Index -1 makes the iterator yield the text between the matches. The header pattern begins
    // with the newline, so "kept", newline, date, "first 1" splits into "kept" and "first 1", and
    // the last piece runs to the end of the file.
    for (std::sregex_token_iterator it(text.begin(), text.end(), header, -1), end; it != end; ++it)
        lines.push_back(*it);
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], "kept");  // appended, not rewritten
    EXPECT_EQ(lines[1], "first 1");
    EXPECT_EQ(lines[2], "second wide \xC3\xA9");
}

TEST_F(LogTest, ManyThreadsLinesArriveWholeAndInOrderPerThread) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Letter and length both depend on the thread, from 40 letters a to 131 letters h, so
            // a row mixed from two threads or cut short fails the comparison below.
            std::string pad(40 + t * 13, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) OutLogA("many.log", "T%d L%d %s|", t, i, pad.c_str());
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(NetE::FlushLog(10000));

    std::string text = Read("many.log");
    std::istringstream in(text);
    std::string row;
    // The line number expected next from each thread. Threads may interleave freely, but a gap, a
    // repeat or a swap within one thread breaks its own count.
    int next[kThreads] = {};
    int total = 0;
    const std::regex line(R"(\d+-\d+-\d+ \d+:\d+:\d+ >> T(\d) L(\d+) ([a-z]+)\|)");
    while (std::getline(in, row)) {
        // The newline stands before each header, not after the text, so the first row of the file
        // is empty.
        if (row.empty()) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(row, m, line)) << "broken line: " << row;
        int t = std::stoi(m[1]);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(std::stoi(m[2]), next[t]) << "thread " << t << " out of order";
        EXPECT_EQ(m[3].str(), std::string(40 + t * 13, static_cast<char>('a' + t)));
        next[t] = std::stoi(m[2]) + 1;
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(LogTest, ConsoleLinesAreQueuedOnlyWhileTheDisplaySwitchIsOn) {
    DisplayOutString(0);
    // The counter runs on across tests, so only differences from this value mean anything: one
    // more for the file line, then two more for the console lines.
    uint64_t before = NetE::g_hOC->PushedCount();
    OutString(L"hidden %d", 1);
    OutStringA("hidden %d", 2);
    EXPECT_EQ(NetE::g_hOC->PushedCount(), before);
    EXPECT_FALSE(NetE::DisplaySwitch());

    OutLogA("file.log", "still written");  // file lines do not depend on the switch
    EXPECT_EQ(NetE::g_hOC->PushedCount(), before + 1);

    DisplayOutString(1);
    EXPECT_TRUE(NetE::DisplaySwitch());
    ::testing::internal::CaptureStderr();
    OutStringA("shown %d", 3);
    OutString(L"shown %ls", L"wide");
    // The flush must come before the capture ends, or a line still queued would reach stderr too
    // late to be seen.
    ASSERT_TRUE(NetE::FlushLog());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(NetE::g_hOC->PushedCount(), before + 3);
    EXPECT_NE(err.find("nete: shown 3\n"), std::string::npos) << err;
    EXPECT_NE(err.find("nete: shown wide\n"), std::string::npos) << err;
    EXPECT_NE(Read("file.log").find(">> still written"), std::string::npos);
}

TEST_F(LogTest, AFileThatCannotBeOpenedDropsTheLineWithoutHarm) {
    OutLogA("no/such/folder/x.log", "lost");
    OutLogA("after.log", "kept");
    ASSERT_TRUE(NetE::FlushLog());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
    EXPECT_NE(Read("after.log").find(">> kept"), std::string::npos);
}

TEST_F(LogTest, LongLinesAreCutAtTheBuffer) {
    std::string big(10000, 'z');
    OutLogA("long.log", "%s", big.c_str());
    std::wstring wbig(10000, L'w');
    OutLog("long.log", L"%ls", wbig.c_str());
    ASSERT_TRUE(NetE::FlushLog());
    std::string text = Read("long.log");
    // At most 4095 characters of a line survive. The newline here is the start of the next line's
    // header; the wide line is the last in the file, so none is expected after it.
    EXPECT_NE(text.find(">> " + std::string(4095, 'z') + "\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(4096, 'z')), std::string::npos);
    EXPECT_NE(text.find(">> " + std::string(4095, 'w')), std::string::npos);
    EXPECT_EQ(text.find(std::string(4096, 'w')), std::string::npos);
}

TEST_F(LogTest, RelativePathsResolveBelowTheLogFolder) {
    EXPECT_EQ(NetE::ResolveLogPath("nete.log"), (dir_ / "nete.log").string());
    EXPECT_EQ(NetE::ResolveLogPath("/abs/x.log"), "/abs/x.log");
    // An empty name stays empty instead of resolving to the folder itself.
    EXPECT_EQ(NetE::ResolveLogPath(""), "");
}

}  // namespace
