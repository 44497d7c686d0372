// The world's shops called directly, without sockets: each purchase re-checks the price
// against the record, changes it only when it succeeds (and then marks it to be saved),
// and follows with the balance update; the catalogues agree with the client's menu files.
#include "world/game/shop_handlers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/json_safe.h"
#include "tests/support/headless_game.h"
#include "world/game/game_data.h"

namespace vesk_test {
namespace {

namespace game = vesk::world::game;
namespace shop = vesk::world::game::shop;
using NetE::JInt;

// This instant is 1728043200 in seconds. It falls at midday so that tests can add hours to it and
// stay within the same day.
constexpr int64_t kNoon = 20000LL * 86400 + 12 * 3600;  // a day's first sale starts

// The record outlives each call, so a test can buy twice and see the second purchase treated
// differently. The fixed seed keeps draws repeatable.
struct Shopper {
    Json::Value record;
    std::string name = "Anna";
    std::mt19937 rng{1};
    game::Outcome out;

    // Clears the outcome first, so replies and the dirty flag belong to the latest call alone,
    // while changes to the record stay.
    game::Outcome Do(game::PureHandler handler, const Json::Value& msg, int64_t now = kNoon) {
        out = game::Outcome();
        game::Sender sender{record, name, 7, now, rng};
        handler(msg, sender, &out);
        return out;
    }
    const Json::Value& Reply(size_t i = 0) const { return out.replies.at(i); }
};

Json::Value Msg(const char* key, int value) {
    Json::Value m(Json::objectValue);
    m[key] = value;
    return m;
}

Json::Value ReadMenu(const std::string& name) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(HeadlessGame::ReadSourceFile("res/" + name), &v)) << name;
    return v;
}

// [SECTION] Balances

TEST(ShopHandlers, PurchasesCheckTheBalanceAndChangeTheRecordOnlyOnSuccess) {
    // Rows come in pairs around a price: 10 krocoin buys goods 1, 9 does not. The row with id 99
    // has 1000 krocoin, so its refusal comes from the unknown goods, not from the money.
    static const struct {
        const char* name;
        game::PureHandler handler;
        const char* key;
        int value;
        int balance;  // set into the balance member below
        const char* balanceKey;
        bool sheJiao;
        bool ok;
        int followUps;  // balance and inventory updates after the answer
    } kCases[] = {
        {"mall, price equal", shop::BuyMall, "id", 1, 10, "KROCoin", false, true, 2},
        {"mall, one short", shop::BuyMall, "id", 1, 9, "KROCoin", false, false, 0},
        {"mall, unknown goods", shop::BuyMall, "id", 99, 1000, "KROCoin", false, false, 0},
        {"medals, equal", shop::BuyMedalMall, "id", 1, 5, "xunZhang", true, true, 1},
        {"medals, short", shop::BuyMedalMall, "id", 1, 4, "xunZhang", true, false, 0},
        {"rental, equal", shop::Rent, "itemid", 20004, 10, "KROCoin", false, true, 1},
        {"rental, short", shop::Rent, "itemid", 20004, 9, "KROCoin", false, false, 0},
        {"exchange, equal", shop::Exchange, "itemid", 30004, 3, "DengDengQiu", true, true, 1},
        {"exchange, short", shop::Exchange, "itemid", 30004, 2, "DengDengQiu", true, false, 0},
    };
    for (const auto& c : kCases) {
        Shopper run;
        run.record["Gold"] = 0;
        // Medals and lucky balls are kept inside SheJiao, krocoin at the top level of the record.
        if (c.sheJiao) {
            run.record["SheJiao"][c.balanceKey] = c.balance;
        } else {
            run.record[c.balanceKey] = c.balance;
        }
        // A full copy taken before the handler runs, so a refusal that changed even one member
        // would show.
        const Json::Value before = run.record;
        run.Do(c.handler, Msg(c.key, c.value));
        ASSERT_EQ(run.out.replies.size(), 1u + c.followUps) << c.name;
        EXPECT_EQ(JInt(run.Reply(), "result"), c.ok ? 0 : 1) << c.name;
        EXPECT_EQ(run.out.dirty, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(run.record, before) << c.name;
            continue;
        }
        EXPECT_NE(run.record, before) << c.name;
    }
}

// A purchase is booked by raising ConsumeKROCoin: 5 spent before plus a price of 10 gives 15. The
// answer carries the price charged, the update the new total spent.
TEST(ShopHandlers, TheMallChargesWhatItAnswersAndUpdatesTheKrocoin) {
    Shopper run;
    run.record["KROCoin"] = 30;
    run.record["ConsumeKROCoin"] = 5;
    run.Do(shop::BuyMall, Msg("id", 1));
    EXPECT_EQ(JInt(run.Reply(), "krocoin"), 10);
    EXPECT_EQ(JInt(run.record, "ConsumeKROCoin"), 15);
    EXPECT_EQ(JInt(run.Reply(1), "cmd"), game::CLI_KROCOIN_UPDATE);
    EXPECT_EQ(JInt(run.Reply(1), "consumeKrocoin"), 15);
    EXPECT_EQ(JInt(run.record["Items"][0], "itemid"), 30002);
    EXPECT_EQ(JInt(run.record["Items"][0], "count"), 10);
    // VIP time from now on.
    run.record["KROCoin"] = 100;
    // The record has no VIP time yet, so the seven days count from the call: 1000 + 604800 =
    // 605800.
    run.Do(shop::BuyMall, Msg("id", 40), 1000);
    EXPECT_EQ(NetE::JUInt(run.record, "VIPDate"), 1000u + 7 * 86400);
    EXPECT_GE(JInt(run.record, "VIPLev"), 1);
}

// BuyItem takes the item's own row with its price, not a message with an id. A gold price of 0
// means not for sale rather than free: the ring is refused with 10 gold in hand.
TEST(ShopHandlers, TheGoldShopSellsOnlyForAGoldPrice) {
    Json::Value potion(Json::objectValue), ring(Json::objectValue);
    potion["itemid"] = 30000;
    potion["gold"] = 10;
    ring["itemid"] = 14002;
    ring["gold"] = 0;
    Shopper run;
    run.record["Gold"] = 10;
    std::mt19937 rng;
    // One sender serves all three calls, so the last one meets the balance the potion left: 10
    // less 10 is 0, short of 10.
    game::Sender sender{run.record, run.name, 7, kNoon, rng};
    game::Outcome out;
    shop::BuyItem(ring, sender, &out);
    EXPECT_EQ(JInt(out.replies.at(0), "result"), 1);
    EXPECT_FALSE(out.dirty);
    out = game::Outcome();
    shop::BuyItem(potion, sender, &out);
    EXPECT_EQ(JInt(out.replies.at(0), "result"), 0);
    EXPECT_EQ(JInt(out.replies.at(1), "consumeGold"), 10);
    EXPECT_TRUE(out.dirty);
    out = game::Outcome();
    shop::BuyItem(potion, sender, &out);
    EXPECT_EQ(JInt(out.replies.at(0), "result"), 1) << "the gold is spent";
}

// Renting an item already held lengthens its entry instead of adding one: two calls leave a single
// entry of twice kRentalMs. The time is a length in milliseconds, since kNoon does not enter into
// it.
TEST(ShopHandlers, RentalsAddADayAndStopAtTheLimit) {
    Shopper run;
    run.record["KROCoin"] = 1000;
    run.Do(shop::Rent, Msg("itemid", 20004));
    run.Do(shop::Rent, Msg("itemid", 20004));
    const Json::Value& rented = run.record["SheJiao"]["zuLing"];
    ASSERT_EQ(rented.size(), 1u);
    EXPECT_EQ(NetE::JInt64(rented[0], "time"), 2 * shop::kRentalMs);
    EXPECT_EQ(JInt(run.Reply(), "gold"), 10);
    // Adds as many entries as the limit on top of the one already rented. The refusal is 2, kept
    // apart from the 1 for too little money.
    for (int i = 0; i < shop::kRentalsMax; ++i) {
        Json::Value e(Json::objectValue);
        e["itemid"] = 1 + i;
        e["time"] = 1;
        run.record["SheJiao"]["zuLing"].append(e);
    }
    run.Do(shop::Rent, Msg("itemid", 20104));
    EXPECT_EQ(JInt(run.Reply(), "result"), 2);
    EXPECT_FALSE(run.out.dirty);
}

// [SECTION] Flash sales

TEST(ShopHandlers, FlashSalesSellOncePerPlayerWithinTheirHour) {
    const Json::Value list = shop::FlashSales(kNoon);
    ASSERT_GE(list.size(), 3u);
    const std::string gold = list[0]["id"].asString();
    const std::string kro = list[2]["id"].asString();
    const int64_t end = NetE::JInt64(list[0], "endTime");
    // The first sale costs 50 gold and the third 20 krocoin, each tried at its price and one below
    // it.
    static const struct {
        const char* name;
        int lev, gold, krocoin;
        bool krocoinSale;
        int64_t at;  // seconds after the first sale's start
        int result;
    } kCases[] = {
        {"gold sale", 10, 50, 0, false, 0, 0},
        {"gold short", 10, 49, 0, false, 0, 3},
        {"the last second", 10, 50, 0, false, 3600, 0},
        {"a second late", 10, 50, 0, false, 3601, 1},
        {"before the start", 10, 50, 0, false, -1, 1},
        {"level too low", 4, 50, 0, false, 0, 1},
        {"krocoin short", 10, 0, 19, true, 9 * 3600 + 1, 3},
        {"krocoin sale", 10, 0, 20, true, 9 * 3600 + 1, 0},
    };
    for (const auto& c : kCases) {
        Shopper run;
        run.record["Lev"] = c.lev;
        run.record["Gold"] = c.gold;
        run.record["KROCoin"] = c.krocoin;
        Json::Value msg(Json::objectValue);
        msg["id"] = c.krocoinSale ? kro : gold;
        run.Do(shop::FlashSaleEnter, msg, kNoon + c.at);
        EXPECT_EQ(JInt(run.Reply(), "result"), c.result) << c.name;
        EXPECT_EQ(run.Reply()["id"], msg["id"]) << c.name;
        EXPECT_EQ(run.out.dirty, c.result == 0) << c.name;
        if (c.result != 0) continue;
        EXPECT_EQ(run.out.replies.size(), 3u) << c.name << ": the balance and the items follow";
        EXPECT_FALSE(NetE::JString(run.Reply(), "itemname").empty()) << c.name;
        // The price is spent by now, yet the answer is 2 and not 3: the earlier purchase is
        // checked before the money.
        run.Do(shop::FlashSaleEnter, msg, kNoon + c.at);
        EXPECT_EQ(JInt(run.Reply(), "result"), 2) << c.name << ": bought already";
    }
    EXPECT_EQ(end, kNoon + 3600);
}

// [SECTION] The catalogues and the client's menu files

TEST(ShopHandlers, TheCataloguesAgreeWithTheMenuFiles) {
    const Json::Value mall = ReadMenu("mallcmd.json");
    // Rows are compared by position, so a changed order fails too. The size is asserted first
    // because the loop indexes the handlers' table by the menu's rows.
    ASSERT_EQ(mall.size(), shop::Mall().size());
    for (Json::ArrayIndex i = 0; i < mall.size(); ++i) {
        EXPECT_EQ(JInt(mall[i], "id"), shop::Mall()[i].id) << i;
        EXPECT_EQ(JInt(mall[i], "krocoin"), shop::Mall()[i].price) << i;
    }
    const Json::Value medals = ReadMenu("xunzhangmallcmd.json");
    ASSERT_EQ(medals.size(), shop::MedalMall().size());
    for (Json::ArrayIndex i = 0; i < medals.size(); ++i) {
        EXPECT_EQ(JInt(medals[i], "id"), shop::MedalMall()[i].id) << i;
        EXPECT_EQ(JInt(medals[i], "xunZhang"), shop::MedalMall()[i].price) << i;
    }
    const struct {
        const char* file;
        const std::vector<shop::Priced>& table;
        const char* priceKey;
    } kPriced[] = {{"zulingcmd.json", shop::Rentals(), "krocoin"},
                   {"ddqduihuan.json", shop::Exchanges(), "count"}};
    for (const auto& p : kPriced) {
        const Json::Value menu = ReadMenu(p.file);
        ASSERT_EQ(menu.size(), p.table.size()) << p.file;
        for (Json::ArrayIndex i = 0; i < menu.size(); ++i) {
            EXPECT_EQ(JInt(menu[i], "itemid"), p.table[i].itemid) << p.file << " " << i;
            EXPECT_EQ(JInt(menu[i], p.priceKey), p.table[i].price) << p.file << " " << i;
        }
    }
    // The flash sales' item names are the items table's.
    const Json::Value items = ReadMenu("itemscmd.json");
    // Each sale gets a new shopper with money of both kinds and is bought at its very first
    // second, which is inside the window.
    for (const Json::Value& sale : shop::FlashSales(kNoon)) {
        Shopper run;
        run.record["Lev"] = 10;
        run.record["Gold"] = 1000;
        run.record["KROCoin"] = 1000;
        Json::Value msg(Json::objectValue);
        msg["id"] = sale["id"];
        run.Do(shop::FlashSaleEnter, msg, NetE::JInt64(sale, "startTime"));
        // Goods are pairs of id and count, so this is the first one's id. An id absent from the
        // items table leaves the name empty.
        const int itemid = JInt(sale["items"][0][0]);
        std::string name;
        for (const Json::Value& item : items) {
            if (JInt(item, "itemid") == itemid) name = NetE::JString(item, "itemname");
        }
        EXPECT_EQ(NetE::JString(run.Reply(), "itemname"), name) << itemid;
    }
}

}  // namespace
}  // namespace vesk_test
