// The paid travel between maps as the game server prices it: the list of places with
// their prices and the price one player pays to reach one of them. Pure functions of
// the maps and the record; any thread may call them.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <vector>

#include "world/game/game_data.h"

namespace vesk::world::game {

// Gold a traveller pays to a place held by their own sect, and to any other place.
constexpr int kTravelInSell = 10;
constexpr int kTravelOutSell = 20;

// The travel map id of a place: the big map in the low 32 bits, the small map above.
inline uint64_t TravelMapId(int bigMap, int smallMap) {
    return static_cast<uint32_t>(bigMap) |
           (static_cast<uint64_t>(static_cast<uint32_t>(smallMap)) << 32);
}

// The answer's "list": one entry per place of `maps` (the town is no travel place)
// {"mapid", "shiMenId", "shiMenName", "inSell", "outSell"}.
Json::Value TravelList(const std::vector<const MapLayout*>& maps);

// The gold the player of `record` pays to reach a place held by sect `holderSect`.
int TravelPrice(const Json::Value& record, int holderSect);

}  // namespace vesk::world::game
