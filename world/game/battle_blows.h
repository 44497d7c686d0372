// The blows every battle between legions strikes alike: what a fighter lends a battle,
// the legion as a start message lists it, a legion pet's blow with the cards it plays,
// a monster's blow at a pet, and the report of one blow. Plain functions; the battles
// call them under the game lock.
#pragma once

#include <json/json.h>

#include <random>
#include <string>
#include <vector>

#include "world/game/battle_shared.h"
#include "world/game/game_battle.h"
#include "world/game/game_data.h"

namespace vesk::world::game {

// What one player lends a battle for one call. A null record: the player has left.
struct BattleFighter {
    int playerId = 0;
    std::string name;
    int sex = 0;
    Json::Value* record = nullptr;
    CHand* hand = nullptr;
    bool autoPlay = false;
};

// The legion of `record` in place order: {"petid", "name", "hp", "maxHp", "lev"} each,
// empty places with zeros and an empty name. Empty for a null record.
Json::Value LegionEntries(const CGameData& data, Json::Value* record);

// One blow as the clients hear it (CLI_RPG_ATTACK).
struct BlowReport {
    int srcSide = 0, srcGroup = 0, srcMember = 0;
    int dstSide = 0, dstGroup = 0, dstMember = 0;
    int cardType = 0;
    int dmg = 0;  // 0 a dodged blow, -1 a skill that missed
    int sourceHp = 0;
    int targetHp = 0;
    int fangYu = 0;
    int addHp = 0;
};
Json::Value AttackReport(const BlowReport& b);

// What the one struck opposes to a blow.
struct BlowTarget {
    int dodge = 0;   // per cent
    int armour = 0;  // taken off the blow
    bool defends = false;  // a defence card played: the blow is halved
};

// The legion pet `pet` plays the cards at `cards` of `hand` (replaced afterwards) at a
// target: the life card heals it, and unless the target dodges the blow does its
// damage. Fills the report's card type, damage, defence, healing and the pet's life;
// answers the damage to take off the target (0 or -1 when none).
int PetBlow(const CGameData& data, std::mt19937* rng, CHand& hand, const std::vector<int>& cards,
            Json::Value& pet, const BlowTarget& target, BlowReport* report);

// The monster `m` strikes the legion pet `pet`: answers the damage (0 when dodged)
// without taking it off. A boss strikes half as hard again.
int MonsterBlow(const CGameData& data, std::mt19937* rng, const BattleMonster& m, bool boss,
                const Json::Value& pet, bool defends);

}  // namespace vesk::world::game
