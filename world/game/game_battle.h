// One player's battle against the monsters of a map position: the turn-based kind
// (type 0) and the real-time kind (type 6). The battle reads and changes the
// player's record (the legion pets' life) and writes the messages the client is to
// get, in order, into an outbox. Not locked: the server calls it under its game lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <random>
#include <vector>

#include "world/game/battle_shared.h"
#include "world/game/game_data.h"

namespace vesk::world::game {

struct Card {
    int num = 1;
    int type = 1;  // 1 attack, 2 defence, 3 move, 4 life, 5 skill
};

// The hand of five cards a player moves and fights with.
class CHand {
public:
    static constexpr int kSize = 5;
    void Deal(std::mt19937* rng);
    // Replaces the cards at `positions` with fresh ones.
    void Replace(const std::vector<int>& positions, std::mt19937* rng);
    const std::vector<Card>& cards() const { return cards_; }
    // {"cmd": CLI_RPG_UPDATE_CARDS, "cards": [{"num", "type"}...]}
    Json::Value Message() const;

private:
    static Card Draw(std::mt19937* rng);
    std::vector<Card> cards_;
};

// What the cards a pet plays add to its blow: attack and move cards strike harder,
// a defence card shields, a life card heals, a skill card fires the pet's skill.
struct CardPlay {
    int bonus = 0;
    int addHp = 0;
    int fangYu = 0;
    int cardType = 0;  // the report's card type: one card's type or skill, 0 for a combo
};
// `cards` are distinct valid positions of the hand, at least one.
CardPlay PlayCards(const CHand& hand, const std::vector<int>& cards, int petid);

// How a finished battle came out, for the server to pay and record.
struct BattleOutcome {
    bool win = false;
    int gold = 0;
    int expe = 0;
    std::vector<int> items;   // item ids won
    std::vector<int> killed;  // monster ids killed
};

class CBattle {
public:
    enum Type { kPve = 0, kFastPve = 6 };
    static constexpr uint32_t kTurnMs = 30000;         // a turn the player lets pass is played
    static constexpr uint32_t kAutoDelayMs = 1500;     // automatic play's pause before a turn
    static constexpr int kFastSeconds = 2;             // the real-time kind's cool-down
    static constexpr uint32_t kMonsterEveryMs = 2500;  // real-time monsters strike this often

    using Outbox = std::vector<Json::Value>;

    CBattle(const CGameData& data, Type type, const std::vector<int>& monsterIds, int bossId,
            std::mt19937* rng);

    // False when the player has no living legion pet to fight with.
    bool Start(Json::Value& record, const std::string& playerName, uint32_t now, Outbox* out);
    // The player's {"cmd": CLI_RPG_ATTACK, "cardPos", "targetPos"}. False for a request
    // that is not a valid move at this point (nothing changes then).
    bool PlayerAttack(Json::Value& record, CHand* hand, const Json::Value& request, uint32_t now,
                      Outbox* out);
    // Plays what time brings: an expired or automatic turn, real-time monster strikes.
    void Tick(Json::Value& record, CHand* hand, uint32_t now, Outbox* out);

    void SetAuto(bool on) { auto_ = on; }
    bool Over() const { return over_; }
    const BattleOutcome& outcome() const { return outcome_; }
    Type type() const { return type_; }
    int bossId() const { return bossId_; }
    // The legion position whose turn it is, -1 when it is the monsters'.
    int readyMember() const { return ready_; }
    int LivingMonsters() const;

private:
    using Monster = BattleMonster;

    int PetStat(const Json::Value& pet, const char* key) const;
    void BeginPlayerTurn(Json::Value& record, int member, uint32_t now, Outbox* out);
    void MonstersStrike(Json::Value& record, uint32_t now, Outbox* out);
    void MonsterStrike(Json::Value& record, int index, Outbox* out);
    // One attack of the legion pet at `member` with the cards at `cards` on `target`.
    void Strike(Json::Value& record, CHand* hand, int member, std::vector<int> cards, int target,
                Outbox* out);
    bool CheckEnd(Json::Value& record, Outbox* out);
    int FirstLivingMonster() const;
    Json::Value Ready(int side, int member, const std::string& name) const;

    const CGameData& data_;
    Type type_;
    std::mt19937* rng_;
    std::vector<Monster> monsters_;
    int bossId_ = 0;
    std::string playerName_;
    int ready_ = -1;
    uint32_t turnStart_ = 0;
    uint32_t lastPlayerStrike_ = 0;
    uint32_t lastMonsterStrike_ = 0;
    bool defending_ = false;  // a defence card halves the blows until the next turn
    bool auto_ = false;
    bool over_ = false;
    BattleOutcome outcome_;
};

}  // namespace vesk::world::game
