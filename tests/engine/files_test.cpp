// File utilities: the search path, the writable folder, reading whole files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/engine/engine_fixture.h"

namespace {

using engine_test::EngineTest;

// Gives two folders that both hold menu.json with different bytes, so the text read back tells
// which folder answered. secret.txt lies in the root, above both folders, as the target for names
// that try to climb out.
class FilesTest : public EngineTest {
protected:
    FilesTest() {
        root_ = engine_.DataRoot();
        // The folders come first because an ofstream creates a file but not its folder. This one
        // call also makes res on the way to res/fonts.
        engine::FileUtils::CreateDirectory(root_ + "/res/fonts");
        engine::FileUtils::CreateDirectory(root_ + "/update");
        Write("res/menu.json", "from res");
        Write("update/menu.json", "from update");
        Write("res/fonts/wqy-microhei.ttc", "font");
        Write("secret.txt", "outside");
    }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // can be read at once.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string root_;
};

TEST_F(FilesTest, NamesAreLookedUpAlongTheSearchPathInOrder) {
    auto& files = engine_.files();
    files.AddSearchPath(root_ + "/res");
    files.AddSearchPath(root_ + "/update");
    files.AddSearchPath(root_ + "/res");  // a second time changes nothing
    EXPECT_EQ(files.GetSearchPaths().size(), 2u);
    EXPECT_EQ(files.GetStringFromFile("menu.json"), "from res");
    // Had this call moved the folder to the front, the next read would give "from update".
    files.AddSearchPath(root_ + "/update", true);  // already there: stays where it was
    EXPECT_EQ(files.GetStringFromFile("menu.json"), "from res");
    files.SetSearchPaths({root_ + "/update", root_ + "/res"});
    EXPECT_EQ(files.GetStringFromFile("menu.json"), "from update");
    EXPECT_TRUE(files.IsFileExist("fonts/wqy-microhei.ttc"));
}

TEST_F(FilesTest, MissingNamesAndNamesThatClimbOutAreNotFound) {
    auto& files = engine_.files();
    files.AddSearchPath(root_ + "/res");
    struct Case {
        const char* name;
        std::string file;
    };
    // The climbing names point at a file that exists: fonts/../../secret.txt goes from res/fonts
    // up to res and then to the root. They must be refused for leaving the folder, not for lack of
    // a file.
    const Case kCases[] = {
        {"missing file", "nothing.json"},
        {"empty name", ""},
        {"a folder is not a file", "fonts"},
        {"parent part", "../secret.txt"},
        {"parent part inside", "fonts/../../secret.txt"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(files.FullPathForFilename(c.file), "") << c.name;
        // Preset so that the check below proves a failed read empties the output instead of
        // leaving old text in it.
        std::string out = "stale";
        EXPECT_FALSE(files.GetContents(c.file, out)) << c.name;
        EXPECT_EQ(out, "") << c.name;
    }
    // An absolute name is taken as it stands.
    EXPECT_EQ(files.GetStringFromFile(root_ + "/secret.txt"), "outside");
}

TEST_F(FilesTest, TheWritableFolderLiesUnderTheDataRootAndEndsInASlash) {
    const std::string w = engine_.files().GetWritablePath();
    // A search from position 0 backwards can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(w.rfind(root_, 0), 0u);
    EXPECT_EQ(w.back(), '/');
    struct stat st {};
    EXPECT_EQ(stat(w.c_str(), &st), 0);
}

TEST_F(FilesTest, CreatingFoldersMakesTheWholePathWithMode0755) {
    const std::string path = root_ + "/sdcard/vesk/update";
    EXPECT_TRUE(engine::FileUtils::CreateDirectory(path));
    EXPECT_TRUE(engine::FileUtils::CreateDirectory(path));  // existing is fine
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask takes the write bits of group and others out of both sides, so the umask of the
    // machine does not decide the result.
    EXPECT_EQ(st.st_mode & 0777 & ~0022, 0755u & ~0022);
    // A file in the way is an error.
    EXPECT_FALSE(engine::FileUtils::CreateDirectory(root_ + "/secret.txt"));
}

}  // namespace
