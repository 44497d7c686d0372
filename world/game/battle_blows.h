// The blows every battle between legions strikes alike: what a fighter lends a battle,
// the legion as a start message lists it, a legion pet's blow with the cards it plays,
// a monster's blow at a pet, and the report of one blow. Plain functions; the battles
// call them under the game lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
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

// A message of a battle for the player at one seat (a group's place), or for all.
struct BattleNote {
    static constexpr int kAll = -1;
    int to = kAll;
    Json::Value message;
};
using BattleOutbox = std::vector<BattleNote>;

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

    // A blow of the one at (side, group, member) `src` at `dst`.
    static BlowReport Between(int srcSide, int srcGroup, int srcMember, int dstSide, int dstGroup,
                              int dstMember) {
        BlowReport b;
        b.srcSide = srcSide, b.srcGroup = srcGroup, b.srcMember = srcMember;
        b.dstSide = dstSide, b.dstGroup = dstGroup, b.dstMember = dstMember;
        return b;
    }
};
Json::Value AttackReport(const BlowReport& b);

// What the one struck opposes to a blow.
struct BlowTarget {
    int dodge = 0;         // per cent
    int armour = 0;        // taken off the blow
    bool defends = false;  // a defence card played: the blow is halved
};

// The legion pet `pet` plays the cards at `cards` of `hand` (replaced afterwards) at a
// target: the life card heals it, and unless the target dodges the blow does its
// damage. Fills the report's card type, damage, defence, healing and the pet's life;
// answers the damage to take off the target (0 or -1 when none).
int PetBlow(const CGameData& data, std::mt19937* rng, CHand& hand, const std::vector<int>& cards,
            Json::Value& pet, const BlowTarget& target, BlowReport* report);

// The monster at (side 0, `group`, `member`) strikes the legion pet `pet` at (side 1,
// `foeGroup`, `foeMember`), halved when that pet's group `defends`; a boss strikes half
// as hard again. Takes the damage off and answers the blow's report.
Json::Value MonsterStrike(const CGameData& data, std::mt19937* rng, const BattleMonster& m,
                          bool boss, int group, int member, Json::Value& pet, int foeGroup,
                          int foeMember, bool defends);

// Whose turn it is (CLI_RPG_ATTACK_REDAY): the packed place, the time allowed, the
// player's name (empty for a monster).
Json::Value TurnMessage(int side, int group, int member, uint32_t timeMs, const std::string& name);
// A group out of the battle (CLI_RPG_ZHANDOU_SIWANG).
Json::Value GroupOutMessage(int side, int group);

// The monster's pick among the living legion pets of `records` (a null record is not
// in the fight): the record's index and the legion place, {-1, -1} when none lives.
std::pair<int, int> PickLivingPet(std::mt19937* rng, const std::vector<Json::Value*>& records);

// The pay of a won battle against `monsters`: their gold and experience (a boss's three
// times) shared by `shares` rounded up, each share rolling on its own for the drops
// (half the monsters leave one, a boss always does).
void ShareSpoils(std::mt19937* rng, const std::vector<const BattleMonster*>& monsters, int bossId,
                 const std::vector<int>& killed, const std::vector<BattleOutcome*>& shares);

}  // namespace vesk::world::game
