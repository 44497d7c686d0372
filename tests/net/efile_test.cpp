/*
 * Exercises EFile in both of its forms, over a block of memory and over a file on disk, with
 * seeks, single characters and push-back, blocks, lines, tokens and writes. The memory tests pass
 * a buffer with an explicit size; the disk tests work in a temporary folder and check the results
 * with plain streams. Within a test the calls share one cursor, so each expectation depends on the
 * calls before it. The two forms treat an offset from the end differently: memory takes 1 to mean
 * one byte before the end, while a file takes a negative offset for that.
 */
#include "net/efile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using NetE::EFile;

// A memory seek to a known origin succeeds and clamps its target to 0..size; an unknown origin
// fails and leaves the cursor alone. From the end the offset is subtracted: with 4 bytes, 1 gives
// 4 - 1 = 3, 9 gives -5 and becomes 0, and -2 gives 6 and becomes 4.
TEST(EFileMemory, SeeksByTheClassRules) {
    static const struct {
        const char* name;
        long start;  // cursor before the seek
        long offset;
        int origin;
        bool ok;
        long cursor;  // after
    } kCases[] = {
        {"from start", 2, 1, EFile::kFromStart, true, 1},
        {"from start to the end", 0, 4, EFile::kFromStart, true, 4},
        {"from start not past the end", 0, 9, EFile::kFromStart, true, 4},
        {"from start negative goes to the start", 2, -3, EFile::kFromStart, true, 0},
        {"from end", 0, 1, EFile::kFromEnd, true, 3},
        {"from end zero is the end", 0, 0, EFile::kFromEnd, true, 4},
        {"from end past the start goes to the start", 3, 9, EFile::kFromEnd, true, 0},
        {"from end negative stays at the end", 0, -2, EFile::kFromEnd, true, 4},
        {"relative forward", 1, 2, EFile::kFromCurrent, true, 3},
        {"relative not past the end", 3, 5, EFile::kFromCurrent, true, 4},
        {"relative back", 3, -2, EFile::kFromCurrent, true, 1},
        {"relative back past the start", 1, -5, EFile::kFromCurrent, true, 0},
        {"huge offset does not wrap", 2, 0x7FFFFFFFL, EFile::kFromCurrent, true, 4},
        {"unknown origin", 2, 1, 3, false, 2},
    };
    // With its terminating zero the array holds five bytes, but EFile is told 4, so a cursor of 4
    // must read as EOF and not as that zero.
    static const char kData[] = "abcd";
    for (const auto& c : kCases) {
        EFile f(kData, size_t{4});
        ASSERT_TRUE(f.Seek(c.start, EFile::kFromStart)) << c.name;
        EXPECT_EQ(f.Seek(c.offset, c.origin), c.ok) << c.name;
        EXPECT_EQ(f.Tell(), c.cursor) << c.name;
        int want = c.cursor < 4 ? kData[c.cursor] : EOF;
        EXPECT_EQ(f.GetChar(), want) << c.name;
    }
}

TEST(EFileMemory, SeekFromEndAndSizeOverTwoBytes) {
    EFile f("ab", size_t{2});
    EXPECT_TRUE(f.Seek(1, EFile::kFromEnd));
    EXPECT_EQ(f.Size(), 2);
    EXPECT_EQ(f.Tell(), 1);  // Size does not move the cursor
    EXPECT_EQ(f.GetChar(), 'b');
    // 2 - 5 lies before the start, so the cursor stops at 0 and the next read gives 'a'.
    EXPECT_TRUE(f.Seek(5, EFile::kFromEnd));
    EXPECT_EQ(f.GetChar(), 'a');
}

// The byte pushed back need not be the one just read: 'Q' comes out in place of 'x' while the
// cursor steps back to 0, and reading then goes on with 'y'.
TEST(EFileMemory, ReadsCharactersWithOnePushBack) {
    EFile f("xy", size_t{2});
    EXPECT_TRUE(f.IsOpen());
    EXPECT_TRUE(f.IsMemory());
    EXPECT_EQ(f.GetChar(), 'x');
    f.UnGetChar('Q');
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_FALSE(f.IsEOF());
    EXPECT_EQ(f.GetChar(), 'Q');
    EXPECT_EQ(f.GetChar(), 'y');
    // The end is reported as soon as the last byte has been taken, without the failed read that
    // feof waits for.
    EXPECT_TRUE(f.IsEOF());
    EXPECT_EQ(f.GetChar(), EOF);
    f.UnGetChar('y');
    char buf[4] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 1u);  // the pushed-back byte comes first
    EXPECT_EQ(buf[0], 'y');
}

TEST(EFileMemory, HighBytesReadAsUnsigned) {
    // A sign-extended 0xFF would come out as -1, the usual value of EOF, and a reader would stop
    // in the middle of binary data.
    EFile f("\xFF", size_t{1});
    EXPECT_EQ(f.GetChar(), 0xFF);
}

TEST(EFileMemory, ReadsBlocksAndWholeContentButNeverWrites) {
    EFile f("hello world", size_t{11});
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // 5 of the 11 bytes are gone, so a request for 8 gets the remaining 6 and the next one gets 0.
    EXPECT_EQ(f.Read(buf, sizeof buf), 6u);
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    // Without arguments GetString gives the whole content even though the cursor is at the end, so
    // the same call can show below that the refused writes changed nothing.
    EXPECT_EQ(f.GetString(), "hello world");
    EXPECT_EQ(f.Write("x", 1), 0u);
    EXPECT_EQ(f.Write(std::string("x")), 0u);
    EXPECT_FALSE(f.PutChar('x'));
    EXPECT_EQ(f.GetString(), "hello world");
}

TEST(EFileMemory, OwnedMemoryIsFreedWithTheObject) {
    // Leak checking in the sanitizer build fails this test if the buffer stays.
    char* buffer = static_cast<char*>(std::malloc(3));
    // No terminating zero is stored, so GetString has to go by the size passed in.
    std::memcpy(buffer, "abc", 3);
    EFile f(buffer, size_t{3});
    // From here on the release is the object's job, so the test must not free the buffer as well.
    f.OwnMemory();
    EXPECT_EQ(f.GetString(), "abc");
}

// Each reader starts where the previous one stopped, so the calls walk through kText from left to
// right and cannot be reordered.
TEST(EFileMemory, TokenReaders) {
    static const char kText[] = "  first second\r\nthird line\n\n  key = value\nlast";
    EFile f(kText, sizeof kText - 1);
    std::string s;
    EXPECT_EQ(f.SkipSpaces(), 2u);
    EXPECT_TRUE(f.ReadToken(s));
    EXPECT_EQ(s, "first");
    // The rest of the line keeps its leading space and loses "\r\n", but the line end is consumed;
    // otherwise the next GetLine would return an empty string instead of "third line".
    EXPECT_TRUE(f.ReadUptoEOL(s));
    EXPECT_EQ(s, " second");
    EXPECT_TRUE(f.GetLine(s));
    EXPECT_EQ(s, "third line");
    // An empty line still counts as a line: true with an empty string, as opposed to false at the
    // end of the text.
    EXPECT_TRUE(f.GetLine(s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(f.FindLine("=", &s));
    EXPECT_EQ(s, "  key = value");
    char buf[3];
    EXPECT_EQ(f.GetString(buf, sizeof buf), 2u);  // at most n - 1 bytes
    EXPECT_STREQ(buf, "la");
    EXPECT_TRUE(f.ReadToken(s));
    EXPECT_EQ(s, "st");
    EXPECT_FALSE(f.ReadToken(s));
    EXPECT_FALSE(f.GetLine(s));
    EXPECT_FALSE(f.FindLine("x"));
}

// The line feed is kept and counted, so "ab\n" gives 3. At the end the result is 0 and the buffer
// becomes an empty string, where fgets would leave the old "cd" in it.
TEST(EFileMemory, GetStringLikeFgetsStopsAfterTheLineFeed) {
    EFile f("ab\ncd", size_t{5});
    char buf[16];
    EXPECT_EQ(f.GetString(buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "ab\n");
    EXPECT_EQ(f.GetString(buf, sizeof buf), 2u);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(f.GetString(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(f.SkipWhiteSpace(), 0u);
}

class EFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name make the folder unique, so tests running in parallel processes
        // do not touch each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("efile_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) { return (dir_ / name).string(); }
    std::string Put(const char* name, const std::string& content) {
        // The temporary stream is destroyed at the end of this statement, so the content is on
        // disk and the file closed before the path is returned.
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }
    std::string Slurp(const std::string& path) {
        // A file that cannot be opened also ends up as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path dir_;
};

TEST_F(EFileOnDisk, OpenModesPickTheOpenForm) {
    std::string path = Put("data", "abc");
    static const struct {
        const char* name;
        int mode;
        bool opens;
        bool reads;  // the first byte is 'a'
        bool truncates;
    } kCases[] = {
        {"read", 1, true, true, false},   {"read (5)", 5, true, true, false},
        {"write", 2, true, false, true},  {"read and write", 3, true, true, false},
        {"create", 4, true, false, true}, {"unknown", 6, false, false, false},
        {"zero", 0, false, false, false},
    };
    for (const auto& c : kCases) {
        // Modes 2 and 4 empty the file, so the content is restored before each case.
        Put("data", "abc");
        {
            // The inner scope closes the file before Slurp looks at what the mode left behind.
            EFile f(path.c_str(), c.mode);
            EXPECT_EQ(f.IsOpen(), c.opens) << c.name;
            EXPECT_FALSE(f.IsMemory()) << c.name;
            EXPECT_EQ(f.GetChar() == 'a', c.reads) << c.name;
        }
        EXPECT_EQ(Slurp(path).empty(), c.truncates) << c.name;
    }
}

TEST_F(EFileOnDisk, AMissingFileIsClosedAndReadsNothing) {
    EFile f(Path("missing").c_str(), EFile::kRead);
    EXPECT_FALSE(f.IsOpen());
    // Reporting the end at once lets a loop that reads until IsEOF finish on a file that did not
    // open.
    EXPECT_TRUE(f.IsEOF());
    EXPECT_EQ(f.GetChar(), EOF);
    char buf[4];
    EXPECT_EQ(f.Read(buf, 4), 0u);
    EXPECT_EQ(f.GetString(), "");
    EXPECT_FALSE(f.Seek(0, EFile::kFromStart));
    EXPECT_EQ(f.Size(), 0);
    EXPECT_EQ(f.Write("x", 1), 0u);
}

TEST_F(EFileOnDisk, WholeReadSwitchesToMemoryWithATerminatingZero) {
    std::string path = Put("whole", "line one\nline two");
    EFile f(path.c_str(), EFile::kRead | EFile::kWholeToMemory);
    EXPECT_TRUE(f.IsMemory());
    // 8 + 1 + 8 = 17 bytes: the added zero is not part of the size.
    EXPECT_EQ(f.Size(), 17);
    std::string s;
    EXPECT_TRUE(f.GetLine(s));
    EXPECT_EQ(s, "line one");
    EXPECT_EQ(f.GetString(), "line one\nline two");
    std::filesystem::remove(path);  // the file was closed after reading
    EXPECT_TRUE(f.Seek(0, EFile::kFromStart));
    EXPECT_EQ(f.GetChar(), 'l');
}

// With nothing to load, the object keeps the file form and is already at its end before any read.
TEST_F(EFileOnDisk, WholeReadOfAnEmptyFileStaysAFile) {
    std::string path = Put("empty", "");
    EFile f(path.c_str(), EFile::kRead | EFile::kWholeToMemory);
    EXPECT_TRUE(f.IsOpen());
    EXPECT_FALSE(f.IsMemory());
    EXPECT_TRUE(f.IsEOF());
}

// All cases share one object: the read of '4' leaves position 5, and 5 + 2 = 7. From the end, 10 -
// 3 = 7, and reading '7' leaves 8, which the refused origin and Size must not change.
TEST_F(EFileOnDisk, FileSeeksMapOntoTheFileOrigins) {
    std::string path = Put("seek", "0123456789");
    EFile f(path.c_str(), EFile::kRead);
    static const struct {
        const char* name;
        long offset;
        int origin;
        int next;
    } kCases[] = {
        {"from start", 4, EFile::kFromStart, '4'},
        {"relative", 2, EFile::kFromCurrent, '7'},  // after reading '4' the file is at 5
        {"from end", -3, EFile::kFromEnd, '7'},
    };
    for (const auto& c : kCases) {
        EXPECT_TRUE(f.Seek(c.offset, c.origin)) << c.name;
        EXPECT_EQ(f.GetChar(), c.next) << c.name;
    }
    EXPECT_FALSE(f.Seek(0, 7));
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.Tell(), 8);
}

// Reading 'a' and pushing it back leaves a logical position of 0, so a step of 2 lands on 'c'.
// Counting from the byte already taken would land on 'd'.
TEST_F(EFileOnDisk, RelativeSeekCountsFromWhatThePushBackLeft) {
    std::string path = Put("push", "abcdef");
    EFile f(path.c_str(), EFile::kRead);
    EXPECT_EQ(f.GetChar(), 'a');
    f.UnGetChar('a');
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_TRUE(f.Seek(2, EFile::kFromCurrent));
    EXPECT_EQ(f.GetChar(), 'c');
}

TEST_F(EFileOnDisk, WritesAndReadsBackInUpdateMode) {
    std::string path = Path("rw");
    {
        EFile f(path.c_str(), EFile::kCreate);
        EXPECT_EQ(f.Write(std::string("hello ")), 6u);
        EXPECT_TRUE(f.PutChar('w'));
        EXPECT_TRUE(f.Seek(0, EFile::kFromStart));
        EXPECT_EQ(f.GetChar(), 'h');
        // C streams need a positioning call between a read and a write; the test makes none and
        // still expects the byte at offset 1 to be replaced.
        EXPECT_EQ(f.Write("E", 1), 1u);  // overwrites 'e' after a read
        EXPECT_EQ(f.GetString(), "hEllo w");
    }
    EXPECT_EQ(Slurp(path), "hEllo w");
    EFile again(path.c_str(), EFile::kRead);
    std::string all;
    EXPECT_EQ(again.Read(all), 7u);
    EXPECT_EQ(all, "hEllo w");
    EXPECT_EQ(again.Write("x", 1), 0u);  // opened for reading only
}

}  // namespace
