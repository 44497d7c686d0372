// The account service over real HTTPS: every CMD's success and refusal, the
// log-in session, guests, restarts and garbage bodies.
#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/clock.h"
#include "net/json_safe.h"
#include "tests/world/world_fixture.h"
#include "world/crypto_util.h"

namespace vesk::world::testing {
namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

// Turns request text into JSON for the tests below, which post it to the account service and
// compare the reply, where an ERR of "no" means success. The session lives in the fixture's cookie
// file between requests, so the order of requests matters, and deleting that file ends the session
// for the client. Text that does not parse is recorded as a failure with the text shown, but the
// test goes on with whatever the value then holds.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(text, &v)) << text;
    return v;
}

// A world with one guest account, logged in through both steps, with a character.
class AccountTest : public WorldTest {
protected:
    // Sets the level in the stored record of the account's role.
    void SetRoleLevel(int lev) {
        // Writes to the store directly, past the service, so a test can change the level between
        // two requests. It needs roleId_, which SetUp fills last. A failed ASSERT here leaves only
        // this helper; the calling test goes on.
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(roleId_, &row));
        row.record["Lev"] = lev;
        ASSERT_TRUE(world_->store().SaveCharacterRecord(roleId_, row.record));
    }
    // Each step needs the one before: 4097 hands out the name and password, the log-in opens the
    // session, 16388 creates the character in that session, and 16387 reads back its UserID.
    void SetUp() override {
        WorldTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked
        // for here before the world is used.
        if (HasFatalFailure()) return;
        Json::Value reply;
        PostAccount(0, Parse(R"({"CMD":4097,"region":0})"), &reply);
        ASSERT_EQ(JString(reply, "ERR"), "no");
        name_ = JString(reply, "Name");
        pwd_ = JString(reply, "Pwd");
        // login_ keeps the first step's reply; its ID, Time and Sign are used again by Request and
        // by the signature tests.
        ASSERT_TRUE(LogIn(name_, pwd_, &login_));
        PostAccount(1, Parse(R"({"CMD":16388,"UserName":"Hero","Sex":1,"region":0})"), &reply);
        ASSERT_EQ(JString(reply, "ERR"), "no");
        PostAccount(1, Parse(R"({"CMD":16387,"region":0})"), &reply);
        ASSERT_EQ(JString(reply, "ERR"), "no");
        roleId_ = JInt(reply, "UserID");
    }

    // Both log-in steps, as the client's AuthUser makes them (cookie file deleted first).
    bool LogIn(const std::string& name, const std::string& pwd, Json::Value* first) {
        // Without this an earlier session could answer for the new log-in. It also means that a
        // failed LogIn leaves the test with no session at all, not with the previous one.
        std::filesystem::remove(cookieFile_);
        Json::Value req(Json::objectValue), reply;
        req["CMD"] = 4099;
        req["Name"] = name;
        req["Pwd"] = pwd;
        req["log"] = "0123456789abcdef0123456789abcdef";
        req["platform"] = 1;
        req["region"] = 0;
        PostAccount(0, req, first);
        // A refusal ends here with the reply left in *first, so the caller can still read its ERR;
        // the second step has nothing to send without a signature.
        if (JString(*first, "ERR") != "no") return false;
        Json::Value step2(Json::objectValue);
        step2["CMD"] = 16385;
        // ID, Time and Sign go back exactly as they came: the signature covers the id and the
        // time, so a change in either would be refused.
        step2["AccountID"] = JInt(*first, "ID");
        step2["Time"] = NetE::JUInt(*first, "Time");
        step2["Sign"] = JString(*first, "Sign");
        step2["KROCoin"] = JInt(*first, "KROCoin");
        step2["ConsumeKROCoin"] = JInt(*first, "ConsumeKROCoin");
        step2["region"] = 0;
        PostAccount(1, step2, &reply);
        return JString(reply, "ERR") == "no";
    }

    // The request text with $NAME, $PWD, $ID, $TIME, $SIGN and $ROLE filled in.
    Json::Value Request(std::string text) {
        // Replaces every occurrence, searching from the start again after each one, so a value
        // must not contain its own key. Values go in unescaped: $ID, $TIME and $ROLE stand bare as
        // numbers, while $NAME, $PWD and $SIGN need the quotes already in the request text.
        auto put = [&](const std::string& key, const std::string& value) {
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        };
        put("$NAME", name_);
        put("$PWD", pwd_);
        put("$ID", std::to_string(JInt(login_, "ID")));
        put("$TIME", std::to_string(NetE::JUInt(login_, "Time")));
        put("$SIGN", JString(login_, "Sign"));
        put("$ROLE", std::to_string(roleId_));
        return Parse(text);
    }

    // Name and password of the guest made in SetUp. They are not updated when a test changes the
    // password, so from then on they are the old ones.
    std::string name_, pwd_;
    Json::Value login_;
    int roleId_ = 0;
};

TEST_F(AccountTest, EveryCommandAnswersWithTheFieldsTheClientReads) {
    // In order: later cases build on the state earlier ones leave.
    static const struct {
        const char* name;
        // Which of the service's paths gets the request: in this table 0 takes the guest, log-in,
        // e-mail and password commands, 1 the game step and the player's commands, 2 the
        // advertisements. A CMD sent to the wrong one is refused.
        int path;
        const char* request;
        bool ok;
        // The e-mail cases use it: 0 for success, 1 for a wrong password, 2 for an address that is
        // unusable or not there.
        int result;          // expected "result", -1: not checked
        const char* fields;  // members the reply must carry, comma-separated
    } kCases[] = {
        {"load the player record", 1, R"({"CMD":16387})", true, -1,
         "UserName,UserID,Sex,SysPhoto,Expe,Lev,VIPLev,VIPDate,Gold,ConsumeGold,KROCoin,"
         "ConsumeKROCoin,ActivityPoint,LoginCount,OnlineTime,changeNameGold,FriendList,Items,"
         "Tasks,Pets,Maps,SheJiao,JinYan"},
        {"server list", 1, R"({"CMD":16386})", true, -1, "Data"},
        {"second character refused", 1, R"({"CMD":16388,"UserName":"Other","Sex":0})", false, -1,
         ""},
        {"character with a text sex refused", 1, R"({"CMD":16388,"UserName":"Other","Sex":"1"})",
         false, -1, ""},
        {"rename", 1, R"({"CMD":16389,"UserName":"Renamed","Sex":0})", true, -1, "UserName,Sex"},
        {"rename with an empty name refused", 1, R"({"CMD":16389,"UserName":"","Sex":0})", false,
         -1, ""},
        {"suggestion", 1,
         R"({"CMD":16390,"roleId":$ROLE,"name":"Renamed","content":"more bosses"})", true, -1, ""},
        {"suggestion for another role refused", 1,
         R"({"CMD":16390,"roleId":999999,"name":"x","content":"more bosses"})", false, -1, ""},
        {"suggestion without content refused", 1, R"({"CMD":16390,"roleId":$ROLE,"name":"x"})",
         false, -1, ""},
        {"game step with a forged signature refused", 1,
         R"({"CMD":16385,"AccountID":$ID,"Time":$TIME,"Sign":"00ff"})", false, -1, ""},
        {"game step for another account refused", 1,
         R"({"CMD":16385,"AccountID":999,"Time":$TIME,"Sign":"$SIGN"})", false, -1, ""},
        {"game step again", 1, R"({"CMD":16385,"AccountID":$ID,"Time":$TIME,"Sign":"$SIGN"})", true,
         -1, ""},
        {"bind e-mail with a wrong password refused", 0,
         R"({"CMD":4100,"Name":"$NAME","Pwd":"0000","mailName":"hero@example.net"})", false, 1, ""},
        {"bind an unusable address refused", 0,
         R"({"CMD":4100,"Name":"$NAME","Pwd":"$PWD","mailName":"no-at-sign"})", false, 2, ""},
        {"bind e-mail", 0,
         R"({"CMD":4100,"Name":"$NAME","Pwd":"$PWD","mailName":"hero@example.net"})", true, 0,
         "result"},
        {"unbind with a wrong password refused", 0,
         R"({"CMD":4132,"Account":"$NAME","Pwd":"0000"})", false, 1, ""},
        {"unbind e-mail", 0, R"({"CMD":4132,"Account":"$NAME","Pwd":"$PWD"})", true, 0, "result"},
        {"unbind without an address refused", 0, R"({"CMD":4132,"Account":"$NAME","Pwd":"$PWD"})",
         false, 2, ""},
        {"reset without an address refused", 0, R"({"CMD":4103,"Name":"$NAME"})", false, -1, ""},
        {"reset for an unknown account refused", 0, R"({"CMD":4103,"Name":"nobody-here"})", false,
         -1, ""},
        {"advertisements", 2, R"({"CMD":8201,"begin":0,"num":10,"mcode":"m","ver":2})", true, -1,
         "data"},
        {"advertisements of another version refused", 2,
         R"({"CMD":8201,"begin":0,"num":10,"mcode":"m","ver":1})", false, -1, ""},
        {"claim of an unknown advertisement", 2, R"({"CMD":8208,"id":77,"mcode":"m"})", true, -1,
         "score"},
        {"another guest", 0, R"({"CMD":4097})", true, -1, "ID,Name,Pwd"},
        {"unknown CMD refused", 1, R"({"CMD":12345})", false, -1, ""},
        {"CMD on the wrong path refused", 0, R"({"CMD":16387})", false, -1, ""},
        {"log-in with a wrong password refused", 0, R"({"CMD":4099,"Name":"$NAME","Pwd":"9999"})",
         false, -1, ""},
        {"log-in of an unknown name refused", 0, R"({"CMD":4099,"Name":"nobody","Pwd":"9999"})",
         false, -1, ""},
        {"password change with a wrong password refused", 0,
         R"({"CMD":4102,"Name":"$NAME","Pwd":"0000","newPwd":"4321"})", false, -1, ""},
        {"password change to a too short one refused", 0,
         R"({"CMD":4102,"Name":"$NAME","Pwd":"$PWD","newPwd":"12"})", false, -1, ""},
        {"password change", 0, R"({"CMD":4102,"Name":"$NAME","Pwd":"$PWD","newPwd":"4321"})", true,
         -1, ""},
    };
    // The e-mail cases show why the order counts: the address is bound, the first unbind removes
    // it, and so the second unbind gets result 2 and the reset is refused. The password change has
    // to stay last, because $PWD is filled from pwd_ and would be wrong for any case after it.
    for (const auto& c : kCases) {
        Json::Value reply;
        HttpResult http = PostAccount(c.path, Request(c.request), &reply);
        ASSERT_EQ(http.code, CURLE_OK) << c.name;
        // A refusal is an ordinary reply too: the HTTP status stays 200 and only ERR tells the two
        // apart.
        EXPECT_EQ(http.status, 200) << c.name;
        ASSERT_TRUE(reply.isObject()) << c.name << ": " << http.body;
        std::string err = JString(reply, "ERR");
        if (c.ok) {
            EXPECT_EQ(err, "no") << c.name << ": " << http.body;
        } else {
            // An empty ERR fails here as well, so a reply that lacks the member does not pass for
            // a refusal.
            EXPECT_FALSE(err.empty() || err == "no") << c.name << ": " << http.body;
        }
        if (c.result >= 0) {
            // The default of -1 can't equal an expected result of 0 or more, so a missing member
            // fails the check.
            EXPECT_EQ(JInt(reply, "result", -1), c.result) << c.name;
        }
        std::stringstream fields(c.fields);
        // An empty list gives no turns, so cases with "" check no members.
        for (std::string f; std::getline(fields, f, ',');) {
            EXPECT_TRUE(NetE::JHas(reply, f.c_str())) << c.name << ": no " << f;
        }
    }
    // The last case changed the password: only the new one logs in now.
    Json::Value reply;
    EXPECT_FALSE(LogIn(name_, pwd_, &reply));
    EXPECT_TRUE(LogIn(name_, "4321", &reply));
}

TEST_F(AccountTest, LogInRepliesCarryWhatTheGameServerChecks) {
    EXPECT_EQ(JString(login_, "AccountName"), name_);
    EXPECT_NE(JString(login_, "EMail").find("@temp"), std::string::npos)
        << "an account without an address gets the placeholder";
    int id = JInt(login_, "ID");
    uint32_t time = NetE::JUInt(login_, "Time");
    std::string sign = JString(login_, "Sign");
    int64_t now = NetE::EUnixTime();
    EXPECT_TRUE(world_->signer().Verify(id, time, sign, now));
    // Moving the id or the time by one must break the signature, which shows that it covers both.
    EXPECT_FALSE(world_->signer().Verify(id + 1, time, sign, now));
    EXPECT_FALSE(world_->signer().Verify(id, time + 1, sign, now));
}

TEST_F(AccountTest, RequestsAfterTheLogInNeedBothSteps) {
    // A fresh cookie file: no session at all.
    std::filesystem::remove(cookieFile_);
    Json::Value reply;
    PostAccount(1, Parse(R"({"CMD":16387})"), &reply);
    EXPECT_EQ(JString(reply, "ERR"), "noSession");

    // Only the first step: the player record still stays closed.
    Json::Value req = Request(R"({"CMD":4099,"Name":"$NAME","Pwd":"$PWD"})");
    // This log-in stops after the first step, and the same request as before must still get the
    // same refusal. The optional members that LogIn sends, such as log and platform, are left out
    // and the step succeeds without them.
    PostAccount(0, req, &reply);
    ASSERT_EQ(JString(reply, "ERR"), "no");
    PostAccount(1, Parse(R"({"CMD":16387})"), &reply);
    EXPECT_EQ(JString(reply, "ERR"), "noSession");
}

TEST_F(AccountTest, AWrongPasswordOpensNoSession) {
    std::filesystem::remove(cookieFile_);
    Json::Value reply;
    HttpResult http =
        PostAccount(0, Request(R"({"CMD":4099,"Name":"$NAME","Pwd":"0000"})"), &reply);
    EXPECT_EQ(JString(reply, "ERR"), "authFail");
    // A refused log-in must leave nothing to go on with: no cookie for a session and, below, no
    // signature for the second step.
    EXPECT_EQ(http.headers.find("Set-Cookie"), std::string::npos);
    EXPECT_FALSE(NetE::JHas(reply, "Sign"));
}

TEST_F(AccountTest, GuestsGetTheGuestPasswordStoredAsASaltedHash) {
    EXPECT_EQ(pwd_, vesk::Settings().guestPassword);
    AccountRow account;
    ASSERT_TRUE(world_->store().FindAccount(name_, &account));
    EXPECT_TRUE(account.guest);
    // rfind with position 0 can match only at the very start, so this asks whether the hash begins
    // with the scheme's name.
    EXPECT_EQ(account.pwdHash.rfind("pbkdf2-sha256$", 0), 0u) << account.pwdHash;
    EXPECT_TRUE(CheckPassword(pwd_, account.pwdHash));

    // The password appears nowhere in the store's files.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir_)) {
        // Matches by the start of the name, so files the database keeps beside world.db under a
        // longer name are read as well.
        if (entry.path().filename().string().rfind("world.db", 0) != 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The quote in front limits the search to a quoted value that starts with the password;
        // the same characters inside a number or a hash do not count.
        EXPECT_EQ(bytes.find("\"" + pwd_), std::string::npos) << entry.path();
    }

    // A new guest has no character yet: the client then creates one.
    Json::Value reply, login;
    PostAccount(0, Parse(R"({"CMD":4097})"), &reply);
    // This log-in replaces the fixture's session, so the next request is answered for the new
    // guest.
    ASSERT_TRUE(LogIn(JString(reply, "Name"), JString(reply, "Pwd"), &login));
    PostAccount(1, Parse(R"({"CMD":16387})"), &reply);
    // "noCreate" differs from "noSession": the session is good, there is just no character to
    // load.
    EXPECT_EQ(JString(reply, "ERR"), "noCreate");
}

TEST_F(AccountTest, AccountsAndCharactersSurviveARestart) {
    StopWorld();
    StartWorld();
    // Stops the test if the world did not come up again, since the lines below use it.
    ASSERT_TRUE(world_);
    Json::Value login, reply;
    ASSERT_TRUE(LogIn(name_, pwd_, &login));
    // The same account id and, below, the same character id show that the rows were read back, not
    // made anew.
    EXPECT_EQ(JInt(login, "ID"), JInt(login_, "ID"));
    PostAccount(1, Parse(R"({"CMD":16387})"), &reply);
    EXPECT_EQ(JString(reply, "UserName"), "Hero");
    EXPECT_EQ(JInt(reply, "UserID"), roleId_);
    // The signing key is kept too: a signature from before still verifies.
    EXPECT_TRUE(world_->signer().Verify(JInt(login_, "ID"), NetE::JUInt(login_, "Time"),
                                        JString(login_, "Sign"), NetE::EUnixTime()));
}

TEST_F(AccountTest, ARenameCostsItsPriceAndRaisesTheNext) {
    Json::Value before, reply, after;
    PostAccount(1, Parse(R"({"CMD":16387})"), &before);
    int price = JInt(before, "changeNameGold");
    // With a price of 0 the sums below would hold even if nothing were charged.
    ASSERT_GT(price, 0);
    PostAccount(1, Parse(R"({"CMD":16389,"UserName":"Second","Sex":1})"), &reply);
    ASSERT_EQ(JString(reply, "ERR"), "no");
    PostAccount(1, Parse(R"({"CMD":16387})"), &after);
    EXPECT_EQ(JString(after, "UserName"), "Second");
    // With a price of 100, ConsumeGold rises by 100 and the next price becomes 1000.
    EXPECT_EQ(JInt(after, "ConsumeGold"), JInt(before, "ConsumeGold") + price);
    EXPECT_EQ(JInt(after, "changeNameGold"), price * 10);
    // Five hundred gold, one hundred spent: the next rename at a thousand is refused.
    PostAccount(1, Parse(R"({"CMD":16389,"UserName":"Third","Sex":1})"), &reply);
    EXPECT_EQ(JString(reply, "ERR"), "goldNotEnough");
}

TEST_F(AccountTest, ACharacterNameIsTakenOnlyOnce) {
    Json::Value reply, login;
    // A second guest is needed, because an account that already has a character is refused another
    // whatever the name.
    PostAccount(0, Parse(R"({"CMD":4097})"), &reply);
    ASSERT_TRUE(LogIn(JString(reply, "Name"), JString(reply, "Pwd"), &login));
    PostAccount(1, Parse(R"({"CMD":16388,"UserName":"hero","Sex":0})"), &reply);
    EXPECT_EQ(JString(reply, "ERR"), "nameTaken") << "names differ only in case";
}

TEST_F(AccountTest, AResetMailsANewPasswordThatReplacesTheOldOnFirstUse) {
    Json::Value reply;
    // An address has to be bound first: a reset for an account without one is refused.
    PostAccount(0,
                Request(R"({"CMD":4100,"Name":"$NAME","Pwd":"$PWD","mailName":"h@example.net"})"),
                &reply);
    ASSERT_EQ(JString(reply, "ERR"), "no");
    // The request carries a name and no password, so anyone can send it. That is why asking for a
    // reset must not cancel the old password.
    PostAccount(0, Request(R"({"CMD":4103,"Name":"$NAME"})"), &reply);
    ASSERT_EQ(JString(reply, "ERR"), "no");

    // The mail is read from a file under the data directory, named after the account's id.
    std::string mailPath = dataDir_ + "/mail/reset-" + std::to_string(JInt(login_, "ID")) + ".txt";
    std::ifstream in(mailPath);
    ASSERT_TRUE(in) << mailPath;
    std::string mail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "New password: ";
    size_t at = mail.find(key);
    ASSERT_NE(at, std::string::npos);
    // Takes the text from the end of the key to the end of its line. The key has 14 characters, so
    // with the key at 20 and the line break at 42 this reads from 34 and takes 42 - 20 - 14 = 8
    // characters.
    std::string fresh = mail.substr(at + key.size(), mail.find('\n', at) - at - key.size());
    EXPECT_NE(mail.find("h@example.net"), std::string::npos);

    Json::Value login;
    // The old password has to be tried before the fresh one, because the first use of the fresh
    // one retires it.
    EXPECT_TRUE(LogIn(name_, pwd_, &login)) << "a stranger's reset locks nobody out";
    EXPECT_TRUE(LogIn(name_, fresh, &login));
    EXPECT_FALSE(LogIn(name_, pwd_, &login)) << "the old password is gone once the new is used";
}

TEST_F(AccountTest, AnAdvertisementRewardsAnAccountOnceWhateverDeviceItNames) {
    // The last value, 5, is the score that a paid claim brings.
    ASSERT_TRUE(world_->store().AddAdvert(AdvertRow{0, "Welcome", "Read me to the end.", "", 5}));
    SetRoleLevel(6);  // points for reading go to levels above 5
    // The clock has to be in place before the list is requested, since the reading time counts
    // from that list.
    NetE::ScopedManualClock clock(1'700'000'000'000ULL);
    Json::Value reply;
    PostAccount(2, Parse(R"({"CMD":8201,"begin":0,"num":10,"mcode":"dev","ver":2})"), &reply);
    ASSERT_EQ(NetE::JSize(JMember(reply, "data")), 1u);
    // The id is taken from the list, as the row was added with 0 in its place.
    int id = JInt(NetE::JAt(JMember(reply, "data"), 0), "id");
    clock.clock().Advance(2000);  // read for two seconds
    static const struct {
        const char* name;
        const char* device;
        int score;
    } kCases[] = {
        {"the first claim", "dev", 5},
        {"the same device again", "dev", 0},
        {"another device code from the same account", "dev2", 0},
        {"no device code", "", 0},
    };
    // Only the first pass pays. The others change or empty the device code and still get 0, so the
    // reward hangs on the account and not on the device.
    for (const auto& c : kCases) {
        Json::Value claim(Json::objectValue);
        claim["CMD"] = 8208;
        claim["id"] = id;
        claim["mcode"] = c.device;
        PostAccount(2, claim, &reply);
        // A missing score reads as -9, so it can't pass for the expected 0.
        EXPECT_EQ(JInt(reply, "score", -9), c.score) << c.name;
    }
    Json::Value login;
    // login_ holds the balance from before the claims, so a new log-in is needed to see the
    // present one. A rise of exactly 5 shows that the three later claims added nothing.
    ASSERT_TRUE(LogIn(name_, pwd_, &login));
    EXPECT_EQ(JInt(login, "CsIntegral"), JInt(login_, "CsIntegral") + 5);
}

TEST_F(AccountTest, AnAdvertisementPaysAfterAReadingAgainAfterSixHoursAndAboveLevelFive) {
    ASSERT_TRUE(world_->store().AddAdvert(AdvertRow{0, "Welcome", "Read me to the end.", "", 5}));
    NetE::ScopedManualClock clock(1'700'000'000'000ULL);
    Json::Value reply;
    PostAccount(2, Parse(R"({"CMD":8201,"begin":0,"num":10,"mcode":"dev","ver":2})"), &reply);
    const int id = JInt(NetE::JAt(JMember(reply, "data"), 0), "id");
    Json::Value claim(Json::objectValue);
    claim["CMD"] = 8208;
    claim["id"] = id;
    claim["mcode"] = "dev";
    // With the level already high enough, the reading time is the only thing left to refuse the
    // first claim.
    SetRoleLevel(6);
    PostAccount(2, claim, &reply);
    EXPECT_EQ(JString(reply, "ERR"), "readOutTime") << "claimed as soon as the list came";
    clock.clock().Advance(2000);
    // Now enough time has passed and the level is the only obstacle: 5 is still too low, 6 is
    // enough. Neither refusal uses up the reward, as the first case below still pays.
    SetRoleLevel(5);
    PostAccount(2, claim, &reply);
    EXPECT_EQ(JString(reply, "ERR"), "levNoEnough");
    SetRoleLevel(6);
    static const struct {
        const char* name;
        uint64_t advanceMs;
        int score;
    } kCases[] = {
        {"the first claim, two seconds after the list", 0, 5},
        {"one second short of six hours", 21599'000, 0},
        {"six hours after the paid one", 1'000, 5},
    };
    // The advances add up: 0 s pays 5, 21,599 s is one second short and pays 0, and one more
    // second makes 21,600 s, six hours, and pays again. The refused claim in between did not
    // restart the wait, and no new list was needed.
    for (const auto& c : kCases) {
        clock.clock().Advance(c.advanceMs);
        PostAccount(2, claim, &reply);
        EXPECT_EQ(JInt(reply, "score", -9), c.score) << c.name;
    }
    PostAccount(2, Parse(R"({"CMD":8201,"begin":0,"num":10,"mcode":"dev","ver":2})"), &reply);
    // The manual clock has stood still since the last paid claim, so the stored time and the
    // present time must be equal.
    EXPECT_EQ(NetE::JInt64(NetE::JAt(JMember(reply, "data"), 0), "lastReadTime"),
              NetE::EUnixTime())
        << "the list tells the time of the last paid reading";
}

TEST_F(AccountTest, CharacterNamesRefuseInvisibleAndControlCharacters) {
    static const struct {
        const char* name;
        std::string userName;
        bool ok;
    } kCases[] = {
        {"right-to-left override", "Evil\u202Eoh", false},
        {"zero-width space", "Her\u200Bo", false},
        {"byte order mark", "\uFEFFHero", false},
        {"next line (C1 control)", "Hero\u0085", false},
        {"left-to-right isolate", "\u2066Hero", false},
        {"no-break space", "Her\u00A0o", false},
        {"hangul filler", "\u3164", false},
        {"one space", " ", false},
        {"only spaces", "   ", false},
        {"a space in front", " Hero", false},
        {"a space at the end", "Hero ", false},
        {"a space inside", "Guest guest123456", true},
        {"accents", "H\u00E9ros", true},
        {"chinese", "\u52C7\u8005", true},
    };
    for (const auto& c : kCases) {
        Json::Value reply;
        // A rename of the existing character; the rename price grows, so gold is given.
        CharacterRow role;
        ASSERT_TRUE(world_->store().FindCharacter(roleId_, &role));
        role.record["Gold"] = 1'000'000'000;
        // An accepted rename raises the price tenfold; setting it back to 1 each time keeps a
        // refusal from being about gold instead of the name.
        role.record["changeNameGold"] = 1;
        ASSERT_TRUE(world_->store().SaveCharacterRecord(roleId_, role.record));
        // The name is pasted into the JSON text as it stands, so a case must not contain a quote
        // or a backslash.
        PostAccount(1, Parse(R"({"CMD":16389,"Sex":0,"UserName":")" + c.userName + R"("})"),
                    &reply);
        // Compares two truth values, so any ERR other than "no" counts as a refusal.
        EXPECT_EQ(JString(reply, "ERR") == "no", c.ok) << c.name << ": " << JString(reply, "ERR");
    }
    // A new account's first character is held to the same rule.
    Json::Value guest, login, reply;
    PostAccount(0, Parse(R"({"CMD":4097})"), &guest);
    ASSERT_TRUE(LogIn(JString(guest, "Name"), JString(guest, "Pwd"), &login));
    PostAccount(1, Parse(R"({"CMD":16388,"UserName":"A\u202Eb","Sex":0})"), &reply);
    EXPECT_EQ(JString(reply, "ERR"), "createErr");
    PostAccount(1, Parse(R"({"CMD":16388,"UserName":" ","Sex":0})"), &reply);
    EXPECT_EQ(JString(reply, "ERR"), "createErr");
}

TEST_F(AccountTest, TheServerListPointsAtTheGameServer) {
    Json::Value reply;
    PostAccount(1, Parse(R"({"CMD":16386})"), &reply);
    const Json::Value& server = NetE::JAt(JMember(reply, "Data"), 0);
    in_addr addr{};
    ASSERT_EQ(inet_pton(AF_INET, address_.c_str(), &addr), 1);
    EXPECT_EQ(NetE::JUInt(server, "IP"), ntohl(addr.s_addr)) << "most significant octet first";
    EXPECT_EQ(JInt(server, "Port"), vesk::Settings().gamePort);
    EXPECT_GT(JInt(server, "ServerID"), 2) << "ids up to 2 are hidden test servers";
}

// Uses the plain WorldTest, so the guest has no character and a live session answers "noCreate" to
// a load, while an ended one answers "noSession". The log-in steps are written out because LogIn
// belongs to AccountTest.
TEST_F(WorldTest, ASessionEndsAfterItsIdleTimeOnly) {
    NetE::ScopedManualClock clock;
    Json::Value guest, login, reply;
    PostAccount(0, Parse(R"({"CMD":4097})"), &guest);
    Json::Value req(Json::objectValue);
    req["CMD"] = 4099;
    req["Name"] = JString(guest, "Name");
    req["Pwd"] = JString(guest, "Pwd");
    PostAccount(0, req, &login);
    ASSERT_EQ(JString(login, "ERR"), "no");
    Json::Value step2(Json::objectValue);
    step2["CMD"] = 16385;
    step2["AccountID"] = JInt(login, "ID");
    step2["Time"] = NetE::JUInt(login, "Time");
    step2["Sign"] = JString(login, "Sign");
    PostAccount(1, step2, &reply);
    ASSERT_EQ(JString(reply, "ERR"), "no");

    const uint64_t hour = 3600 * 1000;
    static const struct {
        const char* name;
        uint64_t idle;
        const char* err;
    } kCases[] = {
        {"right away", 0, "noCreate"},
        {"eleven hours later", 11 * hour, "noCreate"},
        {"another eleven hours later", 11 * hour, "noCreate"},
        {"thirteen idle hours later", 13 * hour, "noSession"},
    };
    // Each request restarts the idle time. The third comes 22 hours after the log-in but only 11
    // after the one before, so the session lives; the fourth comes after 13 idle hours and finds
    // it ended. The limit thus lies between 11 and 13 hours.
    for (const auto& c : kCases) {
        clock.Advance(c.idle);
        PostAccount(1, Parse(R"({"CMD":16387})"), &reply);
        EXPECT_EQ(JString(reply, "ERR"), c.err) << c.name;
    }
    // The signature has aged past its day as well: the game step is refused.
    PostAccount(0, req, &reply);
    ASSERT_EQ(JString(reply, "ERR"), "no");
    PostAccount(1, step2, &reply);
    EXPECT_EQ(JString(reply, "ERR"), "authFail");
}

// Runs on the plain WorldTest because AccountTest would already have created an account, and the
// checks at the end count on an empty store.
TEST_F(WorldTest, GarbageBodiesAreRefusedAndChangeNothing) {
    static const struct {
        const char* name;
        std::string body;
    } kCases[] = {
        {"no data field", "junk"},
        {"empty data", "data="},
        {"broken JSON", "data=%7B%22CMD%22%3A"},
        {"an array", "data=%5B4097%5D"},
        {"a text", "data=%22hello%22"},
        {"CMD as a text", "data=%7B%22CMD%22%3A%224097%22%7D"},
        {"CMD as a real", "data=%7B%22CMD%22%3A4097.5%7D"},
        {"a huge CMD", "data=%7B%22CMD%22%3A99999999999999999999%7D"},
        {"binary bytes", std::string("data=\x01\xff\xfe%00%ff", 11)},
        {"a name of the wrong kind", "data=%7B%22CMD%22%3A4099%2C%22Name%22%3A%5B1%5D%7D"},
        {"a percent sign without digits", "data=%7B%22CMD%22%3A%ZZ%7D"},
        {"far too long", "data=" + std::string(200000, 'x')},
    };
    for (const auto& c : kCases) {
        // Sends the body exactly as written, without the wrapping that PostAccount does. The
        // bodies are percent-encoded by hand: the broken JSON case stands for {"CMD": with nothing
        // after it.
        HttpResult http = PostRaw(0, c.body);
        ASSERT_EQ(http.code, CURLE_OK) << c.name;
        Json::Value reply;
        if (http.status == 200) {
            ASSERT_TRUE(NetE::JParse(http.body, &reply)) << c.name;
            // The default "no" makes a reply without ERR fail.
            EXPECT_NE(JString(reply, "ERR", "no"), "no") << c.name;
        } else {
            // 413 is HTTP's status for a body that is too large; no other error status is
            // accepted.
            EXPECT_EQ(http.status, 413) << c.name;
        }
    }
    // Nothing was created, and the service still answers.
    AccountRow account;
    EXPECT_FALSE(world_->store().FindAccountById(1, &account));
    Json::Value reply;
    PostAccount(0, Parse(R"({"CMD":4097})"), &reply);
    EXPECT_EQ(JString(reply, "ERR"), "no");
    // The first real guest gets id 1, so none of the refused bodies used up an id.
    EXPECT_EQ(JInt(reply, "ID"), 1);
}

}  // namespace
}  // namespace vesk::world::testing
