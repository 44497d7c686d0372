// The commission market's decisions called directly: a listing's bounds and refusals, a
// purchase that pays the seller and hands over the packs, a cancel only by the seller,
// the searches, and the krocoin transfer's record side. A refused request leaves every
// record as it was.
#include "world/game/commission_handlers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "net/json_safe.h"

namespace vesk_test {
namespace {

namespace cm = vesk::world::game::commission;
using NetE::JInt;
using vesk::world::CommissionRow;

constexpr int kGinseng = 30004;

// A player record with no money and at most one inventory entry; a count of 0 gives an empty
// inventory. The Consume members hold what has been spent, so what can be spent is the total less
// that.
Json::Value Holding(int itemid, int count) {
    Json::Value r(Json::objectValue);
    r["Gold"] = 0;
    r["ConsumeGold"] = 0;
    r["KROCoin"] = 0;
    r["ConsumeKROCoin"] = 0;
    r["Items"] = Json::Value(Json::arrayValue);
    if (count > 0) {
        Json::Value e(Json::objectValue);
        e["itemid"] = itemid;
        e["count"] = count;
        r["Items"].append(e);
    }
    return r;
}

// Adds up all entries of the kind, since a record may hold one item in several of them.
int Held(const Json::Value& record, int itemid) {
    int n = 0;
    for (const Json::Value& e : record["Items"]) {
        if (JInt(e, "itemid") == itemid) n += JInt(e, "count");
    }
    return n;
}

Json::Value SellMsg(int itemId, int packSize, int count, int gold, int kroCoin) {
    Json::Value m(Json::objectValue);
    m["itemId"] = itemId;
    m["packSize"] = packSize;
    m["count"] = count;
    m["gold"] = gold;
    m["kroCoin"] = kroCoin;
    return m;
}

// Works on its own copy of the message, so a case can be built from a complete one by taking
// members away.
Json::Value Without(Json::Value msg, std::initializer_list<const char*> keys) {
    for (const char* key : keys) msg.removeMember(key);
    return msg;
}

// Puts text where a number belongs, to show that "2" is not accepted as 2.
Json::Value With(Json::Value msg, const char* key, const char* text) {
    msg[key] = text;
    return msg;
}

// `count` is the number of packs on offer and `packSize` the pieces in each; the prices are for
// one pack.
CommissionRow Listing(int id, int seller, int itemid, int packSize, int count, int gold,
                      int kroCoin) {
    CommissionRow r;
    r.id = id;
    r.sellerId = seller;
    r.itemid = itemid;
    r.packSize = packSize;
    r.count = count;
    r.gold = gold;
    r.kroCoin = kroCoin;
    return r;
}

// [SECTION] Listing

TEST(CommissionHandlers, AListingIsCheckedAgainstItsBoundsAndTheItemsHeld) {
    // The rows come in pairs around each limit: gold from 10 to 100000, krocoin from 10 to 3000.
    // Exactly one of the two prices must be set, and a negative one is refused even if the other
    // is valid.
    static const struct {
        const char* name;
        Json::Value msg;
        // Empty when the game has no name for the item, which alone is enough for a refusal: that
        // row is otherwise a valid listing.
        const char* itemName;
        int listed;  // the seller's listings already on offer
        int result;
    } kCases[] = {
        {"gold price 9", SellMsg(kGinseng, 1, 1, 9, 0), "Red ginseng", 0, cm::kRefused},
        {"gold price 10", SellMsg(kGinseng, 1, 1, 10, 0), "Red ginseng", 0, cm::kOk},
        {"gold price 100000", SellMsg(kGinseng, 1, 1, 100000, 0), "Red ginseng", 0, cm::kOk},
        {"gold price 100001", SellMsg(kGinseng, 1, 1, 100001, 0), "Red ginseng", 0, cm::kRefused},
        {"krocoin price 9", SellMsg(kGinseng, 1, 1, 0, 9), "Red ginseng", 0, cm::kRefused},
        {"krocoin price 10", SellMsg(kGinseng, 1, 1, 0, 10), "Red ginseng", 0, cm::kOk},
        {"krocoin price 3000", SellMsg(kGinseng, 1, 1, 0, 3000), "Red ginseng", 0, cm::kOk},
        {"krocoin price 3001", SellMsg(kGinseng, 1, 1, 0, 3001), "Red ginseng", 0, cm::kRefused},
        {"both prices", SellMsg(kGinseng, 1, 1, 50, 50), "Red ginseng", 0, cm::kRefused},
        {"neither price", SellMsg(kGinseng, 1, 1, 0, 0), "Red ginseng", 0, cm::kRefused},
        {"negative gold", SellMsg(kGinseng, 1, 1, -50, 20), "Red ginseng", 0, cm::kRefused},
        {"pack size 0", SellMsg(kGinseng, 0, 1, 50, 0), "Red ginseng", 0, cm::kRefused},
        {"pack count 0", SellMsg(kGinseng, 1, 0, 50, 0), "Red ginseng", 0, cm::kRefused},
        {"negative pack count", SellMsg(kGinseng, 2, -1, 50, 0), "Red ginseng", 0, cm::kRefused},
        {"every item held", SellMsg(kGinseng, 2, 3, 50, 0), "Red ginseng", 0, cm::kOk},
        {"one more than held", SellMsg(kGinseng, 7, 1, 50, 0), "Red ginseng", 0, cm::kRefused},
        {"packs beyond the int range", SellMsg(kGinseng, INT_MAX, 2, 50, 0), "Red ginseng", 0,
         cm::kRefused},
        {"an item not held", SellMsg(30105, 1, 1, 50, 0), "Energy root", 0, cm::kRefused},
        {"an item the game does not know", SellMsg(kGinseng, 1, 1, 50, 0), "", 0, cm::kRefused},
        {"no item", SellMsg(0, 1, 1, 50, 0), "", 0, cm::kRefused},
        {"pack fields missing", Without(SellMsg(kGinseng, 1, 1, 50, 0), {"packSize", "count"}),
         "Red ginseng", 0, cm::kRefused},
        {"pack size as text", With(SellMsg(kGinseng, 1, 1, 50, 0), "packSize", "2"), "Red ginseng",
         0, cm::kRefused},
        {"the last listing allowed", SellMsg(kGinseng, 1, 1, 50, 0), "Red ginseng",
         cm::kListingsMax - 1, cm::kOk},
        {"one listing too many", SellMsg(kGinseng, 1, 1, 50, 0), "Red ginseng", cm::kListingsMax,
         cm::kTooMany},
    };
    for (const auto& c : kCases) {
        // Six pieces are held, so 2 times 3 takes them all and 7 times 1 is one too many. INT_MAX
        // times 2 would wrap to -2 in 32 bits and look like less than six, so the product has to
        // be checked in a wider range.
        Json::Value record = Holding(kGinseng, 6);
        const Json::Value before = record;
        CommissionRow row;
        // 12 and 7 are the listing number and the seller, and must come back in the row.
        EXPECT_EQ(cm::Sell(c.msg, c.itemName, c.listed, 12, 7, 1000, record, &row), c.result)
            << c.name;
        // A refusal must not leave the pieces half removed, so the whole record is compared and
        // not just the item count.
        if (c.result != cm::kOk) {
            EXPECT_EQ(record, before) << c.name << ": nothing is held back";
            continue;
        }
        // The product fits an int here, because the row with the huge pack size was refused and
        // has left the loop above.
        const int pieces = JInt(c.msg, "packSize") * JInt(c.msg, "count");
        // The pieces leave the inventory when the listing is made, not when it is sold, so they
        // cannot be used or listed a second time.
        EXPECT_EQ(Held(record, kGinseng), 6 - pieces) << c.name;
        EXPECT_EQ(row.id, 12) << c.name;
        EXPECT_EQ(row.sellerId, 7) << c.name;
        EXPECT_EQ(row.packSize, JInt(c.msg, "packSize")) << c.name;
        EXPECT_EQ(row.count, JInt(c.msg, "count")) << c.name;
        EXPECT_EQ(row.gold, JInt(c.msg, "gold")) << c.name;
        EXPECT_EQ(row.kroCoin, JInt(c.msg, "kroCoin")) << c.name;
    }
}

TEST(CommissionHandlers, ItemsHeldInSeveralEntriesCountTogether) {
    Json::Value record = Holding(kGinseng, 2);
    Json::Value more(Json::objectValue);
    more["itemid"] = kGinseng;
    more["count"] = 3;
    record["Items"].append(more);
    CommissionRow row;
    // One pack of five needs both entries: neither the 2 nor the 3 pieces would do alone.
    ASSERT_EQ(cm::Sell(SellMsg(kGinseng, 5, 1, 40, 0), "Red ginseng", 0, 1, 7, 0, record, &row),
              cm::kOk);
    EXPECT_EQ(Held(record, kGinseng), 0);
    EXPECT_EQ(record["Items"].size(), 0u) << "emptied entries leave the inventory";
}

// [SECTION] Buying and cancelling

TEST(CommissionHandlers, APurchaseIsCheckedAndPaysTheSeller) {
    static const struct {
        const char* name;
        CommissionRow row;
        int packs;
        int buyerId;
        int balance;  // the buyer's spendable gold or krocoin, of the listing's currency
        // The seller's total before the sale, in the listing's currency. With a price of 100, a
        // total of INT_MAX - 99 would end one above the int range and is refused, while INT_MAX -
        // 100 ends exactly on the limit and is accepted.
        int sellerTotal;
        int result;
    } kCases[] = {
        {"gold, price equal to the balance", Listing(1, 7, kGinseng, 3, 2, 100, 0), 2, 8, 200, 0,
         cm::kOk},
        {"gold, one short", Listing(1, 7, kGinseng, 3, 2, 100, 0), 2, 8, 199, 0, cm::kRefused},
        {"krocoin, enough", Listing(1, 7, kGinseng, 1, 4, 0, 30), 3, 8, 90, 5, cm::kOk},
        {"krocoin, one short", Listing(1, 7, kGinseng, 1, 4, 0, 30), 3, 8, 89, 5, cm::kRefused},
        {"more packs than on offer", Listing(1, 7, kGinseng, 3, 2, 10, 0), 3, 8, 1000, 0,
         cm::kRefused},
        {"no packs", Listing(1, 7, kGinseng, 3, 2, 10, 0), 0, 8, 1000, 0, cm::kRefused},
        {"negative packs", Listing(1, 7, kGinseng, 3, 2, 10, 0), -1, 8, 1000, 0, cm::kRefused},
        {"the seller's own listing", Listing(1, 8, kGinseng, 3, 2, 10, 0), 1, 8, 1000, 0,
         cm::kRefused},
        {"the seller's total would pass the int range", Listing(1, 7, kGinseng, 1, 1, 100, 0),
         1, 8, 1000, INT_MAX - 99, cm::kRefused},
        {"the seller's total reaches the int limit", Listing(1, 7, kGinseng, 1, 1, 100, 0), 1, 8,
         1000, INT_MAX - 100, cm::kOk},
    };
    for (const auto& c : kCases) {
        // A listing has one price above zero, and that one decides which pair of members is used
        // on both sides.
        const bool kro = c.row.kroCoin > 0;
        // The buyer already owns one piece, so the check below also shows that a purchase adds to
        // what is held.
        Json::Value buyer = Holding(kGinseng, 1), seller = Holding(0, 0);
        // Ten are already spent, so total and spendable amount differ. In the row that is one
        // short the total is 209 and the spendable part 199; comparing the price of 200 with the
        // total would wrongly let it through.
        buyer[kro ? "KROCoin" : "Gold"] = c.balance + 10;
        buyer[kro ? "ConsumeKROCoin" : "ConsumeGold"] = 10;
        seller[kro ? "KROCoin" : "Gold"] = c.sellerTotal;
        const Json::Value buyerBefore = buyer, sellerBefore = seller;
        // Buy lowers the count in place, so it works on a copy and c.row keeps the values to
        // compare with.
        CommissionRow row = c.row;
        EXPECT_EQ(cm::Buy(&row, c.packs, c.buyerId, buyer, seller), c.result) << c.name;
        // Both records and the listing must be untouched: a purchase refused because of the
        // seller's total must not have charged the buyer already.
        if (c.result != cm::kOk) {
            EXPECT_EQ(buyer, buyerBefore) << c.name;
            EXPECT_EQ(seller, sellerBefore) << c.name;
            EXPECT_EQ(row.count, c.row.count) << c.name;
            continue;
        }
        // The price counts packs and not pieces: two packs of three at 100 cost 200.
        const int price = (kro ? c.row.kroCoin : c.row.gold) * c.packs;
        // Paying raises the spent amount and leaves the total alone: 10 becomes 210 in the first
        // row.
        EXPECT_EQ(JInt(buyer, kro ? "ConsumeKROCoin" : "ConsumeGold"), 10 + price) << c.name;
        // The spent amount of the other currency must stay at zero.
        EXPECT_EQ(JInt(buyer, kro ? "ConsumeGold" : "ConsumeKROCoin"), 0) << c.name;
        // The seller is paid by a higher total: 5 krocoin and three packs at 30 give 95.
        EXPECT_EQ(JInt(seller, kro ? "KROCoin" : "Gold"), c.sellerTotal + price) << c.name;
        // Pieces again: 1 held and two packs of three make 7.
        EXPECT_EQ(Held(buyer, kGinseng), 1 + c.row.packSize * c.packs) << c.name;
        EXPECT_EQ(row.count, c.row.count - c.packs) << c.name;
    }
}

TEST(CommissionHandlers, OnlyTheSellerTakesBackAListingAndGetsTheRestBack) {
    Json::Value other = Holding(0, 0), seller = Holding(kGinseng, 1);
    CommissionRow row = Listing(4, 7, kGinseng, 5, 2, 100, 0);
    // Player 8 is not the seller, 7. The refusal must neither empty the listing nor hand over any
    // pieces.
    EXPECT_EQ(cm::Cancel(&row, 8, other), cm::kRefused);
    EXPECT_EQ(row.count, 2);
    EXPECT_EQ(Held(other, kGinseng), 0);
    EXPECT_EQ(cm::Cancel(&row, 7, seller), cm::kOk);
    // Zero packs is also how the market recognises a listing that is over, as the numbering test
    // below shows with Put.
    EXPECT_EQ(row.count, 0);
    // Packs are opened again into pieces: 1 held and 2 packs of 5 make 11.
    EXPECT_EQ(Held(seller, kGinseng), 11);
}

// [SECTION] Searching

TEST(CommissionHandlers, ASearchListsTheKindMarketAndFormAskedOrTheSellersOwn) {
    cm::CMarket market;
    // The rows differ in seller, kind, pack size and currency, so that each filter has something
    // to leave out. Listing 7 is the cheapest of all but has no packs left, so it must not turn up
    // in any search.
    market.Load({Listing(1, 7, kGinseng, 1, 2, 90, 0), Listing(2, 8, kGinseng, 1, 1, 40, 0),
                 Listing(3, 8, kGinseng, 5, 1, 300, 0), Listing(4, 8, kGinseng, 1, 1, 0, 20),
                 Listing(5, 8, 30105, 1, 1, 50, 0), Listing(6, 9, kGinseng, 1, 1, 60, 0),
                 Listing(7, 9, kGinseng, 1, 0, 10, 0)});
    // Returns the listing numbers as one text in the order found, so that a single comparison
    // covers both the selection and the sorting.
    auto ids = [&](int itemId, int kro, int pack, bool flags, int player) {
        Json::Value m(Json::objectValue);
        m["itemId"] = itemId;
        // A search for one's own listings sends no currency or pack member at all, so they are
        // left out here instead of being set to 0.
        if (flags) {
            m["isKroCoin"] = kro;
            m["isPack"] = pack;
        }
        std::string out;
        for (const Json::Value& l : cm::FindList(market, m, player)) {
            out += std::to_string(JInt(l, "commodityId")) + " ";
        }
        return out;
    };
    static const struct {
        const char* name;
        // `pack` asks for listings with more than one piece to a pack. Listing 1 has two packs of
        // a single piece and still counts as a single.
        int itemId, kro, pack;
        bool flags;
        // Who is searching matters both ways: player 7 does not see listing 1 among the offers,
        // while with item 0 a player gets just their own.
        int player;
        // Singles come by price: 40, 60 and 90 give "2 6 1". One's own listings come by number
        // instead: listing 3 at 300 stands before listing 5 at 50.
        const char* ids;
    } kCases[] = {
        {"gold singles, cheapest first", kGinseng, 0, 0, true, 1, "2 6 1 "},
        {"the player's own are left out", kGinseng, 0, 0, true, 7, "2 6 "},
        {"gold packs", kGinseng, 0, 1, true, 1, "3 "},
        {"krocoin singles", kGinseng, 1, 0, true, 1, "4 "},
        {"krocoin packs", kGinseng, 1, 1, true, 1, ""},
        {"another kind", 30105, 0, 0, true, 1, "5 "},
        {"the seller's own, every kind", 0, 0, 0, false, 8, "2 3 4 5 "},
        {"no listings of one's own", 0, 0, 0, false, 1, ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ids(c.itemId, c.kro, c.pack, c.flags, c.player), c.ids) << c.name;
    }
    Json::Value own(Json::objectValue);
    own["itemId"] = 0;
    // Gives listings 2, 3, 4 and 5, so index 1 is the pack of five for 300 gold and index 2 the
    // one priced in krocoin.
    const Json::Value list = cm::FindList(market, own, 8);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(JInt(list[1], "packSize"), 5);
    EXPECT_EQ(JInt(list[1], "gold"), 300);
    EXPECT_EQ(JInt(list[2], "kroCoin"), 20);
    EXPECT_EQ(JInt(list[2], "itemid"), kGinseng);
    EXPECT_EQ(JInt(list[0], "count"), 1);
}

TEST(CommissionHandlers, TheMarketNumbersListingsOnAndForgetsThoseSoldOut) {
    cm::CMarket market;
    market.Load({Listing(3, 7, kGinseng, 1, 1, 50, 0), Listing(9, 7, kGinseng, 1, 0, 50, 0)});
    // One more than the highest number on offer: 3 gives 4, and the 9 of the row without packs
    // does not count.
    EXPECT_EQ(market.NextId(), 4) << "a stored row without packs is no listing";
    EXPECT_EQ(market.Find(9), nullptr);
    market.Put(Listing(4, 8, kGinseng, 1, 2, 50, 0));
    EXPECT_EQ(market.NextId(), 5);
    EXPECT_EQ(market.ListedBy(7), 1);
    // Put replaces the listing with the same number, and a count of 0 takes it out; a listing sold
    // out or cancelled leaves the market this way.
    market.Put(Listing(3, 7, kGinseng, 1, 0, 50, 0));
    EXPECT_EQ(market.Find(3), nullptr);
    EXPECT_EQ(market.ListedBy(7), 0);
    EXPECT_EQ(market.NextId(), 5) << "a number is never given twice";
}

// [SECTION] The krocoin transfer and the seller's notice

TEST(CommissionHandlers, ATransferIsCheckedOnTheGamesSide) {
    static const struct {
        const char* name;
        // Positive moves krocoin into the game, negative takes it out.
        int amount;
        int kroCoin, consumed;
        int result;
        // Coming in raises the total, going out raises the spent amount: -50 on a total of 100
        // with 50 spent leaves 100 and 100, so nothing more can be spent.
        int kroAfter, consumedAfter;
    } kCases[] = {
        {"nothing", 0, 100, 0, cm::kRefused, 100, 0},
        {"into the game", 50, 100, 0, cm::kOk, 150, 0},
        {"out of the game, all that is spendable", -50, 100, 50, cm::kOk, 100, 100},
        {"out of the game, one more than spendable", -51, 100, 50, cm::kRefused, 100, 50},
        {"the least int", INT_MIN, 100, 0, cm::kRefused, 100, 0},
        {"into the game past the int range", 2, INT_MAX - 1, 0, cm::kRefused, INT_MAX - 1, 0},
        {"into the game up to the int limit", 1, INT_MAX - 1, 0, cm::kOk, INT_MAX, 0},
    };
    for (const auto& c : kCases) {
        Json::Value record = Holding(0, 0);
        record["KROCoin"] = c.kroCoin;
        record["ConsumeKROCoin"] = c.consumed;
        // The least int needs care because its negation does not fit an int. At the other end,
        // INT_MAX - 1 plus 2 would pass the limit, while plus 1 just reaches it.
        EXPECT_EQ(cm::TransferCheck(c.amount, record), c.result) << c.name;
        // The check only decides and the record changes in this second call, so a refused row must
        // still show its starting values.
        if (c.result == cm::kOk) cm::TransferToRecord(c.amount, record);
        EXPECT_EQ(JInt(record, "KROCoin"), c.kroAfter) << c.name;
        EXPECT_EQ(JInt(record, "ConsumeKROCoin"), c.consumedAfter) << c.name;
    }
}

TEST(CommissionHandlers, TheSellerHearsTheBuyerTheItemsAndThePriceApart) {
    // The price is the amount for the whole sale and is not multiplied by the six pieces. The last
    // argument picks the currency's name.
    EXPECT_EQ(cm::SaleNotice("Bert", 6, "Red ginseng", 200, false),
              "Bert bought 6 Red ginseng of yours for 200 gold");
    EXPECT_EQ(cm::SaleNotice("Anna", 1, "Spirit stone", 30, true),
              "Anna bought 1 Spirit stone of yours for 30 krocoin");
}

}  // namespace
}  // namespace vesk_test
