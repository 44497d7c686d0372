// A fight between two players' legions on a map. The challenger stands on side 1 and
// the challenged player on side 0, so both clients read the same reports; turns pass
// from side to side, each played by that player's next living legion pet. The battle
// keeps no pointer into the sessions: every call lends it both players' records and
// hands. Not locked: the server calls it under its game lock.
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

class CPvpBattle {
public:
    static constexpr uint32_t kTurnMs = 30000;      // a turn the player lets pass is played
    static constexpr uint32_t kAutoDelayMs = 1500;  // automatic play's pause before a turn
    static constexpr int kBoth = -1;

    // What one player lends the battle for one call.
    using Fighter = BattleFighter;
    // A message for the player on side `to` (0 or 1), or for both (kBoth).
    struct Note {
        int to = kBoth;
        Json::Value message;
    };
    using Outbox = std::vector<Note>;

    CPvpBattle(const CGameData& data, std::mt19937* rng) : data_(data), rng_(rng) {}

    // fighters[1] challenges fighters[0]. False when either has no living legion pet.
    bool Start(Fighter fighters[2], uint32_t now, Outbox* out);
    // The player's {"cmd": CLI_RPG_ATTACK, "cardPos", "targetPos"} (the opponent's legion
    // position). False for a request that is not a valid move now (nothing changes).
    bool PlayerAttack(Fighter fighters[2], int side, const Json::Value& request, uint32_t now,
                      Outbox* out);
    // Plays a turn that ran out, or the automatic player's turn.
    void Tick(Fighter fighters[2], uint32_t now, Outbox* out);
    // The player on `side` leaves the fight: the other wins.
    void Forfeit(int side, Outbox* out);

    bool Over() const { return over_; }
    int winner() const { return winner_; }  // the winning side once over
    int playerId(int side) const { return playerIds_[side & 1]; }
    // The side of the player, -1 when they do not fight here.
    int SideOf(int playerId) const;
    // The side whose turn it is and its legion position; -1 when over.
    int readySide() const { return readySide_; }
    int readyMember() const { return readyMember_; }

private:
    int PetStat(const Json::Value& pet, const char* key) const;
    void BeginTurn(Fighter fighters[2], int side, uint32_t now, Outbox* out);
    bool CheckEnd(Fighter fighters[2], Outbox* out);
    void End(int loser, Outbox* out);

    const CGameData& data_;
    std::mt19937* rng_;
    int playerIds_[2] = {0, 0};
    std::string names_[2];
    int lastMember_[2] = {-1, -1};  // the legion position that played last on each side
    int readySide_ = -1;
    int readyMember_ = -1;
    uint32_t turnStart_ = 0;
    bool defending_[2] = {false, false};  // a defence card halves the blows until its next turn
    bool over_ = false;
    int winner_ = -1;
};

}  // namespace vesk::world::game
