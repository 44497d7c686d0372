// Small readings and changes of a player record that several handler families share.
// Plain functions of the record; the caller holds the game lock.
#pragma once

#include <json/json.h>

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

}  // namespace vesk::world::game
