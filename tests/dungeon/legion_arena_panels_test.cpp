// The legion panels (places, candidates, Back while choosing, taps, the legion answer)
// and the arena panels (the creation checks, the stake built afresh on every attempt,
// the arena found described by its rules and stake, joining only from the last item).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/format.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/dungeon/adventure_fixture.h"
#include "ui/panels/arena.h"
#include "ui/panels/legion.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JCompact;
using NetE::JInt;
using NetE::JMember;

using LegionTest = AdventureTest;

// The slot at index i, spoken as place i + 1.
std::string Place(int i, const std::string& rest) {
    return vesk::Format(HeadlessGame::Text("junTuanSlot"), i + 1, rest);
}

// A missing junTuanNum and a stored 0 must both end as one place. The panel also writes the 1 back
// into the player's own Maps, so code that reads the record later sees the same count that the
// panel showed.
TEST_F(LegionTest, ARecordWithoutThePlaceCountOpensWithOnePlace) {
    static const char* const kMaps[] = {R"({"junTuan": [0]})",
                                        R"({"junTuan": [0], "junTuanNum": 0})"};
    for (const char* maps : kMaps) {
        lobby.player.Maps = Parse(maps);
        Open(new CJunTuanUI());
        EXPECT_EQ(game.Top()->m_nCount, 1) << maps;
        EXPECT_EQ(JInt(lobby.player.Maps, "junTuanNum"), 1) << maps;
        // The panel is popped before the next record is tried, so that Top() is again the panel
        // built from that record and none pile up on the stack.
        game.game()->PopUI();
    }
}

TEST_F(LegionTest, PlacesNameTheirPetApartFromTheNumber) {
    game.Push(new CJunTuanUI());
    const std::string lead = lobby.player.GetPetName(0);
    // The expected line below is built from this same name, so an empty name would let the
    // comparison pass without showing that the pet is named at all.
    ASSERT_FALSE(lead.empty());
    EXPECT_EQ(Items()[0], Place(0, lead + Mess("hpInfo", 50)));
    EXPECT_EQ(Items()[1], Place(1, HeadlessGame::Text("wu")));
    // A doubled separator is what an empty piece joined into the line would leave behind, so the
    // rows are searched for it both with and without a space.
    for (const std::string& item : Items()) {
        EXPECT_EQ(item.find(",,"), std::string::npos) << item;
        EXPECT_EQ(item.find(", ,"), std::string::npos) << item;
    }
}

TEST_F(LegionTest, AnEmptyPlaceOffersThePetsOutsideTheLegionButNeverTheLeader) {
    auto* panel = Open(new CJunTuanUI());
    FocusItem(1);
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(panel->m_nChoosing, 1);
    // The chosen place has to be remembered in the panel, because the rows are about to change
    // from places to pets and the focus no longer tells which place was meant.
    EXPECT_EQ(panel->m_nChosenSlot, 1);
    // Pet 0 leads, pet 2 has no species: pets 1 and 3 are offered.
    ASSERT_EQ(panel->m_nCount, 2);
    EXPECT_EQ(JInt(panel->m_jItems[0], "pos"), 1);
    EXPECT_EQ(JInt(panel->m_jItems[1], "pos"), 3);
    EXPECT_EQ(game.LastSpoken(), lobby.player.GetPetName(1));
    // Row 1 of the candidates is pet 3. The message must carry the pos stored in the row, not the
    // row number, together with the place remembered from the first key press.
    FocusItem(1);
    game.Key(engine::kKeyRightArrow);
    // Json::Value keeps its members sorted by name, so the compact text does not depend on the
    // order in which the panel filled them in, while an additional member would break the match.
    EXPECT_EQ(JCompact(LastSent()), R"({"cmd":16393,"junTuanPos":1,"petPos":3})");
}

TEST_F(LegionTest, BackWhileChoosingReturnsToThePlacesAndASecondBackCloses) {
    auto* panel = Open(new CJunTuanUI());
    // Taken with the panel already open, so depth counts it. The first Back must leave the same
    // panel on top, since choosing is a state of that panel and not a second one on the stack; the
    // second Back then gives depth - 1.
    const size_t depth = game.StackSize();
    FocusItem(2);
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(panel->m_nChoosing, 1);
    game.Back();
    EXPECT_EQ(game.Top(), panel);
    EXPECT_EQ(panel->m_nChoosing, 0);
    EXPECT_EQ(panel->m_nCount, 3);
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("return"));
    game.Back();
    EXPECT_EQ(game.StackSize(), depth - 1);
}

// Pets 0, 1 and 3 are the ones with a species, and all are placed here, so the fourth place (index
// 3) is empty with nobody left to offer. The panel must then stay with its four places and not
// switch to an empty list of candidates.
TEST_F(LegionTest, WithEveryPetInTheLegionAnEmptyPlaceSaysSo) {
    lobby.player.Maps["junTuan"] = Parse("[0, 1, 3]");
    lobby.player.Maps["junTuanNum"] = 4;
    auto* panel = Open(new CJunTuanUI());
    FocusItem(3);
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("rpgJunTuanNoInst"));
    EXPECT_EQ(panel->m_nChoosing, 0);
    EXPECT_EQ(panel->m_nCount, 4);
}

TEST_F(LegionTest, TapsHealOnlyPlacesTheLegionReaches) {
    lobby.player.Items = Parse(R"([{"itemid": 30001, "count": 2}])");
    Open(new CJunTuanUI());
    // Drops whatever was sent while the panel opened, so that the emptiness check after the tap
    // speaks of the tap alone.
    lobby.sent.clear();
    game.Top()->OnOneChick(2);  // beyond the legion array
    EXPECT_TRUE(lobby.sent.empty());
    game.Top()->OnOneChick(0);
    EXPECT_EQ(JCompact(LastSent()), R"({"cmd":16394,"itemid":0,"petPos":0})");
    lobby.player.Items = Json::Value(Json::arrayValue);
    // The heal sent by the tap before is still recorded. Without this the last check would fail
    // even though the refused tap sends nothing.
    lobby.sent.clear();
    game.Top()->OnOneChick(0);
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("resumeHpNoItem"));
    EXPECT_TRUE(lobby.sent.empty());
}

TEST_F(LegionTest, TheHealAnswerNamesThePlaceAndThePetGetsItsLife) {
    lobby.player.Maps["junTuan"] = Parse("[0, 3]");
    Open(new CJunTuanUI());
    // petPos is a place in the legion here, not an index into Pets: with the legion [0, 3], place
    // 1 is pet 3, which gets the 77. Pet 1 keeps its 30, which shows that the number was not used
    // directly on Pets.
    Answer(R"({"cmd": 16394, "result": 0, "petPos": 1, "hp": 77, "playerId": 501})");
    EXPECT_EQ(JInt(lobby.player.Pets[3], "hp"), 77);
    EXPECT_EQ(JInt(lobby.player.Pets[1], "hp"), 30);
    // rfind with position 0 can match at the start alone, so this asks whether the sentence begins
    // with the new life.
    EXPECT_EQ(game.LastSpoken().rfind("77 ", 0), 0u) << game.LastSpoken();
}

// In the last three cases the expected legion is the [0, 3] set before the answer, that is,
// unchanged, and a null spoken means silence. The number and the object come with add set to 1, so
// the flag by itself must not announce a pet as added.
TEST_F(LegionTest, TheLegionAnswerReplacesTheLegionOnlyWithAnArray) {
    static const struct {
        const char* name;
        const char* answer;
        const char* legion;
        const char* spoken;
    } kCases[] = {
        {"added", R"({"cmd": 16393, "junTuan": [0, 1], "add": 1})", "[0,1]", "rpgJunTuanAdd"},
        {"taken out", R"({"cmd": 16393, "junTuan": [0], "add": 0})", "[0]", "rpgJunTuanDel"},
        {"no legion", R"({"cmd": 16393, "result": 1})", "[0,3]", nullptr},
        {"a number", R"({"cmd": 16393, "junTuan": 5, "add": 1})", "[0,3]", nullptr},
        {"an object", R"({"cmd": 16393, "junTuan": {"0": 1}})", "[0,3]", nullptr},
    };
    for (const auto& c : kCases) {
        // Set again for each case, because the first two answers replace the array and the later
        // ones are judged by its staying as it was.
        lobby.player.Maps["junTuan"] = Parse("[0, 3]");
        Open(new CJunTuanUI());
        Answer(c.answer);
        EXPECT_EQ(JCompact(JMember(lobby.player.Maps, "junTuan")), c.legion) << c.name;
        if (c.spoken) {
            EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text(c.spoken)) << c.name;
        } else {
            EXPECT_TRUE(game.TakeSpoken().empty()) << c.name;
        }
        game.game()->PopUI();
    }
}

TEST_F(LegionTest, TheRosterListsEveryPetButTheLeader) {
    Open(new CMyJunTuanUI());
    // Pet 0 leads; the empty place 2 is left out.
    ASSERT_EQ(game.Top()->m_nCount, 2);
    EXPECT_EQ(JInt(game.Top()->m_jItems[0], "petid"), 100002);
    EXPECT_EQ(JInt(game.Top()->m_jItems[1], "petid"), 100003);
    EXPECT_EQ(Items()[0].rfind(lobby.player.GetPetName(1) + ",", 0), 0u) << Items()[0];
    // Forgets the panels opened so far, so that the one entry expected below comes from the key
    // press. That entry carries the petid of the row, 100002 for row 0, and not the row number.
    lobby.opened.clear();
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(lobby.opened.size(), 1u);
    EXPECT_EQ(lobby.opened[0], "CYgbhUI3");
    EXPECT_EQ(JInt(lobby.openedArgs[0], "petid"), 100002);
}

// [SECTION] Arenas

class ArenaTest : public AdventureTest {
protected:
    // These amounts are the limits the stake tests work against: 40 krocoin passes and 51 is
    // refused, 3 of item 20001 pass and 4 are refused. The GroupId set here is what lets a group
    // arena through; the test that sets it to 0 hears "noGroup" instead.
    ArenaTest() {
        lobby.player.GroupId = kMe;
        lobby.player.KROCoin = 50;
        lobby.player.Items = Parse(R"([{"itemid": 20001, "count": 3}])");
    }
    CLeiTaiSetupUI* OpenSetup() { return Open(new CLeiTaiSetupUI()); }
    // The focus is set once and the key then repeated, so times above 1 suits items that leave the
    // same panel on top, such as rules and the creation item.
    void Press(int item, int times = 1) {
        FocusItem(item);
        for (int i = 0; i < times; ++i) game.Key(engine::kKeyRightArrow);
    }
};

// The numbers group, sect and pk are used as flags: nonzero means one press, which turns on a mode
// that is off in a new panel. The three mode refusals carry 100 gold, so a missing stake cannot be
// the reason for them.
TEST_F(ArenaTest, CreationChecksTheModesAndTheStake) {
    static const struct {
        const char* name;
        int group, sect, pk, gold;
        bool itemStake;
        const char* refusal;  // null: sent
    } kCases[] = {
        {"group with PK", 1, 0, 1, 100, false, "leiTaiModeError"},
        {"group with sect", 1, 1, 0, 100, false, "leiTaiModeError"},
        {"sect without a sect", 0, 1, 0, 100, false, "leiTaiModeError"},
        {"no stake", 0, 0, 1, 0, false, "leiTaiYaZhuError"},
        {"only an item stake", 0, 0, 0, 0, true, nullptr},
        {"a group led with gold", 1, 0, 0, 100, false, nullptr},
    };
    for (const auto& c : kCases) {
        auto* setup = OpenSetup();
        if (c.group) Press(0);
        if (c.sect) Press(1);
        if (c.pk) Press(2);
        if (c.gold) {
            Press(CLeiTaiSetupUI::kGoldItem);
            TypeText(std::to_string(c.gold));
        }
        // Put straight into the stake, as item id to count and name, so this case does not depend
        // on the panel that picks the item.
        if (c.itemStake) setup->m_mStake[20001] = {2, "Iron ore"};
        lobby.sent.clear();
        // Old sentences must be gone before the press, or a refusal left from an earlier case
        // could be taken for this one's.
        game.ClearRecords();
        Press(CLeiTaiSetupUI::kCreateItem);
        if (c.refusal) {
            EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text(c.refusal)) << c.name;
            EXPECT_TRUE(lobby.sent.empty()) << c.name;
        } else {
            ASSERT_EQ(lobby.sent.size(), 1u) << c.name;
            EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_RPG_CREATE_LEITAI) << c.name;
        }
        game.game()->PopUI();
    }
}

// No answer is given between the three presses, so the panel sends three times from the same
// state. If the items were appended to the kept arena, the second message would list four entries
// and the third six.
TEST_F(ArenaTest, ARetriedCreationSendsEachStakeItemOnce) {
    auto* setup = OpenSetup();
    setup->m_mStake[20001] = {2, "Iron ore"};
    setup->m_mStake[20005] = {1, "Silk"};
    lobby.sent.clear();
    Press(CLeiTaiSetupUI::kCreateItem, 3);
    ASSERT_EQ(lobby.sent.size(), 3u);
    for (const Json::Value& m : lobby.sent) {
        EXPECT_EQ(JCompact(m["leiTai"]["items"]),
                  R"([{"itemid":20001,"num":2},{"itemid":20005,"num":1}])");
    }
    // The arena being set up is not changed by sending it.
    EXPECT_FALSE(setup->m_jLeiTai.isMember("items"));
}

// A refused amount must leave 0 stored, not the typed number cut down to what the player has. An
// accepted one is answered by the item's own text with the new amount in it.
TEST_F(ArenaTest, TypedStakesAreCheckedAgainstWhatThePlayerHas) {
    static const struct {
        const char* name;
        int item;
        const char* typed;
        const char* spoken;  // a key, or null for the item's new text
        int stored;
    } kCases[] = {
        {"gold", CLeiTaiSetupUI::kGoldItem, "3000", nullptr, 3000},
        {"too much gold", CLeiTaiSetupUI::kGoldItem, "600000", "goldNotEnough", 0},
        {"negative", CLeiTaiSetupUI::kGoldItem, "-5", "inputMessFail", 0},
        {"krocoin", CLeiTaiSetupUI::kKrocoinItem, "40", nullptr, 40},
        {"too much krocoin", CLeiTaiSetupUI::kKrocoinItem, "51", "krocoinNotEnough", 0},
    };
    for (const auto& c : kCases) {
        auto* setup = OpenSetup();
        Press(c.item);
        TypeText(c.typed);
        const char* field = c.item == CLeiTaiSetupUI::kGoldItem ? "gold" : "krocoin";
        EXPECT_EQ(JInt(setup->m_jLeiTai, field), c.stored) << c.name;
        if (c.spoken) {
            EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text(c.spoken)) << c.name;
        } else {
            // m_sTemplate begins with the template of item 10, so the subtraction turns an item
            // number into an index; the item stake uses index 2 in the same array.
            EXPECT_EQ(game.LastSpoken(), vesk::Format(setup->m_sTemplate[c.item - 10], c.stored))
                << c.name;
        }
        game.game()->PopUI();
    }
}

TEST_F(ArenaTest, RulesStepThroughTheirTexts) {
    auto* setup = OpenSetup();
    Press(3, 3);  // three texts: back to the first
    EXPECT_EQ(JInt(setup->m_jLeiTai, "playerNum"), 0);
    Press(4, 2);
    EXPECT_EQ(JInt(setup->m_jLeiTai, "zhuanZhi"), 2);
    EXPECT_EQ(game.LastSpoken(), setup->ItemText(4));
    // The sentence and ItemText would also be equal if both were empty, so this makes sure that
    // there is a text to hear.
    EXPECT_FALSE(game.LastSpoken().empty());
}

TEST_F(ArenaTest, TheStakeItemNeedsAChosenItemAndACountHeld) {
    auto* setup = OpenSetup();
    Press(CLeiTaiSetupUI::kStakeItem);
    auto* pick = dynamic_cast<CSelectLTItemUI*>(game.Top());
    // Stops the test here if another panel is on top, since pick is dereferenced below.
    ASSERT_NE(pick, nullptr);
    // Confirming before an item is chosen is refused and leaves the picking panel open, as does
    // the count of 4 later on, so the choice can be completed without starting over.
    Press(2);
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("inputMessFail"));
    pick->SetChosenItem(20001, "Iron ore");
    Press(1);
    TypeText("4");
    Press(2);
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("itemNotEnough"));
    Press(1);
    TypeText("3");
    // With 3 typed, which is exactly what the player holds, the confirmation closes the picking
    // panel, and the setup panel beneath it receives the item with its count and speaks its new
    // stake.
    Press(2);
    EXPECT_EQ(game.Top(), setup);
    ASSERT_EQ(setup->m_mStake.size(), 1u);
    EXPECT_EQ(setup->m_mStake[20001].first, 3);
    // The comma after the count belongs to the list's form: each staked item is written as name,
    // colon, count and comma.
    EXPECT_EQ(game.LastSpoken(), vesk::Format(setup->m_sTemplate[2], std::string("Iron ore:3,")));
}

class ArenaFoundTest : public ArenaTest {
protected:
    // The panel is opened before the answer is delivered, because it is the panel that turns the
    // answer into its rows.
    CRpgSearchtLeiTaiUI* Found(const std::string& answer) {
        auto* panel = Open(new CRpgSearchtLeiTaiUI());
        Answer(answer);
        return panel;
    }
};

TEST_F(ArenaFoundTest, NothingFoundSaysSo) {
    Found(R"({"cmd": 16440, "leiTai": null})");
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("rpgSearchFail"));
}

TEST_F(ArenaFoundTest, TheFreeModeShowsPkAndHealingAndTheCurrencyStakeInPlace) {
    auto* panel = Found(R"({"cmd": 16440, "leiTai": {"groupMode": 0, "shiMenMode": 0,
        "pkMode": 0, "playerNum": 0, "zhuanZhi": 1, "zhuangBei": 0, "moShou": 0,
        "moShouZhuangBei": 0, "resumeHp": 0, "tianGangQi": 0, "gold": 0, "krocoin": 30,
        "items": [{"itemid": 20001, "num": 2, "itemname": "Iron ore"}]}})");
    // With groupMode and shiMenMode both 0 the arena is in the free mode, which the panel keeps as
    // 2.
    EXPECT_EQ(panel->m_nMode, 2);
    Json::Value file;
    ASSERT_TRUE(NetE::JParse(HeadlessGame::ReadSourceFile("res/leitaisetupcmd.json"), &file));
    // For a rule, cmd is an array with one text per value, so the value picks the text: zhuanZhi 1
    // takes text 1 of item 4. Items 11 and 12 hold a single template instead and are formatted
    // below.
    auto text = [&file](int item, int value) { return NetE::JString(file[item]["cmd"][value]); };
    // Rules that are 0 leave no row, apart from PK and healing, and neither does the gold stake of
    // 0. The rows that remain keep the order of the menu file, and the whole list is compared, so
    // an additional or misplaced row fails too.
    const std::vector<std::string> want = {
        text(2, 0),  // PK shown in free mode though 0
        text(4, 1),  // the class rule set
        text(8, 0),  // healing always shown
        vesk::Format(NetE::JString(file[11]["cmd"]), 30),
        vesk::Format(NetE::JString(file[12]["cmd"]), std::string("Iron ore:2,")),
        text(13, 1),
    };
    EXPECT_EQ(Items(), want);
}

TEST_F(ArenaFoundTest, OnlyTheLastItemJoins) {
    Found(R"({"cmd": 16440, "leiTai": {"groupMode": 0, "shiMenMode": 0, "gold": 100}})");
    const int count = game.Top()->m_nCount;
    // With a single row the loop below would not run and would prove nothing about the rows before
    // the last.
    ASSERT_GE(count, 2);
    lobby.sent.clear();
    for (int i = 0; i < count - 1; ++i) {
        Press(i);
        EXPECT_TRUE(lobby.sent.empty()) << i;
    }
    Press(count - 1);
    EXPECT_EQ(JCompact(LastSent()), R"({"cmd":16442})");
    Answer(R"({"cmd": 16442, "result": 0})");
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("leiTaiJionOk"));
}

TEST_F(ArenaFoundTest, AGroupArenaNeedsAGroupLeader) {
    // Undoes the GroupId from the ArenaTest constructor. The arena is still found and described;
    // it is the press on the last row that is refused, without a message to the server.
    lobby.player.GroupId = 0;
    Found(R"({"cmd": 16440, "leiTai": {"groupMode": 1, "gold": 100}})");
    lobby.sent.clear();
    Press(game.Top()->m_nCount - 1);
    EXPECT_EQ(game.LastSpoken(), HeadlessGame::Text("noGroup"));
    EXPECT_TRUE(lobby.sent.empty());
}

}  // namespace
}  // namespace vesk_test

namespace vesk_test {
namespace {

// A menu file of the wrong shape from the resource server.
class DamagedArenaFileTest : public AdventureTest {
protected:
    // The replacement has 14 entries, indexes 0 to 13, so each index the panels use exists but
    // holds a bare string or, at 10 to 12 where the stake templates belong, a number. It goes to
    // the base constructor so that it is in place before a panel is opened.
    DamagedArenaFileTest()
        : AdventureTest({{"leitaisetupcmd.json",
                          R"(["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", 1, 2, 3, "k"])"}}) {
    }
};

TEST_F(DamagedArenaFileTest, NeitherPanelFallsOverIt) {
    auto* setup = Open(new CLeiTaiSetupUI());
    FocusItem(CLeiTaiSetupUI::kGoldItem);
    game.Key(engine::kKeyRightArrow);
    TypeText("10");
    // The typed amount must be stored even though the file gives no template to speak it with.
    EXPECT_EQ(JInt(setup->m_jLeiTai, "gold"), 10);
    FocusItem(0);
    game.Key(engine::kKeyRightArrow);
    Open(new CRpgSearchtLeiTaiUI());
    // The answer is misshapen as well: items is a number where a list belongs, so the panel meets
    // both at once.
    Json::Value msg = Parse(R"({"cmd": 16440, "leiTai": {"groupMode": 1, "gold": 5, "items": 3}})");
    game.Top()->AnalyPack(msg);
    // No particular text can be expected from such a file, so it is enough that the panel still
    // ends up with rows.
    EXPECT_GT(game.Top()->m_nCount, 0);
}

}  // namespace
}  // namespace vesk_test
