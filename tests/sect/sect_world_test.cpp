// The world's sect answers called directly on a book of sects: founding and joining with
// their checks and fees, leaving and expulsion, and the ranks: only the master and the
// deputy build, set prices, expel and buy the boosts, and the treasury pays for them.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/json_safe.h"
#include "proto/command_table.h"
#include "world/game/game_data.h"
#include "world/game/sect_handlers.h"

namespace vesk::world::game {
namespace {

namespace mc = vesk::cmd;
// A sect's id is its founder's player id, so the sect founded below is number 10. The JSON strings
// in the tests spell out 10, 12 and 13 as literals, so a change here must be made there too.
constexpr int kMaster = 10;
constexpr int kDeputy = 11;
constexpr int kMember = 12;
constexpr int kOutsider = 13;

// EXPECT rather than ASSERT, since ASSERT returns void and cannot stand in a function with a
// result. After a parse failure the test carries on and is marked failed.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(text, &v)) << text;
    return v;
}

// Each test gets a fresh book with one sect of three players: master, deputy and plain member. The
// outsider has the same starting record but no sect. Handlers' changes show directly in `records`
// and `book`, which the checks read back.
class SectWorldTest : public ::testing::Test {
protected:
    SectWorldTest() {
        for (int id : {kMaster, kDeputy, kMember, kOutsider}) {
            records[id] = Parse(R"({"Gold": 50000, "Lev": 10, "SheJiao": {"baiShiGold": 10}})");
            names[id] = "P" + std::to_string(id);
        }
        // Founding and joining go through the real commands, and in this order, because the joins
        // need sect 10 to exist already.
        EXPECT_EQ(Result(kMaster, mc::CLI_CREATE_SHIMEN, R"({"name": "Oak", "pwd": "secret"})"), 0);
        for (int id : {kDeputy, kMember}) {
            EXPECT_EQ(Result(id, mc::CLI_JION_SHIMEN, R"({"id": 10, "pwd": "secret"})"), 0);
        }
        // The deputy's office and the treasury are written straight into the book. 2000000 gold
        // lets the tests build and buy without first collecting contributions.
        Json::Value& sect = *book.Find(kMaster);
        sect["fuZhangMenId"] = kDeputy;
        sect["fuZhangMenName"] = names[kDeputy];
        sect["gold"] = 2000000;
    }

    // Runs one command as `player` and expects the sect handler to recognise it. `cmd` is written
    // over the parsed message, so the JSON need not name it. An id not set up by the constructor
    // would silently get an empty record and name.
    Outcome Run(int player, int cmd, const std::string& json = "{}") {
        Json::Value msg = Parse(json);
        msg["cmd"] = cmd;
        Sender sender{records[player], names[player], player, now, rng};
        Outcome out;
        EXPECT_TRUE(HandleSectCommand(cmd, msg, sender, book, &out, data)) << cmd;
        return out;
    }
    // Gives the count of the first entry with this item id, without adding up further entries. A
    // missing "Items" reads as an empty bag and gives 0.
    int Count(int player, int itemid) {
        for (const Json::Value& item : records[player]["Items"]) {
            if (NetE::JInt(item, "itemid") == itemid) return NetE::JInt(item, "count");
        }
        return 0;
    }
    // The "result" of the first answer of the command itself.
    int Result(int player, int cmd, const std::string& json = "{}") {
        // Two values mark a missing result: -99 when the command's own answer has no "result",
        // -100 when no answer carries the command. Both also satisfy a check for "not 0".
        Outcome out = Run(player, cmd, json);
        for (const Json::Value& r : out.replies) {
            if (NetE::JInt(r, "cmd") == cmd) return NetE::JInt(r, "result", -99);
        }
        return -100;
    }
    // 0 stands for no sect.
    int SectOf(int player) { return NetE::JInt(records[player]["SheJiao"], "shiMenId"); }
    // Looks the sect up anew each time and dereferences it unchecked, so it may be used only while
    // sect 10 is in the book.
    Json::Value& Sect() { return *book.Find(kMaster); }

    CSectBook book;
    std::map<int, Json::Value> records;
    std::map<int, std::string> names;
    // A fixed time and a fixed seed make end times and random picks the same on every run.
    int64_t now = 1'700'000'000;
    std::mt19937 rng{1};
    // Not owned, and null except in the test that loads the game tables. Commands that need the
    // tables must run after it is set.
    const CGameData* data = nullptr;
};

// Result 1 covers a bad or taken name and a bad password, 2 too little gold, 3 a founder who is
// already a member. Lengths are tried at their edge: an 11-character name passes, 12 fails.
TEST_F(SectWorldTest, FoundingChecksTheNameThePasswordAndTheGold) {
    static const struct {
        const char* name;
        std::string json;
        int gold;
        int result;
    } kCases[] = {
        {"eleven characters", R"({"name": "Elevenchars", "pwd": "abc"})", 50000, 0},
        {"twelve characters", R"({"name": "Twelvechars1", "pwd": "abc"})", 50000, 1},
        {"nine-character password", R"({"name": "Pine", "pwd": "ninechars"})", 50000, 1},
        {"a quote", R"({"name": "Pine'; --", "pwd": "abc"})", 50000, 1},
        {"a name taken", R"({"name": "Oak", "pwd": "abc"})", 50000, 1},
        {"9999 gold", R"({"name": "Pine", "pwd": "abc"})", 9999, 2},
    };
    for (const auto& c : kCases) {
        // The first case really founds a sect, so the sect and the membership are both wiped
        // before each case. Otherwise a later case could fail for belonging to a sect already and
        // not for its own reason.
        book.Remove(kOutsider);
        records[kOutsider] = Parse(R"({"SheJiao": {}})");
        records[kOutsider]["Gold"] = c.gold;
        EXPECT_EQ(Result(kOutsider, mc::CLI_CREATE_SHIMEN, c.json), c.result) << c.name;
        // A successful founder belongs to the sect bearing their own id, 13; a refused one still
        // has none.
        EXPECT_EQ(SectOf(kOutsider), c.result == 0 ? kOutsider : 0) << c.name;
    }
    // Name, password and gold are all acceptable here, which leaves the existing membership as the
    // reason for 3.
    EXPECT_EQ(Result(kMember, mc::CLI_CREATE_SHIMEN, R"({"name": "Elm", "pwd": "abc"})"), 3)
        << "a member founds no second sect";
}

TEST_F(SectWorldTest, JoiningPaysTheFeeAndNeedsThePassword) {
    // The refusals come first, while the outsider still has no sect: 2 for a wrong password, 4 for
    // an unknown sect.
    EXPECT_EQ(Result(kOutsider, mc::CLI_JION_SHIMEN, R"({"id": 10, "pwd": "wrong"})"), 2);
    EXPECT_EQ(Result(kOutsider, mc::CLI_JION_SHIMEN, R"({"id": 99, "pwd": "secret"})"), 4);
    EXPECT_EQ(Result(kOutsider, mc::CLI_JION_SHIMEN, R"({"id": 10, "pwd": "secret"})"), 0);
    // The record began without this total, so 100 is the sum over all three tries.
    EXPECT_EQ(NetE::JInt(records[kOutsider], "ConsumeGold"), 100);
    EXPECT_EQ(SectOf(kOutsider), kMaster);
    // Three players from the set-up plus the newcomer.
    EXPECT_EQ(Sect()["players"].size(), 4u);
    // Nobody hears the password.
    EXPECT_EQ(NetE::JCompact(SectInfo(book, kMaster)).find("secret"), std::string::npos);
}

TEST_F(SectWorldTest, OnlyTheMasterAndTheDeputyDoWhatTheirRankAllows) {
    static const struct {
        const char* name;
        int cmd;
        std::string json;
    } kCases[] = {
        {"build", mc::CLI_RPG_BUILD_SHIMEN, R"({"operaType": 0})"},
        {"spirit tower", mc::CLI_RPG_SHIMEN_BUILD_LLTL, "{}"},
        {"tower prices", mc::CLI_RPG_SHIMEN_LLTL_SELL, R"({"inSell": 1, "outSell": 2})"},
        {"transfer prices", mc::CLI_RPG_SHIMEN_TRANSMIT_SELL, R"({"inSell": 1, "outSell": 2})"},
        {"room", mc::CLI_RPG_SHIMEN_BUILD_MISHI, R"({"type": 0})"},
        {"treatment", mc::CLI_RPG_SHIMEN_SYGH_GXD, R"({"type": 0, "gongXianDu": 5})"},
        {"contribution", mc::CLI_GONG_XIAN_DU_DONATE, R"({"gxdType": 0, "num": 5})"},
        {"golden aura", mc::CLI_RPG_SHIMEN_JINGUANGSHAQI, "{}"},
        {"expel", mc::CLI_KILL_SHIMEN_PLAYER, R"({"playerId": 13})"},
    };
    for (const auto& c : kCases) {
        // A copy, not a reference: comparing `Sect()` with a reference to itself would pass
        // whatever the command changed.
        const Json::Value before = Sect();
        EXPECT_NE(Result(kMember, c.cmd, c.json), 0) << c.name << ": a plain member";
        EXPECT_EQ(Sect(), before) << c.name << ": the sect is as it was";
        EXPECT_NE(Result(kOutsider, c.cmd, c.json), 0) << c.name << ": an outsider";
    }
    // Prices can be set before the tower stands, as it is built only two steps later.
    EXPECT_EQ(Result(kDeputy, mc::CLI_RPG_SHIMEN_LLTL_SELL, R"({"inSell": 3, "outSell": 4})"), 0);
    EXPECT_EQ(NetE::JInt(Sect()["lingLiTaLu"], "inSell"), 3);
    EXPECT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_BUILD_LLTL), 0);
    EXPECT_EQ(NetE::JInt(Sect()["lingLiTaLu"], "level"), 1);
}

TEST_F(SectWorldTest, PricesAndTheTreasuryHaveTheirLimits) {
    // 10000 is the highest price accepted, 10001 is one too many, and negative prices are refused.
    EXPECT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_TRANSMIT_SELL, R"({"inSell": 10001, "outSell": 0})"), 1);
    EXPECT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_LLTL_SELL, R"({"inSell": -1, "outSell": 0})"), 1);
    EXPECT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_TRANSMIT_SELL, R"({"inSell": 10000, "outSell": 0})"), 0);
    // One gold below the boost's price of 1000000. With exactly that sum the purchase passes and
    // leaves 1000000 - 1000000 = 0, so the next one is refused again.
    Sect()["gold"] = 999999;
    EXPECT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_JINGUANGSHAQI), 2);
    Sect()["gold"] = 1000000;
    // `Run` instead of `Result`, because the answer's end time is needed as well as its result.
    Outcome out = Run(kMaster, mc::CLI_RPG_SHIMEN_JINGUANGSHAQI);
    ASSERT_FALSE(out.replies.empty());
    EXPECT_EQ(NetE::JInt(out.replies[0], "result", -1), 0);
    EXPECT_EQ(NetE::JInt64(out.replies[0], "time"), now + sect::kBoostSeconds);
    EXPECT_EQ(NetE::JInt64(Sect(), "gold"), 0);
    EXPECT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_JINGUANGSHAQI), 2) << "the treasury is empty";
}

TEST_F(SectWorldTest, LeavingAndExpulsionEndTheMembershipAndTellTheOthers) {
    Outcome out = Run(kMaster, mc::CLI_KILL_SHIMEN_PLAYER, R"({"playerId": 12})");
    ASSERT_FALSE(out.replies.empty());
    EXPECT_EQ(NetE::JInt(out.replies[0], "result", -1), 0);
    EXPECT_EQ(Sect()["players"].size(), 2u);
    bool told = false;
    // `toPlayers` pairs a recipient's id with a message; `replies` holds what the sender gets.
    for (const auto& [id, msg] : out.toPlayers) told = told || id == kMember;
    EXPECT_TRUE(told) << "the expelled player hears it";
    // Their record still names the sect; loading it drops the membership.
    Outcome info = Run(kMember, mc::CLI_SHIMEN_INFO);
    // Expulsion changes the sect but leaves the player's own record alone until that player's next
    // command clears it. `dirty` reports that the record was changed.
    EXPECT_EQ(SectOf(kMember), 0);
    EXPECT_TRUE(info.dirty);
    EXPECT_EQ(Result(kMaster, mc::CLI_KILL_SHIMEN_PLAYER, R"({"playerId": 10})"), 1)
        << "not oneself";
    // The deputy's departure must also empty the office, or the sect would go on naming someone
    // who has left.
    EXPECT_EQ(Result(kDeputy, mc::CLI_QUIT_SHIMEN), 0);
    EXPECT_EQ(SectOf(kDeputy), 0);
    EXPECT_EQ(NetE::JInt(Sect(), "fuZhangMenId"), 0);
}

TEST_F(SectWorldTest, MembersBuyProductsAtTheMembersPrice) {
    // Adding a product (opera 0) is refused to a plain member with 4. The master adds it, then
    // sets its prices with opera 1.
    EXPECT_EQ(Result(kMember, mc::CLI_RPG_BUILD_SHIMEN_RES, R"({"type": 0, "opera": 0, "itemid": 30001})"), 4);
    ASSERT_EQ(Result(kMaster, mc::CLI_RPG_BUILD_SHIMEN_RES, R"({"type": 0, "opera": 0, "itemid": 30001})"), 0);
    ASSERT_EQ(Result(kMaster, mc::CLI_RPG_BUILD_SHIMEN_RES,
                     R"({"type": 0, "opera": 1, "itemid": 30001, "inSell": 5, "outSell": 50})"), 0);
    static const struct {
        const char* name;
        int player;
        int paid;
    } kCases[] = {{"a member", kMember, 5}, {"an outsider", kOutsider, 50}};
    for (const auto& c : kCases) {
        // The member's total already holds the joining fee, so the difference is checked, not the
        // total.
        const int before = NetE::JInt(records[c.player], "ConsumeGold");
        EXPECT_EQ(Result(c.player, mc::CLI_RPG_DUI_HUAN_RES, R"({"shiMenId": 10, "type": 0, "itemid": 30001})"), 0)
            << c.name;
        EXPECT_EQ(NetE::JInt(records[c.player], "ConsumeGold") - before, c.paid) << c.name;
    }
    // One sale to each of the two buyers leaves 8 in stock.
    EXPECT_EQ(NetE::JInt(Sect()["shenYaoLin"]["items"][0], "num"), 8);
    // The item exists under type 0 only; the same id under type 1 is not found.
    EXPECT_EQ(Result(kMember, mc::CLI_RPG_DUI_HUAN_RES, R"({"shiMenId": 10, "type": 1, "itemid": 30001})"), 1)
        << "no such product";
}

TEST_F(SectWorldTest, RoomsAndTheFurnaceChargeTheirPriceAndGiveTheirItems) {
    CGameData tables;
    std::string error;
    ASSERT_TRUE(tables.Load(std::string(VESK_SOURCE_DIR) + "/res", &error)) << error;
    // `tables` is local to this test, so the pointer must not be used after the test body ends.
    data = &tables;
    ASSERT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_BUILD_MISHI, R"({"type": 0})"), 0);
    ASSERT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_MISHI_SELL, R"({"type": 0, "inSell": 3, "outSell": 30})"), 0);
    static const struct {
        const char* name;
        int player;
        int paid;
    } kCases[] = {{"a member", kMember, 3}, {"an outsider", kOutsider, 30}};
    for (const auto& c : kCases) {
        const int before = NetE::JInt(records[c.player], "ConsumeGold");
        // Use type 3 leads to the room built and priced as type 0, which is why 3 and 30 are
        // charged. The item given is left open; only its name must be filled in.
        Outcome out = Run(c.player, mc::CLI_RPG_SHIMEN_BUILD_USE, R"({"shiMenId": 10, "type": 3})");
        ASSERT_FALSE(out.replies.empty()) << c.name;
        EXPECT_EQ(NetE::JInt(out.replies[0], "result", -1), 0) << c.name;
        EXPECT_FALSE(NetE::JString(out.replies[0], "itemname").empty()) << c.name;
        EXPECT_EQ(NetE::JInt(records[c.player], "ConsumeGold") - before, c.paid) << c.name;
    }
    EXPECT_EQ(Result(kMember, mc::CLI_RPG_SHIMEN_BUILD_USE, R"({"shiMenId": 10, "type": 6, "itemid": 30008})"), 1)
        << "no cauldron built";

    ASSERT_EQ(Result(kMaster, mc::CLI_RPG_SHIMEN_BUILD_BAGUALU), 0);
    const Json::Value& row = tables.Fusion(1);
    ASSERT_TRUE(row.isObject()) << "ronghedanyao.json has fusion 1";
    // "needItems" and "item" are both pairs of item id and count. Reading them from the table
    // keeps the test right when the recipe changes.
    const int used = NetE::JInt(row["needItems"][0]), need = NetE::JInt(row["needItems"][1]);
    const int made = NetE::JInt(row["item"][0]);
    // Replaces the whole bag, including what the room gave, so the counts below come from the
    // furnace alone.
    records[kMember]["Items"] = Parse(R"([{"itemid": )" + std::to_string(used) +
                                      R"(, "count": )" + std::to_string(need - 1) + "}]");
    EXPECT_EQ(Result(kMember, mc::CLI_RPG_SHIMEM_BAGUALU_BUY, R"({"shiMenId": 10, "id": 1})"), 1)
        << "one item short";
    // Exactly enough: the furnace uses up the whole stock, and the product's count equals the
    // recipe's.
    records[kMember]["Items"][0]["count"] = need;
    EXPECT_EQ(Result(kMember, mc::CLI_RPG_SHIMEM_BAGUALU_BUY, R"({"shiMenId": 10, "id": 1})"), 0);
    EXPECT_EQ(Count(kMember, used), 0);
    EXPECT_EQ(Count(kMember, made), NetE::JInt(row["item"][1]));
}

TEST_F(SectWorldTest, TheNoticeTakes139Characters) {
    EXPECT_EQ(Result(kMaster, mc::CLI_CHANGE_SHIMEN,
                     R"({"type": 1, "value": ")" + std::string(139, 'a') + "\"}"), 0);
    EXPECT_EQ(Result(kMaster, mc::CLI_CHANGE_SHIMEN,
                     R"({"type": 1, "value": ")" + std::string(140, 'a') + "\"}"), 1);
    // The refused 140-character notice has not replaced or shortened into the stored one.
    EXPECT_EQ(NetE::JString(Sect(), "gongGao"), std::string(139, 'a'));
}

}  // namespace
}  // namespace vesk::world::game
