// Checks of the data the build packs: every message key is there with well-formed
// formats that take what their callers pass, and the tables hold a playable world.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <set>
#include <string>

#include "data/datafile.h"
#include "data/format.h"
#include "data/messinfo.h"
#include "data/res.h"
#include "message_keys.h"
#include "net/json_safe.h"

namespace {

// Reads from the packed set of this build, as the game does.
class PackedData : public ::testing::Test {
protected:
    // Remembers the folders in force before pointing the lookups at the packed set. The two reads
    // must come before SetDataSearchPath, or TearDown would put back the packed folder instead of
    // the earlier ones.
    void SetUp() override {
        oldResources_ = DataResourceFolder();
        oldWritable_ = DataWritableFolder();
        SetDataSearchPath(std::string(VESK_BINARY_DIR) + "/packed",
                          std::string(VESK_BINARY_DIR) + "/packed");
    }
    // googletest runs this even when an ASSERT has ended the test body early, so the next test
    // starts with the earlier folders again.
    void TearDown() override { SetDataSearchPath(oldResources_, oldWritable_); }
    // Parses one packed file by name. No error is passed on: if nothing is read the value stays
    // null, so each test has to assert on the type, size or entries of what it gets.
    static Json::Value Read(const char* name, bool decipher = true) {
        Json::Value v;
        ReadFileToJson(name, v, decipher);
        return v;
    }
    std::string oldResources_, oldWritable_;
};

// Goes both ways: first from the required keys to the table, then from every entry of the table to
// its format, so keys outside the required list are parsed as well.
TEST_F(PackedData, TheMessageTableHoldsEveryKeyWithWellFormedFormats) {
    Json::Value messages = Read("messinfo.json");
    ASSERT_TRUE(messages.isObject());
    for (const char* key : vesk_test::kMessageKeys) {
        const Json::Value& text = NetE::JMember(messages, key);
        // An entry may be a single text or an array; a key that is absent reads as null and fails
        // here.
        EXPECT_TRUE(text.isString() || text.isArray()) << key;
        if (text.isString()) {
            EXPECT_FALSE(text.asString().empty()) << key;
        }
    }
    for (const std::string& key : messages.getMemberNames()) {
        const Json::Value& text = messages[key];
        if (!text.isString() || key == "guoLvString") continue;  // the one text not formatted
        std::string kinds;
        EXPECT_TRUE(vesk::FormatArgKinds(text.asString(), &kinds))
            << key << ": " << text.asString();
    }
}

// Compares the kinds that a text's specifiers ask for, in order, with the kinds listed here. For
// example "%d left of %s" gives "is". The match is exact, so a missing, extra or swapped specifier
// fails.
TEST_F(PackedData, FormatsTakeTheArgumentsTheirCallersPass) {
    Json::Value messages = Read("messinfo.json");
    // 's' a text, 'i' an integer, 'f' a number: as the callers pass them.
    static const struct {
        const char* key;
        // One letter per argument, in the order passed; "" stands for a text that takes none.
        const char* kinds;
    } kCases[] = {
        {"inputOk", "s"},
        {"removeFriend", "s"},
        {"jinYanTime", "i"},
        {"disconnect", "i"},
        {"linkOk", "s"},
        {"addFriend", "s"},
        {"nameOrPwd", "si"},
        {"chatPublic", "ss"},
        {"chatPrivateFrom", "ss"},
        {"chatPrivateTo", "ss"},
        {"cardValue", "is"},
        {"buyMallInfo", "isii"},
        {"buySmallInfo", "isii"},
        {"buyXunZhangMallInfo", "isii"},
        {"buyOk", "i"},
        {"petInfo", "siiiiiiii"},
        {"killPlayer", "ii"},
        {"changePwdTips2", "s"},
        {"findServerOk", "ii"},
        {"groupJionOk", "i"},
        {"mapsInfo", "sis"},
        {"mapsFuBenInfo", "si"},
        {"fuBenInfo", "siiis"},
        {"rpgWin", "is"},
        {"hpInfo", "i"},
        {"girl", "s"},
        {"man", "s"},
        {"waitLengQue", "i"},
        {"tieBaInfo", "siisi"},
        {"toplist1", "iss"},
        {"toplist2", "iss"},
        {"switchInfo", "sissis"},
        {"switchItemInfo", "ssissi"},
        {"switchPetInfo", "ssss"},
        {"transmitInfo", "sis"},
        {"rpgMPVMPInfo", "isis"},
        {"rpgMPVMEInfo", "ii"},
        {"rpgOnlinePlayerInfo", "sssisis"},
        {"onlineGroupInfo", "ssii"},
        {"shiMenPlayer", "sisii"},
        {"shiMenInfo", "sssssiiiiiiii"},
        {"CommissionShopInfo", "isiii"},
        {"CommissionShopInfo2", "isiii"},
        {"qiangGouStartTime", "iiii"},
        {"hunYinQiuInfo1", "sss"},
        {"hunYinJieHun5", "ss"},
        {"rpgUseSkillOk", "siss"},
        {"rpgUseSkillFail", "siss"},
        {"fenTiInfo", "iss"},  // the kind is the menu item's "type" text
        {"heTiInfo", "sss"},
        {"jhzpInfo", "ss"},    // the slot is the menu item's "type" text
        {"zuLingInfo", "si"},  // item, minutes left
        {"rongHeInfo", "isis"},
        {"guangGaoInfo", "sii"},
        {"ygbhOk", "iss"},
        {"ygbhOk1", "sis"},
        {"transMapEnter", "is"},
        {"transMapInfo", "ssii"},
        {"xuanZhanOk", "sss"},
        {"zhanLingOk", "ss"},
        {"rpgBossInfo", "si"},
        {"rpgBossInfo1", "si"},
        {"rpgNpcInfo", "si"},
        {"mapsMoveUp", "i"},
        {"mapsMoveDown", "i"},
        {"lingLiHaoJin", "s"},
        {"tiLiJingBao", "i"},
        {"rpgBaoMingInfo", "s"},
        {"waiting", ""},
        {"return", ""},
        {"rpgYou", ""},
        {"rpgGets", ""},
        {"guestName", ""},
    };
    for (const auto& c : kCases) {
        std::string kinds;
        // A malformed format ends the whole test here, while a mismatch of kinds on the next line
        // lets the remaining keys be checked.
        ASSERT_TRUE(vesk::FormatArgKinds(NetE::JString(messages, c.key), &kinds)) << c.key;
        EXPECT_EQ(kinds, c.kinds) << c.key;
    }
    // The base information is read with deciphering off, unlike the other tables in these tests.
    Json::Value base = Read("baseinfo.json", false);
    std::string kinds;
    ASSERT_TRUE(vesk::FormatArgKinds(NetE::JString(base, "downloading"), &kinds));
    EXPECT_EQ(kinds, "ii");
    // The same string is used again, so this relies on FormatArgKinds replacing its content: if it
    // appended to the "ii" from above, the result would be "iii" and not "i".
    ASSERT_TRUE(vesk::FormatArgKinds(NetE::JString(base, "serverIds"), &kinds));
    EXPECT_EQ(kinds, "i");
    // These texts only have to be present and non-empty; their specifiers are not compared.
    for (const char* key : {"downdloadFail", "noLinkServer", "updateVer"}) {
        EXPECT_FALSE(NetE::JString(base, key).empty()) << key;
    }
}

TEST_F(PackedData, TheTablesHoldAPlayableWorld) {
    CRes res;
    res.Init();
    // Both ends count, so all eleven ids from 30000 to 30010 must exist with a positive addHp.
    for (int id = 30000; id <= 30010; ++id) {
        EXPECT_GT(NetE::JInt(res.GetItems(id), "addHp"), 0) << id;
    }
    for (int id = 30100; id <= 30110; ++id) {
        EXPECT_GT(NetE::JInt(res.GetItems(id), "addTiLi"), 0) << id;
    }
    int monsters = 0;
    // Ids 110001 to 111000 may have gaps: a null entry is skipped, and only those found are
    // counted and checked.
    for (int id = 110001; id < 111001; ++id) {
        const Json::Value& m = res.GetMonster(id);
        if (m.isNull()) continue;
        ++monsters;
        EXPECT_FALSE(NetE::JString(m, "name").empty()) << id;
        EXPECT_GT(NetE::JInt(m, "hp"), 0) << id;
    }
    // Because gaps are skipped, an empty table would pass the loop; this floor catches that.
    EXPECT_GE(monsters, 12);
    EXPECT_FALSE(NetE::JString(res.GetPets(100001), "name").empty());
    EXPECT_GT(NetE::JInt(res.GetPets(100001), "tiLi"), 0);
    EXPECT_FALSE(NetE::JString(res.GetTasks(1), "name").empty());
    EXPECT_FALSE(NetE::JString(res.GetSkillTabCmd(101), "name").empty());
    // An entry for every level plus one, each [experience, title].
    EXPECT_GE(NetE::JSize(res.GetLevel()), 101u);
    // Index 100 is the 101st entry, the last one the size check above vouches for. Its element 1
    // is the title.
    EXPECT_TRUE(NetE::JAt(NetE::JAt(res.GetLevel(), 100), 1).isString());

    Json::Value maps = Read("mapinfo.json");
    // Has to stop the test on failure, since the loop below indexes entries 1 to 3 and so needs a
    // size of at least 4. Entry 0 is not examined.
    ASSERT_GE(NetE::JSize(maps), 4u);
    for (Json::ArrayIndex big = 1; big < 4; ++big) EXPECT_GE(NetE::JSize(maps[big]), 4u) << big;

    Json::Value words = Read("forbidden.json");
    EXPECT_GT(NetE::JSize(words), 0u);
}

// Each entry of the table is an array with the file at index 0 and a number above zero at index 1.
TEST_F(PackedData, EverySoundTheTableNamesIsPacked) {
    Json::Value sounds = Read("rpgsound.json");
    std::set<std::string> names;
    for (const std::string& name : sounds.getMemberNames()) {
        names.insert(name);
        std::string file = NetE::JString(NetE::JAt(sounds[name], 0));
        EXPECT_FALSE(FindDataFile(file).empty()) << name << ": " << file;
        EXPECT_GT(NetE::JDouble(NetE::JAt(sounds[name], 1)), 0.0) << name;
    }
    // These names must be in the table, and the loop above has already looked for their files. If
    // the table could not be read, that loop runs zero times and the failures show up here.
    for (const char* needed :
         {"bj01", "bj02", "bj03", "pk01", "pk02", "pk03", "jiaxue", "rpgwin", "rpglost", "move",
          "yuguai", "skill", "shanbi", "lianzhang", "beida2"}) {
        EXPECT_TRUE(names.count(needed)) << needed;
    }
    // These are looked up by path rather than by a name in the table.
    for (const char* file : {"sound/onclick.ogg",    "sound/chose.ogg",      "sound/ok.ogg",
                             "sound/buy.ogg",        "sound/beginStart.ogg", "sound/bkground3.ogg",
                             "sound/dingding.ogg",   "sound/guangbo.ogg",    "sound/hunli.ogg",
                             "sound/hunli2.ogg",     "sound/jinggao.ogg",    "sound/lipao.ogg",
                             "sound/lipao2.ogg",     "sound/putarmor.ogg",   "sound/putweapon.ogg",
                             "sound/switchitem.ogg", "sound/tiangangqi.ogg", "sound/tishi.ogg",
                             "sound/tishi2.ogg",     "sound/tishi3.ogg",     "sound/tishi4.ogg",
                             "sound/zhongsheng.ogg"}) {
        EXPECT_FALSE(FindDataFile(file).empty()) << file;
    }
}

// Works from the manifest to the disk: each listed file is read whole from the packed folder and
// its checksum computed afresh.
TEST_F(PackedData, TheManifestListsEveryPackedFileWithItsCrc) {
    std::string text;
    ASSERT_TRUE(ReadWholeFile(std::string(VESK_BINARY_DIR) + "/packed/fileindex.txt", &text));
    Json::Value index;
    ASSERT_TRUE(NetE::JParse(text, &index));
    const Json::Value& list = NetE::JMember(index, "FileList");
    // Keeps an empty or cut-down list from passing simply because the loop has little to check.
    ASSERT_GT(NetE::JSize(list), 20u);
    std::set<std::string> listed;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        std::string local = NetE::JString(list[i], "LocalFile");
        // The name is checked before it is joined to the folder, and a refusal ends the test, so a
        // refused name is never opened.
        ASSERT_TRUE(IsSafeRelativeName(local)) << local;
        listed.insert(local);
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(std::string(VESK_BINARY_DIR) + "/packed/" + local, &bytes))
            << local;
        // The inner call yields zlib's starting value and the outer one runs over the whole file
        // at once. The length must fit uInt. uLong can be wider than 32 bits, hence the cast
        // before comparing.
        uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uInt>(bytes.size()));
        EXPECT_EQ(NetE::JUInt(list[i], "CRC"), static_cast<uint32_t>(crc)) << local;
    }
    // The loop cannot notice a file that is absent from the list, so a few known ones are asked
    // for by name.
    for (const char* name :
         {"messinfo.json", "baseinfo.json", "rpgsound.json", "sound/onclick.ogg"}) {
        EXPECT_TRUE(listed.count(name)) << name;
    }
    // The script shares the sound folder's path but must stay out of the manifest.
    EXPECT_EQ(listed.count("sound/make_sounds.sh"), 0u);
}

}  // namespace
