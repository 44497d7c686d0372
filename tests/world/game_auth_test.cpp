// The game server's check of the authentication message against the signature and
// the store.
#include "world/game_auth.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "world/account_service.h"
#include "world/auth_signer.h"
#include "world/crypto_util.h"

namespace vesk::world {
namespace {

// Checks CheckGameAuth against a signing key and a store file kept in a fresh temporary folder,
// with two accounts of one character each. One signature is made for alice, and the cases alter
// the account, time, player or shape of the message to see which result comes back. Set-up order
// matters: the store is opened first, then the accounts are created, and their filled-in ids are
// used to create the characters. The second test leaves authentication aside and follows a changed
// record into the store and out again.
class GameAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vesk-game-auth-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        ASSERT_TRUE(signer_.Open(folder_ + "/signing.key"));
        std::string error;
        ASSERT_TRUE(store_.Open(folder_ + "/world.db", &error)) << error;
        ASSERT_EQ(store_.CreateAccount("alice", HashPassword("pw1"), false, &alice_),
                  CWorldStore::Result::kOk);
        ASSERT_EQ(store_.CreateAccount("bob", HashPassword("pw2"), false, &bob_),
                  CWorldStore::Result::kOk);
        ASSERT_EQ(store_.CreateCharacter(alice_.id, "Alice", 0,
                                         CAccountService::NewCharacterRecord(), &aliceRole_),
                  CWorldStore::Result::kOk);
        ASSERT_EQ(store_.CreateCharacter(bob_.id, "Bob", 1, CAccountService::NewCharacterRecord(),
                                         &bobRole_),
                  CWorldStore::Result::kOk);
    }
    void TearDown() override {
        // Closed before the folder goes, so the store is not still using files that are being
        // deleted.
        store_.Close();
        std::filesystem::remove_all(folder_);
    }

    // Nothing here checks that the parts belong together, which lets a case join one account's
    // signature with another's id or character.
    Json::Value Message(int account, uint32_t time, const std::string& sign, int player) {
        Json::Value m(Json::objectValue);
        m["cmd"] = 4097;
        m["accountId"] = account;
        m["time"] = time;
        m["sign"] = sign;
        m["playerId"] = player;
        return m;
    }

    std::string folder_;
    CAuthSigner signer_;
    CWorldStore store_;
    AccountRow alice_, bob_;
    CharacterRow aliceRole_, bobRole_;
};

TEST_F(GameAuthTest, AcceptsOnlyTheSignedAccountsOwnCharacter) {
    // The check is given this time as an argument, so the outcome does not depend on the machine's
    // clock.
    const int64_t now = 1'700'000'000;
    const uint32_t t = static_cast<uint32_t>(now - 60);
    // The signature covers the account id and the time but not the player. That is why a changed
    // account or time gives kBadSignature, while another player id under a good signature gets as
    // far as kNoCharacter.
    const std::string sign = signer_.Sign(alice_.id, t);
    Json::Value textTime = Message(alice_.id, t, sign, aliceRole_.id);
    // The digits stay the same; only the JSON type changes from number to text.
    textTime["time"] = std::to_string(t);
    Json::Value noSign = Message(alice_.id, t, sign, aliceRole_.id);
    noSign.removeMember("sign");
    const struct {
        const char* name;
        Json::Value message;
        GameAuthResult want;
    } kCases[] = {
        {"alice as signed", Message(alice_.id, t, sign, aliceRole_.id), GameAuthResult::kOk},
        {"bob's character with alice's signature", Message(alice_.id, t, sign, bobRole_.id),
         GameAuthResult::kNoCharacter},
        {"alice's signature claimed by bob", Message(bob_.id, t, sign, bobRole_.id),
         GameAuthResult::kBadSignature},
        {"another time", Message(alice_.id, t - 1, sign, aliceRole_.id),
         GameAuthResult::kBadSignature},
        {"a player that does not exist", Message(alice_.id, t, sign, 9999),
         GameAuthResult::kNoCharacter},
        {"time as a text", textTime, GameAuthResult::kMalformed},
        {"no signature", noSign, GameAuthResult::kMalformed},
        {"not an object", Json::Value("4097"), GameAuthResult::kMalformed},
    };
    for (const auto& c : kCases) {
        // A new row for each case, so a name filled in by an accepted case cannot carry over to a
        // later one.
        CharacterRow role;
        EXPECT_EQ(CheckGameAuth(signer_, store_, c.message, now, &role), c.want) << c.name;
        if (c.want == GameAuthResult::kOk) {
            EXPECT_EQ(role.name, "Alice") << c.name;
        }
    }
}

TEST_F(GameAuthTest, TheGameServerSavesProgressIntoTheRecordTheServiceHandsOut) {
    CharacterRow role;
    ASSERT_TRUE(store_.FindCharacter(aliceRole_.id, &role));
    role.record["Gold"] = 12345;
    role.record["UserName"] = "Mallory";  // the columns hold the name, not the record
    ASSERT_TRUE(store_.SaveCharacterRecord(role.id, role.record));
    // Read into a second row, and by account instead of by character id, so the values compared
    // come from the store and not from the copy edited above.
    CharacterRow again;
    ASSERT_TRUE(store_.FindCharacterOfAccount(alice_.id, &again));
    EXPECT_EQ(again.record["Gold"].asInt(), 12345);
    EXPECT_EQ(again.record["UserName"].asString(), "Alice");
}

}  // namespace
}  // namespace vesk::world
