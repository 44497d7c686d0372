/*
 * Runs a turn-based fight between two legions and reports it through an outbox instead of sending
 * anything itself. Start introduces the sides and opens the first turn; PlayerAttack plays one
 * move, checks for a beaten side and hands the turn over; Tick makes the same call for a player
 * who waits too long or plays automatically. The ready side says whose move is accepted, and
 * ending the fight sets it to -1, which stops further moves. Damage is written straight into the
 * lent records, so the legions' hp outlives the battle.
 */
#include "world/game/game_pvp.h"

#include <algorithm>

#include "net/json_safe.h"
#include "world/game/battle_blows.h"
#include "world/game/battle_shared.h"
#include "world/game/game_data.h"
#include "world/game/legion.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

}  // namespace

int CPvpBattle::PetStat(const Json::Value& pet, const char* key) const {
    return game::PetStat(data_, pet, key);
}

int CPvpBattle::SideOf(int playerId) const {
    if (playerId == playerIds_[0]) return 0;
    if (playerId == playerIds_[1]) return 1;
    return -1;
}

// Both legions are checked before the first message is written, so a refusal leaves the battle and
// the outbox untouched.
bool CPvpBattle::Start(Fighter fighters[2], uint32_t now, Outbox* out) {
    for (int side = 0; side < 2; ++side) {
        if (!fighters[side].record || NextLivingMember(*fighters[side].record, -1) < 0)
            return false;
    }
    for (int side = 0; side < 2; ++side) {
        playerIds_[side] = fighters[side].playerId;
        names_[side] = fighters[side].name;
        // Each player hears of the other: where the opponent stands and their legion.
        const Fighter& foe = fighters[1 - side];
        Json::Value start(Json::objectValue);
        start["cmd"] = CLI_RPG_PVP;
        start["result"] = 0;
        start["vsPos"] = 1 - side;
        start["name"] = foe.name;
        start["sex"] = foe.sex;
        start["playerId"] = foe.playerId;
        start["pets"] = LegionEntries(data_, foe.record);
        out->push_back({side, start});
    }
    // The challenger, side 1, moves first.
    BeginTurn(fighters, 1, now, out);
    return true;
}

// The turn goes to the next living pet after the one that played last on this side. With pets
// alive at 0 and 2, and 2 having played, the first search finds none and the second gives 0.
void CPvpBattle::BeginTurn(Fighter fighters[2], int side, uint32_t now, Outbox* out) {
    Json::Value& record = *fighters[side].record;
    int member = NextLivingMember(record, lastMember_[side]);
    if (member < 0) member = NextLivingMember(record, -1);  // round again from the front
    readySide_ = side;
    readyMember_ = member;
    turnStart_ = now;
    // A guard raised in this side's last turn has covered the opponent's turn in between, so it
    // ends here.
    defending_[side] = false;
    Json::Value ready(Json::objectValue);
    ready["cmd"] = CLI_RPG_ATTACK_REDAY;
    ready["pos"] = PackPos(side, 0, member);
    ready["time"] = static_cast<int>(kTurnMs);
    ready["name"] = names_[side];
    out->push_back({kBoth, ready});
}

bool CPvpBattle::PlayerAttack(Fighter fighters[2], int side, const Json::Value& request,
                              uint32_t now, Outbox* out) {
    if (over_ || side != readySide_ || side < 0) return false;
    Fighter& me = fighters[side];
    Fighter& foe = fighters[1 - side];
    Json::Value* pet = LegionPet(*me.record, readyMember_);
    if (!pet || JInt(*pet, "hp") <= 0) return false;

    std::vector<int> cards;
    if (!ReadCardPos(request, static_cast<int>(me.hand->cards().size()),
                     std::max(1, PetStat(*pet, "cardNum")), &cards))
        return false;
    int target = JInt(request, "targetPos", -1);
    if (target < 0 || target >= LegionSize(*foe.record) || !LegionPet(*foe.record, target))
        return false;
    // A blow at a fallen pet goes to the first one still standing.
    Json::Value* foePet = LegionPet(*foe.record, target);
    if (JInt(*foePet, "hp") <= 0) {
        target = NextLivingMember(*foe.record, -1);
        foePet = LegionPet(*foe.record, target);
    }

    // Built after the target is settled, so the report names the pet that is really hit.
    BlowReport blow = BlowReport::Between(side, 0, readyMember_, 1 - side, 0, target);
    const int dmg = PetBlow(
        data_, rng_, *me.hand, cards, *pet,
        {PetStat(*foePet, "shanBiLv"), PetStat(*foePet, "fangYu"), defending_[1 - side]}, &blow);
    defending_[side] = blow.fangYu > 0;
    // A blow of 50 at 30 hp leaves 0, so the record holds no negative hp.
    if (dmg > 0) (*foePet)["hp"] = std::max(0, JInt(*foePet, "hp") - dmg);
    blow.targetHp = JInt(*foePet, "hp");
    Json::Value r = AttackReport(blow);
    out->push_back({kBoth, r});
    out->push_back({side, me.hand->Message()});

    lastMember_[side] = readyMember_;
    if (CheckEnd(fighters, out)) return true;
    BeginTurn(fighters, 1 - side, now, out);
    return true;
}

void CPvpBattle::Tick(Fighter fighters[2], uint32_t now, Outbox* out) {
    if (over_ || readySide_ < 0) return;
    // Unsigned subtraction stays right when the tick counter wraps, as long as now is not older
    // than the turn's start.
    const uint32_t waited = now - turnStart_;
    if (waited < kTurnMs && !(fighters[readySide_].autoPlay && waited >= kAutoDelayMs)) return;
    // The turn is played for the player: the first card at the first pet standing.
    Json::Value request(Json::objectValue);
    request["cardPos"].append(0);
    request["targetPos"] = std::max(NextLivingMember(*fighters[1 - readySide_].record, -1), 0);
    PlayerAttack(fighters, readySide_, request, now, out);
}

bool CPvpBattle::CheckEnd(Fighter fighters[2], Outbox* out) {
    for (int side = 0; side < 2; ++side) {
        if (NextLivingMember(*fighters[side].record, -1) < 0) {
            End(side, out);
            return true;
        }
    }
    return false;
}

void CPvpBattle::Forfeit(int side, Outbox* out) {
    if (over_ || side < 0 || side > 1) return;
    End(side, out);
}

// With loser 0 the winner is side 1, and the death message names the losing side to both players.
void CPvpBattle::End(int loser, Outbox* out) {
    over_ = true;
    winner_ = 1 - loser;
    readySide_ = -1;
    readyMember_ = -1;
    Json::Value siWang(Json::objectValue);
    siWang["cmd"] = CLI_RPG_ZHANDOU_SIWANG;
    siWang["vsPos"] = loser;
    siWang["objsPos"] = 0;
    out->push_back({kBoth, siWang});
}

}  // namespace vesk::world::game
