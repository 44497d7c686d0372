// A battle of several groups on each side: a group of players against another group
// (each member's legion is one group of its side; the group challenged stands on
// side 0, the challengers on side 1), or a group of players on side 1 against bands
// of monsters on side 0. A round goes through every living legion pet of side 1
// group by group, then through side 0 the same way; a band of monsters strikes on
// its own. A player strikes at the first group of the other side still standing.
// The battle keeps no pointer into the sessions: each call lends it the players'
// records and hands by seat (a player who left lends nothing and is out). Not locked:
// the server calls it under its game lock.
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

class CSidesBattle {
public:
    static constexpr uint32_t kTurnMs = 30000;      // a turn the player lets pass is played
    static constexpr uint32_t kAutoDelayMs = 1500;  // automatic play's pause before a turn
    static constexpr int kAll = BattleNote::kAll;
    // The formations the start announces: the side challenged holds its square, the
    // challengers come in a wedge.
    static constexpr int kSquare = 0;
    static constexpr int kWedge = 1;

    using Fighter = BattleFighter;
    using Fighters = std::vector<Fighter>;  // by seat
    // A message for the player at seat `to`, or for all (kAll).
    using Note = BattleNote;
    using Outbox = BattleOutbox;

    // Group against group.
    CSidesBattle(const CGameData& data, std::mt19937* rng);
    // A group against the bands of monsters of `bands` (ids in the order they fight);
    // the boss, when not 0, stands three times as long as its kind.
    CSidesBattle(const CGameData& data, const std::vector<std::vector<int>>& bands, int bossId,
                 std::mt19937* rng);

    // Seats 0 to side0Seats - 1 fight on side 0, the rest on side 1 (against monsters
    // every seat is on side 1). False, and nothing sent, when a side is empty or a
    // player has no living legion pet.
    bool Start(Fighters& fighters, int side0Seats, uint32_t now, Outbox* out);
    // The player at `seat` plays {"cardPos", "targetPos"}; false when it is not a valid
    // move now (nothing changes).
    bool PlayerAttack(Fighters& fighters, int seat, const Json::Value& request, uint32_t now,
                      Outbox* out);
    // Plays a turn that ran out, or the automatic player's turn.
    void Tick(Fighters& fighters, uint32_t now, Outbox* out);
    // The player at `seat` leaves: their group is out of the battle.
    void Leave(Fighters& fighters, int seat, uint32_t now, Outbox* out);

    bool AgainstMonsters() const { return againstMonsters_; }
    bool Over() const { return over_; }
    int winner() const { return winner_; }  // the side that stood to the end, -1 before
    int bossId() const { return bossId_; }
    int Seats() const { return static_cast<int>(seats_.size()); }
    int playerId(int seat) const { return seats_[seat].playerId; }
    int SideOf(int seat) const { return seats_[seat].side; }
    int GroupOf(int seat) const { return seats_[seat].group; }
    // The seat of the player, -1 when they do not fight here.
    int SeatOf(int playerId) const;
    bool Fell(int seat) const;
    // What the monsters leave, for each seat that stood to the end of a won battle.
    const BattleOutcome& ShareFor(int seat) const { return seats_[seat].share; }
    // Whose turn it is: the seat and its legion place; -1 between turns and once over.
    int readySeat() const { return readySeat_; }
    int readyMember() const { return readyMember_; }

private:
    struct Seat {
        int playerId = 0;
        std::string name;
        int side = 1;
        int group = 0;
        BattleOutcome share;
    };
    // One group of a side: a player's legion (its seat) or a band of monsters.
    struct Group {
        int seat = -1;
        std::vector<BattleMonster> monsters;
        bool out = false;
        bool defending = false;  // a defence card halves the blows until its next turn
    };

    Json::Value GroupEntry(const Fighters& fighters, const Group& g) const;
    // The groups of each side still standing, as the clients aim at them.
    void Lineup(Outbox* out) const;
    // The first group of `side` still standing, -1 when none is.
    int FirstStanding(int side) const;
    // The next turn after (side, group, member) in the round's order; bands of monsters
    // on the way strike at once.
    void NextTurn(Fighters& fighters, int side, int group, int member, uint32_t now, Outbox* out);
    void BandStrikes(Fighters& fighters, int group, Outbox* out);
    // Marks the groups that have nothing left standing and, when a group is out
    // (or `changed`), tells who still stands; true when the battle is over.
    bool Settle(Fighters& fighters, bool changed, Outbox* out);
    void GroupOut(int side, int group, Outbox* out);
    void Share();

    const CGameData& data_;
    std::mt19937* rng_;
    bool againstMonsters_ = false;
    int bossId_ = 0;
    std::vector<Seat> seats_;
    std::vector<Group> sides_[2];
    std::vector<int> killed_;
    int readySeat_ = -1;
    int readyMember_ = -1;
    uint32_t turnStart_ = 0;
    bool over_ = false;
    int winner_ = -1;
};

}  // namespace vesk::world::game
