// The commission shop on the headless game with the recording host: the group and kind
// menus' searches, the list rebuilt from the game layer's last answer (and closed when it
// is empty), cancelling (only a listing in the list acts), the buy and sell panels' typed
// fields and bounds, and the game-layer answers of buying and selling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "data/format.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/commission.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;

// Gathers eleven menu files: four fixed ones and the kind files numbered 0 to 6. Each is read from
// res/ but handed over under its bare name. A further kind file would need the loop bound raised
// here.
std::vector<HeadlessGame::Options::File> CommissionFiles() {
    std::vector<HeadlessGame::Options::File> files;
    std::vector<std::string> menus = {"itemscmd.json", "commissionshop.json",
                                      "commissionshopbuycmd.json", "commissionshopsellcmd.json"};
    for (int i = 0; i < 7; ++i) menus.push_back("commissionshop" + std::to_string(i) + ".json");
    for (const std::string& menu : menus) {
        files.push_back({menu, HeadlessGame::ReadSourceFile("res/" + menu)});
    }
    return files;
}

// Answers reach the code under test in two ways: through the command's game route, as in Found and
// Route, or by calling the panel's AnalyPack directly, as the cancel test does. What the panels
// send is read from lobby.sent and what they say from the game's spoken texts. Both pile up, so
// tests that loop over cases clear them in between.
class CommissionTest : public LobbyTest {
protected:
    CommissionTest() : LobbyTest(CommissionFiles()) {
        GM->m_hRes.Init();  // the items table, for the names spoken
        // The shop's state is reached through a function and does not belong to the fixture, so it
        // is replaced with a fresh object. Otherwise a search answer from one test could still be
        // there in the next.
        CommissionGame() = CCommissionGame();
        // Enough gold to pass the buy panel's own check, which turns away a player with four or
        // less.
        lobby.player.Gold = 100;
    }

    // The price is per pack, in one currency with 0 in the other: 50 and 0 ask fifty gold for each
    // pack of packSize items.
    static Json::Value Listing(int commodityId, int itemid, int packSize, int count, int gold,
                               int kroCoin) {
        Json::Value l(Json::objectValue);
        l["commodityId"] = commodityId;
        l["itemid"] = itemid;
        l["packSize"] = packSize;
        l["count"] = count;
        l["gold"] = gold;
        l["kroCoin"] = kroCoin;
        return l;
    }
    // A search answer through the game-layer route, then a frame.
    void Found(const std::vector<Json::Value>& listings, bool withList = true) {
        Json::Value msg(Json::objectValue);
        msg["cmd"] = mc::CLI_COMMISSION_SHOP_FIND;
        // Without withList the key is left out altogether, which is a different input from an
        // empty array.
        if (withList) {
            msg["list"] = Json::Value(Json::arrayValue);
            for (const Json::Value& l : listings) msg["list"].append(l);
        }
        // An open list takes the answer up on a frame, so without the time step after this call
        // its count and speech would still be the old ones.
        vesk::FindGameRoute(mc::CLI_COMMISSION_SHOP_FIND)(msg);
        game.AdvanceMs(100);
    }
    void Press() { game.Key(engine::kKeyRightArrow); }
    // Reading clears the records, so a second call with nothing said in between returns an empty
    // string. The texts are copied first, so clearing cannot touch the one returned.
    std::string LastHeard() {
        const std::vector<std::string> t = game.SpokenTexts();
        game.ClearRecords();
        return t.empty() ? "" : t.back();
    }
    // Calling back() on an empty vector is undefined, so the tests assert that one message was
    // sent before they use this.
    const Json::Value& LastSent() const { return lobby.sent.back(); }
    // Takes the message by value, so the command is written into a copy. Unlike Found it advances
    // no frame, so whatever is heard right after it was spoken while the route ran.
    static void Route(int cmd, Json::Value msg) {
        msg["cmd"] = cmd;
        vesk::FindGameRoute(cmd)(msg);
    }
};

// [SECTION] Groups and kinds

TEST_F(CommissionTest, GroupPositionsChooseTheKindFileAndThePackFlag) {
    // The positions form two runs of seven: 0 to 6 search with isPack 0, and 7 to 13 go through
    // the same files with isPack 1. The file number is the position modulo 7, so 9 opens
    // commissionshop2.json and 13 opens commissionshop6.json. The gold flag goes in through the
    // constructor and is sent inverted, as isKroCoin.
    static const struct {
        int position;
        bool gold;
        const char* file;
        int isPack, isKroCoin;
    } kCases[] = {
        {0, true, "res/commissionshop0.json", 0, 0},   {6, false, "res/commissionshop6.json", 0, 1},
        {7, true, "res/commissionshop0.json", 1, 0},   {9, true, "res/commissionshop2.json", 1, 0},
        {13, false, "res/commissionshop6.json", 1, 1},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        Open(new CommissionSelectUI(c.gold));
        Choose(c.position);
        ASSERT_EQ(game.TopType(), CCommissionShopUI::kType) << c.position;
        // The expected item id is read from the kind file itself, so reordering its entries does
        // not break the test. Entry 0 is the one that counts, because the press acts on the item
        // focused when the panel opens.
        Json::Value kinds;
        ASSERT_TRUE(NetE::JParse(HeadlessGame::ReadSourceFile(c.file), &kinds)) << c.file;
        Press();
        ASSERT_EQ(lobby.sent.size(), 1u) << c.position;
        EXPECT_EQ(NetE::JInt(LastSent(), "cmd"), mc::CLI_COMMISSION_SHOP_FIND);
        EXPECT_EQ(NetE::JInt(LastSent(), "itemId"), NetE::JInt(kinds[0], "itemid")) << c.position;
        EXPECT_EQ(NetE::JInt(LastSent(), "isPack"), c.isPack) << c.position;
        EXPECT_EQ(NetE::JInt(LastSent(), "isKroCoin"), c.isKroCoin) << c.position;
        EXPECT_EQ(game.TopType(), CCommissionShopListUI::kType) << c.position;
        while (game.StackSize() > 0) game.game()->PopUI();
    }
}

// [SECTION] The list

TEST_F(CommissionTest, TheListSpeaksTheAnswerThatCameAfterItOpened) {
    Found({Listing(1, 30000, 2, 3, 50, 0)});  // an earlier answer
    // The panel has to tell an answer that was there before it opened from one that comes later,
    // or it would offer the results of an older search.
    auto* list = Open(new CCommissionShopListUI(CCommissionShopListUI::kBuy));
    game.AdvanceMs(100);
    EXPECT_EQ(list->m_nCount, 0) << "the answer before the panel is not shown";
    Found({Listing(7, 30000, 0, 3, 50, 0), Listing(8, 30001, 4, 2, 0, 20)});
    ASSERT_EQ(list->m_nCount, 2);
    // A pack size of 0 is spoken as packs of one.
    EXPECT_EQ(LastHeard(), Mess("CommissionShopInfo", 1, "Small life potion", 50, 3, 150));
    // This listing is priced in krocoin, which selects the other text. Its numbers are 4 items in
    // a pack, 20 for a pack, 4 * 2 = 8 items and 20 * 2 = 40 for all of them.
    EXPECT_EQ(list->ItemText(1), Mess("CommissionShopInfo2", 4, "Life potion", 20, 8, 40));
    // The size is corrected in the stored listing as well as in the spoken line, so code that
    // reads m_jItems sees 1 where the answer said 0.
    EXPECT_EQ(NetE::JInt(list->m_jItems[0], "packSize"), 1);
    // Focus is still on the first listing, so its two ids must be the ones handed to the buy
    // panel.
    Press();
    auto* buy = dynamic_cast<CCommissionShopBuyUI*>(game.Top());
    ASSERT_NE(buy, nullptr);
    EXPECT_EQ(buy->m_nItemId, 30000);
    EXPECT_EQ(buy->m_nCommodityId, 7);
}

TEST_F(CommissionTest, AnEmptyOrMissingAnswerClosesTheListWithItsMessage) {
    for (bool withList : {true, false}) {
        Open(new CCommissionShopListUI(CCommissionShopListUI::kBuy));
        // Measured with the list open, so a depth of one less means the list has gone and what lay
        // under it has stayed.
        const size_t depth = game.StackSize();
        Found({}, withList);
        EXPECT_EQ(LastHeard(), Mess("noCommissionShopItems")) << withList;
        EXPECT_EQ(game.StackSize(), depth - 1) << withList;
    }
}

TEST_F(CommissionTest, ACancelBeforeTheAnswerSendsNothing) {
    // No listing has arrived, so there are no ids a cancel could name. The right arrow, a tap and
    // the keypad's Enter are tried in turn, so that none of these ways in skips that check.
    Open(new CCommissionShopListUI(CCommissionShopListUI::kCancel));
    Press();
    game.Tap();
    game.Key(engine::kKeyKpEnter);
    EXPECT_TRUE(lobby.sent.empty());
}

TEST_F(CommissionTest, CancellingTheLastListingClosesTheListOnTheNextFrame) {
    auto* list = Open(new CCommissionShopListUI(CCommissionShopListUI::kCancel));
    Found({Listing(4, 30000, 1, 1, 20, 0), Listing(5, 30001, 1, 1, 20, 0)});
    // Focusing the second listing shows that the ids sent follow the focus; a panel that used
    // index 0 regardless would pass with the first.
    FocusItem(1);
    Press();
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(NetE::JInt(LastSent(), "cmd"), mc::CLI_COMMISSION_SHOP_CANCEL);
    EXPECT_EQ(NetE::JInt(LastSent(), "commodityId"), 5);
    EXPECT_EQ(NetE::JInt(LastSent(), "itemId"), 30001);

    Json::Value fail(Json::objectValue);
    fail["cmd"] = mc::CLI_COMMISSION_SHOP_CANCEL;
    fail["result"] = 1;
    fail["commodityId"] = 5;
    list->AnalyPack(fail);
    EXPECT_EQ(LastHeard(), Mess("commissionShopCancelFail"));
    Json::Value ok = fail;
    ok["result"] = 0;
    list->AnalyPack(ok);
    EXPECT_EQ(LastHeard(), Mess("commissionShopCancelOk"));
    game.AdvanceMs(100);
    ASSERT_EQ(list->m_nCount, 1);
    EXPECT_EQ(NetE::JInt(list->m_jItems[0], "commodityId"), 4);
    game.ClearRecords();
    // Removing listing 4 leaves nothing, which ends like an empty search answer: the message is
    // spoken and the stack is one panel shorter.
    ok["commodityId"] = 4;
    const size_t depth = game.StackSize();
    list->AnalyPack(ok);  // the panel closes on the next frame
    game.AdvanceMs(100);
    EXPECT_EQ(LastHeard(), Mess("noCommissionShopItems"));
    EXPECT_EQ(game.StackSize(), depth - 1);
}

// [SECTION] Buying and selling

TEST_F(CommissionTest, BuyingTakesTheTypedPacksOrOne) {
    // A count below 1 becomes one pack, so 0, -2 and an empty text send 1 while 3 is sent as
    // typed. The null row skips the field entirely, whereas the empty row opens it and types
    // nothing.
    static const struct {
        const char* typed;  // null: nothing typed
        int packs;
    } kCases[] = {{nullptr, 1}, {"0", 1}, {"", 1}, {"3", 3}, {"-2", 1}};
    for (const auto& c : kCases) {
        lobby.sent.clear();
        Open(new CCommissionShopBuyUI(30000, 9));
        const size_t depth = game.StackSize();
        if (c.typed != nullptr) {
            Choose(0);
            TypeText(c.typed);
        }
        Choose(1);
        ASSERT_EQ(lobby.sent.size(), 1u) << (c.typed ? c.typed : "none");
        EXPECT_EQ(NetE::JInt(LastSent(), "count"), c.packs) << (c.typed ? c.typed : "none");
        EXPECT_EQ(NetE::JInt(LastSent(), "commodityId"), 9);
        EXPECT_EQ(NetE::JInt(LastSent(), "itemId"), 30000);
        EXPECT_EQ(game.StackSize(), depth - 1) << "the panel closed";
    }
}

TEST_F(CommissionTest, BuyingWithFourGoldOrLessIsRefusedAndCloses) {
    // The panel is built from an item id and a commodity id without a price, so the refusal here
    // rests on a fixed floor and not on what the listing costs.
    lobby.player.Gold = 4;
    Open(new CCommissionShopBuyUI(30000, 9));
    const size_t depth = game.StackSize();
    Choose(1);
    EXPECT_EQ(LastHeard(), Mess("goldNotEnough"));
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_EQ(game.StackSize(), depth - 1);
}

TEST_F(CommissionTest, ListingBoundsAndPriceCombinations) {
    // Gold is accepted from 10 to 100000 and krocoin up to 3000, with 9 too low for either, and
    // one price must be given but not both. A typed 0 counts as no price. In the pack fields empty
    // and 0 differ: empty means 1, while 0 is refused.
    static const struct {
        const char* name;
        const char* size;
        const char* packs;
        const char* gold;
        const char* kroCoin;
        bool valid;
    } kCases[] = {
        {"gold 9", "", "", "9", "", false},          {"gold 10", "", "", "10", "", true},
        {"gold 100000", "", "", "100000", "", true}, {"gold 100001", "", "", "100001", "", false},
        {"krocoin 3000", "", "", "", "3000", true},  {"krocoin 3001", "", "", "", "3001", false},
        {"krocoin 9", "", "", "", "9", false},       {"both prices", "", "", "10", "10", false},
        {"neither price", "", "", "", "", false},    {"pack size 0", "0", "", "10", "", false},
        {"no packs", "2", "0", "10", "", false},     {"typed zero prices", "", "", "0", "0", false},
    };
    lobby.player.Items = Json::Value(Json::arrayValue);
    Json::Value held(Json::objectValue);
    held["itemid"] = 30000;
    // One held item is enough for the valid rows, which list one pack of one. A valid row with
    // bigger packs would need a larger count here.
    held["count"] = 1;
    lobby.player.Items.append(held);
    for (const auto& c : kCases) {
        lobby.sent.clear();
        Open(new CCommissionShopSellUI(30000));
        // The order must match the panel's items 0 to 3, because the index also chooses the field.
        // Item 4 confirms.
        const char* fields[] = {c.size, c.packs, c.gold, c.kroCoin};
        for (int i = 0; i < 4; ++i) {
            if (*fields[i] == '\0') continue;
            Choose(i);
            TypeText(fields[i]);
        }
        Choose(4);
        if (!c.valid) {
            EXPECT_EQ(LastHeard(), Mess("inputMessFail")) << c.name;
            EXPECT_TRUE(lobby.sent.empty()) << c.name;
            // After a refusal the panel is backed out of here, so the next case starts without it.
            game.Back();
            continue;
        }
        ASSERT_EQ(lobby.sent.size(), 1u) << c.name;
        // Empty pack fields list one pack of one item.
        EXPECT_EQ(NetE::JInt(LastSent(), "packSize"), 1) << c.name;
        EXPECT_EQ(NetE::JInt(LastSent(), "count"), 1) << c.name;
        // atoi gives 0 for an empty string, so a row with a gold price also checks that kroCoin is
        // 0, and the reverse.
        EXPECT_EQ(NetE::JInt(LastSent(), "gold"), atoi(c.gold)) << c.name;
        EXPECT_EQ(NetE::JInt(LastSent(), "kroCoin"), atoi(c.kroCoin)) << c.name;
    }
}

TEST_F(CommissionTest, ListingAnItemNoLongerHeldIsRefused) {
    lobby.player.Items = Json::Value(Json::arrayValue);
    Open(new CCommissionShopSellUI(30000));
    // A price of 50 is within bounds and the empty pack fields mean one pack of one, so the empty
    // inventory is the only ground left for refusing.
    Choose(2);
    TypeText("50");
    Choose(4);
    EXPECT_EQ(LastHeard(), Mess("itemNotEnough"));
    EXPECT_TRUE(lobby.sent.empty());
}

TEST_F(CommissionTest, BuyAndSellAnswersAreSpokenWhateverPanelIsOpen) {
    // Result codes differ by command: 2 is the zuLingLimit text for a buy, but a sale uses 3 for
    // it. On success the price above 0 picks the text, and a sale has a third one for when both
    // are 0. As a local static, the table calls Mess when the test body runs, after the fixture is
    // built.
    static const struct {
        int cmd, result, gold, kroCoin;
        std::string heard;
    } kCases[] = {
        {mc::CLI_COMMISSION_SHOP_BUY, 2, 0, 0, Mess("zuLingLimit")},
        {mc::CLI_COMMISSION_SHOP_BUY, 1, 0, 0, Mess("commissionShopBuyFail")},
        {mc::CLI_COMMISSION_SHOP_BUY, 0, 0, 30, Mess("commissionShopBuyOk1", 30, 2)},
        {mc::CLI_COMMISSION_SHOP_BUY, 0, 40, 0, Mess("commissionShopBuyOk", 40, 2)},
        {mc::CLI_COMMISSION_SHOP_SELL, 2, 0, 0, Mess("commissionShopSellFail2")},
        {mc::CLI_COMMISSION_SHOP_SELL, 3, 0, 0, Mess("zuLingLimit")},
        {mc::CLI_COMMISSION_SHOP_SELL, 1, 0, 0, Mess("commissionShopSellFail")},
        {mc::CLI_COMMISSION_SHOP_SELL, 0, 10, 0, Mess("commissionShopSellOk1")},
        {mc::CLI_COMMISSION_SHOP_SELL, 0, 0, 10, Mess("commissionShopSellOk2")},
        {mc::CLI_COMMISSION_SHOP_SELL, 0, 0, 0, Mess("commissionShopSellOk")},
    };
    for (const auto& c : kCases) {
        Json::Value msg(Json::objectValue);
        msg["result"] = c.result;
        msg["gold"] = c.gold;
        msg["kroCoin"] = c.kroCoin;
        msg["count"] = 2;
        Route(c.cmd, msg);
        EXPECT_EQ(LastHeard(), c.heard) << c.cmd << " " << c.result;
    }
}

}  // namespace
}  // namespace vesk_test
