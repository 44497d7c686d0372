// What the shops keep over time: rentals counting down (those run out leave the list and
// free their room), and the flash sales' stock (a sale sold out is over for everyone).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "net/json_safe.h"
#include "world/game/shop_handlers.h"

namespace vesk_test {
namespace {

namespace game = vesk::world::game;
namespace shop = vesk::world::game::shop;
using NetE::JInt;
using NetE::JInt64;

// In seconds, 1728043200. Twelve hours from either end of its 86400-second day, so the seconds and
// minutes the tests add or take off do not cross into another one.
constexpr int64_t kNoon = 20000LL * 86400 + 12 * 3600;

// A negative `at` leaves "zuLingAt" out, which is the state of a record whose rentals were never
// counted. `at` is in seconds, while each entry's time is in milliseconds.
Json::Value Rented(int64_t at, std::initializer_list<std::pair<int, int64_t>> entries) {
    Json::Value r(Json::objectValue);
    r["SheJiao"] = Json::Value(Json::objectValue);
    if (at >= 0) r["SheJiao"]["zuLingAt"] = static_cast<Json::Int64>(at);
    r["SheJiao"]["zuLing"] = Json::Value(Json::arrayValue);
    for (const auto& [itemid, time] : entries) {
        Json::Value e(Json::objectValue);
        e["itemid"] = itemid;
        e["time"] = static_cast<Json::Int64>(time);
        r["SheJiao"]["zuLing"].append(e);
    }
    return r;
}

// Writes "itemid:time " for each entry in list order, so one string comparison checks which
// rentals stayed, their order and what is left of them. The space after each entry is part of the
// expected strings; an empty list gives "".
std::string Left(const Json::Value& record) {
    std::string out;
    for (const Json::Value& e : record["SheJiao"]["zuLing"]) {
        out += std::to_string(JInt(e, "itemid")) + ":" + std::to_string(JInt64(e, "time")) + " ";
    }
    return out;
}

// The clock runs in seconds and the rentals in milliseconds: 600 seconds take 600000 off 3600000
// and leave 3000000. An entry that reaches exactly 0 goes (60000 after 60 seconds), while 60001
// stays with 1.
TEST(ShopStock, RentalsCountDownAndThoseRunOutLeave) {
    static const struct {
        const char* name;
        Json::Value record;
        int64_t now;
        bool changed;
        const char* left;
        int64_t at;  // "zuLingAt" after it
    } kCases[] = {
        {"never counted: counting starts", Rented(-1, {{20004, 5000}}), kNoon, true,
         "20004:5000 ", kNoon},
        {"ten minutes", Rented(kNoon, {{20004, 3600000}}), kNoon + 600, true, "20004:3000000 ",
         kNoon + 600},
        {"run out to the millisecond", Rented(kNoon, {{20004, 60000}, {20104, 60001}}),
         kNoon + 60, true, "20104:1 ", kNoon + 60},
        {"no time passed", Rented(kNoon, {{20004, 60000}}), kNoon, false, "20004:60000 ", kNoon},
        {"a clock set back", Rented(kNoon, {{20004, 60000}}), kNoon - 30, false, "20004:60000 ",
         kNoon},
        {"an empty slot stays as it is", Rented(kNoon, {{0, 0}, {20004, 120000}}), kNoon + 60,
         true, "0:0 20004:60000 ", kNoon + 60},
        {"only empty slots: nothing runs", Rented(kNoon, {{0, 0}}), kNoon + 60, false, "0:0 ",
         kNoon},
    };
    for (const auto& c : kCases) {
        // The table is const and the countdown changes the record in place, so each case works on
        // a copy.
        Json::Value record = c.record;
        EXPECT_EQ(shop::CountDownRentals(record, c.now), c.changed) << c.name;
        EXPECT_EQ(Left(record), c.left) << c.name;
        // The stamp moves to `now` only in the cases marked changed. With the clock 30 seconds
        // back it stays at kNoon, so time already counted is not taken off again when the clock
        // catches up.
        EXPECT_EQ(JInt64(record["SheJiao"], "zuLingAt"), c.at) << c.name;
    }
    Json::Value none(Json::objectValue);
    none["Gold"] = 5;
    // The whole record is compared because a non-const [] of Json::Value adds the member it looks
    // for: a careless look-up would leave an empty "SheJiao" behind.
    const Json::Value before = none;
    EXPECT_FALSE(shop::CountDownRentals(none, kNoon));
    EXPECT_EQ(none, before) << "a player who never rented is left alone";
}

// The test does not call CountDownRentals itself, so the room can only come free inside Rent,
// which has to count down before it looks for a place.
TEST(ShopStock, ARentalRunOutFreesItsRoom) {
    Json::Value record = Rented(kNoon, {});
    for (int i = 0; i < shop::kRentalsMax; ++i) {
        Json::Value e(Json::objectValue);
        // Ids start at 1, since an entry with itemid 0 stands for an empty slot.
        e["itemid"] = 1 + i;
        e["time"] = static_cast<Json::Int64>(i == 0 ? 1000 : shop::kRentalMs);
        record["SheJiao"]["zuLing"].append(e);
    }
    record["KROCoin"] = 100;
    std::string name = "Anna";
    std::mt19937 rng;
    Json::Value msg(Json::objectValue);
    msg["itemid"] = 20004;
    game::Outcome out;
    game::Sender now{record, name, 7, kNoon, rng};
    shop::Rent(msg, now, &out);
    EXPECT_EQ(JInt(out.replies.at(0), "result"), 2) << "every room is taken";
    // Emptied so that at(0) and `dirty` below come from the second request, not from the refusal.
    out = game::Outcome();
    game::Sender later{record, name, 7, kNoon + 1, rng};
    shop::Rent(msg, later, &out);
    EXPECT_EQ(JInt(out.replies.at(0), "result"), 0) << "the first ran out a second later";
    EXPECT_TRUE(out.dirty);
    // One rental left and one came in, so the list is exactly full again.
    EXPECT_EQ(record["SheJiao"]["zuLing"].size(), static_cast<Json::ArrayIndex>(shop::kRentalsMax));
}

// [SECTION] Flash sales' stock

Json::Value Buyer() {
    // Level and balances are enough for the sale, as Anna's entry shows. Bert starts from the same
    // record, so only the stock can be the reason he is refused.
    Json::Value r(Json::objectValue);
    r["Lev"] = 10;
    r["Gold"] = 1000;
    r["KROCoin"] = 1000;
    return r;
}

TEST(ShopStock, AFlashSaleSoldOutIsOverForEveryone) {
    const Json::Value list = shop::FlashSales(kNoon);
    const std::string first = list[0]["id"].asString(), last = list[2]["id"].asString();
    const int stock = shop::FlashSaleStock(first);
    ASSERT_GT(stock, 1);
    // Sold units by sale id, shared by both buyers. It starts one short of the stock, so the first
    // entry brings it to the stock and the second finds nothing left.
    std::map<std::string, int> sold = {{first, stock - 1}};
    std::string name = "Anna";
    std::mt19937 rng;
    Json::Value enter(Json::objectValue);
    enter["id"] = first;

    Json::Value anna = Buyer();
    game::Outcome out;
    game::Sender a{anna, name, 7, kNoon + 10, rng};
    shop::FlashSaleEnter(enter, a, sold, &out);
    EXPECT_EQ(JInt(out.replies.at(0), "result"), 0) << "the last of the stock";
    EXPECT_EQ(sold[first], stock);

    Json::Value bert = Buyer();
    const Json::Value before = bert;
    out = game::Outcome();
    game::Sender b{bert, name, 8, kNoon + 20, rng};
    shop::FlashSaleEnter(enter, b, sold, &out);
    EXPECT_EQ(JInt(out.replies.at(0), "result"), 1) << "sold out";
    EXPECT_EQ(NetE::JString(out.replies.at(0), "id"), first);
    // Only the refusal is sent; no gold or inventory update follows it.
    EXPECT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(bert, before);
    EXPECT_EQ(sold[first], stock);

    // No player's record goes into this list, only the sold counts, so "over" on the first sale
    // holds for whoever asks.
    const Json::Value now = shop::FlashSales(kNoon + 30, &sold);
    EXPECT_EQ(JInt(now[0], "over"), 1);
    EXPECT_EQ(JInt(now[1], "over"), 0);
    EXPECT_EQ(JInt(now[2], "over"), 0);
    EXPECT_GT(shop::FlashSaleStock(last), 0);
    EXPECT_EQ(shop::FlashSaleStock("nothing"), 0);
    // The right day alone is not enough: an id whose number matches no sale has no stock either.
    EXPECT_EQ(shop::FlashSaleStock(shop::FlashSaleDay(kNoon) + "9"), 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when the
    // id begins with the day, npos otherwise.
    EXPECT_EQ(first.rfind(shop::FlashSaleDay(kNoon), 0), 0u) << "a sale's id starts with its day";
}

}  // namespace
}  // namespace vesk_test
