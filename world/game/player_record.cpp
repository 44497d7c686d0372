/*
 * Works out balances, builds client update messages and edits the inventory inside a JSON player
 * record. Nothing is kept between calls: AddItem and TakeItems change the record they are given,
 * the other functions only read it. TakeItems first asks HeldItems for the total, so a request it
 * cannot fill leaves the inventory untouched.
 */
#include "world/game/player_record.h"

#include "world/game/game_data.h"
#include "world/game/outcome.h"

namespace vesk::world::game {

using NetE::JInt;

int64_t SpendableGold(const Json::Value& record) {
    // Widening the left operand is enough to make the whole subtraction 64-bit: Gold -2147483648
    // less ConsumeGold 1 gives -2147483649 instead of overflowing an int.
    return static_cast<int64_t>(JInt(record, "Gold")) - JInt(record, "ConsumeGold");
}

int64_t SpendableKROCoin(const Json::Value& record) {
    return static_cast<int64_t>(JInt(record, "KROCoin")) - JInt(record, "ConsumeKROCoin");
}

Json::Value GoldUpdate(const Json::Value& record) {
    Json::Value u = Msg(CLI_GOLD_UPDATE);
    u["gold"] = JInt(record, "Gold");
    u["consumeGold"] = JInt(record, "ConsumeGold");
    return u;
}

Json::Value KROCoinUpdate(const Json::Value& record) {
    Json::Value u = Msg(CLI_KROCOIN_UPDATE);
    u["krocoin"] = JInt(record, "KROCoin");
    u["consumeKrocoin"] = JInt(record, "ConsumeKROCoin");
    return u;
}

Json::Value ItemsUpdate(const Json::Value& record) {
    Json::Value u = Msg(CLI_PLAYER_UPDATE);
    const Json::Value& held = NetE::JMember(record, "Items");
    u["items"] = held.isArray() ? held : Json::Value(Json::arrayValue);
    const Json::Value& maps = NetE::JMember(record, "Maps");
    if (maps.isObject()) u["maps"] = maps;
    return u;
}

void AddItem(Json::Value& record, int itemid, int count) {
    Json::Value& items = record["Items"];
    if (!items.isArray()) items = Json::Value(Json::arrayValue);
    for (Json::Value& item : items) {
        if (JInt(item, "itemid") == itemid) {
            item["count"] = JInt(item, "count") + count;
            return;
        }
    }
    Json::Value item(Json::objectValue);
    item["itemid"] = itemid;
    item["count"] = count;
    items.append(item);
}

int HeldItems(const Json::Value& record, int itemid) {
    // The sum needs 64 bits: two entries of 2000000000 make 4000000000, reported as 2147483647.
    int64_t n = 0;
    const Json::Value& items = NetE::JMember(record, "Items");
    for (Json::ArrayIndex i = 0; i < NetE::JSize(items); ++i) {
        if (JInt(NetE::JAt(items, i), "itemid") == itemid) n += JInt(NetE::JAt(items, i), "count");
    }
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

bool TakeItems(Json::Value& record, int itemid, int count) {
    if (count < 1 || HeldItems(record, itemid) < count) return false;
    Json::Value& items = record["Items"];
    // Walking down from the end keeps the index right after a removal, which shifts only entries
    // already visited. Taking 5 from entries of 4 and 3 removes the second, then leaves 2 in the
    // first.
    for (Json::ArrayIndex i = items.size(); i-- > 0 && count > 0;) {
        if (JInt(items[i], "itemid") != itemid) continue;
        const int have = JInt(items[i], "count");
        const int take = have < count ? have : count;
        count -= take;
        if (have - take > 0) {
            items[i]["count"] = have - take;
        } else {
            Json::Value removed;
            items.removeIndex(i, &removed);
        }
    }
    return true;
}

}  // namespace vesk::world::game
