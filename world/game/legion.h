// A player's legion as the game server reads it from the player record: the pets
// that "Maps"."junTuan" names by their index in "Pets". Shared by every battle type.
#pragma once

#include <json/json.h>

#include "world/game/game_data.h"

namespace vesk::world::game {

// Number of legion places of a record.
int LegionSize(const Json::Value& record);
// The pet at legion place `legionPos`, or null when the place names no real pet.
Json::Value* LegionPet(Json::Value& record, int legionPos);
// The next legion place after `after` whose pet still lives, or -1.
int NextLivingMember(Json::Value& record, int after);
// How many legion places name a real pet that still lives (a record of any shape).
int LivingLegionPets(const Json::Value& record);
// A pet's attribute: its species' value plus what the pet has gained itself.
int PetStat(const CGameData& data, const Json::Value& pet, const char* key);

}  // namespace vesk::world::game
