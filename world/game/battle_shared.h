// What the three battle types (against monsters, between two players, of a group)
// share: the dice, the packed position of a fighter, the monsters of a position with
// their life, and the reading of the cards a blow plays. Plain functions and values;
// the battles call them under the game lock.
#pragma once

#include <json/json.h>

#include <random>
#include <vector>

#include "world/game/game_data.h"

namespace vesk::world::game {

// A number from low to high, both included (in either order).
int Roll(std::mt19937* rng, int low, int high);

// A fighter's position as the reports carry it: side, group and legion place, a byte each.
int PackPos(int side, int group, int member);

// One monster of a battle and the life it has left.
struct BattleMonster {
    int id = 0;
    Json::Value row;
    int hp = 0;
    int maxHp = 0;
};

// The monsters of `ids` in order, at full life; a boss stands three times as long as
// its kind.
std::vector<BattleMonster> LineUpMonsters(const CGameData& data, const std::vector<int>& ids,
                                          int bossId);
// The monster as a battle's start lists it.
Json::Value MonsterEntry(const BattleMonster& m, int bossId);
int LivingMonsters(const std::vector<BattleMonster>& monsters);
// The first monster still standing, -1 when none is.
int FirstLivingMonster(const std::vector<BattleMonster>& monsters);

// The request's "cardPos": distinct positions of a hand of `handSize` cards, at least
// one and at most `allowed`. False, with `cards` unspecified, for anything else.
bool ReadCardPos(const Json::Value& request, int handSize, int allowed, std::vector<int>* cards);

}  // namespace vesk::world::game
