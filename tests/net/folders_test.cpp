/*
 * Checks that MakeFolders creates a folder with its missing parents, with the right mode and with
 * failure where a file is in the way, and that HasParentStep finds ".." as a whole path part. The
 * fixture gives each MakeFolders case a real folder to work below, holding one plain file as the
 * obstacle. HasParentStep is tested on strings alone.
 */
#include "net/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class MakeFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = (fs::temp_directory_path() /
                 ("vesk-folders-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        // A folder left by an earlier process with the same id would make missing folders look as
        // if they had been created.
        fs::remove_all(root_);
        fs::create_directories(root_);
        std::ofstream(root_ + "/file") << "x";
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

TEST_F(MakeFoldersTest, MakesWhatIsMissingAndRefusesWhatCannotBeAFolder) {
    static const struct {
        const char* name;
        const char* path;  // below the test folder
        bool ok;
    } kCases[] = {
        {"nested parents", "/a/b/c", true},    {"trailing slash", "/d/e/", true},
        {"doubled slash", "/f//g", true},      {"an existing folder", "", true},
        {"a file in the way", "/file", false}, {"below a file", "/file/sub", false},
    };
    for (const auto& c : kCases) {
        const std::string path = root_ + c.path;
        EXPECT_EQ(NetE::MakeFolders(path), c.ok) << c.name;
        if (c.ok) {
            EXPECT_TRUE(fs::is_directory(path)) << c.name;
        }
    }
}

TEST_F(MakeFoldersTest, GivesNewFoldersTheModeAskedFor) {
    // With the mask cleared, the mode on disk is exactly the one MakeFolders passed. The mask
    // belongs to the whole process, so it is put back afterwards.
    const mode_t old = ::umask(0);
    ASSERT_TRUE(NetE::MakeFolders(root_ + "/open/deep"));
    ASSERT_TRUE(NetE::MakeFolders(root_ + "/closed/deep", 0700));
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat((root_ + "/open/deep").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The parent is checked here and not the last folder: the requested 0700 has to apply to the
    // folders made on the way as well.
    ASSERT_EQ(::stat((root_ + "/closed").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(MakeFolders, RefusesAnEmptyPath) {
    EXPECT_FALSE(NetE::MakeFolders(""));
}

// A part counts when it is exactly ".." between separators or string ends, so "..c", "d.." and
// "..." do not. Which characters separate is up to the caller: "a\\..\\b" is one single part until
// the backslash is listed.
TEST(HasParentStep, FindsOnlyWholeParentParts) {
    static const struct {
        const char* name;
        const char* path;
        const char* separators;
        bool climbs;
    } kCases[] = {
        {"plain name", "a/b.json", "/", false},
        {"leading parent", "../x", "/", true},
        {"inner parent", "/a/../../etc", "/", true},
        {"trailing parent", "a/..", "/", true},
        {"parent alone", "..", "/", true},
        {"dots inside a name", "a..b/..c/d..", "/", false},
        {"three dots", ".../x", "/", false},
        {"backslash not a separator", "a\\..\\b", "/", false},
        {"backslash as a separator", "a\\..\\b", "/\\", true},
        {"empty", "", "/", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NetE::HasParentStep(c.path, c.separators), c.climbs) << c.name;
    }
}

}  // namespace
