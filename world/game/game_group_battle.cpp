/*
 * Runs a turn-based fight of several players' legions against one line of monsters. Start checks
 * the members, sends the opening state and hands the first turn to NextTurn. From then on
 * PlayerAttack, called directly or by Tick for a late or automatic player, resolves one blow,
 * tests for the end and passes the turn on; when no pet is left to play in the round, NextTurn
 * lets the monsters strike. A group is known by its index, shared by fighters, playerIds_, out_,
 * defending_ and shares_, so callers must keep the order and size of fighters for the whole
 * battle.
 */
#include "world/game/game_group_battle.h"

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

constexpr int kMonsterSide = 0;
constexpr int kPlayerSide = 1;

}  // namespace

// The battle keeps the data reference and the rng pointer, so both must outlive it.
CGroupBattle::CGroupBattle(const CGameData& data, const std::vector<int>& monsterIds, int bossId,
                           std::mt19937* rng)
    : data_(data),
      rng_(rng),
      monsters_(LineUpMonsters(data, monsterIds, bossId)),
      bossId_(bossId) {}

// The game:: prefix reaches the free function; a plain call would find this member of the same
// name. A null record, left by a departed member, has no pets.
Json::Value* CGroupBattle::LegionPet(Json::Value* record, int legionPos) const {
    return record ? game::LegionPet(*record, legionPos) : nullptr;
}

int CGroupBattle::NextLivingMember(Json::Value* record, int after) const {
    return record ? game::NextLivingMember(*record, after) : -1;
}

int CGroupBattle::PetStat(const Json::Value& pet, const char* key) const {
    return game::PetStat(data_, pet, key);
}

int CGroupBattle::LivingMonsters() const {
    return game::LivingMonsters(monsters_);
}

int CGroupBattle::FirstLivingMonster() const {
    return game::FirstLivingMonster(monsters_);
}

int CGroupBattle::GroupOf(int playerId) const {
    for (size_t g = 0; g < playerIds_.size(); ++g) {
        if (playerIds_[g] == playerId) return static_cast<int>(g);
    }
    return -1;
}

Json::Value CGroupBattle::Ready(int side, int group, int member, const std::string& name) const {
    return TurnMessage(side, group, member, kTurnMs, name);
}

// Must run once per battle, as the ids and names are appended. All refusals come before the first
// change, so a false return leaves the battle and the outbox untouched.
bool CGroupBattle::Start(Fighters& fighters, uint32_t now, Outbox* out) {
    if (monsters_.empty() || fighters.empty()) return false;
    for (const Fighter& f : fighters) {
        if (NextLivingMember(f.record, -1) < 0) return false;
    }
    Json::Value monsters(Json::arrayValue);
    for (const Monster& m : monsters_) {
        monsters.append(MonsterEntry(m, bossId_));
    }
    Json::Value players(Json::arrayValue);
    for (const Fighter& f : fighters) {
        playerIds_.push_back(f.playerId);
        names_.push_back(f.name);
        Json::Value p(Json::objectValue);
        p["playerId"] = f.playerId;
        p["name"] = f.name;
        p["sex"] = f.sex;
        p["pets"] = LegionEntries(data_, f.record);
        players.append(p);
    }
    out_.assign(fighters.size(), false);
    defending_.assign(fighters.size(), false);
    shares_.assign(fighters.size(), BattleOutcome());
    // The lists are the same for everyone, but pos tells each receiver its own group, hence one
    // message per group.
    for (size_t g = 0; g < fighters.size(); ++g) {
        Json::Value start(Json::objectValue);
        start["cmd"] = CLI_RPG_MPVE;
        start["result"] = 0;
        start["monsters"] = monsters;
        start["players"] = players;
        start["pos"] = static_cast<int>(g);
        out->push_back({static_cast<int>(g), std::move(start)});
    }
    NextTurn(fighters, 0, -1, now, out);
    return true;
}

// Searches after `member` in `group` itself and from the first pet in later groups: after (1, 2)
// it tries group 1 beyond position 2, then group 2 from its start. The second pass opens the new
// round once the monsters have struck.
void CGroupBattle::NextTurn(Fighters& fighters, int group, int member, uint32_t now, Outbox* out) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int g = group; g < Groups(); ++g) {
            if (out_[g]) continue;
            const int next = NextLivingMember(fighters[g].record, g == group ? member : -1);
            if (next < 0) continue;
            readyGroup_ = g;
            readyMember_ = next;
            turnStart_ = now;
            // A defence lasts until the group's next turn begins, so with several living pets the
            // last one's play decides whether it holds during the monsters' strike.
            defending_[g] = false;
            out->push_back({kAll, Ready(kPlayerSide, g, next, names_[g])});
            return;
        }
        // Every member has played this round: the monsters' turn, then a new round.
        MonstersStrike(fighters, out);
        if (CheckEnd(fighters, out)) return;
        group = 0;
        member = -1;
    }
}

bool CGroupBattle::PlayerAttack(Fighters& fighters, int group, const Json::Value& request,
                                uint32_t now, Outbox* out) {
    // The test for a negative group matters because readyGroup_ is -1 while no player is due, and
    // -1 would otherwise match.
    if (over_ || group < 0 || group != readyGroup_ || out_[group]) return false;
    Fighter& me = fighters[group];
    Json::Value* pet = LegionPet(me.record, readyMember_);
    if (!pet || JInt(*pet, "hp") <= 0 || !me.hand) return false;

    std::vector<int> cards;
    if (!ReadCardPos(request, static_cast<int>(me.hand->cards().size()),
                     std::max(1, PetStat(*pet, "cardNum")), &cards))
        return false;
    int target = JInt(request, "targetPos", -1);
    if (target < 0 || target >= static_cast<int>(monsters_.size())) return false;
    // A blow aimed at a fallen monster goes to the first living one; there is one, since the
    // battle would be over otherwise.
    if (monsters_[target].hp <= 0) target = FirstLivingMonster();
    Monster& foe = monsters_[target];

    BlowReport blow =
        BlowReport::Between(kPlayerSide, group, readyMember_, kMonsterSide, 0, target);
    const int dmg = PetBlow(data_, rng_, *me.hand, cards, *pet,
                            {JInt(foe.row, "shanBiLv"), JInt(foe.row, "fangYu"), false}, &blow);
    defending_[group] = blow.fangYu > 0;
    if (dmg > 0) {
        foe.hp = std::max(0, foe.hp - dmg);
        // The target was alive before the blow, so each monster enters killed_ once; two of the
        // same kind give the id twice.
        if (foe.hp == 0) killed_.push_back(foe.id);
    }
    blow.targetHp = foe.hp;
    Json::Value r = AttackReport(blow);
    out->push_back({kAll, r});
    out->push_back({group, me.hand->Message()});
    if (CheckEnd(fighters, out)) return true;
    NextTurn(fighters, group, readyMember_, now, out);
    return true;
}

void CGroupBattle::MonstersStrike(Fighters& fighters, Outbox* out) {
    readyGroup_ = -1;
    readyMember_ = -1;
    for (size_t i = 0; i < monsters_.size(); ++i) {
        Monster& m = monsters_[i];
        if (m.hp <= 0) continue;
        // The monster picks one living legion pet of the groups still standing.
        std::vector<Json::Value*> records;
        // Fallen groups get a null entry instead of being skipped, so the picked index is still
        // the group number. The list is rebuilt for each monster because the previous strike may
        // have put a group out.
        for (int g = 0; g < Groups(); ++g)
            records.push_back(out_[g] ? nullptr : fighters[g].record);
        const auto [g, member] = PickLivingPet(rng_, records);
        // Nobody is left to hit; the CheckEnd that follows in NextTurn closes the battle.
        if (g < 0) return;
        out->push_back({kAll, Ready(kMonsterSide, 0, static_cast<int>(i), std::string())});
        Json::Value& pet = *LegionPet(fighters[g].record, member);
        out->push_back({kAll, MonsterStrike(data_, rng_, m, m.id == bossId_, 0, static_cast<int>(i),
                                            pet, g, member, defending_[g])});
        if (NextLivingMember(fighters[g].record, -1) < 0) GroupOut(g, out);
    }
}

void CGroupBattle::GroupOut(int group, Outbox* out) {
    if (out_[group]) return;
    out_[group] = true;
    out->push_back({kAll, GroupOutMessage(kPlayerSide, group)});
}

bool CGroupBattle::CheckEnd(Fighters& fighters, Outbox* out) {
    (void)fighters;
    const bool monstersOut = LivingMonsters() == 0;
    const bool groupsOut = std::all_of(out_.begin(), out_.end(), [](bool o) { return o; });
    if (!monstersOut && !groupsOut) return false;
    // Once this is set, PlayerAttack, Tick and Leave return at once, so the spoils are shared a
    // single time.
    over_ = true;
    won_ = monstersOut;
    readyGroup_ = -1;
    readyMember_ = -1;
    out->push_back({kAll, GroupOutMessage(monstersOut ? kMonsterSide : kPlayerSide, 0)});
    if (!won_) return true;
    // The monsters' gold and experience are shared by the groups that stood to the
    // end; each of them rolls for the drops on its own.
    std::vector<const Monster*> monsters;
    for (const Monster& m : monsters_) monsters.push_back(&m);
    std::vector<BattleOutcome*> shares;
    for (int g = 0; g < Groups(); ++g) {
        if (!out_[g]) shares.push_back(&shares_[g]);
    }
    ShareSpoils(rng_, monsters, bossId_, killed_, shares);
    return true;
}

void CGroupBattle::Tick(Fighters& fighters, uint32_t now, Outbox* out) {
    if (over_ || readyGroup_ < 0) return;
    // Unsigned subtraction stays right when the clock wraps: from 4294967000 to 500 gives 796 ms.
    const uint32_t waited = now - turnStart_;
    if (waited < kTurnMs && !(fighters[readyGroup_].autoPlay && waited >= kAutoDelayMs)) return;
    // The turn is played for the member: the first card at the first monster standing.
    Json::Value request(Json::objectValue);
    request["cardPos"].append(0);
    request["targetPos"] = std::max(FirstLivingMonster(), 0);
    PlayerAttack(fighters, readyGroup_, request, now, out);
}

void CGroupBattle::Leave(Fighters& fighters, int group, uint32_t now, Outbox* out) {
    if (over_ || group < 0 || group >= Groups() || out_[group]) return;
    // The entry stays in place with null pointers, so the other groups keep their numbers.
    fighters[group].record = nullptr;
    fighters[group].hand = nullptr;
    GroupOut(group, out);
    if (CheckEnd(fighters, out)) return;
    // The turn of the one who left passes on.
    if (readyGroup_ == group) NextTurn(fighters, group + 1, -1, now, out);
}

}  // namespace vesk::world::game
