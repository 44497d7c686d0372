// The world's exchange checks and transfer called directly: what an offer may be, what
// the sender must hold, and the transfer of both sides at once (nothing moves unless
// both hold their side).
#include "world/game/exchange_handlers.h"

#include <gtest/gtest.h>

#include <string>

#include "net/json_safe.h"

namespace vesk_test {
namespace {

namespace ex = vesk::world::game::exchange;
// The sender's id in the offer checks. It differs from the default recipient 777 in ItemOffer, so
// only the case that passes kMe as recipient is an offer to oneself.
constexpr int kMe = 501;

// Spendable gold is Gold minus ConsumeGold, here 100 - 10 = 90, and spendable KROCoin is 5 - 0 =
// 5. The limits in the case table below follow from these numbers, so change them together.
Json::Value Record() {
    Json::Value r(Json::objectValue);
    r["Lev"] = 5;
    r["Gold"] = 100;
    r["ConsumeGold"] = 10;
    r["KROCoin"] = 5;
    r["ConsumeKROCoin"] = 0;
    Json::Value item(Json::objectValue);
    item["itemid"] = 40001;
    item["count"] = 4;
    r["Items"].append(item);
    Json::Value lead(Json::objectValue), second(Json::objectValue);
    lead["petid"] = 100001;
    second["petid"] = 100003;
    // Order matters: the first entry in Pets is the leading pet, which cannot be offered, so
    // 100001 must be appended before 100003.
    r["Pets"].append(lead);
    r["Pets"].append(second);
    return r;
}

Json::Value ItemOffer(int itemId, int count, int to = 777) {
    Json::Value m(Json::objectValue);
    m["itemId"] = itemId;
    m["itemname"] = "Thing";
    m["count"] = count;
    m["switchPetId"] = 0;
    m["switchPetName"] = "";
    m["playerId"] = to;
    return m;
}

TEST(ExchangeHandlers, AnOfferIsCheckedAgainstTheSendersRecord) {
    Json::Value pet(Json::objectValue);
    pet["petid"] = 100003;
    pet["name"] = "Stone turtle";
    pet["switchItemId"] = 40001;
    pet["switchItemName"] = "Rat tail";
    pet["switchCount"] = 1;
    pet["playerId"] = 777;
    Json::Value leadPet = pet;
    leadPet["petid"] = 100001;
    Json::Value same = ItemOffer(40001, 1);
    // Asks for an item in place of a pet, the same 40001 that is offered, so both sides of the
    // exchange name one item.
    same.removeMember("switchPetId");
    same["switchItemId"] = 40001;
    same["switchCount"] = 1;
    static const struct {
        const char* name;
        Json::Value msg;
        int lev;
        int result;
    } kCases[] = {
        {"an item held", ItemOffer(40001, 4), 5, ex::kOk},
        {"more than held", ItemOffer(40001, 5), 5, ex::kLacks},
        {"gold spendable", ItemOffer(ex::kGoldId, 90), 5, ex::kOk},
        {"gold beyond spendable", ItemOffer(ex::kGoldId, 91), 5, ex::kGoldLow},
        {"krocoin beyond", ItemOffer(ex::kKroCoinId, 6), 5, ex::kCoinLow},
        {"to oneself", ItemOffer(40001, 1, kMe), 5, ex::kToSelf},
        {"count 0", ItemOffer(40001, 0), 5, ex::kCannot},
        {"below level 3", ItemOffer(40001, 1), 2, ex::kCannot},
        {"wanting what is offered", same, 5, ex::kCannot},
        {"a second pet for an item", pet, 5, ex::kOk},
        {"the leading pet", leadPet, 5, ex::kLacks},
    };
    for (const auto& c : kCases) {
        // A fresh record for each case, since the level is overwritten.
        Json::Value record = Record();
        record["Lev"] = c.lev;
        ex::Offer offer;
        EXPECT_EQ(ex::ReadOffer(c.msg, record, kMe, &offer), c.result) << c.name;
    }
}

TEST(ExchangeHandlers, AnAcceptedOfferMovesBothSidesOrNothing) {
    Json::Value from = Record(), to = Record();
    // The recipient starts without items, so the count of 3 read below comes from the transfer
    // alone.
    to["Items"] = Json::Value(Json::arrayValue);
    ex::Offer offer;
    offer.give = {true, 40001, "Rat tail", 3};
    offer.want = {true, ex::kGoldId, "gold", 50};
    ASSERT_EQ(ex::Carry(offer, from, to), ex::kDone);
    EXPECT_EQ(NetE::JInt(NetE::JAt(from["Items"], 0), "count"), 1);
    EXPECT_EQ(NetE::JInt(NetE::JAt(to["Items"], 0), "count"), 3);
    // Paying raises ConsumeGold (10 + 50 = 60) and leaves Gold alone, while receiving raises Gold
    // (100 + 50 = 150). The recipient is left with 100 - 60 = 40 to spend.
    EXPECT_EQ(NetE::JInt(to, "ConsumeGold"), 60);
    EXPECT_EQ(NetE::JInt(from, "Gold"), 150);

    // The recipient has only 40 spendable gold left: nothing moves.
    const Json::Value before = from;
    // Both sides fall short here: 3 tails wanted from 1, and 50 gold from 40. The result names the
    // sender, whose side is reported first.
    EXPECT_EQ(ex::Carry(offer, from, to), ex::kSenderLacks) << "the sender has one left";
    // One tail is within what the sender holds, so only the recipient's gold can fail now.
    offer.give.count = 1;
    EXPECT_EQ(ex::Carry(offer, from, to), ex::kRecipientLacks);
    EXPECT_EQ(from, before);

    ex::Offer petGift;
    // The leading false marks a pet instead of an item. With want left unset this is a gift.
    petGift.give = {false, 100003, "Stone turtle", 1};
    Json::Value a = Record(), b = Record();
    ASSERT_EQ(ex::Carry(petGift, a, b), ex::kDone);
    EXPECT_EQ(a["Pets"].size(), 1u);
    // The recipient already had a pet 100003, and the arriving one is added as a separate entry: 2
    // + 1 = 3.
    EXPECT_EQ(b["Pets"].size(), 3u);
}

}  // namespace
}  // namespace vesk_test
