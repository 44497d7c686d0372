// A group's battle against the monsters of a map position: each member's legion is
// one group of side 1, the monsters are side 0. Turns go through the members' living
// legion pets group by group, then every monster strikes. The battle keeps no pointer
// into the sessions: each call lends it the members' records and hands (a member who
// left lends nothing and is out). Not locked: the server calls it under its game lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "world/game/battle_blows.h"
#include "world/game/game_battle.h"
#include "world/game/game_data.h"

namespace vesk::world::game {

class CGroupBattle {
public:
    static constexpr uint32_t kTurnMs = 30000;      // a turn the player lets pass is played
    static constexpr uint32_t kAutoDelayMs = 1500;  // automatic play's pause before a turn
    static constexpr int kAll = BattleNote::kAll;

    using Fighter = BattleFighter;  // a null record: the member has left
    // A message for the member of group `to`, or for all (kAll).
    using Note = BattleNote;
    using Outbox = BattleOutbox;
    using Fighters = std::vector<Fighter>;

    CGroupBattle(const CGameData& data, const std::vector<int>& monsterIds, int bossId,
                 std::mt19937* rng);

    // False when a member has no living legion pet or there are no monsters.
    bool Start(Fighters& fighters, uint32_t now, Outbox* out);
    // The member of `group` plays {"cardPos", "targetPos"}; false when it is not a
    // valid move now (nothing changes).
    bool PlayerAttack(Fighters& fighters, int group, const Json::Value& request, uint32_t now,
                      Outbox* out);
    void Tick(Fighters& fighters, uint32_t now, Outbox* out);
    // The member of `group` leaves: its group is out of the battle.
    void Leave(Fighters& fighters, int group, uint32_t now, Outbox* out);

    bool Over() const { return over_; }
    bool Won() const { return won_; }
    int bossId() const { return bossId_; }
    int Groups() const { return static_cast<int>(playerIds_.size()); }
    int playerId(int group) const { return playerIds_[group]; }
    int GroupOf(int playerId) const;
    bool Fell(int group) const { return out_[group]; }
    // What the monsters leave, for each group that stood to the end of a won battle.
    const BattleOutcome& ShareFor(int group) const { return shares_[group]; }
    int readyGroup() const { return readyGroup_; }
    int readyMember() const { return readyMember_; }

private:
    using Monster = BattleMonster;

    Json::Value* LegionPet(Json::Value* record, int legionPos) const;
    int NextLivingMember(Json::Value* record, int after) const;
    int PetStat(const Json::Value& pet, const char* key) const;
    int LivingMonsters() const;
    int FirstLivingMonster() const;
    // The next turn after (group, member): later members of the group, then the later
    // groups; when none is left the monsters strike and the round begins again.
    void NextTurn(Fighters& fighters, int group, int member, uint32_t now, Outbox* out);
    void MonstersStrike(Fighters& fighters, Outbox* out);
    bool CheckEnd(Fighters& fighters, Outbox* out);
    void GroupOut(int group, Outbox* out);
    Json::Value Ready(int side, int group, int member, const std::string& name) const;

    const CGameData& data_;
    std::mt19937* rng_;
    std::vector<Monster> monsters_;
    int bossId_ = 0;
    std::vector<int> playerIds_;
    std::vector<std::string> names_;
    std::vector<bool> out_;
    std::vector<bool> defending_;
    std::vector<int> killed_;
    std::vector<BattleOutcome> shares_;
    int readyGroup_ = -1;
    int readyMember_ = -1;
    uint32_t turnStart_ = 0;
    bool over_ = false;
    bool won_ = false;
};

}  // namespace vesk::world::game
