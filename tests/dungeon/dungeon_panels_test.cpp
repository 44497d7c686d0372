// The dungeon panels: the price and the terms of a new dungeon, the password rules of
// creating, changing and joining, the map lists of the kinds, joining from the list,
// and the last dungeon joined kept in the settings with its password sealed.
#include <gtest/gtest.h>

#include <string>

#include "data/datafile.h"
#include "data/format.h"
#include "data/mapinfo.h"
#include "data/save.h"
#include "host/keystore.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/dungeon/adventure_fixture.h"
#include "ui/panels/dungeon.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JString;

// Drives the dungeon panels with keys and typed text, and judges them by what was spoken, what
// reached lobby.sent, which panel ends on top and what the settings file holds. No server runs
// here, so a test that needs a reply passes its JSON to Answer, which hands it to the top panel.
// Terms fills in a creation panel and leaves the focus on the create item, so the test itself
// makes the presses that matter. The table tests pop their panel after each row, so that the next
// row starts from a fresh one.
class DungeonTest : public AdventureTest {
protected:
    DungeonTest() = default;
    // The extra files travel through AdventureTest to AdventureFiles, which appends them behind
    // the standard ones, so a derived fixture can bring its own fuben.json.
    explicit DungeonTest(std::vector<HeadlessGame::Options::File> extra)
        : AdventureTest(std::move(extra)) {}

    // The terms panel for kind `k` with the three values typed in.
    CCreateMapFuBenUI* Terms(int k, const std::string& n, const std::string& t,
                             const std::string& pwd) {
        // The argument mirrors what the map list passes on: sid is the small map, and comes back
        // as smallMap 3 in the message that creates the dungeon.
        Json::Value arg(Json::objectValue);
        arg["sid"] = 3;
        arg["fuBenType"] = k;
        arg["bigMap"] = 2;
        auto* panel = Open(new CCreateMapFuBenUI(arg));
        const std::string values[] = {n, t, pwd};
        for (int i = 0; i < 3; ++i) {
            Choose(i);
            TypeText(values[i]);
        }
        // The records are dropped after the typing and before the focus moves, so what a test
        // reads back starts at item 3.
        game.ClearRecords();
        FocusItem(3);
        return panel;
    }
    void SetVip(int lev) {
        lobby.player.VIPLev = lev;
        // The end date lies one day (86400 seconds) ahead of the real clock, so the level counts
        // as current for the whole test. Level 0 gets date 0, so no earlier row's VIP lingers.
        lobby.player.VIPDate = lev > 0 ? static_cast<unsigned>(NetE::EUnixTime() + 86400) : 0;
    }
};

// The priced rows fit players times time times a rate, and the VIP rate is half the plain one: in
// kind 0 that is 10000 against 20000, so 5 players for 4 cost a VIP 5 * 4 * 10000 = 200000, while
// a plain player pays 5 * 1 * 20000 = 100000. Marriage kinds go by 15000 and 30000, the family
// kind by 20000 and 40000. A price of -1 means the terms are refused, which differs from 0, a
// dungeon that costs nothing.
TEST(CCreateMapFuBenUIPrice, FollowsTheVipAndKindTable) {
    static const struct {
        const char* name;
        int n, t, k;
        bool vip;
        int price;
    } kCases[] = {
        {"VIP: 5 players for 4 in kind 0", 5, 4, 0, true, 200000},
        {"VIP: marriage for 2", 2, 3, 100, true, 90000},
        {"VIP: family kind", 3, 2, 1000, true, 120000},
        {"VIP: 31 players", 31, 1, 0, true, -1},
        {"VIP: time 5", 1, 5, 0, true, -1},
        {"plain: time 2 refused", 2, 2, 0, false, -1},
        {"plain: 5 players", 5, 1, 0, false, 100000},
        {"plain: 6 players", 6, 1, 0, false, -1},
        {"plain: marriage", 2, 1, 101, false, 60000},
        {"plain: family", 2, 1, 1000, false, 80000},
        {"plain: changed-class pets cost nothing", 2, 1, 2000, false, 0},
        {"marriage for 3, VIP", 3, 1, 100, true, -1},
        {"marriage for 3, plain", 3, 1, 100, false, -1},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CCreateMapFuBenUI::Price(c.n, c.t, c.k, c.vip), c.price) << c.name;
    }
}

// The fixture's 500000 gold is far above the price of such small dungeons, so it is the terms that
// are refused and not the purse. Marriage kinds take no third player even with VIP, while time 2
// fails only for want of it.
TEST_F(DungeonTest, RefusedTermsSpeakInputMessFailAndSendNothing) {
    static const struct {
        const char* name;
        int vip, k;
        const char* n;
        const char* t;
        const char* pwd;
    } kCases[] = {
        {"marriage for 3 without VIP", 0, 100, "3", "1", "abc"},
        {"marriage for 3 with VIP", 5, 100, "3", "1", "abc"},
        {"time 2 without VIP", 0, 0, "2", "2", "abc"},
        {"a password of two characters", 5, 0, "2", "1", "ab"},
        {"a password of nine bytes", 5, 0, "2", "1", "abcdefghi"},
        {"players not a number", 5, 0, "two", "1", "abc"},
    };
    for (const auto& c : kCases) {
        SetVip(c.vip);
        Terms(c.k, c.n, c.t, c.pwd);
        lobby.sent.clear();
        // Two presses, because with good terms the first speaks the price and the second sends.
        // Bad terms must get through neither, and the refusal must still be the last thing spoken
        // after both.
        game.Key(engine::kKeyRightArrow);
        game.Key(engine::kKeyRightArrow);
        EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("inputMessFail")) << c.name;
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
        game.game()->PopUI();
    }
}

// Buying takes two presses on the same item: the first only names the price, 5 * 4 * 10000 =
// 200000 at the VIP rate, and leaves lobby.sent empty. The second sends the terms as numbers,
// although they were typed as text, together with the map the panel was opened for.
TEST_F(DungeonTest, CreateSpeaksThePriceOnceThenSendsTheTerms) {
    SetVip(5);
    Terms(0, "5", "4", "secret");
    lobby.sent.clear();
    game.Key(engine::kKeyRightArrow);
    const std::string price = game.LastSpoken();
    EXPECT_NE(price.find("200000 "), std::string::npos) << price;  // the number stands apart
    EXPECT_TRUE(lobby.sent.empty());
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(lobby.sent.size(), 1u);
    const Json::Value& m = lobby.sent[0];
    EXPECT_EQ(JInt(m, "cmd"), mc::CLI_CREATE_FU_BEN);
    EXPECT_EQ(JInt(m, "playerNum"), 5);
    EXPECT_EQ(JInt(m, "time"), 4);
    EXPECT_EQ(JInt(m, "fuBenType"), 0);
    EXPECT_EQ(JInt(m, "bigMap"), 2);
    EXPECT_EQ(JInt(m, "smallMap"), 3);
    EXPECT_EQ(JString(m, "pwd"), "secret");
    // The password typed was never read aloud.
    for (const std::string& s : game.SpokenTexts()) EXPECT_EQ(s.find("secret"), std::string::npos);
}

// Two players for time 1 at the plain rate make 2 * 1 * 20000 = 40000, which 1000 gold cannot
// cover. The very first press refuses, and it names the missing sum in place of the usual price
// announcement.
TEST_F(DungeonTest, TooLittleGoldNamesThePrice) {
    lobby.player.Gold = 1000;
    Terms(0, "2", "1", "abc");
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(game.LastSpoken(), vesk::Format("%s, %s%d", HeadlessGame::Text("goldNotEnough"),
                                              HeadlessGame::Text("rpgNeed"), 40000));
}

// Both limits are inclusive: 3 and 8 pass, 2 and 9 do not. The last row holds three two-byte UTF-8
// characters, six bytes in all, and must arrive at the server exactly as typed. Pressing Enter is
// enough to send, with no further confirmation.
TEST_F(DungeonTest, ChangingThePasswordTakesThreeToEightCharacters) {
    static const struct {
        const char* name;
        const char* pwd;
        bool sent;
    } kCases[] = {
        {"two characters", "ab", false},
        {"three characters", "abc", true},
        {"eight characters", "abcdefgh", true},
        {"nine characters", "abcdefghi", false},
        {"three characters of two bytes each", "\xc3\xa9\xc3\xa9\xc3\xa9", true},
    };
    for (const auto& c : kCases) {
        Open(new CFuBenUI());
        lobby.sent.clear();
        Choose(CFuBenUI::kChangePwdItem);
        TypeText(c.pwd);
        EXPECT_EQ(!lobby.sent.empty(), c.sent) << c.name;
        if (c.sent) {
            EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_FU_BEN_CHANGE_PWD) << c.name;
            EXPECT_EQ(JString(LastSent(), "pwd"), c.pwd) << c.name;
        } else {
            EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("inputMessFail")) << c.name;
        }
        game.game()->PopUI();
    }
}

// The first press on item 8 only arms the question, and leaving the item disarms it. After the
// trip to item 7 the next press therefore asks again, and only the one after it sends. Without
// that reset, a press made long ago would turn a single later one into the loss of the dungeon.
TEST_F(DungeonTest, DestroyAsksOnceMoreAndMovingAwayStartsOver) {
    Open(new CFuBenUI());
    lobby.sent.clear();
    Choose(8);
    EXPECT_TRUE(lobby.sent.empty());
    FocusItem(7);
    FocusItem(8);
    game.Key(engine::kKeyRightArrow);
    EXPECT_TRUE(lobby.sent.empty());
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_DESTORY_FU_BEN);
    Answer(R"({"cmd": 4165, "result": 0})");
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("fuBenDestoryOk"));
}

// The panel asks for its list on opening, with the type it was constructed with. The time arrives
// in milliseconds and is read out in minutes: 1800000 / 60000 = 30. The playerId of the chosen
// entry becomes the number to join, so the join panel has no item for the number and starts at the
// password.
TEST_F(DungeonTest, JoiningFromTheListAsksForThePasswordFirst) {
    Open(new CFuBenListUI(Json::Value(1)));
    EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_FU_BEN_LIST);
    EXPECT_EQ(JInt(LastSent(), "type"), 1);
    Answer(R"({"cmd": 4169, "fuBen": [{"bigMap": 2, "smallMap": 1, "time": 1800000,
              "players": 1, "playerNum": 4, "name": "Anna", "playerId": 777}]})");
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Items()[0], Mess("fuBenInfo", CMapInfo::Name(2, 1), 30, 1, 4, "Anna"));
    game.ClearRecords();
    game.Key(engine::kKeyRightArrow);
    auto* join = dynamic_cast<CJionMapFuBenUI*>(game.Top());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->m_nBianHao, 777);
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("inputPwd"));
    EXPECT_EQ(Items(),
              (std::vector<std::string>{HeadlessGame::Text("inputPwd"), HeadlessGame::Text("ok")}));
}

// Number 0 stands for not yet known and adds the item to type it. One's own number needs no
// password, in step with the server, which lets the owner in without one. A password that came
// with the argument is not asked for again.
TEST_F(DungeonTest, JoinItemsLeaveOutWhatIsKnown) {
    static const struct {
        const char* name;
        int bianHao;
        const char* pwd;
        std::vector<const char*> keys;
    } kCases[] = {
        {"number to type", 0, "", {"inputBianHao", "inputPwd", "ok"}},
        {"own dungeon", kMe, "", {"ok"}},
        {"known password", 777, "abc", {"ok"}},
        {"another's without password", 777, "", {"inputPwd", "ok"}},
    };
    for (const auto& c : kCases) {
        Json::Value arg(Json::objectValue);
        arg["bianHao"] = c.bianHao;
        arg["pwd"] = c.pwd;
        Open(new CJionMapFuBenUI(arg));
        std::vector<std::string> want;
        for (const char* k : c.keys) want.push_back(HeadlessGame::Text(k));
        EXPECT_EQ(Items(), want) << c.name;
        game.game()->PopUI();
    }
}

// A refused password leaves the panel open, so the same item can be filled in again. The dungeon
// is looked up in the settings after the answer with result 0. In memory the password stays
// readable, while the file must hold it only in protected form.
TEST_F(DungeonTest, AJoinKeepsTheLastDungeonWithItsPasswordSealedInTheFile) {
    Json::Value arg(Json::objectValue);
    arg["bianHao"] = 0;
    Open(new CJionMapFuBenUI(arg));
    Choose(0);
    TypeText("777");
    Choose(1);
    TypeText("ab");
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("inputMessFail"));
    Choose(1);
    TypeText("hidden1");
    Choose(2);
    EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_JION_FU_BEN);
    EXPECT_EQ(JInt(LastSent(), "bianHao"), 777);
    EXPECT_EQ(JString(LastSent(), "pwd"), "hidden1");
    Answer(R"({"cmd": 4164, "result": 0, "bianHao": 777})");
    EXPECT_EQ(lobby.mapState, 2);
    EXPECT_EQ(JInt(CSave::get()["lastFuBen"], "id"), 777);
    EXPECT_EQ(JString(CSave::get()["lastFuBen"], "pwd"), "hidden1");

    std::string file;
    ASSERT_TRUE(ReadWholeFile(CSave::FilePath(), &file));
    EXPECT_EQ(file.find("hidden1"), std::string::npos) << file;
    Json::Value saved;
    ASSERT_TRUE(NetE::JParse(file, &saved));
    EXPECT_TRUE(vesk::IsProtectedValue(JString(saved["lastFuBen"], "pwd"))) << file;

    // Read back, the password is plain again, and the menu's item 2 offers it.
    CSave::Reset();
    // Reset drops the settings held in memory, so this get has to load the file and unseal the
    // password. Without the reset the check would only see the value left over from the join.
    EXPECT_EQ(JString(CSave::get()["lastFuBen"], "pwd"), "hidden1");
    Open(new CFuBenUI());
    Choose(2);
    auto* again = dynamic_cast<CJionMapFuBenUI*>(game.Top());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_nBianHao, 777);
    EXPECT_EQ(again->m_sPwd, "hidden1");
    EXPECT_EQ(Items(), (std::vector<std::string>{HeadlessGame::Text("ok")}));
}

// Covers both ways to a sealed file: saving a plain password, and loading a file that still holds
// one. The second file is made from the first by putting the plain text back, so that everything
// else in it stays as the game wrote it.
TEST_F(DungeonTest, AnOlderFileWithThePasswordInTheClearIsSealedOnRead) {
    CSave::get()["lastFuBen"] = Parse(R"({"id": 9, "pwd": "plainpw"})");
    CSave::save();
    std::string file;
    ASSERT_TRUE(ReadWholeFile(CSave::FilePath(), &file));
    EXPECT_EQ(file.find("plainpw"), std::string::npos);
    // A file written in the clear by an older game: sealed as soon as it is read.
    Json::Value old;
    ASSERT_TRUE(NetE::JParse(file, &old));
    old["lastFuBen"]["pwd"] = "plainpw";
    ASSERT_TRUE(WriteFileAtomically(CSave::FilePath(), NetE::JCompact(old)));
    CSave::Reset();
    // This get must come before the file is read again, since loading is what seals the password
    // on disk. The caller still receives the plain value.
    EXPECT_EQ(JString(CSave::get()["lastFuBen"], "pwd"), "plainpw");
    ASSERT_TRUE(ReadWholeFile(CSave::FilePath(), &file));
    EXPECT_EQ(file.find("plainpw"), std::string::npos) << file;
}

TEST_F(DungeonTest, WithoutALastDungeonItemTwoSpeaksNone) {
    // Removing the entry makes the case hold whatever the settings contained before.
    CSave::get().removeMember("lastFuBen");
    Open(new CFuBenUI());
    Choose(2);
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("wu"));
    EXPECT_NE(dynamic_cast<CFuBenUI*>(game.Top()), nullptr);
}

// An answer without a players member counts as an empty list and speaks the word for none; a later
// answer fills the list and speaks its first name. Unlike destroying, kicking takes a single
// press, and the id sent is that of the focused entry.
TEST_F(DungeonTest, TheMemberListKicksAtOnce) {
    Open(new CFuBenUI());
    lobby.sent.clear();
    Choose(6);
    ASSERT_NE(dynamic_cast<CFuBenMemberUI*>(game.Top()), nullptr);
    EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_FU_BEN_MEMBERS}));
    Answer(R"({"cmd": 4167})");
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("wu"));
    Answer(R"({"cmd": 4167, "players": [{"name": "Bo", "playerId": 12}]})");
    EXPECT_EQ(game.LastSpoken(), "Bo");
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_FU_BEN_KICK);
    EXPECT_EQ(JInt(LastSent(), "playerId"), 12);
}

class DungeonKindsTest : public DungeonTest {
protected:
    // Kinds 100 to 104 follow one another, 105 is left out and 106 lies beyond the gap, so a list
    // that merely skipped missing entries would show six maps instead of five.
    DungeonKindsTest()
        : DungeonTest({{"fuben.json", R"({"100": {"smallMap": 1}, "101": {"smallMap": 2},
                        "102": {"smallMap": 3}, "103": {"smallMap": 4}, "104": {"smallMap": 5},
                        "106": {"smallMap": 6}, "2000": {"smallMap": 2}})"}}) {}
};

// An id other than 0 under hunYin counts as married, which opens the kind at item 1. Item 4 is
// kind 104 and takes its sid 5 from that entry's smallMap.
TEST_F(DungeonKindsTest, TheMarriageListStopsAtTheFirstMissingEntry) {
    lobby.player.SheJiao = Parse(R"({"hunYin": {"id": 42}})");
    Open(new CCFuBenTypeUI());
    Choose(1);
    auto* maps = dynamic_cast<CCSelectMapUI*>(game.Top());
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(maps->m_nCount, 5);
    // The first three carry the kind's names; the two beyond its table their map's.
    EXPECT_NE(Items()[0].find(HeadlessGame::Text("fqFuBen1")), std::string::npos) << Items()[0];
    EXPECT_NE(Items()[2].find(HeadlessGame::Text("fqFuBen3")), std::string::npos) << Items()[2];
    for (const std::string& item : Items()) EXPECT_FALSE(item.empty());
    EXPECT_EQ(JInt(maps->m_jItems[4], "fuBenType"), 104);
    EXPECT_EQ(JInt(maps->m_jItems[4], "sid"), 5);
    // Choosing a map opens the terms in its place.
    const size_t depth = game.StackSize();
    // The stack size was taken before this press. An equal size afterwards shows that the terms
    // replaced the map list instead of lying on top of it, so going back does not lead through the
    // list again.
    Choose(4);
    auto* terms = dynamic_cast<CCreateMapFuBenUI*>(game.Top());
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(game.StackSize(), depth);
    EXPECT_EQ(terms->m_nFuBenType, 104);
    EXPECT_EQ(terms->m_nSmallMap, 5);
}

// Each row sets both the social record and the species of the first pet, so none leans on the row
// before. A refusal speaks its reason and leaves the kind menu on top.
TEST_F(DungeonKindsTest, KindsWithConditionsRefuseWithoutThem) {
    static const struct {
        const char* name;
        int kind;
        const char* sheJiao;
        int leadSpecies;
        const char* key;
    } kCases[] = {
        {"marriage unmarried", 1, R"({"hunYin": {"id": 0}})", 100001, "hunYinNoExist"},
        {"changed class without", 3, "{}", 100020, "noZhuanZhi"},
    };
    for (const auto& c : kCases) {
        lobby.player.SheJiao = Parse(c.sheJiao);
        lobby.player.Pets[0]["petid"] = c.leadSpecies;
        Open(new CCFuBenTypeUI());
        Choose(c.kind);
        EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text(c.key)) << c.name;
        EXPECT_NE(dynamic_cast<CCFuBenTypeUI*>(game.Top()), nullptr) << c.name;
        game.game()->PopUI();
    }
}

// Ties the position in the lobby menu to the panel it opens: moving item 7 in the menu data needs
// the same change in the code that handles it.
TEST_F(DungeonTest, TheGameMenuOpensTheDungeonMenu) {
    Open(new CLobby2UI());
    Choose(7);
    EXPECT_NE(dynamic_cast<CFuBenUI*>(game.Top()), nullptr);
}

}  // namespace
}  // namespace vesk_test
