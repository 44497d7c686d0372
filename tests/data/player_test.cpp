/*
 * Exercises CPlayer against a small species and item table. The fixture writes enciphered tables
 * into a temporary folder, loads them through CRes and links that to the player. The tests then
 * set the player's public fields or apply server-style JSON, and read back prices, effective pet
 * values, equipment, legion state, VIP level and tasks. The tables must be on disk before
 * CRes::Init runs, and the player's pets must be set before values are asked for.
 */
#include "data/player.h"

#include <gtest/gtest.h>

#include "data/res.h"
#include "data_test_support.h"
#include "net/clock.h"
#include "net/json_safe.h"

namespace {

// Uses EXPECT_TRUE because gtest's ASSERT macros need a function that returns void. Text that
// fails to parse is reported with its content, and the test carries on with whatever is in v.
Json::Value Parse(const char* text) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(text, &v)) << text;
    return v;
}

// A player with a species table (pet 1001) and a few items.
class CPlayerTest : public ::testing::Test {
protected:
    // Species 1001 gives every effective value its base. Each item raises only some values: 501
    // attack, 502 hp, dodge and action, 503 defence. An item that is wrongly counted therefore
    // shows up in the sum.
    void SetUp() override {
        folder_.WriteEnciphered(
            "pet.json",
            "{\"1001\": {\"name\": \"Fox\", \"maxHp\": 100, \"minGongJi\": 10,"
            " \"maxGongJi\": 20, \"fangYu\": 5, \"shanBiLv\": 3, \"xingDongLi\": 4,"
            " \"cardNum\": 2, \"maxTiLi\": 50, \"maxYuanLi\": 6, \"maxKangLi\": 7,"
            " \"maxXiJin\": 8}}");
        folder_.WriteEnciphered(
            "itemscmd.json",
            "[{\"itemid\": 501, \"minGongJi\": 7, \"maxGongJi\": 9},"
            " {\"itemid\": 502, \"maxHp\": 40, \"shanBiLv\": 2, \"xingDongLi\": 1},"
            " {\"itemid\": 503, \"fangYu\": 11}]");
        res_.Init();
        p_.SetRes(&res_);
    }
    // Members are destroyed in reverse order, so the player goes before the CRes it was given, and
    // the folder goes last. Keep this order.
    vesk_test::TempDataFolder folder_;
    CRes res_;
    CPlayer p_;
};

TEST_F(CPlayerTest, PriceChecksUseAvailableAmountsAndTheFirstItemEntry) {
    // Spendable amounts are the total less the consumed part: 100 - 85 = 15 gold and 10 - 4 = 6
    // KROCoin. The cases below test exactly that amount and one more.
    p_.Gold = 100;
    p_.ConsumeGold = 85;
    p_.KROCoin = 10;
    p_.ConsumeKROCoin = 4;
    // Item 30000 is listed twice. Only the first count, 2, decides, so asking for 3 fails even
    // though the second entry holds 9.
    p_.Items = Parse(
        "[{\"itemid\": 30000, \"count\": 2}, {\"itemid\": 30000, \"count\": 9},"
        " {\"itemid\": 7, \"count\": 1}]");
    // The last row shows that an absent item fails even when zero are wanted: the entry has to
    // exist before its count matters.
    static const struct {
        const char* name;
        int id, n;
        bool want;
    } kCases[] = {
        {"gold 15 of 15", CPlayer::kGoldItemId, 15, true},
        {"gold 16 of 15", CPlayer::kGoldItemId, 16, false},
        {"krocoin 6 of 6", CPlayer::kKROCoinItemId, 6, true},
        {"krocoin 7 of 6", CPlayer::kKROCoinItemId, 7, false},
        {"first entry counts", 30000, 2, true},
        {"second entry ignored", 30000, 3, false},
        {"other item", 7, 1, true},
        {"absent item", 8, 1, false},
        {"absent item, none wanted", 8, 0, false},
    };
    for (const auto& c : kCases) EXPECT_EQ(p_.CheckItems(c.id, c.n), c.want) << c.name;
    // One more consumed leaves 100 - 86 = 14 gold.
    p_.ConsumeGold = 86;
    EXPECT_FALSE(p_.CheckItems(876543210, 15));
    p_.Gold = 2147483647;
    // The difference is 2147483647 + 2147483648 = 4294967295, which in 32 bits would become -1 and
    // fall below 1000. The lowest int is written as a subtraction because 2147483648 does not fit
    // in an int literal.
    p_.ConsumeGold = -2147483647 - 1;  // a difference beyond int must not wrap into a fail
    EXPECT_TRUE(p_.CheckItems(CPlayer::kGoldItemId, 1000));
}

TEST_F(CPlayerTest, EffectiveValuesAddSpeciesMergeBonusAndItemsWithSpirit) {
    // Both pets share one species but differ in gear. The leader's weapon has lingLi 0, while its
    // mount and armour have some; the second pet's weapon has lingLi 5. Both carry a heTi bonus of
    // 1000, large enough to stand out if it is added for the leader.
    p_.Pets = Parse(
        "[{\"petid\": 1001, \"maxHp\": 1, \"minGongJi\": 1, \"maxGongJi\": 1, \"fangYu\": 1,"
        "  \"shanBiLv\": 1, \"xingDongLi\": 1, \"heTi\": {\"maxHp\": 1000, \"minGongJi\": 1000},"
        "  \"wuQi\": {\"itemid\": 501, \"lingLi\": 0}, \"zuoJia\": {\"itemid\": 502, \"lingLi\": "
        "3},"
        "  \"huJia\": {\"itemid\": 503, \"lingLi\": 1}},"
        " {\"petid\": 1001, \"maxHp\": 2, \"minGongJi\": 2, \"heTi\": {\"maxHp\": 1000, "
        "\"minGongJi\": 1000},"
        "  \"wuQi\": {\"itemid\": 501, \"lingLi\": 5}}]");
    // The results are computed when this table is initialised, so Pets has to be filled above it.
    // The expected sums run own value, species value, merge bonus, item. For the second pet's
    // minimum attack that is 2 + 10 + 1000 + 7 = 1019, and passing true as the second argument
    // drops the 7. An index outside Pets gives 0.
    static const struct {
        const char* name;
        int got, want;
    } kCases[] = {
        {"leader max hp: own + table + mount, no merge", p_.GetPetMaxHp(0, false), 1 + 100 + 40},
        {"leader max hp without item", p_.GetPetMaxHp(0, true), 1 + 100},
        {"weapon without spirit adds nothing (min)", p_.GetPetMinGongJi(0, false), 1 + 10},
        {"weapon without spirit adds nothing (max)", p_.GetPetMaxGongJi(0, false), 1 + 20},
        {"armour", p_.GetPetFangYu(0, false), 1 + 5 + 11},
        {"dodge always counts the mount", p_.GetPetShanBiLv(0), 1 + 3 + 2},
        {"action value", p_.GetPetXingDongLi(), 1 + 4 + 1},
        {"second pet gets the merge bonus", p_.GetPetMaxHp(1, false), 2 + 100 + 1000},
        {"second pet weapon with spirit", p_.GetPetMinGongJi(1, false), 2 + 10 + 1000 + 7},
        {"second pet weapon excluded", p_.GetPetMinGongJi(1, true), 2 + 10 + 1000},
        {"index outside the pets", p_.GetPetMaxHp(5, false), 0},
        {"negative index", p_.GetPetMaxHp(-1, false), 0},
        {"max stamina", p_.GetPetMaxTiLi(), 50},
        {"max xijin", p_.GetPetMaxXiJin(), 8},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.got, c.want) << c.name;
    // The name comes from the species table through petid, as the pet record has none. An index
    // past the end gives an empty string.
    EXPECT_EQ(p_.GetPetName(0), "Fox");
    EXPECT_EQ(p_.GetPetName(9), "");
}

TEST_F(CPlayerTest, TheLeadingPetPlaysOneMoreCardWithShengDouShi) {
    // Own count 1 plus species count 2 makes 3 for either pet.
    p_.Pets = Parse("[{\"petid\": 1001, \"cardNum\": 1}, {\"petid\": 1001, \"cardNum\": 1}]");
    p_.Maps = Parse("{\"shengDouShi\": 0}");
    EXPECT_EQ(p_.GetPetCardNum(0), 3);
    EXPECT_EQ(p_.GetPetCardNum(1), 3);
    // A value of 2 still adds a single card, 3 + 1 = 4, and only for the pet at index 0.
    p_.Maps["shengDouShi"] = 2;
    EXPECT_EQ(p_.GetPetCardNum(0), 4);
    EXPECT_EQ(p_.GetPetCardNum(1), 3);
}

// CheckEquip looks at the pet at index 0 and ignores its ornament, while CheckPetEquip looks at
// pets named in junTuan and does count an ornament. An itemid of 0 means the slot is empty. In the
// last row pet 0 stands at legion position 1, and both checks still find its mount.
TEST_F(CPlayerTest, EquipmentChecks) {
    static const struct {
        const char* name;
        const char* pets;
        const char* maps;
        bool equip, petEquip;
    } kCases[] = {
        {"nothing", "[{\"petid\": 1}, {\"petid\": 2}]", "{\"junTuan\": [0, 1]}", false, false},
        {"leader weapon", "[{\"wuQi\": {\"itemid\": 5}}]", "{}", true, false},
        {"leader ornament does not count", "[{\"peiShi\": {\"itemid\": 5}}]", "{}", false, false},
        {"empty slot id", "[{\"huJia\": {\"itemid\": 0}}]", "{}", false, false},
        {"member ornament", "[{}, {\"peiShi\": {\"itemid\": 9}}]", "{\"junTuan\": [0, 1]}", false,
         true},
        {"equipped pet outside the legion", "[{}, {\"wuQi\": {\"itemid\": 9}}]",
         "{\"junTuan\": [0]}", false, false},
        {"leader in position 1", "[{\"zuoJia\": {\"itemid\": 3}}, {}]", "{\"junTuan\": [1, 0]}",
         true, true},
    };
    for (const auto& c : kCases) {
        p_.Pets = Parse(c.pets);
        p_.Maps = Parse(c.maps);
        EXPECT_EQ(p_.CheckEquip(), c.equip) << c.name;
        EXPECT_EQ(p_.CheckPetEquip(), c.petEquip) << c.name;
    }
}

TEST_F(CPlayerTest, CheckJunTuanGivesALegionToARecordWithoutOne) {
    // Only pet 0 is alive and the map state has no junTuan, so the check must create one holding
    // index 0 before it can find a living member.
    p_.Pets = Parse("[{\"hp\": 5}, {\"hp\": 0}]");
    p_.Maps = Parse("{\"bigMap\": 1}");
    EXPECT_TRUE(p_.CheckJunTuan());
    EXPECT_EQ(NetE::JCompact(NetE::JMember(p_.Maps, "junTuan")), "[0]");
    // The legion is still [0], so once pet 0 has no hp nobody in it can fight.
    p_.Pets[0]["hp"] = 0;
    EXPECT_FALSE(p_.CheckJunTuan());
    // GetJunTuan hands back the legion inside Maps, not a copy, so the append changes what the
    // next check reads. Pet 1 is now a member, and its 3 hp is enough.
    p_.GetJunTuan().append(1);
    p_.Pets[1]["hp"] = 3;
    EXPECT_TRUE(p_.CheckJunTuan());
    // A record with no map state at all.
    p_.Maps = Json::Value();
    // The check has to build the legion from a null Maps, and the single living pet then passes
    // it.
    p_.Pets = Parse("[{\"hp\": 1}]");
    EXPECT_TRUE(p_.CheckJunTuan());
    // A legion naming pets that do not exist.
    p_.Maps = Parse("{\"junTuan\": [4, \"x\", -1]}");
    // The pet has 1 hp, but 4, "x" and -1 are not usable indexes into Pets. Such entries are
    // passed over and no living member is found.
    EXPECT_FALSE(p_.CheckJunTuan());
}

TEST_F(CPlayerTest, CheckVIPEndsWithItsDate) {
    // The clock counts milliseconds and VIPDate seconds, so the date below lies 100 seconds ahead.
    NetE::ScopedManualClock clock(1'700'000'000'000ULL);
    p_.VIPLev = 3;
    p_.VIPDate = 1'700'000'100u;
    EXPECT_EQ(p_.CheckVIP(), 3);
    // At 99 seconds one second remains and the level still holds.
    clock.Advance(99'000);
    EXPECT_EQ(p_.CheckVIP(), 3);
    // Now equals VIPDate exactly, and the level is already gone: the end date itself is excluded.
    clock.Advance(1'000);
    EXPECT_EQ(p_.CheckVIP(), 0);
    // A date in the future does not help a player whose level is 0.
    p_.VIPLev = 0;
    p_.VIPDate = 1'900'000'000u;
    EXPECT_EQ(p_.CheckVIP(), 0);
}

TEST_F(CPlayerTest, TasksAndClear) {
    // The middle entry has no taskId. It must not match a query for task 0, which is what a
    // missing number read as zero would do.
    p_.Tasks = Parse("[{\"taskId\": 4}, {\"needItems\": []}, {\"taskId\": 9}]");
    EXPECT_TRUE(p_.CheckTaskIsExist(9));
    EXPECT_FALSE(p_.CheckTaskIsExist(5));
    EXPECT_FALSE(p_.CheckTaskIsExist(0));
    // A null task list counts as having no tasks.
    p_.Tasks = Json::Value();
    EXPECT_FALSE(p_.CheckTaskIsExist(4));

    // VIPDate 4000000000 is above the largest signed 32-bit value, 2147483647, so it has to stay
    // unsigned on its way into the field.
    p_.FillRole(
        Parse("{\"UserName\": \"Ana\", \"UserID\": 12, \"Gold\": 50, \"VIPDate\": 4000000000,"
              " \"Pets\": [{\"petid\": 1001}], \"JinYan\": 7}"));
    // These are set by hand so that Clear has something to act on: cards and group belong to the
    // role and are reset, while the two account-wide values must survive.
    p_.AccountKROCoin = 30;
    p_.CsIntegral = 5;
    p_.Cards.push_back({3, 1});
    p_.GroupId = 8;
    EXPECT_EQ(p_.Loaded, 1);
    EXPECT_EQ(p_.UserName, "Ana");
    EXPECT_EQ(p_.VIPDate, 4000000000u);
    p_.Clear();
    EXPECT_EQ(p_.Loaded, 0);
    EXPECT_EQ(p_.UserName, "");
    EXPECT_EQ(p_.Gold, 0);
    EXPECT_EQ(p_.GroupId, 0);
    EXPECT_EQ(p_.JinYan, 0u);
    EXPECT_TRUE(p_.Pets.isNull());
    EXPECT_TRUE(p_.Cards.empty());
    EXPECT_EQ(p_.AccountKROCoin, 30);  // account values stay
    EXPECT_EQ(p_.CsIntegral, 5);
}

TEST_F(CPlayerTest, ANewRoleGetsItsFirstPetFromTheSpeciesTable) {
    // Replaces the fixture's table and loads it again. SetRes is not repeated: the player reads
    // through the same CRes, so it sees the new species data.
    folder_.WriteEnciphered(
        "pet.json",
        "{\"1001\": {\"name\": \"Fox\", \"tiLi\": 90, \"hp\": 130, \"xiJin\": 4,"
        " \"teShu\": 1}}");
    res_.Init();
    // The legion already names pets 3 and 4. Only its first slot is overwritten with 0, the new
    // pet's index, giving [0,4].
    p_.Maps = Parse("{\"junTuan\": [3, 4]}");
    p_.ApplyFirstPet(Parse("{\"petid\": 1001, \"shengDouShi\": 2}"));
    // The pet is built from the species values and the petid, without the species name. JsonCpp
    // keeps object members sorted by key, so the compact text can be compared directly.
    EXPECT_EQ(NetE::JCompact(p_.Pets),
              "[{\"hp\":130,\"petid\":1001,\"teShu\":1,\"tiLi\":90,\"xiJin\":4}]");
    EXPECT_EQ(NetE::JCompact(NetE::JMember(p_.Maps, "junTuan")), "[0,4]");
    EXPECT_EQ(NetE::JInt(p_.Maps, "shengDouShi"), 2);
    // Without a pet only the saint fighter value changes.
    CPlayer other;
    // This player was never given a CRes, so the path for petid 0 must not depend on the species
    // table.
    other.ApplyFirstPet(Parse("{\"petid\": 0, \"shengDouShi\": 1}"));
    EXPECT_TRUE(other.Pets.isNull());
    EXPECT_EQ(NetE::JInt(other.Maps, "shengDouShi"), 1);
}

TEST_F(CPlayerTest, APlayerUpdateReplacesOnlyWhatItCarries) {
    p_.Lev = 3;
    p_.Items = Parse("[1]");
    p_.Maps = Parse("{\"bigMap\": 1}");
    // The items array is replaced as a whole rather than merged, so [1] becomes [2]. Maps is not
    // in the message and keeps its bigMap.
    p_.ApplyPlayerUpdate(Parse("{\"lev\": 4, \"expe\": 10, \"items\": [2], \"playerScore\": 6}"));
    EXPECT_EQ(p_.Lev, 4);
    EXPECT_EQ(p_.Expe, 10);
    EXPECT_EQ(p_.playerScore, 6);
    EXPECT_EQ(NetE::JCompact(p_.Items), "[2]");
    EXPECT_EQ(NetE::JInt(p_.Maps, "bigMap"), 1);
}

}  // namespace
