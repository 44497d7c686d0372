// The shops on the headless game with the recording host: the price checks before and
// after the press counter, the confirmation texts, the requests and what each answer
// changes in the record; the flash sales' list and times; the rentals (krocoin short is
// spoken as krocoin); the lucky-ball exchange; the krocoin transfer; the shopping menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "data/format.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/shops.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;

// Hands the real menu files to the headless game, so a name, price or row position edited in res/
// must be followed in the tests below.
inline std::vector<HeadlessGame::Options::File> ShopFiles() {
    std::vector<HeadlessGame::Options::File> files;
    for (const char* menu : {"itemscmd.json", "mallcmd.json", "xunzhangmallcmd.json",
                             "zulingcmd.json", "ddqduihuan.json", "platformkrocoincmd.json",
                             "inputkrocoincmd.json", "commissionshop.json", "commissionshop0.json",
                             "commissionshop1.json", "commissionshop2.json", "commissionshop3.json",
                             "commissionshop4.json", "commissionshop5.json", "commissionshop6.json",
                             "commissionshopbuycmd.json", "commissionshopsellcmd.json"}) {
        files.push_back({menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu)});
    }
    return files;
}

// Sets up a player who gets as far as the price checks: level 10 passes the flash sales' level
// check, and SheJiao starts as an empty object that tests fill with medals, lucky balls or
// rentals.
class ShopTest : public LobbyTest {
protected:
    ShopTest() : LobbyTest(ShopFiles()) {
        GM->m_hRes.Init();  // the items table, for the names spoken
        lobby.player.Lev = 10;
        lobby.player.SheJiao = Json::Value(Json::objectValue);
    }

    // An answer from the server to the top panel.
    void Answer(Json::Value msg) { game.Top()->AnalyPack(msg); }
    static Json::Value Reply(int cmd, int result) {
        Json::Value m(Json::objectValue);
        m["cmd"] = cmd;
        m["result"] = result;
        return m;
    }
    void Press() { game.Key(engine::kKeyRightArrow); }
    // Reading empties the record, so a second call gives just what was spoken after the first.
    // LastHeard goes through here and empties it as well.
    std::vector<std::string> Heard() {
        std::vector<std::string> t = game.SpokenTexts();
        game.ClearRecords();
        return t;
    }
    std::string LastHeard() {
        const std::vector<std::string> t = Heard();
        return t.empty() ? "" : t.back();
    }
    size_t Sent(int cmd) const {
        size_t n = 0;
        for (int c : lobby.SentCmds()) n += c == cmd;
        return n;
    }
    // back() needs at least one message, so tests assert a count with Sent() before they read it.
    // It gives the latest message, whatever its command.
    const Json::Value& LastSent() const { return lobby.sent.back(); }
    int64_t Now() { return static_cast<int64_t>(game.clock().NowMs() / 1000); }
};

// [SECTION] The krocoin mall, the medal mall and the gold shop

TEST_F(ShopTest, APriceEqualToTheBalanceBuysAndOneLessIsRefusedBeforeCounting) {
    static const struct {
        const char* name;
        int balance;  // above the first mall item's 10 krocoin price by this much
        bool refused;
    } kCases[] = {{"equal", 0, false}, {"one short", -1, true}, {"plenty", 100, false}};
    for (const auto& c : kCases) {
        lobby.sent.clear();
        // Three krocoin are already spent, so the balance is KROCoin less 3. One short means 12 -
        // 3 = 9 against a price of 10; one krocoin more makes it 10, and the next press confirms.
        lobby.player.KROCoin = 10 + c.balance + 3;
        lobby.player.ConsumeKROCoin = 3;
        Open(new CMallUI());
        Press();
        if (c.refused) {
            EXPECT_EQ(LastHeard(), Mess("krocoinNotEnough")) << c.name;
            // The refusal did not count: with the money there, the next press confirms.
            lobby.player.KROCoin += 1;
            Press();
        }
        // The text takes the balance, the name, the price and what will be left. With plenty the
        // numbers are 110, 10 and 100; after the refused row's extra krocoin they are 10, 10 and
        // 0.
        EXPECT_EQ(LastHeard(), Mess("buyMallInfo", 10 + (c.refused ? 0 : c.balance),
                                    "Ten large life potions", 10, c.refused ? 0 : c.balance))
            << c.name;
        EXPECT_EQ(Sent(mc::CLI_BUY_MALL), 0u) << c.name;
        Press();
        ASSERT_EQ(Sent(mc::CLI_BUY_MALL), 1u) << c.name;
        EXPECT_EQ(NetE::JInt(LastSent(), "id"), 1) << c.name;
        // The counter stays: every further press sends again.
        Press();
        EXPECT_EQ(Sent(mc::CLI_BUY_MALL), 2u) << c.name;
        game.Back();
    }
}

// The krocoin in the answer is the amount charged, added to ConsumeKROCoin: 100 less 10 is the 90
// spoken. A failed answer carries none and leaves the spent total at 0.
TEST_F(ShopTest, MallAnswersChangeTheBalanceOnlyOnSuccess) {
    lobby.player.KROCoin = 100;
    lobby.player.ConsumeKROCoin = 0;
    Open(new CMallUI());
    Answer(Reply(mc::CLI_BUY_MALL, 1));
    EXPECT_EQ(LastHeard(), Mess("buyFail"));
    EXPECT_EQ(lobby.player.ConsumeKROCoin, 0);
    Json::Value ok = Reply(mc::CLI_BUY_MALL, 0);
    ok["krocoin"] = 10;
    Answer(ok);
    EXPECT_EQ(lobby.player.ConsumeKROCoin, 10);
    EXPECT_EQ(LastHeard(), Mess("buyOk", 90));
}

// A VIP of level 4 hears a warning in place of the price, while level 3 gets the usual
// confirmation. The whole list of texts is compared, so neither may come with anything else.
TEST_F(ShopTest, VipItemsWarnOnlyAVipOfLevelFourAndTellOthersThePrice) {
    lobby.player.KROCoin = 1000;
    for (int vip : {4, 3}) {
        lobby.player.VIPLev = vip;
        CMallUI* mall = Open(new CMallUI());
        FocusItem(5);  // id 40
        Press();
        const std::vector<std::string> heard = Heard();
        if (vip == 4) {
            EXPECT_EQ(heard, std::vector<std::string>{Mess("vipJingGao")});
        } else {
            const Json::Value& item = mall->m_jItems[5];
            const int price = NetE::JInt(item, "krocoin");
            EXPECT_EQ(heard, std::vector<std::string>{Mess("buyMallInfo", 1000,
                                                           NetE::JString(item, "name"), price,
                                                           1000 - price)});
        }
        game.Back();
    }
}

// SheJiao holds the medals left, with no separate total of those spent, so a success subtracts the
// answered amount: 5 less 5 is 0. The refused first press does not count, which is why the next
// one confirms instead of sending.
TEST_F(ShopTest, MedalMallChecksMedalsAndTakesThemOnSuccess) {
    lobby.player.SheJiao["xunZhang"] = 4;
    Open(new CXunZhangMallUI());
    Press();
    EXPECT_EQ(LastHeard(), Mess("xunzhangNotEnough"));
    lobby.player.SheJiao["xunZhang"] = 5;
    Press();
    EXPECT_EQ(LastHeard(), Mess("buyXunZhangMallInfo", 5, "Spirit stone", 5, 0));
    Press();
    ASSERT_EQ(Sent(mc::CLI_BUY_XUNZHANG_MALL), 1u);
    Json::Value ok = Reply(mc::CLI_BUY_XUNZHANG_MALL, 0);
    ok["xunZhang"] = 5;
    Answer(ok);
    EXPECT_EQ(NetE::JInt(lobby.player.SheJiao, "xunZhang"), 0);
    EXPECT_EQ(LastHeard(), Mess("buyOk", 0));
}

// Three presses give a confirmation, a send and no second send, unlike the mall, where further
// presses send again. The answer here names no price; the panel uses the 10 it remembered, and 25
// less 10 leaves 15.
TEST_F(ShopTest, GoldShopStartsOverAfterEachSendAndPaysTheRememberedPrice) {
    lobby.player.Gold = 25;
    Open(new CBuyItemsUI());
    Press();  // Small life potion, 10 gold
    EXPECT_EQ(LastHeard(), Mess("buySmallInfo", 25, "Small life potion", 10, 15));
    Press();
    ASSERT_EQ(Sent(mc::CLI_BUY_ITEM), 1u);
    EXPECT_EQ(NetE::JInt(LastSent(), "id"), 30000);
    Press();
    EXPECT_EQ(Sent(mc::CLI_BUY_ITEM), 1u) << "the counter started over";
    Answer(Reply(mc::CLI_BUY_ITEM, 0));
    EXPECT_EQ(lobby.player.ConsumeGold, 10);
    EXPECT_EQ(LastHeard(), Mess("buyOk", 15));
}

class ItemTextTest : public LobbyTest {
protected:
    ItemTextTest()
        : LobbyTest(
              {{"itemscmd.json",
                R"([{"itemid": 30000, "itemname": "Potion", "gold": 7, "cmd": "Potion %s %d %n%p gold"},
                          {"itemid": 30001, "itemname": "Tea", "gold": 3},
                          {"itemid": 14002, "itemname": "Ring", "gold": 0, "kroCoin": 50}])"}}) {
        GM->m_hRes.Init();
    }
};

// The text from the table is used as a format with the price, 7, as its one argument. The %s does
// not print a number, %d finds no argument left, and %n and %p give nothing, so just four spaces
// remain between the words.
TEST_F(ItemTextTest, ItemTextsAreFormatsThatNeverReadArgumentsTheyWereNotGiven) {
    auto* shop = Open(new CBuyItemsUI());
    ASSERT_EQ(shop->m_nCount, 2) << "an item without a gold price is not sold for gold";
    EXPECT_EQ(shop->ItemText(0), vesk::Format("Potion %s %d %n%p gold", 7));
    EXPECT_EQ(shop->ItemText(0), "Potion    gold");
    EXPECT_EQ(shop->ItemText(1), Mess("buyItemsItem", "Tea", 3));
}

// [SECTION] Flash sales

class QiangGouTest : public ShopTest {
protected:
    // Builds a sale in the form of the server's list: times in seconds, goods as pairs of id and
    // count, here five of item 30000. A krocoin price of 0 makes it a gold sale.
    Json::Value Sale(const char* id, int64_t start, int64_t end, int krocoin) {
        Json::Value s(Json::objectValue);
        s["id"] = id;
        s["name"] = std::string("sale ") + id;
        s["startTime"] = static_cast<Json::UInt64>(start);
        s["endTime"] = static_cast<Json::UInt64>(end);
        s["over"] = 0;
        s["krocoin"] = krocoin;
        Json::Value items(Json::arrayValue);
        Json::Value pair(Json::arrayValue);
        pair.append(30000);
        pair.append(5);
        items.append(pair);
        s["items"] = items;
        return s;
    }
    CQiangGouUI* OpenWith(const std::vector<Json::Value>& sales) {
        CQiangGouUI* panel = Open(new CQiangGouUI());
        Json::Value list = Reply(mc::CLI_QIANGGOU_LIST, 0);
        list["list"] = Json::Value(Json::arrayValue);
        for (const Json::Value& s : sales) list["list"].append(s);
        Answer(list);
        return panel;
    }
};

// Sale "a" starts first and is listed first though it came second. Sales "b" and "c" start
// together, so "b", the earlier in the answer, stays and "c" is dropped, which leaves two rows of
// three.
TEST_F(QiangGouTest, SalesAreOrderedByStartAndOnlyTheFirstOfOneStartIsListed) {
    const int64_t now = Now();
    CQiangGouUI* panel =
        OpenWith({Sale("b", now - 10, now + 600, 0), Sale("a", now - 20, now + 600, 0),
                  Sale("c", now - 10, now + 900, 0)});
    ASSERT_EQ(panel->m_nCount, 2);
    EXPECT_EQ(NetE::JString(panel->m_jItems[0]["data"], "id"), "a");
    EXPECT_EQ(NetE::JString(panel->m_jItems[1]["data"], "id"), "b");
    EXPECT_EQ(LastHeard(), CQiangGouUI::BuildInfo(Sale("a", now - 20, now + 600, 0), now));
}

// A missing list and an empty one are different answers: the first is spoken, the second leaves a
// panel without rows, where a press has nothing to send.
TEST_F(QiangGouTest, AnAnswerWithoutAListSaysSoAndAnEmptyListIsSilent) {
    Open(new CQiangGouUI());
    Answer(Reply(mc::CLI_QIANGGOU_LIST, 0));
    EXPECT_EQ(LastHeard(), Mess("notshoplist"));
    OpenWith({});
    EXPECT_TRUE(Heard().empty());
    Press();
    EXPECT_TRUE(lobby.sent.empty());
}

// A krocoin sale is named by its goods, count before name, and a gold sale by its own name. The
// remaining time is told in minutes, so 600 seconds read as 10 and 120 as 2.
TEST_F(QiangGouTest, SaleTextsKeepCountsApartFromNamesAndSayTheTime) {
    const int64_t now = Now();
    const std::string kro = CQiangGouUI::BuildInfo(Sale("k", now - 60, now + 600, 20), now);
    EXPECT_EQ(kro, Mess("qiangGouShop", 20) + "5 Small life potion" + Mess("qiangGouEndTime", 10));
    const std::string gold = CQiangGouUI::BuildInfo(Sale("g", now - 60, now + 120, 0), now);
    EXPECT_EQ(gold, Mess("qiangGouShopGold") + "sale g" + Mess("qiangGouEndTime", 2));
    const std::string later = CQiangGouUI::BuildInfo(Sale("l", now + 300, now + 600, 0), now);
    EXPECT_NE(later.find(Mess("qiangGouShopGold") + "sale g"), 0u);
    EXPECT_NE(later.find(", in 5 minutes"), std::string::npos) << later;
    // A sale without goods or name still reads as a sentence.
    Json::Value bare = Sale("b", now - 60, now + 600, 20);
    bare["items"] = Json::Value(Json::arrayValue);
    EXPECT_EQ(CQiangGouUI::BuildInfo(bare, now).find(":,"), std::string::npos);
    EXPECT_EQ(CQiangGouUI::BuildInfo(bare, now).find(" ,"), std::string::npos);
    // The over flag outweighs the times: ten minutes are left and the text still says the sale is
    // over.
    Json::Value over = Sale("o", now - 60, now + 600, 0);
    over["over"] = 1;
    EXPECT_EQ(CQiangGouUI::BuildInfo(over, now), Mess("qiangGouOver"));
}

// A krocoin sale asks for a confirmation and a gold sale does not. One gold is enough to send,
// since the sale built here carries no gold price; the server's handler answers 3 when the gold
// does not cover it.
TEST_F(QiangGouTest, AGoldSaleGoesOnOnePressAndAKrocoinSaleOnTwo) {
    lobby.player.Gold = 1;
    lobby.player.KROCoin = 20;
    const int64_t now = Now();
    OpenWith({Sale("7", now - 10, now + 600, 0), Sale("8", now - 5, now + 600, 20)});
    Press();
    ASSERT_EQ(Sent(mc::CLI_QIANGGOU_ENTER), 1u);
    EXPECT_EQ(LastSent()["id"], Json::Value("7")) << "the id goes as text";
    FocusItem(1);
    Press();
    EXPECT_EQ(LastHeard(), Mess("qiangGouShopEnter"));
    EXPECT_EQ(Sent(mc::CLI_QIANGGOU_ENTER), 1u);
    Press();
    ASSERT_EQ(Sent(mc::CLI_QIANGGOU_ENTER), 2u);
    EXPECT_EQ(LastSent()["id"], Json::Value("8"));
    Press();
    EXPECT_EQ(Sent(mc::CLI_QIANGGOU_ENTER), 2u) << "the counter started over";
}

// When the end equals the present, the text treats the sale as past and the press as still open,
// which matches the handler selling in the last second. Once the clock moves on by 1000 ms, the
// press is refused too.
TEST_F(QiangGouTest, InTheSecondOfTheEndTheTextIsOverButAPressStillGoes) {
    lobby.player.Gold = 5;
    const int64_t now = Now();
    CQiangGouUI* panel = OpenWith({Sale("1", now - 100, now, 0)});
    EXPECT_EQ(panel->m_jItems[0]["cmd"].asString(), Mess("qiangGouOver"));
    Press();
    EXPECT_EQ(Sent(mc::CLI_QIANGGOU_ENTER), 1u);
    game.clock().Advance(1000);
    game.ClearRecords();
    Press();
    EXPECT_EQ(LastHeard(), Mess("qiangGouOver"));
    EXPECT_EQ(Sent(mc::CLI_QIANGGOU_ENTER), 1u);
}

// Each row breaks one condition and meets the others, so the text heard tells which check refused.
// The krocoin row has 4 against a price of 5; the gold row needs a balance of 0, as even 1 gold
// passes.
TEST_F(QiangGouTest, RefusalsComeInTheirOrder) {
    const int64_t now = Now();
    static const struct {
        const char* name;
        int lev, gold, krocoin;
        int64_t start, end;
        int price;
        const char* key;
    } kCases[] = {
        {"level", 4, 10, 10, -10, 600, 0, "levNoEnough"},
        {"not started", 10, 10, 10, 10, 600, 0, "qiangGouNoStart"},
        {"over", 10, 10, 10, -100, -1, 0, "qiangGouOver"},
        {"krocoin", 10, 10, 4, -10, 600, 5, "krocoinNotEnough"},
        {"gold", 10, 0, 10, -10, 600, 0, "goldNotEnough"},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        lobby.player.Lev = c.lev;
        lobby.player.Gold = c.gold;
        lobby.player.KROCoin = c.krocoin;
        OpenWith({Sale("1", now + c.start, now + c.end, c.price)});
        Press();
        EXPECT_EQ(LastHeard(), Mess(c.key)) << c.name;
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
        game.Back();
    }
}

TEST_F(QiangGouTest, EnterAnswersAreSpokenAndAMissedSaleIsMarkedOver) {
    const int64_t now = Now();
    CQiangGouUI* panel = OpenWith({Sale("9", now - 10, now + 600, 0)});
    // Result 3 does not say which money was short; the panel goes by the sale, whose krocoin price
    // is 0 here, and names gold.
    static const struct {
        int result;
        std::string heard;
    } kCases[] = {
        {2, Mess("qiangGouChongFu")},
        {3, Mess("goldNotEnough")},  // short of money for a gold sale
        {4, Mess("qiangGouSpeed")},
        {1, Mess("qiangGouFail")},
    };
    for (const auto& c : kCases) {
        Json::Value r = Reply(mc::CLI_QIANGGOU_ENTER, c.result);
        r["id"] = "9";
        Answer(r);
        EXPECT_EQ(LastHeard(), c.heard) << c.result;
    }
    EXPECT_EQ(NetE::JInt(panel->m_jItems[0]["data"], "over"), 1);
    Json::Value ok = Reply(mc::CLI_QIANGGOU_ENTER, 0);
    ok["itemname"] = "Small life potion";
    ok["count"] = 5;
    Answer(ok);
    EXPECT_EQ(LastHeard(), Mess("qiangGouOk", "Small life potion") + ", 5" + MessText("rpgGe"));
}

// [SECTION] Rentals and the lucky-ball exchange

TEST_F(ShopTest, RentalConfirmsThenSpeaksKrocoinWhenKrocoinIsShort) {
    lobby.player.KROCoin = 9;  // the first rental costs 10
    Open(new CZuLingUI());
    Press();
    // The first press says what the next one does, rather than only repeating the item.
    EXPECT_EQ(LastHeard(), Mess("zuLingConfirm", "Rent dragon claws for a day, 10 krocoin"));
    Press();
    EXPECT_EQ(LastHeard(), Mess("krocoinNotEnough"));
    EXPECT_TRUE(lobby.sent.empty());
    lobby.player.KROCoin = 10;
    Press();
    ASSERT_EQ(Sent(mc::CLI_ZU_LING), 1u);
    EXPECT_EQ(NetE::JInt(LastSent(), "itemid"), 20004);
    Answer(Reply(mc::CLI_ZU_LING, 1));
    // A failed rental is silent. The success below is spoken with the price from the answer's gold
    // member and a name the answer does not carry.
    EXPECT_TRUE(Heard().empty());
    Json::Value ok = Reply(mc::CLI_ZU_LING, 0);
    ok["gold"] = 10;
    ok["itemid"] = 20004;
    Answer(ok);
    EXPECT_EQ(LastHeard(), Mess("zuLingOk", 10, "Dragon claws"));
}

// An entry with item id 0 is passed over, so two entries give one row. Times are in milliseconds
// and cut to whole minutes: 30 * 60000 + 5 reads as 30.
TEST_F(ShopTest, RentedItemsListTheHeldOnesOrSayNone) {
    game.ClearRecords();
    game.Push(new CMyZuLingUI());
    EXPECT_EQ(LastHeard(), Mess("wu"));
    game.Back();
    Json::Value rented(Json::arrayValue);
    Json::Value none(Json::objectValue), one(Json::objectValue);
    none["itemid"] = 0;
    none["time"] = 60000;
    one["itemid"] = 20004;
    one["time"] = 30 * 60000 + 5;
    rented.append(none);
    rented.append(one);
    lobby.player.SheJiao["zuLing"] = rented;
    game.Push(new CMyZuLingUI());
    EXPECT_EQ(LastHeard(), Mess("zuLingInfo", "Dragon claws", 30));
    EXPECT_EQ(game.Top()->m_nCount, 1);
}

TEST_F(ShopTest, LuckyBallExchangeChecksFirstAndStoresTheAnsweredBalance) {
    lobby.player.SheJiao["DengDengQiu"] = 2;
    Open(new CDDQDuiHuanUI());
    Press();
    EXPECT_EQ(LastHeard(), Mess("ddqNotEnough"));
    lobby.player.SheJiao["DengDengQiu"] = 3;
    Press();
    EXPECT_EQ(LastHeard(), Mess("duihuanDDQ", "Red ginseng for 3 lucky balls"));
    Press();
    ASSERT_EQ(Sent(mc::CLI_DUI_HUAN_DDQ), 1u);
    EXPECT_EQ(NetE::JInt(LastSent(), "itemid"), 30004);
    Json::Value ok = Reply(mc::CLI_DUI_HUAN_DDQ, 0);
    // The answer carries the balance left, stored as it stands, not an amount to subtract: taking
    // 0 away from 3 would leave 3. The malls' answers carry the amount spent instead.
    ok["ddq"] = 0;
    Answer(ok);
    EXPECT_EQ(NetE::JInt(lobby.player.SheJiao, "DengDengQiu"), 0);
    EXPECT_EQ(LastHeard(), Mess("duihuanDDQOk", 0));
    // The answer started the counter over: the next press (refused) does not send.
    Press();
    EXPECT_EQ(Sent(mc::CLI_DUI_HUAN_DDQ), 1u);
}

// [SECTION] The krocoin transfer

TEST_F(ShopTest, TransferAmountsAreCheckedSignedAndSentOnTheSecondPress) {
    // Direction 0 moves krocoin from the account into the game and 1 moves it out. The limit is
    // the balance on the giving side: 61 is over the game's 60, 101 over the account's 100. The
    // request has one signed amount, so 50 out of the game goes as -50.
    static const struct {
        const char* name;
        int direction;
        const char* typed;
        const char* refusal;  // null: confirmed, then sent
        int sent;
    } kCases[] = {
        {"zero", 1, "0", "inputMessFail", 0},
        {"negative", 1, "-50", "inputMessFail", 0},
        {"empty", 0, "", "inputMessFail", 0},
        {"letters", 0, "abc", "inputMessFail", 0},
        {"out of the game", 1, "50", nullptr, -50},
        {"into the game", 0, "50", nullptr, 50},
        {"more than the game holds", 1, "61", "inputKROCoinError", 0},
        {"more than the account holds", 0, "101", "inputKROCoinError", 0},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        lobby.player.AccountKROCoin = 100;
        lobby.player.KROCoin = 60;
        Open(new CInputKROCoinUI(c.direction));
        if (*c.typed != '\0') {
            Choose(0);
            TypeText(c.typed);
        }
        FocusItem(1);
        Press();
        if (c.refusal != nullptr) {
            EXPECT_EQ(LastHeard(), Mess(c.refusal)) << c.name;
            EXPECT_TRUE(lobby.sent.empty()) << c.name;
            // A refused transfer leaves its panel open, so it is closed here; a sent one closes
            // itself.
            game.Back();
            continue;
        }
        // The text keys are named from the account's side: direction 0, into the game, uses
        // outKROCoin. The numbers are the account's balance, the game's and the amount.
        EXPECT_EQ(LastHeard(), Mess(c.direction == 0 ? "outKROCoin" : "inKROCoin", 100, 60, 50))
            << c.name;
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
        const size_t depth = game.StackSize();
        Press();
        ASSERT_EQ(Sent(mc::CLI_CONVER_KROCOIN), 1u) << c.name;
        EXPECT_EQ(NetE::JInt(LastSent(), "kroCoin"), c.sent) << c.name;
        EXPECT_EQ(game.StackSize(), depth - 1) << c.name << ": the panel closed";
    }
}

// The answer goes through the route table rather than a panel, as the transfer's panel closes on
// sending. Each balance is a total less its spent part: 100 - 50 = 50 for the account and 80 - 10
// = 70 for the game.
TEST_F(ShopTest, TransferAnswersSetBothBalances) {
    vesk::GameHandler handle = vesk::FindGameRoute(mc::CLI_CONVER_KROCOIN);
    ASSERT_NE(handle, nullptr);
    Json::Value fail = Reply(mc::CLI_CONVER_KROCOIN, 1);
    handle(fail);
    EXPECT_EQ(LastHeard(), Mess("converKROCoinFail"));
    Json::Value ok = Reply(mc::CLI_CONVER_KROCOIN, 0);
    ok["platformKro"] = 100;
    ok["platformConsume"] = 50;
    ok["gameKro"] = 80;
    ok["gameConsume"] = 10;
    handle(ok);
    EXPECT_EQ(lobby.player.AvailableAccountKROCoin(), 50);
    EXPECT_EQ(lobby.player.AvailableKROCoin(), 70);
    EXPECT_EQ(LastHeard(), Mess("converKROCoinOk", 50, 70));
}

TEST_F(ShopTest, TheTransferMenuOpensEachDirection) {
    for (int item : {0, 1}) {
        Open(new CPlatformKROCoinUI());
        Choose(item);
        auto* input = dynamic_cast<CInputKROCoinUI*>(game.Top());
        ASSERT_NE(input, nullptr) << item;
        EXPECT_EQ(input->m_nDirection, item);
        // Two steps back: the first closes the amount panel, the second the menu.
        game.Back();
        game.Back();
    }
}

// [SECTION] The shopping menu

TEST_F(ShopTest, EveryItemOfTheShoppingMenuOpensItsPanel) {
    // Items 0 and 7 send a request as their panel opens; the others must send nothing. Items 5 and
    // 6 open the same panel.
    static const struct {
        int item;
        const char* panel;
        int sentCmd;  // 0: nothing sent
    } kCases[] = {
        {0, "CQiangGouUI", mc::CLI_QIANGGOU_LIST},
        {1, "CMallUI", 0},
        {2, "CZuLingUI", 0},
        {3, "CXunZhangMallUI", 0},
        {4, "CBuyItemsUI", 0},
        {5, "CommissionSelectUI", 0},
        {6, "CommissionSelectUI", 0},
        {7, "CCommissionShopListUI", mc::CLI_COMMISSION_SHOP_FIND},
        {8, "CSwitchItemUI", 0},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        lobby.opened.clear();
        Open(new CLobby3UI());
        Choose(c.item);
        ASSERT_EQ(lobby.opened.size(), 1u) << c.item;
        EXPECT_EQ(lobby.opened[0], c.panel) << c.item;
        const int type = vesk::PanelType(c.panel);
        // For a type of 0 or less the top panel is not compared, and the recorded name alone is
        // checked.
        if (type > 0) EXPECT_EQ(game.TopType(), type) << c.item;
        if (c.sentCmd != 0) {
            ASSERT_EQ(lobby.sent.size(), 1u) << c.item;
            EXPECT_EQ(NetE::JInt(lobby.sent[0], "cmd"), c.sentCmd) << c.item;
        } else {
            EXPECT_TRUE(lobby.sent.empty()) << c.item;
        }
        while (game.StackSize() > 0) game.game()->PopUI();
    }
    // The last row's argument is still there to read, since the loop clears the opened names but
    // not the arguments.
    EXPECT_EQ(lobby.openedArgs.back(), Json::Value()) << "item 8 takes no argument";
}

}  // namespace
}  // namespace vesk_test
