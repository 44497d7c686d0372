// Password hashes, the log-in signature and the form decoding of request bodies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "world/auth_signer.h"
#include "world/crypto_util.h"
#include "world/form_body.h"

namespace vesk::world {
namespace {

// A stored hash is text whose fields are joined by '$': scheme, iterations, salt and hash. The
// rows cut one real hash at those signs and spoil one part of it, so each refusal has its own
// cause.
TEST(PasswordHash, MatchesOnlyItsPasswordAndNeverMalformedTexts) {
    std::string stored = HashPassword("6093");
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored, HashPassword("6093")) << "every hash has its own salt";
    // Everything before the last '$'. The last row puts "zz" behind it, so only the hash field is
    // malformed.
    std::string salt = stored.substr(0, stored.rfind('$'));
    const struct {
        const char* name;
        std::string password;
        std::string stored;
        bool match;
    } kCases[] = {
        {"its password", "6093", stored, true},
        {"another password", "6094", stored, false},
        {"empty password", "", stored, false},
        {"empty text", "6093", "", false},
        {"plain text stored", "6093", "6093", false},
        {"other scheme", "6093", "md5" + stored.substr(stored.find('$')), false},
        {"no iterations", "6093", "pbkdf2-sha256$$00$00", false},
        {"zero iterations", "6093", "pbkdf2-sha256$0" + stored.substr(stored.find('$', 14)), false},
        {"hash cut short", "6093", stored.substr(0, stored.size() - 2), false},
        {"hash not hex", "6093", salt + "$zz", false},
    };
    // "pbkdf2-sha256" has 13 characters, so its '$' is at index 13 and the search from 14 finds
    // the one after the iterations. Cutting two characters off the end removes one whole hex byte,
    // which leaves valid hex of the wrong length.
    for (const auto& c : kCases) {
        EXPECT_EQ(CheckPassword(c.password, c.stored), c.match) << c.name;
    }
}

class SignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/vesk-signer-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        // The folder is new and empty, so Open has to create the key file here; the tests below
        // open the same path again.
        ASSERT_TRUE(signer_.Open(folder_ + "/signing.key"));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_;
    CAuthSigner signer_;
};

TEST_F(SignerTest, VerifiesOnlyAFreshSignatureOfTheSameAccountAndTime) {
    const int64_t now = 1'700'000'000;
    const uint32_t t = static_cast<uint32_t>(now);
    std::string sign = signer_.Sign(42, t);
    std::string tampered = sign;
    // Swaps the first character for another hex digit, so the length and the alphabet stay right
    // and only the value is wrong.
    tampered[0] = tampered[0] == '0' ? '1' : '0';
    const struct {
        const char* name;
        int account;
        uint32_t time;
        std::string sign;
        int64_t now;
        bool ok;
    } kCases[] = {
        {"as signed", 42, t, sign, now, true},
        {"an hour later", 42, t, sign, now + 3600, true},
        {"another account", 43, t, sign, now, false},
        {"another time", 42, t + 1, sign, now, false},
        {"tampered", 42, t, tampered, now, false},
        {"cut short", 42, t, sign.substr(1), now, false},
        {"empty", 42, t, "", now, false},
        {"too old", 42, t, sign, now + CAuthSigner::kMaxAgeSeconds + 1, false},
        {"from the future", 42, t, sign, now - 3600, false},
        {"account zero", 0, t, signer_.Sign(0, t), now, false},
    };
    // Age is now minus the signed time: 3600 passes, kMaxAgeSeconds + 1 is one second too many,
    // and -3600 is a time still to come. Account zero is refused even with what Sign returned for
    // it.
    for (const auto& c : kCases) {
        EXPECT_EQ(signer_.Verify(c.account, c.time, c.sign, c.now), c.ok) << c.name;
    }
}

TEST_F(SignerTest, KeepsItsSecretAndRefusesADamagedOne) {
    std::string sign = signer_.Sign(7, 1000);
    CAuthSigner again;
    ASSERT_TRUE(again.Open(folder_ + "/signing.key"));
    // Equal signatures from two signers mean that the second read the stored key instead of making
    // a new one.
    EXPECT_EQ(again.Sign(7, 1000), sign);
    EXPECT_EQ(std::filesystem::status(folder_ + "/signing.key").permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    { std::ofstream(folder_ + "/signing.key", std::ios::trunc) << "short"; }
    // The temporary stream above is destroyed with its statement, so "short" is on disk before
    // Open reads the file.
    CAuthSigner damaged;
    EXPECT_FALSE(damaged.Open(folder_ + "/signing.key"));
    EXPECT_TRUE(damaged.Sign(7, 1000).empty());
    // The signature was good under the real key and its age is 0, so the refusal comes from the
    // failed Open.
    EXPECT_FALSE(damaged.Verify(7, 1000, sign, 1000));
}

TEST(FormBody, DecodesTheDataFieldOfARequest) {
    static const struct {
        const char* name;
        std::string body;
        bool ok;
        std::string json;  // compact form of the expected request
    } kCases[] = {
        {"encoded object", "data=%7B%22CMD%22%3A16386%2C%22region%22%3A2%7D", true,
         R"({"CMD":16386,"region":2})"},
        {"plus is a space", "data=%7B%22a%22%3A%22x+y%22%7D", true, R"({"a":"x y"})"},
        {"among other fields", "x=1&data=%7B%7D&y=2", true, "{}"},
        {"lower-case hex", "data=%7b%7d", true, "{}"},
        {"no data field", "datum=%7B%7D", false, ""},
        {"not JSON", "data=hello", false, ""},
        {"not an object", "data=%5B%5D", false, ""},
    };
    for (const auto& c : kCases) {
        Json::Value req;
        std::string why;
        ASSERT_EQ(ParseDataBody(c.body, &req, &why), c.ok) << c.name << ": " << why;
        if (c.ok) {
            // Both sides are compared as parsed values, so spacing and member order do not matter.
            Json::Value want;
            Json::Reader().parse(c.json, want);
            EXPECT_EQ(req, want) << c.name;
        }
    }
    EXPECT_EQ(FormDecode("a+b%26c"), "a b&c");
    // Covers both malformed kinds: "%zz" has two characters that are not hex, and "%4" ends before
    // its second digit.
    EXPECT_EQ(FormDecode("%zz%4"), "%zz%4") << "a percent sign without two hex digits stays";
}

}  // namespace
}  // namespace vesk::world
