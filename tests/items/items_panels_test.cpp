// The inventory, equipment and recipe panels on the headless game with the recording
// host: the categories and what each lists, using and trading items, the use replies,
// the five or four equipment slots, taking equipment off and putting it on, the legion
// slot menu giving its place to the equipment panel, the sect's restoring and the
// recipes' gold and ingredients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/format.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/items.h"
#include "ui/panels/pets.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;

// The fixture copies these menus from res/ into the headless game, and the indexes the tests pass
// to Choose count on the order of the items in them.
const char* const kMenus[] = {"myitemcmd1.json",     "equipcmd.json",    "resumeequipcmd.json",
                              "peifangcmd.json",     "peifang1cmd.json", "peifang2cmd.json",
                              "peifang3cmd.json",    "petlobbycmd.json", "mypetinfocmd.json",
                              "petzhuangpeicmd.json"};

// Each test sets the player's record on the host, drives a panel by keys or by OnOneChick, and
// then compares three traces: the messages in host.sent, the panels asked for in host.opened, and
// the sounds and spoken texts the game recorded.
class ItemsTest : public MapTest {
protected:
    ItemsTest() {
        for (const char* menu : kMenus) {
            game.WriteData(menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu));
        }
        host.player.Lev = 10;
        // An empty array means nothing is held until a test says otherwise, so a category list
        // opened without further setup has no items.
        host.player.Items = ParseJson(R"([])");
        game.ClearRecords();
    }
    // The recipe table is shared by the whole process and outlives the fixture. Without this reset
    // the recipe that one test adds for 30002 would make later tests ask for its ingredients.
    ~ItemsTest() override { vesk::items::Recipes() = Json::Value(Json::objectValue); }

    // The panel goes onto the game's stack, and the tests take it off with PopUI instead of
    // deleting it. Records are emptied after the push, so what the panel says while opening is not
    // counted. The returned pointer is for reading or overwriting the panel's fields.
    template <typename Panel>
    Panel* Open(Panel* panel) {
        game.Push(panel);
        game.ClearRecords();
        host.sent.clear();
        return panel;
    }
    // Moving the focus by keys makes the game speak the items passed on the way; clearing
    // afterwards leaves just what the next action causes.
    void FocusItem(int index) {
        game.FocusByKeys(index);
        game.ClearRecords();
    }
    void Choose(int index) {
        FocusItem(index);
        game.Key(engine::kKeyRightArrow);
    }
    void Right() { game.Key(engine::kKeyRightArrow); }
    std::vector<std::string> Said() const { return game.SpokenTexts(); }
    bool Said(const std::string& text) const {
        for (const std::string& t : game.SpokenTexts()) {
            if (t == text) return true;
        }
        return false;
    }
};

// [SECTION] Categories and the inventory list

TEST_F(ItemsTest, EachCategoryListsItsRangesAndAnEmptyOneSaysNone) {
    // The entry with id 0 has a count of 4, yet no category may list it. The other four ids are
    // spread over categories 4, 5 and 6, which leaves category 0 empty.
    host.player.Items = ParseJson(R"([{"itemid": 0, "count": 4}, {"itemid": 2101, "count": 1},
        {"itemid": 30000, "count": 2}, {"itemid": 13001, "count": 1}, {"itemid": 40101, "count": 1}])");
    static const struct {
        const char* name;
        int category;
        std::vector<int> ids;
    } kCases[] = {
        {"medicines: nothing held", 0, {}},
        {"potions", 4, {30000}},
        {"equipment", 5, {40101}},
        {"other: 2101 beside the chest, no id 0", 6, {2101, 13001}},
    };
    for (const auto& c : kCases) {
        game.ClearRecords();
        // The list speaks from its constructor, so the records are cleared before it is built. It
        // is not pushed onto the game's stack, which is why the loop deletes it itself.
        auto* list = new CMyItemsUI(false, c.category);
        std::vector<int> ids;
        for (const Json::Value& item : list->m_jItems) ids.push_back(JInt(item, "itemid"));
        EXPECT_EQ(ids, c.ids) << c.name;
        // A focus of -1 marks an empty list; with items the first one, index 0, has the focus from
        // the start.
        EXPECT_EQ(list->m_nFocus, c.ids.empty() ? -1 : 0) << c.name;
        ASSERT_FALSE(Said().empty()) << c.name;
        if (c.ids.empty()) {
            EXPECT_EQ(Said().front(), Mess("wu")) << c.name;
        } else {
            EXPECT_EQ(Said().front(), NetE::JString(list->m_jItems[0], "cmd")) << c.name;
        }
        delete list;
    }
    // The item's name and count stay apart.
    CMyItemsUI potions(false, 4);
    EXPECT_EQ(NetE::JString(potions.m_jItems[0], "cmd"), "Small life potion: 2");
}

TEST_F(ItemsTest, TheCategoryMenuOpensTheListInItsModeWithTheClick) {
    Open(new CMyItemSelectUI(Json::Value(1)));
    // The inventory is filled after the menu is open but before the choice, because the list is
    // built when its category is chosen.
    host.player.Items = ParseJson(R"([{"itemid": 30000, "count": 2}])");
    Choose(4);
    auto* list = dynamic_cast<CMyItemsUI*>(game.Top());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->m_bTrade);
    EXPECT_EQ(list->m_nCategory, 4);
    EXPECT_EQ(game.Sounds().front(), "sound/onclick.ogg");
    // The map opens it by name with mode use.
    auto* byName =
        dynamic_cast<CMyItemSelectUI*>(CStaticUI::MakePanel("CMyItemSelectUI", Json::Value(0)));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->m_nMode, CMyItemSelectUI::kUse);
    EXPECT_EQ(byName->m_nType, 35);
    // MakePanel hands over a panel that is on no stack, so the test has to delete it.
    delete byName;
}

TEST_F(ItemsTest, UsingAnItemChecksWhatIsHeldAndTheSpeciesOfTheSignUpItems) {
    // The species cases sit on both sides of a border: 12205 is refused for 100015 and sent for
    // 100016, then refused again for 100026, while 12204 is refused for 100025 and sent for
    // 100026. A null key means that the speech is not compared.
    static const struct {
        const char* name;
        int itemid;
        int species;
        int sentCmd;  // 0: nothing sent
        const char* key;
    } kCases[] = {
        {"not held", 30001, 100001, 0, "itemNotEnough"},
        {"stamina item", 30100, 100001, mc::CLI_RPG_RESUME_TILI_USE_ITEM, nullptr},
        {"12205 with 100015", 12205, 100015, 0, "zhanShenBaoMingError4"},
        {"12205 with 100016", 12205, 100016, mc::CLI_RPG_USE_ITEM, nullptr},
        {"12205 with 100026", 12205, 100026, 0, "zhanShenBaoMingError4"},
        {"12204 with 100025", 12204, 100025, 0, "zhanShenBaoMingError4"},
        {"12204 with 100026", 12204, 100026, mc::CLI_RPG_USE_ITEM, nullptr},
        {"a chest", 13001, 100001, mc::CLI_RPG_USE_ITEM, nullptr},
    };
    for (const auto& c : kCases) {
        host.player.Items =
            ParseJson(R"([{"itemid": 30100, "count": 1}, {"itemid": 12205, "count": 1},
            {"itemid": 12204, "count": 1}, {"itemid": 13001, "count": 1}])");
        // The species check looks at the pet at index 0, the active one.
        host.player.Pets[0]["petid"] = c.species;
        CMyItemsUI* list = Open(new CMyItemsUI(false, 3));
        // The list is overwritten by hand so that an item can be tapped whether or not the
        // category would show it. This is how 30001, which is not in the inventory, reaches the
        // check of what is held. m_nCount has to be set along with m_jItems.
        list->m_jItems =
            ParseJson("[{\"cmd\": \"x\", \"itemid\": " + std::to_string(c.itemid) + "}]");
        list->m_nCount = 1;
        list->OnOneChick(0);
        if (c.sentCmd == 0) {
            EXPECT_TRUE(host.sent.empty()) << c.name;
        } else {
            ASSERT_EQ(host.SentCmds(), std::vector<int>{c.sentCmd}) << c.name;
            // The two commands spell the field differently: itemId for the general use command,
            // itemid for the stamina one. Reading the wrong spelling would not find the id.
            const char* field = c.sentCmd == mc::CLI_RPG_USE_ITEM ? "itemId" : "itemid";
            EXPECT_EQ(JInt(host.sent[0], field), c.itemid) << c.name;
        }
        if (c.key != nullptr) {
            EXPECT_EQ(Said(), std::vector<std::string>{Mess(c.key)}) << c.name;
        }
        game.game()->PopUI();
    }
}

TEST_F(ItemsTest, TradeModeSellsFromTheRangeAndUseModeOnlyClicks) {
    // 50005 and 50006 stand on either side of the upper end of what can be sold, and 10099 lies
    // below the range.
    static const struct {
        const char* name;
        bool trade;
        int itemid;
        const char* opened;  // the panel asked for, or null
        const char* key;
    } kCases[] = {
        {"use mode: the click alone", false, 50005, nullptr, nullptr},
        {"trade 50005", true, 50005, "CCommissionShopSellUI", nullptr},
        {"trade 50006", true, 50006, nullptr, "noSellItems"},
        {"trade 10099", true, 10099, nullptr, "noSellItems"},
    };
    for (const auto& c : kCases) {
        CMyItemsUI* list = Open(new CMyItemsUI(c.trade, 5));
        list->m_jItems =
            ParseJson("[{\"cmd\": \"x\", \"itemid\": " + std::to_string(c.itemid) + "}]");
        list->m_nCount = 1;
        // The inventory is empty here, so the list opened with a focus of -1. The right arrow acts
        // on the focused item and would do nothing unless the focus were set too.
        list->m_nFocus = 0;
        // The two lists run in parallel, openedArgs[0] belonging to opened[0], so they are cleared
        // together.
        host.opened.clear();
        host.openedArgs.clear();
        Right();
        // Exactly one click is heard in each case, including those where the sale is refused.
        EXPECT_EQ(game.Sounds(), std::vector<std::string>{"sound/onclick.ogg"}) << c.name;
        EXPECT_TRUE(host.sent.empty()) << c.name;
        EXPECT_EQ(host.opened.size(), c.opened ? 1u : 0u) << c.name;
        if (c.opened) {
            EXPECT_EQ(host.opened[0], c.opened) << c.name;
            EXPECT_EQ(JInt(host.openedArgs[0]), c.itemid) << c.name;
        }
        if (c.key) {
            EXPECT_EQ(Said(), std::vector<std::string>{Mess(c.key)}) << c.name;
        }
        game.game()->PopUI();
    }
    // A tap in trade mode offers the tapped item for exchange.
    host.player.Items = ParseJson(R"([{"itemid": 30000, "count": 2}])");
    Open(new CMyItemsUI(true, 4));
    host.opened.clear();
    host.openedArgs.clear();
    // The tap and the right arrow lead to different panels in trade mode. The arrow passed
    // CCommissionShopSellUI the bare item id, whereas the tap passes CYgbhUI3 an object with the
    // item's name and a flag.
    game.Top()->OnOneChick(0);
    ASSERT_EQ(host.opened, std::vector<std::string>{"CYgbhUI3"});
    EXPECT_EQ(NetE::JString(host.openedArgs[0], "name"), "Small life potion");
    EXPECT_EQ(JInt(host.openedArgs[0], "flag"), 1);
}

TEST_F(ItemsTest, AnEmptyListActsOnNothing) {
    for (bool trade : {false, true}) {
        CMyItemsUI* list = Open(new CMyItemsUI(trade, 0));
        ASSERT_EQ(list->m_nFocus, -1);
        host.opened.clear();
        host.openedArgs.clear();
        // The arrow finds a focus of -1, index 0 is already past the end of an empty list, and -1
        // is no index at all. All three must leave before the click sound, which is otherwise
        // heard even in use mode.
        Right();
        list->OnOneChick(0);
        list->OnOneChick(-1);
        EXPECT_TRUE(host.sent.empty()) << trade;
        EXPECT_TRUE(host.opened.empty()) << trade;
        EXPECT_TRUE(Said().empty()) << trade;
        EXPECT_TRUE(game.Sounds().empty()) << trade;
        game.game()->PopUI();
    }
}

TEST_F(ItemsTest, UseRepliesSpeakTheirOwnMessageOrNothing) {
    // The spoken texts are compared as a whole, so an empty list demands silence. In the chest
    // reply two keys differ only in case: itemId 13001 is the chest that was used and itemid 30000
    // is what came out of it, three of them.
    static const struct {
        const char* name;
        const char* reply;
        std::vector<std::string> said;
    } kCases[] = {
        {"12215 done", R"({"itemId": 12215, "result": 0})", {Mess("tsjlOk")}},
        {"12213 is like any other", R"({"itemId": 12213, "result": 0})", {}},
        {"a chest",
         R"({"itemId": 13001, "result": 0, "baoXiang": 1, "itemid": 30000, "count": 3})",
         {Mess("baoXiangInfo", 3, "Small life potion")}},
        {"12205 refused", R"({"itemId": 12205, "result": 1})", {Mess("zhanShenBaoMingError3")}},
        {"12206 result 3 is silent", R"({"itemId": 12206, "result": 3})", {}},
        {"12224 result 3", R"({"itemId": 12224, "result": 3})", {Mess("zhanShenBaoMingError5")}},
        {"12204 signed up",
         R"({"itemId": 12204, "result": 0, "num": 17})",
         {Mess("zhanShenBaoMingOk", 17)}},
        {"12001 place taken",
         R"({"itemId": 12001, "result": 6, "index": 4})",
         {Mess("useXMLError6", 4)}},
        {"12211 result 0 is silent", R"({"itemId": 12211, "result": 0})", {}},
        {"30181 failed", R"({"itemId": 30181, "result": 9})", {Mess("resumeEquipFail")}},
    };
    // One panel with an empty list serves all the replies, since the message text comes from the
    // reply and not from the list.
    Open(new CMyItemsUI(false, 0));
    for (const auto& c : kCases) {
        game.ClearRecords();
        Json::Value msg = ParseJson(c.reply);
        msg["cmd"] = mc::CLI_RPG_USE_ITEM;
        game.Top()->AnalyPack(msg);
        EXPECT_EQ(Said(), c.said) << c.name;
    }
}

TEST_F(ItemsTest, TheStaminaReplySetsTheActivePetAndSaysGainAndValue) {
    // The reply carries the new total, not the gain: with 30 before and 45 after, the panel says
    // 15. The old value therefore has to be read before the record is overwritten.
    host.player.Pets[0]["tiLi"] = 30;
    Open(new CMyItemsUI(false, 0));
    Feed(R"({"cmd": 16435, "result": 0, "tiLi": 45})");
    EXPECT_EQ(JInt(host.player.Pets[0], "tiLi"), 45);
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("resumeTiLiOk", 15, 45)});
    // Comparing with Mess alone would accept whatever order the arguments have in the text; the
    // literal sentence pins it.
    EXPECT_EQ(Said().front(), "Stamina up 15, now 45");
    game.ClearRecords();
    // A failed reply has no tiLi field, and the record must keep its 45.
    Feed(R"({"cmd": 16435, "result": 2})");
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("resumeTiLiFail")});
    EXPECT_EQ(JInt(host.player.Pets[0], "tiLi"), 45);
}

// [SECTION] Equipment

class EquipTest : public ItemsTest {
protected:
    // junTuan maps a legion slot to a pet index. With [0, 2, 1], slot 0 is pet 0, slot 1 is pet 2
    // with the padded coat and an open weapon slot, and slot 2 is pet 1, whose weapon slot is
    // closed. Pet 0's weapon has 11 spirit, one short of full.
    EquipTest() {
        host.player.Pets = ParseJson(R"([
            {"petid": 100001, "hp": 100, "tiLi": 50,
             "wuQi": {"itemid": 40101, "lingLi": 11}, "peiShi": {"itemid": 46101, "count": 1, "lingLi": 2}},
            {"petid": 100005, "hp": 80, "tiLi": 50, "wuQiOpen": 0},
            {"petid": 100002, "hp": 80, "tiLi": 50, "wuQiOpen": 1, "huJia": {"itemid": 43101, "lingLi": 12}}])");
        host.player.Maps =
            ParseJson(R"({"bigMap": 1, "smallMap": 0, "pos": 5, "junTuan": [0, 2, 1]})");
    }
};

TEST_F(EquipTest, TheFirstLegionSlotHasFiveItemsAndTheOthersFour) {
    static const struct {
        int slot;
        int count;
        const char* first;
    } kCases[] = {
        {0, 5, "weapon: Iron sword, 11 spirit, attack 5 to 9"},
        {1, 4, "weapon: none"},
        {2, 4, "weapon: none"},
    };
    for (const auto& c : kCases) {
        game.ClearRecords();
        CMyEquipUI panel(c.slot);
        EXPECT_EQ(panel.m_nCount, c.count) << c.slot;
        EXPECT_EQ(NetE::JString(panel.m_jItems[0], "cmd"), c.first) << c.slot;
        EXPECT_EQ(Said(), std::vector<std::string>{c.first}) << c.slot << ": heard once";
    }
    CMyEquipUI first(0);
    // The ornament is read out with its count of 1, not with the 2 spirit stored beside it.
    EXPECT_EQ(NetE::JString(first.m_jItems[3], "cmd"), "ornament: Shell charm, 1");
    EXPECT_EQ(NetE::JString(first.m_jItems[4], "cmd"), "production tool: none");
    CMyEquipUI second(1);
    EXPECT_EQ(NetE::JString(second.m_jItems[1], "cmd"),
              "armour: Padded coat, 12 spirit, " + Mess("fangYuInfo", 3));
    // A slot the legion does not have keeps the file's items and says nothing.
    game.ClearRecords();
    // junTuan has three entries, so slot 3 is the first index past its end.
    CMyEquipUI none(3);
    EXPECT_EQ(none.m_nCount, 5);
    EXPECT_TRUE(Said().empty());
}

TEST_F(EquipTest, TakingOffNeedsFullSpiritForWeaponsArmourAndMountsOnly) {
    CMyEquipUI* panel = Open(new CMyEquipUI(0));
    Choose(0);  // the weapon at 11 of 12
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("uninstallLingLiFail")});
    Choose(3);  // the ornament, whatever its spirit
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_INSTALL_EQUIP});
    // Mode 0 asks to take off and mode 1 to put on. The type is the index of the item in the
    // panel, here 3 for the ornament.
    EXPECT_EQ(JInt(host.sent[0], "mode"), 0);
    EXPECT_EQ(JInt(host.sent[0], "type"), 3);
    EXPECT_EQ(JInt(host.sent[0], "junTuanPos"), 0);
    host.sent.clear();
    host.player.Pets[0]["wuQi"]["lingLi"] = 12;
    Choose(0);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(JInt(host.sent[0], "type"), 0);
    // The reply rebuilds the texts from the record the world has updated.
    host.player.Pets[0]["wuQi"] = ParseJson(R"({"itemid": 0})");
    game.ClearRecords();
    Feed(R"({"cmd": 16414, "result": 0, "mode": 0})");
    EXPECT_EQ(NetE::JString(panel->m_jItems[0], "cmd"), "weapon: none");
    EXPECT_EQ(game.Sounds(), std::vector<std::string>{"sound/putweapon.ogg"});
    // The rebuilt weapon text is not spoken along with the result, so the player hears one
    // sentence.
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("uninstallEquipOk")});
}

TEST_F(EquipTest, PuttingOnALaterSlotListsItsRangeAndNeedsTheSlotOpen) {
    host.player.Items = ParseJson(R"([{"itemid": 40101, "count": 1, "lingLi": 12},
        {"itemid": 41101, "count": 1, "lingLi": 12}, {"itemid": 48001, "count": 1, "num": 3}])");
    Open(new CMyEquipUI(2));  // pet 1, whose weapon slot is closed
    Choose(0);                // empty: the list of what fits
    auto* install = dynamic_cast<CEquipInstallUI*>(game.Top());
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(install->m_nCount, 1);
    // The sword 40101 is held as well but is not listed: the first legion slot and the later ones
    // take weapons from different id ranges.
    EXPECT_EQ(JInt(install->m_jItems[0], "itemid"), 41101);
    EXPECT_EQ(Said().front(), "Bronze spear, spirit: 12, " + Mess("gongJiInfo", 4, 8));
    game.ClearRecords();
    Right();
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("jhzpNoExist")});
    // After the refusal the list stays open, so the player can choose something else.
    EXPECT_EQ(game.Top(), install);
    // With the slot open it is sent, the list closes and the equipment panel hears the reply.
    host.player.Pets[1]["wuQiOpen"] = 1;
    Right();
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_INSTALL_EQUIP});
    EXPECT_EQ(JInt(host.sent[0], "mode"), 1);
    // The field is named after the legion position but carries the pet's index here: the panel was
    // opened for slot 2, and junTuan[2] is pet 1.
    EXPECT_EQ(JInt(host.sent[0], "junTuanPos"), 1);
    EXPECT_EQ(JInt(host.sent[0], "itemid"), 41101);
    ASSERT_NE(dynamic_cast<CMyEquipUI*>(game.Top()), nullptr);
    game.ClearRecords();
    Feed(R"({"cmd": 16414, "result": 1, "mode": 1})");
    EXPECT_EQ(game.Sounds(), std::vector<std::string>{"sound/putarmor.ogg"});
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("installEquipFail")});
    // Only the first slot offers the production tool.
    CEquipInstallUI tools(4, 0);
    EXPECT_EQ(tools.m_nCount, 1);
    CEquipInstallUI noTools(4, 1);
    EXPECT_EQ(noTools.m_nCount, 0);
}

TEST_F(EquipTest, TheLegionSlotMenuGivesItsPlaceToTheEquipmentPanel) {
    // A plain menu is put underneath so that the test can tell what is left when the slot menu and
    // its successor are gone.
    CStaticUI* below = game.PushMenu("aisetupcmd.json", 77);
    const size_t depth = game.StackSize();
    Open(new CPetZhuangPeiUI(Json::Value(1)));
    Choose(0);
    // One level above the start, not two: the slot menu has left the stack, and PopUI then leads
    // straight back to the menu below.
    EXPECT_EQ(game.StackSize(), depth + 1);
    auto* equip = dynamic_cast<CMyEquipUI*>(game.Top());
    ASSERT_NE(equip, nullptr);
    EXPECT_EQ(equip->m_nSlot, 1);
    EXPECT_EQ(equip->m_nCount, 4);
    game.game()->PopUI();
    EXPECT_EQ(game.Top(), below);
    // Its other item takes the pet out of the slot and closes the menu.
    Open(new CPetZhuangPeiUI(2));
    Choose(1);
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_CHANGE_JUNTUAN});
    EXPECT_EQ(JInt(host.sent[0], "junTuanPos"), 2);
    // A petPos of -1 empties the slot. In this command junTuanPos is the slot itself, not a pet's
    // index.
    EXPECT_EQ(JInt(host.sent[0], "petPos"), 0 - 1);
    EXPECT_EQ(game.Top(), below);
}

TEST_F(EquipTest, RestoringSendsOnTheSecondPressAndOnlyWhenSomethingIsWorn) {
    host.player.Pets[0]["wuQi"]["lingLi"] = 12;
    Open(new CResumeEquipUI(Json::Value(3)));
    Choose(0);  // first press: the item again
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(Said().size(), 1u);
    game.ClearRecords();
    // This is the second press on the same item, so the check runs: the one weapon worn has 12
    // spirit and there is nothing to restore.
    Right();  // every weapon at full spirit
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("resumeNo")});
    // The damaged armour belongs to pet 2, so the check has to look beyond the active pet.
    host.player.Pets[2]["huJia"]["lingLi"] = 5;
    // Moving to another item asks for a first press again, although item 0 was already pressed
    // twice.
    Choose(1);
    EXPECT_TRUE(host.sent.empty());
    Right();
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_RESUME_EQUIP});
    EXPECT_EQ(JInt(host.sent[0], "shiMenId"), 3);
    EXPECT_EQ(JInt(host.sent[0], "type"), 1);
    Right();  // the counter is not reset
    EXPECT_EQ(host.sent.size(), 2u);
    game.ClearRecords();
    Feed(R"({"cmd": 16415, "result": 3})");
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("goldNotEnough")});
}

// [SECTION] Recipes

TEST_F(ItemsTest, ARecipeNeedsFiveGoldAndItsIngredients) {
    static const struct {
        const char* name;
        int gold;
        bool sent;
    } kCases[] = {{"4 gold", 4, false}, {"5 gold", 5, true}};
    for (const auto& c : kCases) {
        // Gold at hand is Gold less ConsumeGold, so with nothing spent it equals the case's value.
        host.player.Gold = c.gold;
        host.player.ConsumeGold = 0;
        Open(new CPeiFang1UI());
        // The recipe table is still empty at this point, and a product without an entry counts as
        // lacking nothing. That leaves gold as the one condition under test.
        Choose(0);
        EXPECT_EQ(host.sent.size(), c.sent ? 1u : 0u) << c.name;
        if (c.sent) {
            EXPECT_EQ(JInt(host.sent[0], "itemid"), 30002) << c.name;
        } else {
            EXPECT_EQ(Said(), std::vector<std::string>{Mess("goldNotEnough")}) << c.name;
        }
        game.game()->PopUI();
    }
    // With a recipe table the missing ingredients are named with what is still wanted.
    vesk::items::Recipes()["30002"] = ParseJson(
        R"({"needItems": [{"itemid": 30000, "count": 3}, {"itemid": 30100, "count": 2}]})");
    host.player.Items = ParseJson(R"([{"itemid": 30000, "count": 1}])");
    // One potion of the three is held, so two are wanted; no bread is held, so both are.
    EXPECT_EQ(CheckPeiFang(30002), MessText("queShao") + ": Small life potion 2, Bread 2");
    // Three potions match the need exactly, and a surplus of bread does no harm.
    host.player.Items =
        ParseJson(R"([{"itemid": 30000, "count": 3}, {"itemid": 30100, "count": 5}])");
    EXPECT_EQ(CheckPeiFang(30002), "");
    EXPECT_EQ(CheckPeiFang(0), "");
    Open(new CPeiFang1UI());
    Feed(R"({"cmd": 4117, "result": 0})");
    EXPECT_EQ(Said(), std::vector<std::string>{Mess("composeOk")});
}

TEST_F(ItemsTest, TheRecipeGroupsOpenTheirLists) {
    Open(new CPeiFangUI());
    Choose(2);
    EXPECT_NE(dynamic_cast<CPeiFang3UI*>(game.Top()), nullptr);
    EXPECT_EQ(game.TopType(), 30);
}

}  // namespace
}  // namespace vesk_test
