/*
 * Exercises reading JSON from the data search path and replacing files on disk. Each test builds
 * its own temporary folder, whose constructor redirects the global search path and whose
 * destructor restores it. The last argument of the reader tells whether the file is enciphered, so
 * it must match how the test wrote it.
 */
#include "data/datafile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data_test_support.h"
#include "net/json_safe.h"

namespace {

using vesk_test::TempDataFolder;

TEST(ReadFileToJson, ReadsPlainAndEncipheredFilesWithComments) {
    TempDataFolder folder;
    folder.Write("baseinfo.json", "// plain\n{\"a\": 1}");
    // 23 bytes: the last three stay in the clear and must still parse.
    folder.WriteEnciphered("table.json", "/* c */ {\"b\": [1, 2]}  ");
    Json::Value plain, sealed;
    EXPECT_TRUE(ReadFileToJson("baseinfo.json", plain, false));
    EXPECT_EQ(NetE::JInt(plain, "a"), 1);
    EXPECT_TRUE(ReadFileToJson("table.json", sealed, true));
    EXPECT_EQ(NetE::JInt(NetE::JAt(NetE::JMember(sealed, "b"), 1)), 2);
}

// True does not mean that something was read: a missing or broken file also gives true, with a
// null value. Callers have to look at the value itself.
TEST(ReadFileToJson, AnswersFalseOnlyForAnEmptyName) {
    TempDataFolder folder;
    folder.Write("broken.json", "{\"a\": ");
    Json::Value out = 7;
    EXPECT_FALSE(ReadFileToJson("", out, true));
    EXPECT_EQ(out, Json::Value(7));
    EXPECT_TRUE(ReadFileToJson("missing.json", out, true));
    EXPECT_TRUE(out.isNull());
    // Set back to 7 so that the null below proves this call overwrote it.
    out = 7;
    EXPECT_TRUE(ReadFileToJson("broken.json", out, false));
    EXPECT_TRUE(out.isNull());
}

TEST(ReadFileToJson, SearchesResourcesThenResThenTheWritableFolder) {
    TempDataFolder folder;
    MakeFolders(folder.path() + "/res");
    folder.Write("writable/a.json", "{\"from\": \"writable\"}");
    folder.Write("writable/b.json", "{\"from\": \"writable\"}");
    folder.Write("res/b.json", "{\"from\": \"res\"}");
    folder.Write("res/c.json", "{\"from\": \"res\"}");
    folder.Write("c.json", "{\"from\": \"top\"}");
    // Each name shows one step of the order: b.json is also in the writable folder but res wins,
    // and c.json is also in res but the top folder wins.
    static const struct {
        const char* file;
        const char* from;
    } kCases[] = {{"a.json", "writable"}, {"b.json", "res"}, {"c.json", "top"}};
    for (const auto& c : kCases) {
        Json::Value v;
        ReadFileToJson(c.file, v, false);
        EXPECT_EQ(NetE::JString(v, "from"), c.from) << c.file;
    }
}

TEST(ReadFileToJson, RefusesNamesThatLeaveTheirFolder) {
    TempDataFolder folder;
    MakeFolders(folder.path() + "/inner");
    folder.Write("secret.json", "{\"s\": 1}");
    // Moves the root one level down, so "../secret.json" names a file that does exist; a null
    // value then means the name was refused.
    SetDataSearchPath(folder.path() + "/inner", folder.path() + "/inner");
    for (const char* name : {"../secret.json", "/etc/passwd", "a/../../secret.json", "./x.json"}) {
        EXPECT_FALSE(IsSafeRelativeName(name)) << name;
        Json::Value v;
        EXPECT_TRUE(ReadFileToJson(name, v, false)) << name;
        EXPECT_TRUE(v.isNull()) << name;
    }
    EXPECT_TRUE(IsSafeRelativeName("menu/main.json"));
}

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporary) {
    TempDataFolder folder;
    std::string path = folder.path() + "/f.txt";
    ASSERT_TRUE(WriteFileAtomically(path, "one"));
    // The second write goes over an existing file and must apply its own mode too.
    ASSERT_TRUE(WriteFileAtomically(path, "two", 0600));
    EXPECT_EQ(vesk_test::ReadAll(path), "two");
    struct stat st;
    EXPECT_NE(::stat((path + ".new").c_str(), &st), 0);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Parent folders are not created on the way; the write fails instead.
    EXPECT_FALSE(WriteFileAtomically(folder.path() + "/no/such/folder/f.txt", "x"));
}

}  // namespace
