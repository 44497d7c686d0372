/*
 * Checks the user settings kept by CSave and the key store that seals its passwords. CSave::get
 * loads the settings file, or creates it with defaults, and returns a live object; CSave::save
 * writes that object out. CSave::Reset drops the state in memory, so Reset followed by get acts as
 * a program restart. Passwords are plain in memory and sealed on disk, with the key in a separate
 * file.
 */
#include "data/save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "data_test_support.h"
#include "host/keystore.h"
#include "net/json_safe.h"

namespace {

class CSaveTest : public ::testing::Test {
protected:
    // The settings are static, so they are dropped on both sides of each test; otherwise one
    // test's values would appear in the next one's folder.
    void SetUp() override { CSave::Reset(); }
    void TearDown() override { CSave::Reset(); }
    std::string FileText() const { return vesk_test::ReadAll(CSave::FilePath()); }
    vesk_test::TempDataFolder folder_;
};

TEST_F(CSaveTest, AFreshFileHoldsExactlyTheDefaultsOnOneLine) {
    // No save is called here: the first get must write the defaults file by itself.
    Json::Value& s = CSave::get();
    std::string text = FileText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The first newline is also the last character, so the whole text is one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    Json::Value onDisk;
    ASSERT_TRUE(NetE::JParse(text, &onDisk));
    static const struct {
        const char* key;
        Json::Value value;
    } kDefaults[] = {
        {"music", 2},      {"soundEffect", 2},      {"slideSelectCard", 0}, {"disbaleui", 0},
        {"quickName", ""}, {"quickPwd", ""},        {"loginName", ""},      {"loginPwd", ""},
        {"chatSound", 1},  {"rpgSelectOneCard", 0}, {"wifiDownload", 0},    {"srvid", 0},
        {"speedRate", 1},
    };
    std::set<std::string> want;
    for (const auto& c : kDefaults) {
        want.insert(c.key);
        EXPECT_EQ(onDisk[c.key], c.value) << c.key;
        EXPECT_EQ(s[c.key], c.value) << c.key;
    }
    // The loop above catches a missing default, since operator[] on a mutable Json::Value inserts
    // a null that differs from each expected value. Comparing the key sets catches extra keys.
    auto names = onDisk.getMemberNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
}

TEST_F(CSaveTest, KeepsValuesAcrossARestartAndReadsMissingKeysAsZero) {
    CSave::get()["music"] = 4;
    // Indexing a missing member creates it, so the nested object needs no setup.
    CSave::get()["lastFuBen"]["id"] = 12;
    ASSERT_TRUE(CSave::save());
    CSave::Reset();
    EXPECT_EQ(NetE::JInt(CSave::get(), "music"), 4);
    EXPECT_EQ(NetE::JInt(NetE::JMember(CSave::get(), "lastFuBen"), "id"), 12);
    // moveCount is neither a default nor set here, so a missing key has to read as 0.
    EXPECT_EQ(NetE::JInt(CSave::get(), "moveCount"), 0);
}

TEST_F(CSaveTest, ADamagedFileIsReadAsAnEmptyObject) {
    // The text breaks off after a valid pair. Nothing is salvaged and the defaults are not filled
    // in: music reads as 0, neither the 3 in the file nor the default 2.
    folder_.Write("writable/usersave.cfg", "{\"music\": 3, ");
    EXPECT_TRUE(CSave::get().isObject());
    EXPECT_EQ(NetE::JInt(CSave::get(), "music"), 0);
}

TEST_F(CSaveTest, PasswordsNeverReachTheFileInTheClear) {
    CSave::get();
    CSave::get()["quickPwd"] = "Quick-Secret-1";
    CSave::get()["loginPwd"] = "Login-Secret-2";
    CSave::get()["loginName"] = "ana";
    ASSERT_TRUE(CSave::save());
    std::string text = FileText();
    EXPECT_EQ(text.find("Quick-Secret-1"), std::string::npos);
    EXPECT_EQ(text.find("Login-Secret-2"), std::string::npos);
    // Only the passwords are sealed; the login name stays readable in the file.
    EXPECT_NE(text.find("ana"), std::string::npos);
    // The key lives in a file of its own that only the owner may read.
    struct stat st;
    ASSERT_EQ(::stat(CSave::KeyFilePath().c_str(), &st), 0);
    // The mask keeps just the permission bits, which must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(text.find(vesk_test::ReadAll(CSave::KeyFilePath())), std::string::npos);
    // In memory the values stay usable.
    EXPECT_EQ(NetE::JString(CSave::get(), "quickPwd"), "Quick-Secret-1");
    // Now the values have to come from disk, which proves that the sealed text can be opened again
    // with the stored key.
    CSave::Reset();
    EXPECT_EQ(NetE::JString(CSave::get(), "quickPwd"), "Quick-Secret-1");
    EXPECT_EQ(NetE::JString(CSave::get(), "loginPwd"), "Login-Secret-2");
}

TEST_F(CSaveTest, APlainPasswordOfAnOlderFileIsReadAndWrittenBackProtected) {
    folder_.Write("writable/usersave.cfg",
                  "{\"music\":1,\"quickName\":\"g1\",\"quickPwd\":\"OldPlain99\"}\n");
    // Reading alone starts the migration: the file is checked next without any call to save, and
    // it must already hold the sealed form.
    EXPECT_EQ(NetE::JString(CSave::get(), "quickPwd"), "OldPlain99");
    std::string text = FileText();
    EXPECT_EQ(text.find("OldPlain99"), std::string::npos);
    EXPECT_NE(text.find(vesk::kKeyStorePrefix), std::string::npos);
    // The second load reads the sealed value, and the unrelated music setting has survived the
    // rewrite.
    CSave::Reset();
    EXPECT_EQ(NetE::JString(CSave::get(), "quickPwd"), "OldPlain99");
    EXPECT_EQ(NetE::JInt(CSave::get(), "music"), 1);
}

TEST_F(CSaveTest, APasswordSealedUnderAnotherKeyReadsAsEmpty) {
    CSave::get()["loginPwd"] = "Secret";
    ASSERT_TRUE(CSave::save());
    CSave::Reset();
    ::unlink(CSave::KeyFilePath().c_str());
    // Without its key file the stored value cannot be opened. The caller gets an empty password,
    // not the sealed text and not a failure.
    EXPECT_EQ(NetE::JString(CSave::get(), "loginPwd"), "");
}

TEST(CFileKeyStore, RejectsDamagedSealedValues) {
    vesk_test::TempDataFolder folder;
    vesk::CFileKeyStore store(folder.path() + "/k");
    std::string sealed, plain;
    ASSERT_TRUE(store.Protect("pw", &sealed));
    ASSERT_TRUE(store.Unprotect(sealed, &plain));
    EXPECT_EQ(plain, "pw");
    std::string flipped = sealed;
    // Picks whichever of A and B is not already there, so the text surely changes while its length
    // stays the same.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    // Besides the altered value: a bare prefix, a prefix with unusable content, text with no
    // prefix, and a value cut to ten characters. Each must be refused, not returned as a password.
    for (const std::string& bad : {flipped, std::string("ks1:"), std::string("ks1:!!!!"),
                                   std::string("pw"), sealed.substr(0, 10)}) {
        EXPECT_FALSE(store.Unprotect(bad, &plain)) << bad;
    }
}

}  // namespace
