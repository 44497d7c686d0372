/*
 * Checks the text helpers for amounts and ids, the removal of null array entries, and the lookups
 * in the game's data tables. Table tests write enciphered JSON into a temporary folder and load it
 * through CRes::Init, or through CMapInfo and CRpgSound after a Reset. Lookups that find nothing,
 * or find data of the wrong shape, must give a null or empty result.
 */
#include "data/res.h"

#include <gtest/gtest.h>

#include "data/mapinfo.h"
#include "data_test_support.h"
#include "net/json_safe.h"

namespace {

TEST(FormatGold, WritesAmountsForSpeech) {
    // The unit is picked before rounding, so 999999 becomes 999.999 and prints as 1000.00K, not
    // 1.00M. Negative amounts are written plainly whatever their size, as -2000 shows. 2147483647
    // divided by a thousand million rounds to 2.15E.
    static const struct {
        int amount;
        const char* want;
    } kCases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.00K"},
        {1500, "1.50K"},
        {999999, "1000.00K"},
        {2500000, "2.50M"},
        {1000000000, "1.00E"},
        {-5, "-5"},
        {-2000, "-2000"},
        {2147483647, "2.15E"},
    };
    for (const auto& c : kCases) EXPECT_EQ(FormatGold(c.amount), c.want) << c.amount;
}

// A space follows each digit, the last one included, and zero still yields one digit. Callers that
// join this text get the trailing space too.
TEST(FormatId, SpeaksEveryDigit) {
    static const struct {
        int id;
        const char* want;
    } kCases[] = {{7, "7 "}, {12345, "1 2 3 4 5 "}, {0, "0 "}, {100, "1 0 0 "}};
    for (const auto& c : kCases) EXPECT_EQ(FormatId(c.id), c.want) << c.id;
}

TEST(ResortJson, DropsNullEntriesInOrder) {
    // Two nulls in a row catch a loop that removes an entry and then steps over the one that moved
    // into its place.
    Json::Value a;
    NetE::JParse("[1, null, 2, null, null, {\"x\": 3}]", &a);
    ResortJson(a);
    EXPECT_EQ(NetE::JCompact(a), "[1,2,{\"x\":3}]");
    // Only arrays are compacted; an object keeps a member whose value is null.
    Json::Value o;
    NetE::JParse("{\"a\": null}", &o);
    ResortJson(o);
    EXPECT_TRUE(o.isMember("a"));
}

class CResTest : public ::testing::Test {
protected:
    vesk_test::TempDataFolder folder_;
};

TEST_F(CResTest, DropItemsWinOverItemsWithTheSameId) {
    // The number 5 and the object without an itemid cannot be looked up, so they are skipped.
    // Together with the replaced 30000 this leaves two items in the merged table.
    folder_.WriteEnciphered(
        "itemscmd.json",
        "[{\"itemid\": 30000, \"itemname\": \"Small potion\"},"
        " {\"itemid\": 30001, \"itemname\": \"Big potion\"}, 5, {\"noid\": 1}]");
    folder_.WriteEnciphered("dropitems.json",
                            "[{\"itemid\": 30000, \"itemname\": \"Dropped potion\"}]");
    folder_.WriteEnciphered("pet.json", "{\"1001\": {\"name\": \"Fox\"}}");
    folder_.WriteEnciphered("monster.json", "{\"7\": {\"name\": \"Wolf\"}}");
    CRes res;
    res.Init();
    EXPECT_EQ(NetE::JString(res.GetItems(30000), "itemname"), "Dropped potion");
    EXPECT_EQ(NetE::JString(res.GetItems(30001), "itemname"), "Big potion");
    EXPECT_EQ(res.Items().size(), 2u);
    EXPECT_TRUE(res.GetItems(1).isNull());
    EXPECT_EQ(NetE::JString(res.GetPets(1001), "name"), "Fox");
    EXPECT_EQ(NetE::JString(res.GetMonster(7), "name"), "Wolf");
    EXPECT_TRUE(res.GetPets(1002).isNull());
}

TEST_F(CResTest, MissingOrMisshapenTablesGiveNullEntries) {
    folder_.WriteEnciphered("tasks.json", "[1, 2, 3]");  // an array where an object belongs
    // Apart from tasks.json no table exists in this folder. Init must still finish, and each
    // lookup must give null instead of failing on the absent or misshapen table.
    CRes res;
    res.Init();
    EXPECT_TRUE(res.GetTasks(1).isNull());
    EXPECT_TRUE(res.GetSkillTabCmd(1).isNull());
    EXPECT_TRUE(res.GetPets(0).isNull());
    EXPECT_TRUE(res.Items().empty());
}

TEST_F(CResTest, MapNamesAndSoundsAreLookedUpSafely) {
    // The first index picks the map's row and the second the name within it. The rows differ in
    // length, so (1, 1) is past the end of the second row although the same column exists in the
    // first.
    folder_.WriteEnciphered("mapinfo.json", "[[\"Village\", \"Well\"], [\"Forest\"]]");
    folder_.WriteEnciphered("rpgsound.json", "{\"move\": [\"sound/move.ogg\", 0.4], \"bad\": 3}");
    // Both classes keep their data in static state, so data loaded earlier has to be dropped
    // before the new files can be seen.
    CMapInfo::Reset();
    CRpgSound::Reset();
    EXPECT_EQ(CMapInfo::Name(0, 1), "Well");
    EXPECT_EQ(CMapInfo::Name(1, 0), "Forest");
    EXPECT_EQ(CMapInfo::Name(1, 1), "");
    EXPECT_EQ(CMapInfo::Name(-1, 0), "");
    EXPECT_EQ(CRpgSound::File("move"), "sound/move.ogg");
    EXPECT_DOUBLE_EQ(CRpgSound::Length("move"), 0.4);
    // "bad" holds a number where a pair of file and length belongs, and it reads like an unknown
    // sound.
    EXPECT_EQ(CRpgSound::File("bad"), "");
    EXPECT_EQ(CRpgSound::File("none"), "");
    // Leaves nothing from this temporary folder behind for later tests.
    CMapInfo::Reset();
    CRpgSound::Reset();
}

}  // namespace
