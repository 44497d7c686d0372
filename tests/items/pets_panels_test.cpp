// The pet panels on the headless game with the recording host: the lobby's healing
// limits, the hatch item (ready only when its time has run out, its price in krocoin),
// the lobby's replies (a sale removes only the sold pet and keeps the legion right), the
// information sheet's class and evolution price, the species change's price and
// confirmation, selling, and the game layer's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/format.h"
#include "net/clock.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/pets.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;

// The menu files the panels under test build their rows from. Each is copied from the source
// tree's "res/" folder into the headless game under the same name, so a new panel with a menu of
// its own needs its file added here.
const char* const kMenus[] = {
    "petlobbycmd.json", "mypetinfocmd.json", "petzhuangpeicmd.json",     "equipcmd.json",
    "heticmd.json",     "fenticmd.json",     "jinghuazhuangpeicmd.json", "jinshengcmd.json",
    "jinsheng.json",    "jinshengtab.json"};

// Each test gets a player of level 10 with 500 krocoin and an empty bag. Gold, eggs, runes and
// special pet lists are set by the tests that need them, and they must be in place before the
// panel that reads them is built.
class PetsTest : public MapTest {
protected:
    PetsTest() {
        for (const char* menu : kMenus) {
            game.WriteData(menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu));
        }
        host.player.Lev = 10;
        host.player.KROCoin = 500;
        host.player.Items = ParseJson("[]");
        // Drops whatever the set-up recorded, so that a test starts with no spoken text.
        game.ClearRecords();
    }

    // Pushes the panel and then forgets what opening it said, sent or opened, so later checks see
    // only the test's own key presses. The typed pointer comes back for reading the panel's
    // fields. Several panels close themselves once they have sent, so read what is needed before
    // that press.
    template <typename Panel>
    Panel* Open(Panel* panel) {
        game.Push(panel);
        game.ClearRecords();
        host.sent.clear();
        host.opened.clear();
        return panel;
    }
    // Moves the focus and drops the records of the move, so that Said() then holds only what the
    // following press speaks. The host's list of opened panels is not touched by ClearRecords and
    // goes on growing.
    void FocusItem(int index) {
        game.FocusByKeys(index);
        game.ClearRecords();
    }
    // The first press on an item. Where a panel asks for confirmation this press only asks, and
    // Right() then gives the second one.
    void Choose(int index) {
        FocusItem(index);
        game.Key(engine::kKeyRightArrow);
    }
    // Presses again on the item already in focus. Unlike Choose it clears nothing, so after Choose
    // and Right the records hold the texts of both presses.
    void Right() { game.Key(engine::kKeyRightArrow); }
    std::vector<std::string> Said() const { return game.SpokenTexts(); }
    static int64_t Now() { return NetE::EUnixTime(); }
    // The player's data holds the moment the hatching ends, not the time left, so the seconds are
    // added to the current time. A negative value puts the end in the past: -5 is an egg ready
    // five seconds ago.
    void Hatching(int64_t left) {
        host.player.Maps["fuHua"]["time"] = static_cast<Json::UInt>(Now() + left);
        host.player.Maps["fuHua"]["name"] = "Fluffy";
    }
};

// [SECTION] The lobby

TEST_F(PetsTest, HealingIsAskedOnlyBelowTheLimitAndTheMaximum) {
    // Each limit is tested from both sides. With 300 extra the pet could reach 420 life, yet 280
    // is already refused and 279 is sent. Without extra the maximum of 120 decides instead.
    // Stamina 100 of 100 is also above the limit of 55 but gets the text for a full pet, so the
    // maximum is judged first.
    static const struct {
        const char* name;
        int item;
        const char* field;
        int extraMax;  // the pet's own addition to its species' maximum
        int value;
        int sent;           // 0: nothing
        const char* heard;  // the refusal when nothing is sent
    } kCases[] = {
        {"life 280", 1, "hp", 300, 280, 0, "resumeFail"},
        {"life 279", 1, "hp", 300, 279, mc::CLI_PET_RESUME_HP, nullptr},
        {"life at its maximum", 1, "hp", 0, 120, 0, "resumeHpFull"},
        {"life just below it", 1, "hp", 0, 119, mc::CLI_PET_RESUME_HP, nullptr},
        {"stamina 55", 2, "tiLi", 100, 55, 0, "resumeTiLiFail"},
        {"stamina 54", 2, "tiLi", 100, 54, mc::CLI_PET_RESUME_TILI, nullptr},
        {"stamina at its maximum", 2, "tiLi", 0, 100, 0, "resumeNo"},
    };
    for (const auto& c : kCases) {
        // Only the stat under test gets the extra. The other is set back to 0 so that nothing is
        // left over from the case before.
        host.player.Pets[0]["maxHp"] = c.item == 1 ? c.extraMax : 0;
        host.player.Pets[0]["maxTiLi"] = c.item == 2 ? c.extraMax : 0;
        host.player.Pets[0][c.field] = c.value;
        Open(new CPetLobbyUI());
        Choose(c.item);
        if (c.sent == 0) {
            EXPECT_TRUE(host.sent.empty()) << c.name;
            EXPECT_EQ(Said(), std::vector<std::string>{Mess(c.heard)}) << c.name;
        } else {
            EXPECT_EQ(host.SentCmds(), std::vector<int>{c.sent}) << c.name;
            EXPECT_TRUE(Said().empty()) << c.name << ": the answer speaks";
        }
        game.game()->PopUI();
    }
}

TEST_F(PetsTest, AnEggIsReadyOnlyWhenItsTimeHasRunOut) {
    // firstPress is what the first press says, and useKROCoin is the flag in the packet the second
    // press sends: 0 for an egg whose time is up, 1 while time is left. Both sides of the boundary
    // are here, as 0 seconds left is ready and 1 second still costs a krocoin.
    static const struct {
        const char* name;
        int64_t left;
        int krocoin;
        std::string firstPress;
        int useKROCoin;
    } kCases[] = {
        {"run out", -5, 500, Mess("fuHuaPet"), 0},
        {"just now", 0, 500, Mess("fuHuaPet"), 0},
        {"an hour and a half", 5400, 500, Mess("fuHuaKrocoin", 2), 1},
        {"a second less", 5399, 500, Mess("fuHuaKrocoin", 1), 1},
        {"under half an hour still costs", 1799, 500, Mess("fuHuaKrocoin", 1), 1},
        {"one second", 1, 500, Mess("fuHuaKrocoin", 1), 1},
        {"too little krocoin", 5400, 1, Mess("krocoinNotEnough"), 1},
    };
    for (const auto& c : kCases) {
        Hatching(c.left);
        host.player.KROCoin = c.krocoin;
        CPetLobbyUI* lobby = Open(new CPetLobbyUI());
        // Despite its name, the item's "time" field carries the price in krocoin: 5400 seconds
        // left gives 2, not 5400.
        EXPECT_EQ(JInt(lobby->m_jItems[7], "time"), vesk::pets::HatchPrice(c.left)) << c.name;
        Choose(7);
        EXPECT_EQ(Said(), std::vector<std::string>{c.firstPress}) << c.name;
        EXPECT_TRUE(host.sent.empty()) << c.name;
        Right();
        ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_PET_FUHUA}) << c.name;
        EXPECT_EQ(JInt(host.sent[0], "useKROCoin"), c.useKROCoin) << c.name;
        game.game()->PopUI();
    }
    // These values fit hours rounded to the nearest, with at least 1 while any time is left: 5400
    // s is 1.5 hours and costs 2, 5399 s falls just short and costs 1, and 1799 s would round to 0
    // but still costs 1.
    EXPECT_EQ(vesk::pets::HatchPrice(5400), 2);
    EXPECT_EQ(vesk::pets::HatchPrice(5399), 1);
    EXPECT_EQ(vesk::pets::HatchPrice(1799), 1);
    EXPECT_EQ(vesk::pets::HatchPrice(0), 0);
}

TEST_F(PetsTest, TheHatchItemNamesThePetAndItsMinutesAndSaysThereIsNoEggWithoutOne) {
    Hatching(5400);
    CPetLobbyUI* lobby = Open(new CPetLobbyUI());
    // The 5400 seconds are shown as minutes: 5400 / 60 = 90.
    EXPECT_EQ(NetE::JString(lobby->m_jItems[7], "cmd"), "Hatching: Fluffy, 90 minutes left");
    // Once collected the item says nothing is hatching and does nothing more.
    Feed(R"({"cmd": 4150, "result": 0, "name": "Fluffy"})");
    EXPECT_EQ(NetE::JString(lobby->m_jItems[7], "cmd"), Mess("fuHuaNone"));
    host.sent.clear();
    Choose(7);
    Right();
    EXPECT_TRUE(host.sent.empty());
    game.game()->PopUI();
    // The second half has no hatching entry at all, as opposed to one that was just collected. The
    // lobby is opened anew so that its item is built from the changed data.
    host.player.Maps.removeMember("fuHua");
    lobby = Open(new CPetLobbyUI());
    EXPECT_EQ(NetE::JString(lobby->m_jItems[7], "cmd"), Mess("fuHuaNone"));
    Choose(7);
    Right();
    EXPECT_TRUE(host.sent.empty());
    // One text from Choose and one from Right: without an egg every press gives the same answer
    // and none counts as a confirmation.
    EXPECT_EQ(Said(), std::vector<std::string>(2, Mess("notEgg")));
}

// Two ways of opening are checked. The pet sheet and the selling panel go straight on the stack,
// so the top panel's type shows them. The legion and splitting panels are asked for by class name
// through the host, which only records the name, so the lobby stays on top.
TEST_F(PetsTest, TheLobbyOpensItsPanelsAndTheOthersFamiliesByName) {
    CStaticUI* lobby = Open(new CPetLobbyUI());
    Choose(0);
    EXPECT_EQ(game.TopType(), CMyPetInfoUI::kType);
    game.game()->PopUI();
    ASSERT_EQ(game.Top(), lobby);
    Choose(3);  // two pets: the legion
    game.ClearRecords();
    Choose(5);  // merging needs three pets, and says so
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("petsTooFew", 3)});
    Choose(6);
    // Both names are here because ClearRecords leaves this list alone. The refused merge in
    // between added nothing to it.
    EXPECT_EQ(host.opened, (std::vector<std::string>{"CMyJunTuanUI", "CFenTiUI"}));
    Choose(10);
    EXPECT_EQ(game.TopType(), CTianMoDongUI::kType);
}

TEST_F(PetsTest, ASaleRemovesOnlyTheSoldPetAndKeepsTheLegionRight) {
    static const struct {
        const char* name;
        const char* reply;
        // A pet is removed only when the reply's place and pet id both match the list. With 100009
        // at place 1, where 100005 stands, the list stays whole, though the sale is still spoken.
        std::vector<int> species;  // of "Pets" afterwards
        // The legion holds places in "Pets", not pet ids, so a removal must shift the later ones.
        // From [0, 3, 2], selling place 1 turns 3 into 2 and 2 into 1, giving [0, 2, 1]. Selling
        // place 3 drops that entry and leaves the lower places as they are, giving [0, 2].
        std::vector<int> legion;
        std::string said;
    } kCases[] = {
        {"the pet at the place",
         R"({"result": 0, "gold": 60, "pos": 1, "petid": 100005})",
         {100001, 100002, 100003},
         {0, 2, 1},
         "Sold for 60 gold"},
        {"another pet at the place",
         R"({"result": 0, "gold": 60, "pos": 1, "petid": 100009})",
         {100001, 100005, 100002, 100003},
         {0, 3, 2},
         "Sold for 60 gold"},
        {"refused",
         R"({"result": 1, "pos": 1, "petid": 100005})",
         {100001, 100005, 100002, 100003},
         {0, 3, 2},
         Mess("sellShenShouFail")},
        {"the last pet",
         R"({"result": 0, "gold": 60, "pos": 3, "petid": 100003})",
         {100001, 100005, 100002},
         {0, 2},
         "Sold for 60 gold"},
    };
    for (const auto& c : kCases) {
        // Both lists are set afresh for each case, since a sale changes them and the legion's
        // places only make sense against this order of pets.
        host.player.Pets = ParseJson(R"([{"petid": 100001}, {"petid": 100005}, {"petid": 100002},
                                         {"petid": 100003}])");
        host.player.Maps["junTuan"] = ParseJson("[0, 3, 2]");
        Open(new CPetLobbyUI());
        Json::Value msg = ParseJson(c.reply);
        msg["cmd"] = mc::CLI_SELL_PET;
        GM->PushPack(msg);
        GM->AnalyPacket();
        std::vector<int> species;
        for (const Json::Value& p : host.player.Pets) species.push_back(JInt(p, "petid"));
        std::vector<int> legion;
        for (const Json::Value& v : host.player.Maps["junTuan"]) legion.push_back(v.asInt());
        EXPECT_EQ(species, c.species) << c.name;
        EXPECT_EQ(legion, c.legion) << c.name;
        EXPECT_EQ(Said(), std::vector<std::string>{c.said}) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(PetsTest, TheLobbyRepliesSpeakGainAndNewValue) {
    // The replies carry the new value, and the gain spoken is the difference from the value held
    // before: 120 - 40 = 80 life and 100 - 20 = 80 stamina. These starting values therefore decide
    // the expected texts.
    host.player.Pets[0]["hp"] = 40;
    host.player.Pets[0]["tiLi"] = 20;
    Open(new CPetLobbyUI());
    static const struct {
        const char* reply;
        std::string said;
    } kCases[] = {
        {R"({"cmd": 4114, "result": 0, "hp": 120})", "Life up 80, now 120"},
        {R"({"cmd": 4115, "result": 0, "tiLi": 100})", "Stamina up 80, now 100"},
        {R"({"cmd": 4115, "result": 1})", Mess("resumeFail")},
        {R"({"cmd": 4134, "result": 2})", Mess("heTiLimit")},
        {R"({"cmd": 4134, "result": 7})", ""},
        {R"({"cmd": 4150, "result": 0, "name": "Fluffy"})", Mess("fuHuaPetOk", "Fluffy")},
        {R"({"cmd": 4150, "result": 2})", Mess("fuHuaPetFail2")},
        {R"({"cmd": 4150, "result": 5})", Mess("fuHuaPetFail1")},
    };
    // One lobby takes all the replies in turn, so the records are cleared before each. An empty
    // text means that the result code is passed over in silence, as with 7 for merging.
    for (const auto& c : kCases) {
        game.ClearRecords();
        Feed(c.reply);
        EXPECT_EQ(Said(),
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said})
            << c.reply;
    }
    // The new values were stored in the pet. The refused stamina reply that came after the
    // successful one left the 100 in place.
    EXPECT_EQ(JInt(host.player.Pets[0], "hp"), 120);
    EXPECT_EQ(JInt(host.player.Pets[0], "tiLi"), 100);
}

// [SECTION] The information sheet

TEST_F(PetsTest, TheClassItemSpeaksNoClassOutsideItsTable) {
    // The level shown is the ability value above 100: 130 gives 30 and 101 gives 1, while 50
    // counts as no ability, level 0. A pet id outside the table gets the bare label without a
    // level, even with an ability of 150.
    static const struct {
        const char* name;
        int petid;
        int teShu;
        std::string text;
    } kCases[] = {
        {"no ability", 100001, 50, "No special ability, level 0"},
        {"class 2 of the first family", 100012, 130, "Ice shield, level 30"},
        {"100016: outside the table", 100016, 150, "Special ability"},
        {"100019: outside the table", 100019, 150, "Special ability"},
        {"class 1 of the third family", 100026, 101, "Fire breath, level 1"},
    };
    for (const auto& c : kCases) {
        host.player.Pets[0]["petid"] = c.petid;
        host.player.Pets[0]["teShu"] = c.teShu;
        // The sheet is never pushed: its items are filled on construction, so the pet must be
        // changed before this line.
        CMyPetInfoUI info;
        EXPECT_EQ(NetE::JString(info.m_jItems[7], "cmd"), c.text) << c.name;
    }
}

// The cases fit a price of the seconds left divided by 60, plus 1. 30 s left gives 0 + 1 = 1 gold.
// 30 s past also gives 0 + 1 = 1, because the division truncates toward zero; rounding down would
// give -1 + 1 = 0 and let the pet through without gold. 60 s and 90 s past give -1 + 1 = 0.
TEST_F(PetsTest, TheEvolutionPriceTruncatesTowardZero) {
    static const struct {
        const char* name;
        int64_t left;
        int gold;
        bool sent;
    } kCases[] = {
        {"30 s left, no gold", 30, 0, false},  {"30 s left, 1 gold", 30, 1, true},
        {"30 s past, no gold", -30, 0, false}, {"60 s past, no gold", -60, 0, true},
        {"90 s past, no gold", -90, 0, true},
    };
    for (const auto& c : kCases) {
        host.player.Gold = c.gold;
        // Reset together with the gold, so that nothing spent in an earlier case changes what this
        // one can pay.
        host.player.ConsumeGold = 0;
        host.player.Pets[0]["updateType"] = 3;
        host.player.Pets[0]["updateTime"] = static_cast<Json::Int64>(Now() + c.left);
        // Taken before the panel is pushed, so being back at this depth after the second press
        // means that the panel closed itself. Only the refused cases have a panel left to pop.
        const size_t depth = game.StackSize();
        Open(new CMyPetInfoUI());
        Choose(8);
        EXPECT_TRUE(host.sent.empty()) << c.name << ": the first press only counts";
        EXPECT_EQ(Said().size(), 1u) << c.name << ": and says the time left";
        game.ClearRecords();
        Right();
        EXPECT_EQ(host.sent.size(), c.sent ? 1u : 0u) << c.name;
        if (c.sent) {
            EXPECT_EQ(game.StackSize(), depth) << c.name << ": closed";
        } else {
            EXPECT_EQ(Said(), std::vector<std::string>{Mess("goldNotEnough")}) << c.name;
            game.game()->PopUI();
        }
    }
    // Without "updateType" no evolution is running. There is then nothing to confirm, and the
    // first and second press give the same refusal.
    host.player.Pets[0].removeMember("updateType");
    Open(new CMyPetInfoUI());
    Choose(8);
    Right();
    EXPECT_EQ(Said(), std::vector<std::string>(2, Mess("jinShengActiveFail2"))) << "every press";
}

// [SECTION] Species change and selling

TEST_F(PetsTest, ASpeciesChangeChecksThePriceBeforeCounting) {
    // The list offers the other classes of the pet's own family, so the pet must be one whose
    // family has another row in the table.
    host.player.Pets[0]["petid"] = 100011;
    static const struct {
        const char* name;
        int gold;
        bool confirms;
    } kCases[] = {{"200 gold", 200, true}, {"199 gold", 199, false}};
    for (const auto& c : kCases) {
        host.player.Gold = c.gold;
        host.player.ConsumeGold = 0;
        CChangePetUI* change = Open(new CChangePetUI());
        ASSERT_EQ(change->m_nCount, 1) << c.name;  // 100012, the table's only other one
        Choose(0);
        if (!c.confirms) {
            EXPECT_EQ(Said(), std::vector<std::string>{Mess("goldNotEnough")}) << c.name;
            // A refusal for lack of gold does not count as the first press. Otherwise the next
            // press would be taken as the confirmation and send the change.
            EXPECT_EQ(change->m_nPress, 0) << c.name;
            Right();
            EXPECT_TRUE(host.sent.empty()) << c.name;
            game.game()->PopUI();
            continue;
        }
        EXPECT_EQ(Said(), std::vector<std::string>{Mess(
                              "changePetInfo", 200, host.player.GetPetName(0), "Golden dragon")})
            << c.name;
        Right();
        ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_PET_CHANGE}) << c.name;
        EXPECT_EQ(JInt(host.sent[0], "petid"), 100012) << c.name;
    }
}

TEST_F(PetsTest, AClassChangeChecksItsPriceBeforeAskingAndClosesOnceSent) {
    // Each price is tested one below and exactly at it: 2015 krocoin for buyType 1 and 200000 gold
    // for buyType 0. The last row asks for the later family with gold and none in hand, and the
    // panel still asks and sends.
    static const struct {
        const char* name;
        int first;
        int buyType;
        int gold;
        int krocoin;
        const char* refusal;  // null: asked, then sent
    } kCases[] = {
        {"2014 krocoin", 100026, 1, 0, 2014, "krocoinNotEnough"},
        {"2015 krocoin", 100026, 1, 0, 2015, nullptr},
        {"199999 gold", 100021, 0, 199999, 0, "goldNotEnough"},
        {"200000 gold", 100021, 0, 200000, 0, nullptr},
        {"the last family for gold: no price asked here", 100026, 0, 0, 0, nullptr},
    };
    // The classes of the later families, which the shipped table does not hold yet.
    Json::Value table(Json::objectValue);
    for (int id = 100021; id <= 100030; ++id) {
        Json::Value& row = table[std::to_string(id)];
        row["petid"] = id;
        row["name"] = "Class " + std::to_string(id - 100020);
    }
    game.WriteData("pet.json", NetE::JCompact(table));
    // Loads the tables again so that the rows just written are found. It must come before the
    // panels are built, or their lists would lack these classes.
    host.res.Init();
    for (const auto& c : kCases) {
        host.player.Gold = c.gold;
        host.player.ConsumeGold = 0;
        host.player.KROCoin = c.krocoin;
        host.player.ConsumeKROCoin = 0;
        CZhanZhiUI* change = Open(new CZhanZhiUI(c.first, c.buyType));
        ASSERT_GT(change->m_nCount, 0) << c.name;
        // Read now, because the panel is gone once the second press has sent the change.
        const std::string name = NetE::JString(change->m_jItems[0], "name");
        // Taken with the panel already on the stack, so a closed panel shows as one less. The
        // focus starts on the first class, so Right() alone presses it.
        const size_t stack = game.StackSize();
        Right();
        if (c.refusal != nullptr) {
            EXPECT_EQ(Said(), std::vector<std::string>{Mess(c.refusal)}) << c.name;
            Right();
            EXPECT_TRUE(host.sent.empty()) << c.name;
            game.game()->PopUI();
            continue;
        }
        EXPECT_EQ(Said(), std::vector<std::string>{Mess("zhuanZhiEnter", name)}) << c.name;
        EXPECT_TRUE(host.sent.empty()) << c.name;
        Right();
        ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_PET_ZHUAN_ZHI}) << c.name;
        EXPECT_EQ(JInt(host.sent[0], "petid"), c.first) << c.name;
        EXPECT_EQ(JInt(host.sent[0], "buyType"), c.buyType) << c.name;
        EXPECT_EQ(game.StackSize(), stack - 1) << c.name << ": the panel closed";
    }
}

TEST_F(PetsTest, SellingAsksTwiceRefusesEquippedPetsAndAnEmptyListActsOnNothing) {
    // The first pet in the list is never offered for sale, so three pets give two rows. The second
    // wears a weapon, and is listed but refused when pressed.
    host.player.Pets =
        ParseJson(R"([{"petid": 100001}, {"petid": 100005, "wuQi": {"itemid": 41101}},
                                     {"petid": 100002}])");
    CTianMoDongUI* sell = Open(new CTianMoDongUI());
    ASSERT_EQ(sell->m_nCount, 2);
    Choose(0);
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("petSellExistZhungBei")});
    Choose(1);
    EXPECT_TRUE(host.sent.empty());
    Right();
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_SELL_PET});
    // The packet names the pet's place among all pets, not its row in the panel: row 1 here is
    // place 2, because the first pet is left out.
    EXPECT_EQ(JInt(host.sent[0], "pos"), 2);
    EXPECT_EQ(JInt(host.sent[0], "petid"), 100002);

    // With only the first pet there is nothing to sell. Neither the key nor a direct call for row
    // 0, which does not exist, may send anything or make a sound.
    host.player.Pets = ParseJson(R"([{"petid": 100001}])");
    Open(new CTianMoDongUI());
    EXPECT_TRUE(host.sent.empty());
    Right();
    game.Top()->OnOneChick(0);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(game.Sounds().empty());
}

// [SECTION] Merging and splitting

TEST_F(PetsTest, AMergeWalksItsStepsAndRefusesABonusThePetHas) {
    // The pets are chosen to part the two lists. The first step takes any pet but the first in the
    // list, even one with a merge bonus. The second step takes only a pet without any bonus, which
    // leaves 100002.
    host.player.Pets = ParseJson(R"([{"petid": 100001},
        {"petid": 100005, "heTi": {"minGongJi": 1, "maxGongJi": 0}},
        {"petid": 100002}, {"petid": 100003, "heTi": {"maxHp": 5}}])");
    CHeTiUI* merge = Open(new CHeTiUI());
    ASSERT_EQ(merge->m_nCount, 3);  // no pet is fully merged
    Choose(0);                      // the first: 100005
    EXPECT_EQ(merge->m_nStep, 1);
    ASSERT_EQ(merge->m_nCount, 1);  // 100002 only: 100003 has merged already
    EXPECT_EQ(JInt(merge->m_jItems[0], "petid"), 100002);
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("heTiPetSecond", host.player.GetPetName(2))});
    // Back returns to the first step and forgets the first pet.
    game.ClearRecords();
    game.Back();
    EXPECT_EQ(merge->m_nStep, 0);
    EXPECT_EQ(merge->m_nFirstPetId, 0);
    EXPECT_EQ(merge->m_nCount, 3);
    // The first of these picks 100005 again as the first pet. The second picks row 0 of the new
    // list, 100002, and leads to the twelve kinds of bonus.
    Choose(0);
    Choose(0);
    EXPECT_EQ(merge->m_nStep, 2);
    EXPECT_EQ(merge->m_nCount, 12);
    // Kinds are numbered from 1 and rows from 0, so row 2 is kind 3. The pet has minGongJi 1 but
    // maxGongJi 0, and one of the two is enough to refuse the attack bonus.
    Choose(2);  // kind 3: attack, which the pet has a part of
    EXPECT_TRUE(host.sent.empty());
    Right();
    EXPECT_EQ(Said().back(), Mess("heTiLimit"));
    EXPECT_TRUE(host.sent.empty());
    Choose(5);  // kind 6: defence
    EXPECT_EQ(Said().back(), Mess("heTiInfo", host.player.GetPetName(1), host.player.GetPetName(2),
                                  "a little defence"));
    const size_t depth = game.StackSize();
    Right();
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_PET_HE_TI});
    // Merging sends pet ids and the kind number, so row 5 goes out as id 6.
    EXPECT_EQ(JInt(host.sent[0], "firstPetId"), 100005);
    EXPECT_EQ(JInt(host.sent[0], "secondPetId"), 100002);
    EXPECT_EQ(JInt(host.sent[0], "id"), 6);
    EXPECT_EQ(game.StackSize(), depth - 1);
}

TEST_F(PetsTest, ASplitNeedsTheBonusOfItsKind) {
    // Only a pet with a merge bonus can be split, so the list has one row. Its bonus is defence,
    // which makes the attack row the one to refuse.
    host.player.Pets = ParseJson(R"([{"petid": 100001}, {"petid": 100005, "heTi": {"fangYu": 3}},
                                     {"petid": 100002}])");
    CFenTiUI* split = Open(new CFenTiUI());
    ASSERT_EQ(split->m_nCount, 1);
    Choose(0);
    ASSERT_EQ(split->m_nCount, 3);
    Choose(0);  // attack: the pet has none
    Right();
    EXPECT_EQ(Said().back(), Mess("fenTiLimit"));
    EXPECT_TRUE(host.sent.empty());
    Choose(1);
    EXPECT_EQ(Said().back(),
              Mess("fenTiInfo", 1200, host.player.GetPetName(1), "the defence bonus"));
    Right();
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_PET_FEN_TI});
    // Row 1 goes out as kind 2, as the kinds are numbered from 1.
    EXPECT_EQ(JInt(host.sent[0], "id"), 2);
    // Nothing to split: the list is empty, says so, and a press does nothing.
    host.player.Pets = ParseJson(R"([{"petid": 100001}, {"petid": 100002}])");
    // Cleared by hand because Push is used in place of Open: Open would also throw away the text
    // spoken on opening, which is what is checked next.
    host.sent.clear();
    game.Push(new CFenTiUI());
    EXPECT_EQ(game.SpokenTexts().back(), Mess("fenTiNoPet"));
    Right();
    EXPECT_TRUE(host.sent.empty());
}

// [SECTION] Slots, the sect's hatch and its treatment

TEST_F(PetsTest, OpeningASlotChecksTheFlagThenGoldThenItemsAndKindFiveKrocoin) {
    const char* kAllItems = R"([{"itemid": 30223, "count": 1}, {"itemid": 12125, "count": 6},
                                 {"itemid": 12126, "count": 2}, {"itemid": 12127, "count": 2}])";
    // The rows follow the order of the checks. An open slot is refused with gold and items in
    // plenty, 9999 gold is refused with all items present, and only at 10000 gold do missing items
    // matter. Kind 5 looks at neither: with no gold and no items it needs just 359 krocoin.
    static const struct {
        const char* name;
        int kind;
        int gold;
        int krocoin;
        bool items;
        std::string said;  // "" : the confirmation
    } kCases[] = {
        {"an open slot", 2, 20000, 0, true, Mess("jhzpExist")},
        {"9999 gold", 1, 9999, 0, true, Mess("goldNotEnough")},
        {"no runes", 1, 10000, 0, false, Mess("itemNotEnough")},
        {"weapon slot", 1, 10000, 0, true, ""},
        {"ornament slot", 4, 10000, 0, true, ""},
        {"358 krocoin", 5, 0, 358, false, Mess("krocoinNotEnough")},
        {"359 krocoin", 5, 0, 359, false, ""},
    };
    for (const auto& c : kCases) {
        // Only the second pet is listed, and its huJiaOpen flag marks the slot of kind 2 as open.
        // The other kinds are still closed.
        host.player.Pets = ParseJson(R"([{"petid": 100001}, {"petid": 100005, "huJiaOpen": 1}])");
        host.player.Gold = c.gold;
        host.player.ConsumeGold = 0;
        host.player.KROCoin = c.krocoin;
        host.player.ConsumeKROCoin = 0;
        host.player.Items = ParseJson(c.items ? kAllItems : "[]");
        CJinHuaZhuangPeiUI* open = Open(new CJinHuaZhuangPeiUI());
        ASSERT_EQ(open->m_nCount, 1) << c.name;
        Choose(0);
        Choose(c.kind - 1);
        // An empty text in the table stands for the question, which is put together from the pet's
        // name and the slot's own label. It is taken from the panel before the confirming press.
        const std::string expected = c.said.empty()
                                         ? Mess("jhzpInfo", host.player.GetPetName(1),
                                                NetE::JString(open->m_jItems[c.kind - 1], "type"))
                                         : c.said;
        EXPECT_EQ(Said(), std::vector<std::string>{expected}) << c.name;
        Right();
        EXPECT_EQ(host.sent.size(), c.said.empty() ? 1u : 0u) << c.name;
        if (c.said.empty()) {
            EXPECT_EQ(JInt(host.sent[0], "id"), c.kind) << c.name;
            EXPECT_EQ(JInt(host.sent[0], "petid"), 100005) << c.name;
        } else {
            game.game()->PopUI();
        }
    }
}

TEST_F(PetsTest, TheSectHatchNeedsAnEggAndGoesBackAStep) {
    host.player.Pets = ParseJson(R"([{"petid": 100001}, {"petid": 100005}, {"petid": 100002}])");
    // The number given to the panel comes back unchanged as "shiMenId" in the packet it sends.
    CFuHuaUI* hatch = Open(new CFuHuaUI(Json::Value(41)));
    ASSERT_EQ(hatch->m_nCount, 2);
    Choose(0);
    ASSERT_EQ(hatch->m_nCount, 1);
    game.Back();
    EXPECT_EQ(hatch->m_nStep, 0);
    Choose(1);  // the hawk first, the wolf second
    Choose(0);
    ASSERT_EQ(hatch->m_nStep, 2);
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("jinHuaInfo", host.player.GetPetName(2),
                                                    host.player.GetPetName(1))});
    // The egg is looked for when the last step is pressed, not when the panel opens. Once 30211 is
    // in the bag, the same press on the same panel sends the request.
    Choose(0);
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("notEgg")});
    EXPECT_TRUE(host.sent.empty());
    host.player.Items = ParseJson(R"([{"itemid": 30211, "count": 1}])");
    Choose(0);
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_SHIMEM_YUSHOUCHAO_BUY});
    EXPECT_EQ(JInt(host.sent[0], "firstPetId"), 100002);
    EXPECT_EQ(JInt(host.sent[0], "secondPetId"), 100005);
    EXPECT_EQ(JInt(host.sent[0], "shiMenId"), 41);
}

TEST_F(PetsTest, TheTreatmentAsksOnceThenSendsOnEveryPress) {
    // The number 2 becomes the packet's "type". This panel lists the first pet too, so two pets
    // give two rows and row 1 is 100005. It stays open after sending, and the question is not
    // asked again.
    CMuYuPetUI* treat = Open(new CMuYuPetUI(Json::Value(2)));
    ASSERT_EQ(treat->m_nCount, 2);
    Choose(1);
    EXPECT_TRUE(host.sent.empty());
    Right();
    Right();
    ASSERT_EQ(host.SentCmds(), (std::vector<int>{mc::CLI_RPG_MUYU_PET, mc::CLI_RPG_MUYU_PET}));
    EXPECT_EQ(JInt(host.sent[0], "type"), 2);
    EXPECT_EQ(JInt(host.sent[0], "petid"), 100005);
    EXPECT_EQ(game.Top(), treat);
}

// [SECTION] Evolution

TEST_F(PetsTest, TheEvolutionRowsSayWhatTheyReachAndTake) {
    CJinShengUI* up = Open(new CJinShengUI());
    EXPECT_EQ(NetE::JString(up->m_jItems[0], "cmd"), "Evolve: gold 1, 30 minutes");
    // Red fox: attack 10 to 18 now, 14 to 24 after; row 4 takes a bread besides.
    EXPECT_EQ(NetE::JString(up->m_jItems[3], "cmd"),
              "Attack 14 to 24: Bread 1, gold 1, 30 minutes");
    // The type sent to the server is the row plus 1, so the order of the menu's rows must match
    // the numbering of the evolution types.
    EXPECT_EQ(JInt(up->m_jItems[3], "type"), 4);
    EXPECT_EQ(NetE::JString(up->m_jItems[8], "cmd"), "Spirit power to 1000: Bread 1, gold 1, 30 minutes");
    EXPECT_EQ(JInt(up->m_jItems[0], "type"), 1);
}

TEST_F(PetsTest, AnEvolutionStartsOnlyWithoutOneRunningAndWithTheAbilityItNeeds) {
    // The ability row needs an ability of at least 100, tested at 99 and 100. The defence row
    // passes with 0, which shows that the need belongs to that one row.
    static const struct {
        const char* name;
        int item;
        bool running;
        int teShu;
        const char* key;  // null: sent
    } kCases[] = {
        {"one running", 0, true, 300, "jinShengFail2"},
        {"the ability row at 99", 1, false, 99, "jinShengFail3"},
        {"the ability row at 100", 1, false, 100, nullptr},
        {"the defence row", 2, false, 0, nullptr},
    };
    for (const auto& c : kCases) {
        host.player.Pets[0]["teShu"] = c.teShu;
        if (c.running) {
            host.player.Pets[0]["updateType"] = 3;
        } else {
            // Takes away the running evolution left by the first case, which would otherwise
            // refuse all the later ones.
            host.player.Pets[0].removeMember("updateType");
        }
        const size_t depth = game.StackSize();
        Open(new CJinShengUI());
        Choose(c.item);
        if (c.key != nullptr) {
            EXPECT_EQ(Said(), std::vector<std::string>{Mess(c.key)}) << c.name;
            EXPECT_TRUE(host.sent.empty()) << c.name;
            game.game()->PopUI();
        } else {
            ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_PET_JINSHENG}) << c.name;
            EXPECT_EQ(JInt(host.sent[0], "type"), c.item + 1) << c.name;
            EXPECT_EQ(game.StackSize(), depth) << c.name << ": closed";
        }
    }
}

TEST_F(PetsTest, LegionSlotsAndCardsCheckGoldAndTheCountTheyFollow) {
    // Each slot must directly follow the ones the player has: with two already open, asking for
    // the second is refused even with enough gold. "num" is the count asked for, not the row, so
    // row 10 sends 2 and row 12 sends 3.
    static const struct {
        const char* name;
        int item;
        int gold;
        int junTuanNum;
        const char* key;  // null: sent
        int num;
    } kCases[] = {
        {"a second slot with 99 gold", 10, 99, 1, "goldNotEnough", 0},
        {"a second slot with 100 gold", 10, 100, 1, nullptr, 2},
        {"a second slot when there are two", 10, 100, 2, "rpgUpdateJunCaoNotMatch", 0},
        {"a third slot with 4999 gold", 11, 4999, 2, "goldNotEnough", 0},
        {"a third card with 99 gold", 12, 99, 1, "goldNotEnough", 0},
        {"a third card after two", 12, 100, 1, nullptr, 3},
        {"a fourth card after two", 15, 100, 1, "rpgUpdateCardNotMatch", 0},
    };
    for (const auto& c : kCases) {
        host.player.Gold = c.gold;
        host.player.ConsumeGold = 0;
        host.player.Maps["junTuanNum"] = c.junTuanNum;
        Open(new CJinShengUI());
        Choose(c.item);
        if (c.key != nullptr) {
            EXPECT_EQ(Said(), std::vector<std::string>{Mess(c.key)}) << c.name;
            EXPECT_TRUE(host.sent.empty()) << c.name;
        } else {
            ASSERT_EQ(host.sent.size(), 1u) << c.name;
            EXPECT_EQ(JInt(host.sent[0], "num"), c.num) << c.name;
        }
        // Popped in both cases, since these rows leave the panel open after sending, unlike the
        // pet's own evolutions above.
        game.game()->PopUI();
    }
    Open(new CJinShengUI());
    // The count is taken from the reply and not stepped up by one: it goes from the last case's 1
    // straight to 3.
    Feed(R"({"cmd": 4130, "result": 0, "num": 3})");
    EXPECT_EQ(JInt(host.player.Maps, "junTuanNum"), 3);
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("rpgUpdateJunCaoOk")});
    // A class change into a family the pet has passed is refused at once.
    host.player.Pets[0]["petid"] = 100026;
    Open(new CJinShengUI());
    Choose(13);
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("zhuanZhiFail1")});
}

// [SECTION] The game layer

TEST_F(PetsTest, TheGameLayerSpeaksThePetAnswersWhateverPanelIsOpen) {
    // No panel is opened here, so these answers must be spoken without one. A result code without
    // a text of its own, such as 4 for the sect's hatch, is passed over in silence.
    static const struct {
        const char* reply;
        std::string said;
    } kCases[] = {
        {R"({"cmd": 4123, "result": 0, "gold": 3, "value": 97})", Mess("jinShengActiveOk", 3, 97)},
        {R"({"cmd": 4123, "result": 1})", Mess("jinShengActiveFail")},
        {R"({"cmd": 4178, "result": 0})", Mess("jhzpOk")},
        {R"({"cmd": 16430, "result": 0, "name": "Fluffy"})", Mess("shiMenFuHuaOk", "Fluffy")},
        {R"({"cmd": 16430, "result": 3})", Mess("shiMenFuHuaFail3")},
        {R"({"cmd": 16430, "result": 4})", ""},
    };
    for (const auto& c : kCases) {
        game.ClearRecords();
        Feed(c.reply);
        EXPECT_EQ(Said(),
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said})
            << c.reply;
    }
}

}  // namespace
}  // namespace vesk_test
