/*
 * Plays a turn-based battle between two sides of groups and reports each step as messages added to
 * the caller's outbox. Start seats the players and opens the first turn; NextTurn walks the
 * round's order, lets bands strike as it passes them and stops at a player's pet, kept in
 * readySeat_ and readyMember_. PlayerAttack plays that turn, Settle marks beaten groups and finds
 * the end, and NextTurn moves on. Tick feeds an expired or automatic turn through PlayerAttack,
 * and Leave takes a group out in mid-battle. Start has to succeed first, because it alone fills
 * seats_ and the players' groups.
 */
#include "world/game/game_sides_battle.h"

#include <algorithm>
#include <utility>

#include "net/json_safe.h"
#include "world/game/battle_shared.h"
#include "world/game/legion.h"

namespace vesk::world::game {

using NetE::JInt;
using NetE::JString;

CSidesBattle::CSidesBattle(const CGameData& data, std::mt19937* rng) : data_(data), rng_(rng) {}

CSidesBattle::CSidesBattle(const CGameData& data, const std::vector<std::vector<int>>& bands,
                           int bossId, std::mt19937* rng)
    : data_(data), rng_(rng), againstMonsters_(true), bossId_(bossId) {
    // The bands become groups 0, 1, 2... of side 0 in the order given. FirstStanding picks the
    // lowest group not yet out, so this is also the order in which the players meet them.
    for (const std::vector<int>& ids : bands) {
        Group band;
        band.monsters = LineUpMonsters(data, ids, bossId);
        sides_[0].push_back(std::move(band));
    }
}

int CSidesBattle::SeatOf(int playerId) const {
    for (size_t i = 0; i < seats_.size(); ++i) {
        if (seats_[i].playerId == playerId) return static_cast<int>(i);
    }
    return -1;
}

// Reads the group's flag, not its pets: a seat counts as fallen once GroupOut has run for it. The
// seat is used as an index unchecked, so callers test its range first.
bool CSidesBattle::Fell(int seat) const {
    return sides_[seats_[seat].side][seats_[seat].group].out;
}

// [SECTION] The start

Json::Value CSidesBattle::GroupEntry(const Fighters& fighters, const Group& g) const {
    Json::Value entry(Json::objectValue);
    if (g.seat >= 0) {
        const Fighter& f = fighters[g.seat];
        entry["playerId"] = f.playerId;
        entry["name"] = f.name;
        entry["sex"] = f.sex;
        entry["member"] = LegionEntries(data_, f.record);
        return entry;
    }
    // A band is known by the first of its monsters, the boss where it leads one.
    entry["name"] = g.monsters.empty() ? std::string() : JString(g.monsters[0].row, "name");
    Json::Value& members = entry["member"] = Json::Value(Json::arrayValue);
    for (const BattleMonster& m : g.monsters) members.append(MonsterEntry(m, bossId_));
    return entry;
}

bool CSidesBattle::Start(Fighters& fighters, int side0Seats, uint32_t now, Outbox* out) {
    const int players = static_cast<int>(fighters.size());
    if (againstMonsters_) {
        // Side 0 already holds the bands here, so no player may be seated on it.
        if (side0Seats != 0 || sides_[0].empty()) return false;
        for (const Group& band : sides_[0]) {
            if (band.monsters.empty()) return false;
        }
    } else if (side0Seats < 1 || side0Seats >= players) {
        return false;
    }
    if (players == 0) return false;
    for (const Fighter& f : fighters) {
        // Searching from -1 starts before the first legion place, so a negative result means that
        // no pet lives. These checks all come before the first seat is added, which is why a
        // refusal leaves the battle untouched.
        if (!f.record || !f.hand || NextLivingMember(*f.record, -1) < 0) return false;
    }
    for (int i = 0; i < players; ++i) {
        Seat seat;
        seat.playerId = fighters[i].playerId;
        seat.name = fighters[i].name;
        seat.side = i < side0Seats ? 0 : 1;
        // The side's size before the push is the new group's index. With 5 players and side0Seats
        // 2, seats 0 and 1 become groups 0 and 1 of side 0, and seats 2, 3 and 4 become groups 0,
        // 1 and 2 of side 1.
        seat.group = static_cast<int>(sides_[seat.side].size());
        Group g;
        g.seat = i;
        sides_[seat.side].push_back(std::move(g));
        seats_.push_back(std::move(seat));
    }
    Json::Value objs[2];
    for (int side = 0; side < 2; ++side) {
        objs[side] = Json::Value(Json::arrayValue);
        for (const Group& g : sides_[side]) objs[side].append(GroupEntry(fighters, g));
    }
    for (int i = 0; i < players; ++i) {
        const Seat& seat = seats_[i];
        Json::Value start(Json::objectValue);
        start["cmd"] = againstMonsters_ ? CLI_RPG_MPVME : CLI_RPG_MPVMP;
        start["result"] = 0;
        start["objs0"] = objs[0];
        start["objs1"] = objs[1];
        start["objPos"] = seat.group;
        if (againstMonsters_) {
            start["sound"] = "";  // the map's own battle music
        } else {
            // The formations are told from the receiver's view: zhenXing0 is their own and
            // zhenXing1 the other side's. A challenger gets 1 and 0, a player on side 0 gets 0 and
            // 1.
            const int mine = seat.side == 0 ? kSquare : kWedge;
            start["vsPos"] = seat.side;
            start["zhenXing0"] = mine;
            start["zhenXing1"] = mine == kSquare ? kWedge : kSquare;
        }
        out->push_back({i, std::move(start)});
    }
    Lineup(out);
    // Member -1 makes the first step search group 0 of side 1 from its first place, so its first
    // living pet opens the battle.
    NextTurn(fighters, 1, 0, -1, now, out);
    return true;
}

void CSidesBattle::Lineup(Outbox* out) const {
    Json::Value m(Json::objectValue);
    m["cmd"] = CLI_RPG_ZHANDOU_BEGIN;
    for (int side = 0; side < 2; ++side) {
        Json::Value& standing = m[side == 0 ? "objsPos0" : "objsPos1"] =
            Json::Value(Json::arrayValue);
        for (size_t g = 0; g < sides_[side].size(); ++g) {
            // The entries are group indexes within the side, not seats: of three groups with the
            // middle one out, 0 and 2 are sent.
            if (!sides_[side][g].out) standing.append(static_cast<int>(g));
        }
    }
    out->push_back({kAll, std::move(m)});
}

int CSidesBattle::FirstStanding(int side) const {
    for (size_t g = 0; g < sides_[side].size(); ++g) {
        if (!sides_[side][g].out) return static_cast<int>(g);
    }
    return -1;
}

// [SECTION] Turns

void CSidesBattle::NextTurn(Fighters& fighters, int side, int group, int member, uint32_t now,
                            Outbox* out) {
    // Cleared first, so that if the battle ends on the way no seat is left holding a turn.
    readySeat_ = -1;
    readyMember_ = -1;
    // The round's order: the groups of side 1, then those of side 0.
    const int n1 = static_cast<int>(sides_[1].size());
    const int total = n1 + static_cast<int>(sides_[0].size());
    // Both sides share one circular index, side 1 first. With 3 groups on side 1 and 2 on side 0,
    // group 1 of side 0 is at 4 of 5, and the step after it wraps to 0, the first group of side 1.
    const int at = side == 1 ? group : n1 + group;
    // Step 0 stays with the group that just played, to find its next living pet; step `total`
    // comes back to it after a full round. The bound of two rounds keeps the loop finite when no
    // group can play.
    for (int step = 0; step <= 2 * total && !over_; ++step) {
        const int index = (at + step) % total;
        const int s = index < n1 ? 1 : 0;
        const int g = index < n1 ? index : index - n1;
        Group& grp = sides_[s][g];
        if (grp.out) continue;
        if (grp.seat < 0) {
            BandStrikes(fighters, g, out);
            // The strikes may have felled the last pet of side 1, so the end is checked before a
            // turn is offered.
            if (Settle(fighters, false, out)) return;
            continue;
        }
        Json::Value* record = fighters[grp.seat].record;
        // The search goes on after `member` only in the group that just played; every later group
        // starts from its first place.
        const int next = record ? NextLivingMember(*record, step == 0 ? member : -1) : -1;
        if (next < 0) continue;
        readySeat_ = grp.seat;
        readyMember_ = next;
        turnStart_ = now;
        // The defence belongs to the whole group, so it ends when any of its pets is up, not just
        // the one that played the card.
        grp.defending = false;
        out->push_back({kAll, TurnMessage(s, g, next, kTurnMs, seats_[grp.seat].name)});
        return;
    }
    // Nobody had a turn to play: whoever has nothing left standing is out.
    if (!over_) Settle(fighters, false, out);
}

void CSidesBattle::BandStrikes(Fighters& fighters, int group, Outbox* out) {
    std::vector<BattleMonster>& band = sides_[0][group].monsters;
    for (size_t i = 0; i < band.size(); ++i) {
        const BattleMonster& m = band[i];
        if (m.hp <= 0) continue;
        // The monster picks one living legion pet of the groups still standing.
        std::vector<Json::Value*> records;
        // A group that is out still takes a slot, as null, so that the index PickLivingPet returns
        // is also the group's index on side 1.
        for (const Group& foe : sides_[1])
            records.push_back(foe.out ? nullptr : fighters[foe.seat].record);
        const auto [g, member] = PickLivingPet(rng_, records);
        // With no pet left to hit, the rest of the band does not strike; NextTurn settles the
        // battle right after.
        if (g < 0) return;
        out->push_back({kAll, TurnMessage(0, group, static_cast<int>(i), kTurnMs, std::string())});
        Group& foe = sides_[1][g];
        Json::Value& pet = *LegionPet(*fighters[foe.seat].record, member);
        out->push_back({kAll, MonsterStrike(data_, rng_, m, m.id == bossId_, group,
                                            static_cast<int>(i), pet, g, member, foe.defending)});
    }
}

bool CSidesBattle::PlayerAttack(Fighters& fighters, int seat, const Json::Value& request,
                                uint32_t now, Outbox* out) {
    // The test for a negative seat matters because readySeat_ is -1 between turns, which a seat of
    // -1 would otherwise match.
    if (over_ || seat < 0 || seat != readySeat_ || seat >= static_cast<int>(fighters.size()))
        return false;
    Fighter& me = fighters[seat];
    if (!me.record || !me.hand) return false;
    Json::Value* pet = LegionPet(*me.record, readyMember_);
    if (!pet || JInt(*pet, "hp") <= 0) return false;
    std::vector<int> cards;
    if (!ReadCardPos(request, static_cast<int>(me.hand->cards().size()),
                     std::max(1, PetStat(data_, *pet, "cardNum")), &cards))
        return false;

    const int side = seats_[seat].side, group = seats_[seat].group;
    const int foeSide = 1 - side;
    const int foeGroup = FirstStanding(foeSide);
    if (foeGroup < 0) return false;
    Group& foe = sides_[foeSide][foeGroup];
    // A request without a target reads as -1, which both branches below refuse.
    int target = JInt(request, "targetPos", -1);
    // The last 0 is a placeholder: dstMember is set once the target is final, as a blow at a
    // fallen one is redirected.
    BlowReport blow = BlowReport::Between(side, group, readyMember_, foeSide, foeGroup, 0);
    if (foe.seat < 0) {
        std::vector<BattleMonster>& band = foe.monsters;
        if (target < 0 || target >= static_cast<int>(band.size())) return false;
        // A blow at a fallen monster goes to the first one still standing.
        if (band[target].hp <= 0) target = FirstLivingMonster(band);
        // The index is valid: Settle runs after each blow and marks a band without living monsters
        // out, so a band from FirstStanding has one to find.
        BattleMonster& m = band[target];
        blow.dstMember = target;
        const int dmg = PetBlow(data_, rng_, *me.hand, cards, *pet,
                                {JInt(m.row, "shanBiLv"), JInt(m.row, "fangYu"), false}, &blow);
        if (dmg > 0) {
            m.hp = std::max(0, m.hp - dmg);
            // A monster enters this list once, since blows at fallen ones are redirected. A blow
            // of 45 at 30 hp leaves max(0, -15) = 0 and records the kill, which Share later pays
            // out.
            if (m.hp == 0) killed_.push_back(m.id);
        }
        blow.targetHp = m.hp;
    } else {
        Json::Value* record = fighters[foe.seat].record;
        if (!record || target < 0 || target >= LegionSize(*record) || !LegionPet(*record, target))
            return false;
        // A blow at a fallen pet goes to the first one still standing.
        if (JInt(*LegionPet(*record, target), "hp") <= 0) target = NextLivingMember(*record, -1);
        Json::Value& foePet = *LegionPet(*record, target);
        blow.dstMember = target;
        const int dmg = PetBlow(
            data_, rng_, *me.hand, cards, *pet,
            {PetStat(data_, foePet, "shanBiLv"), PetStat(data_, foePet, "fangYu"), foe.defending},
            &blow);
        // The loss is written straight into the lent player record; the battle holds no copy of a
        // pet's hp.
        if (dmg > 0) foePet["hp"] = std::max(0, JInt(foePet, "hp") - dmg);
        blow.targetHp = JInt(foePet, "hp");
    }
    // Set anew by each attack, so a turn without a defence card also clears the flag.
    sides_[side][group].defending = blow.fangYu > 0;
    out->push_back({kAll, AttackReport(blow)});
    out->push_back({seat, me.hand->Message()});
    // The blow and the new hand are queued before this, so clients see the hit before a group
    // falls or the next turn is announced. A battle that ends here still counts as a valid move.
    if (Settle(fighters, false, out)) return true;
    NextTurn(fighters, side, group, readyMember_, now, out);
    return true;
}

void CSidesBattle::Tick(Fighters& fighters, uint32_t now, Outbox* out) {
    if (over_ || readySeat_ < 0) return;
    // Unsigned subtraction stays right when the tick counter wraps: a start of 4294967000 and a
    // now of 200 give 496 ms.
    const uint32_t waited = now - turnStart_;
    if (waited < kTurnMs && !(fighters[readySeat_].autoPlay && waited >= kAutoDelayMs)) return;
    // The turn is played for the player: the first card at the first foe standing.
    const int foeSide = 1 - seats_[readySeat_].side;
    const int foeGroup = FirstStanding(foeSide);
    if (foeGroup < 0) return;
    const Group& foe = sides_[foeSide][foeGroup];
    int target = 0;
    if (foe.seat < 0) {
        target = FirstLivingMonster(foe.monsters);
    } else if (Json::Value* record = fighters[foe.seat].record) {
        target = NextLivingMember(*record, -1);
    }
    Json::Value request(Json::objectValue);
    request["cardPos"].append(0);
    // Both searches give -1 when they find nothing; 0 is then sent as the target instead.
    request["targetPos"] = std::max(target, 0);
    PlayerAttack(fighters, readySeat_, request, now, out);
}

void CSidesBattle::Leave(Fighters& fighters, int seat, uint32_t now, Outbox* out) {
    // The range is tested before Fell, which indexes seats_ with it.
    if (over_ || seat < 0 || seat >= Seats() || Fell(seat)) return;
    // Clears the caller's entry for this seat, so Settle and NextTurn below no longer find a
    // legion there.
    fighters[seat].record = nullptr;
    fighters[seat].hand = nullptr;
    const int side = seats_[seat].side, group = seats_[seat].group;
    GroupOut(side, group, out);
    // GroupOut has already set the flag, so Settle would see no change of its own; passing true
    // makes it send the new line-up.
    if (Settle(fighters, true, out)) return;
    // The turn of the one who left passes on.
    if (readySeat_ == seat) NextTurn(fighters, side, group, -1, now, out);
}

// [SECTION] The end

void CSidesBattle::GroupOut(int side, int group, Outbox* out) {
    Group& g = sides_[side][group];
    // Keeps the fall of a group from being announced twice.
    if (g.out) return;
    g.out = true;
    out->push_back({kAll, GroupOutMessage(side, group)});
}

bool CSidesBattle::Settle(Fighters& fighters, bool changed, Outbox* out) {
    for (int side = 0; side < 2; ++side) {
        for (size_t g = 0; g < sides_[side].size(); ++g) {
            const Group& grp = sides_[side][g];
            if (grp.out) continue;
            bool standing;
            if (grp.seat < 0) {
                standing = LivingMonsters(grp.monsters) > 0;
            } else {
                Json::Value* record = fighters[grp.seat].record;
                standing = record && NextLivingMember(*record, -1) >= 0;
            }
            if (standing) continue;
            GroupOut(side, static_cast<int>(g), out);
            changed = true;
        }
    }
    const bool side0 = FirstStanding(0) >= 0, side1 = FirstStanding(1) >= 0;
    if (side0 && side1) {
        // The groups left standing: the clients aim at the first of the other side.
        if (changed) Lineup(out);
        return false;
    }
    over_ = true;
    // Side 0 also wins when neither side has a group standing.
    winner_ = side1 ? 1 : 0;
    readySeat_ = -1;
    readyMember_ = -1;
    if (againstMonsters_ && winner_ == 1) Share();
    return true;
}

void CSidesBattle::Share() {
    // Every monster of every band pays the groups that stood to the end.
    std::vector<const BattleMonster*> monsters;
    for (const Group& band : sides_[0]) {
        for (const BattleMonster& m : band.monsters) monsters.push_back(&m);
    }
    // Pointers into seats_ hold here because the vector no longer grows after Start.
    std::vector<BattleOutcome*> shares;
    for (Seat& seat : seats_) {
        if (!sides_[seat.side][seat.group].out) shares.push_back(&seat.share);
    }
    ShareSpoils(rng_, monsters, bossId_, killed_, shares);
}

}  // namespace vesk::world::game
