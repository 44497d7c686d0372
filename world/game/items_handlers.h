// The game server's answers to the inventory, the equipment and the pets: putting
// equipment on a legion pet and taking it off, the sect's restoring of worn equipment,
// the recipes, and the pet lobby's requests (world/game/pets_handlers.cpp). Each handler
// works on one player's record with the game's tables and says what to send in an
// Outcome: the answer the panel reads, and the pet, player, gold and krocoin updates the
// client keeps its record by. Pure functions of their arguments; the caller holds the
// game lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <vector>

#include "world/game/outcome.h"
#include "world/game/player_record.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace items {
constexpr int kComposeGold = 5;         // a recipe costs this much gold besides its items
constexpr int kResumeGoldPerPoint = 1;  // the sect's restoring, per point of spirit

// One recipe: the product and what it takes.
struct Need {
    int itemid;
    int count;
};
struct Recipe {
    int product;
    std::vector<Need> needs;
};
const std::vector<Recipe>& Recipes();

// True when equipment `id` fits slot kind `kind` (0 weapon .. 4 production tool) of
// legion slot `legionSlot`.
bool FitsSlot(int kind, int legionSlot, int id);
// The pet record's member of slot kind 0-4, null for another kind.
const char* SlotMember(int kind);

// [SECTION] Shared by the family's handlers.
// {"cmd": CLI_RPG_UPDATE_PETS, "pets"}.
Json::Value PetsUpdate(const Json::Value& record);
int SpendableGold(const Json::Value& record);
int SpendableKROCoin(const Json::Value& record);
// The count of item `id` in the inventory (its first entry, as the client reads it).
int HeldCount(const Json::Value& record, int id);
// Takes `count` of item `id` from its first entry; false (and nothing taken) when it
// holds fewer.
bool TakeItem(Json::Value& record, int id, int count);
// Puts an item entry into the inventory, joining an entry of the same id and spirit.
void GiveItem(Json::Value& record, const Json::Value& entry);
// The game's tables of a sender (an empty set when it has none).
const class CGameData& Data(const Sender& sender);
}  // namespace items

// The family's routes (the items' and the pets'), all pure.
const std::vector<Route>& ItemsFamilyRoutes();
// The pets' part of them (pets_handlers.cpp).
const std::vector<Route>& PetsRoutes();

// Handles `cmd` when it is one of the family's commands (the outcome's `handled`).
Outcome HandleItemsCommand(int cmd, const Json::Value& msg, Sender& sender);

}  // namespace vesk::world::game
