// Every shop purchase that grants something ends with the update the client keeps its
// record by: the inventory with the item in it, or the VIP level and time.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/shop_handlers.h"

namespace vesk_test {
namespace {

namespace game = vesk::world::game;
namespace shop = vesk::world::game::shop;
using NetE::JInt;

// A fixed time in seconds, so that neither the VIP time nor the day's sales depend on when the
// test runs.
constexpr int64_t kNoon = 20000LL * 86400 + 12 * 3600;

// Adds up every entry of the item, so a purchase spread over several slots still counts in full.
// An update without "items" gives 0.
int HeldIn(const Json::Value& update, int itemid) {
    int n = 0;
    for (const Json::Value& e : update["items"]) {
        if (JInt(e, "itemid") == itemid) n += JInt(e, "count");
    }
    return n;
}

// Runs each shop's handler once on a fresh record. The first reply must be the success and the
// last one the update. The record starts without items, so the count in the update is just what
// was bought.
TEST(ShopUpdates, APurchaseEndsWithWhatItGranted) {
    static const struct {
        const char* name;
        game::PureHandler handler;
        const char* key;
        int value;
        int itemid;  // 0: VIP time
        int count;
    } kCases[] = {
        {"mall item", shop::BuyMall, "id", 1, 30002, 10},
        {"mall VIP time", shop::BuyMall, "id", 40, 0, 0},
        {"medal mall", shop::BuyMedalMall, "id", 1, 13002, 1},
        {"lucky-ball exchange", shop::Exchange, "itemid", 30004, 30004, 1},
    };
    for (const auto& c : kCases) {
        Json::Value record(Json::objectValue);
        // All the balances are set in every case, so that one record serves all the handlers.
        record["KROCoin"] = 1000;
        record["SheJiao"]["xunZhang"] = 1000;
        record["SheJiao"]["DengDengQiu"] = 1000;
        std::string name = "Anna";
        std::mt19937 rng;
        game::Sender sender{record, name, 7, kNoon, rng};
        game::Outcome out;
        Json::Value msg(Json::objectValue);
        msg[c.key] = c.value;
        c.handler(msg, sender, &out);
        // Stops the test here, because front() and back() must not be called on an empty list.
        ASSERT_FALSE(out.replies.empty()) << c.name;
        ASSERT_EQ(JInt(out.replies.front(), "result"), 0) << c.name;
        const Json::Value& last = out.replies.back();
        EXPECT_EQ(JInt(last, "cmd"), game::CLI_PLAYER_UPDATE) << c.name;
        if (c.itemid != 0) {
            EXPECT_EQ(HeldIn(last, c.itemid), c.count) << c.name;
        } else {
            EXPECT_EQ(NetE::JUInt(last, "VIPDate"), NetE::JUInt(record, "VIPDate")) << c.name;
            // The dates would also be equal if nothing had been granted to either side, so the
            // level has to show that VIP time really came.
            EXPECT_GE(JInt(last, "VIPLev"), 1) << c.name;
        }
    }
}

TEST(ShopUpdates, TheGoldShopAndAFlashSaleEndWithTheInventory) {
    Json::Value record(Json::objectValue);
    record["Gold"] = 1000;
    record["Lev"] = 10;
    std::string name = "Anna";
    std::mt19937 rng;
    game::Sender sender{record, name, 7, kNoon + 5, rng};
    Json::Value potion(Json::objectValue);
    potion["itemid"] = 30000;
    potion["gold"] = 10;
    game::Outcome out;
    shop::BuyItem(potion, sender, &out);
    // Exactly three replies, in order: the answer, the gold update and the inventory.
    ASSERT_EQ(out.replies.size(), 3u);
    EXPECT_EQ(JInt(out.replies[1], "cmd"), game::CLI_GOLD_UPDATE);
    EXPECT_EQ(HeldIn(out.replies[2], 30000), 1);

    Json::Value enter(Json::objectValue);
    // Sale ids begin with their day, so the id is taken from that day's list and not written out
    // here.
    enter["id"] = shop::FlashSales(kNoon)[0]["id"];
    out = game::Outcome();
    // Uses the form without a map of sold units: stock plays no part in this test.
    shop::FlashSaleEnter(enter, sender, &out);
    ASSERT_EQ(JInt(out.replies.at(0), "result"), 0);
    EXPECT_EQ(HeldIn(out.replies.back(), 30004), 5);
}

}  // namespace
}  // namespace vesk_test
