// Small readings and changes of a player record that several handler families share,
// and the balance and inventory updates the client keeps its copy of the record by.
// Plain functions of the record; the caller holds the game lock.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "net/json_safe.h"

namespace vesk::world::game {

// Spendable gold: the total minus what was spent.
inline int Gold(const Json::Value& record) {
    return NetE::JInt(record, "Gold") - NetE::JInt(record, "ConsumeGold");
}

inline void Spend(Json::Value& record, int gold) {
    record["ConsumeGold"] = NetE::JInt(record, "ConsumeGold") + gold;
}

inline void Earn(Json::Value& record, int gold) {
    record["Gold"] = NetE::JInt(record, "Gold") + gold;
}

// Spendable gold and krocoin as 64-bit differences: totals near the int limits must not
// wrap into a pass.
int64_t SpendableGold(const Json::Value& record);
int64_t SpendableKROCoin(const Json::Value& record);

// {"cmd": CLI_GOLD_UPDATE, "gold", "consumeGold"} of the record.
Json::Value GoldUpdate(const Json::Value& record);
// {"cmd": CLI_KROCOIN_UPDATE, "krocoin", "consumeKrocoin"} of the record.
Json::Value KROCoinUpdate(const Json::Value& record);

// {"cmd": CLI_PLAYER_UPDATE} with the inventory ("items") and the map record ("maps": the
// legion, the hatch) of the record.
Json::Value ItemsUpdate(const Json::Value& record);

// Adds `count` of item `itemid` to the inventory: to the first entry of that id, or as
// a new entry (an inventory that is no array starts anew).
void AddItem(Json::Value& record, int itemid, int count);
// How many of item `itemid` the inventory holds, over all its entries.
int HeldItems(const Json::Value& record, int itemid);
// Takes `count` of item `itemid`, from the last entries first; false (and nothing taken)
// when fewer are held or `count` is below 1.
bool TakeItems(Json::Value& record, int itemid, int count);

}  // namespace vesk::world::game
