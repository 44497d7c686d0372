/*
 * Works out single blows and their JSON reports, picks a monster's victim and shares out the pay
 * of a won battle. PetBlow and MonsterStrike treat the one struck differently: PetBlow only
 * returns the damage, so its caller must take it off and fill in the positions and the target's
 * life before calling AttackReport, while MonsterStrike lowers the pet's life itself and returns
 * the finished report. Pets are changed in place inside their player's record. All chance comes
 * from the generator the caller passes in.
 */
#include "world/game/battle_blows.h"

#include <algorithm>

#include "net/json_safe.h"
#include "world/game/legion.h"

namespace vesk::world::game {

namespace {
using NetE::JInt;
using NetE::JString;
}  // namespace

Json::Value LegionEntries(const CGameData& data, Json::Value* record) {
    Json::Value pets(Json::arrayValue);
    if (!record) return pets;
    for (int m = 0; m < LegionSize(*record); ++m) {
        const Json::Value* pet = LegionPet(*record, m);
        Json::Value member(Json::objectValue);
        member["petid"] = pet ? JInt(*pet, "petid") : 0;
        member["name"] = pet ? JString(*pet, "name") : std::string();
        member["hp"] = pet ? JInt(*pet, "hp") : 0;
        member["maxHp"] = pet ? PetStat(data, *pet, "maxHp") : 0;
        // A pet without a "lev" counts as level 1, so level 0 marks an empty place.
        member["lev"] = pet ? JInt(*pet, "lev", 1) : 0;
        pets.append(member);
    }
    return pets;
}

Json::Value AttackReport(const BlowReport& b) {
    Json::Value r(Json::objectValue);
    r["cmd"] = CLI_RPG_ATTACK;
    r["sourceNonuse"] = 0;
    r["sourceVSPos"] = b.srcSide;
    r["sourceObjsPos"] = b.srcGroup;
    r["sourceMemberPos"] = b.srcMember;
    r["targetVSPos"] = b.dstSide;
    r["targetObjsPos"] = b.dstGroup;
    r["targetMemberPos"] = b.dstMember;
    // The striker's life is sent twice, here and inside "result"; both come from the same field
    // and must agree.
    r["hp"] = b.sourceHp;
    Json::Value& res = r["result"] = Json::Value(Json::objectValue);
    res["cardType"] = b.cardType;
    res["dmg"] = b.dmg;
    res["sourceHp"] = b.sourceHp;
    res["targetHp"] = b.targetHp;
    res["fangYu"] = b.fangYu;
    res["shanBiLv"] = 0;
    res["addHp"] = b.addHp;
    r["extTHp"] = Json::Value(Json::arrayValue);
    r["extSHp"] = Json::Value(Json::arrayValue);
    return r;
}

int PetBlow(const CGameData& data, std::mt19937* rng, CHand& hand, const std::vector<int>& cards,
            Json::Value& pet, const BlowTarget& target, BlowReport* report) {
    const CardPlay play = PlayCards(hand, cards, JInt(pet, "petid"));
    // Only after PlayCards: the positions in `cards` refer to the hand as the player saw it.
    hand.Replace(cards, rng);
    // Healing comes before the dodge roll, so a dodged blow still heals. It stops at full life: a
    // pet at 90 of 100 healed by 30 ends at 100.
    const int hp = std::min(std::max(1, PetStat(data, pet, "maxHp")), JInt(pet, "hp") + play.addHp);
    pet["hp"] = hp;
    int dmg = 0;
    // The roll has 100 outcomes: a dodge of 20 lets 20 to 99 through, 80 in 100. At 0 no blow is
    // dodged, at 100 none lands.
    if (Roll(rng, 0, 99) >= target.dodge) {
        int attack = Roll(rng, PetStat(data, pet, "minGongJi"), PetStat(data, pet, "maxGongJi")) +
                     play.bonus;
        // Card types above 100 are skill ids and add that skill's power before armour is taken
        // off.
        if (play.cardType > 100) attack += JInt(data.Skill(play.cardType), "power");
        // A blow that lands does at least 1, which keeps 0 free to mean a dodge. An attack of 50
        // against armour 30 does 20, or 10 when defended; against armour 80 it does 1 either way.
        dmg = std::max(1, attack - target.armour);
        if (target.defends) dmg = std::max(1, dmg / 2);
    } else if (play.cardType > 100) {
        dmg = -1;  // a skill that missed
    }
    report->cardType = play.cardType;
    report->dmg = dmg;
    report->sourceHp = hp;
    report->fangYu = play.fangYu;
    report->addHp = play.addHp;
    return dmg;
}

Json::Value MonsterStrike(const CGameData& data, std::mt19937* rng, const BattleMonster& m,
                          bool boss, int group, int member, Json::Value& pet, int foeGroup,
                          int foeMember, bool defends) {
    int dmg = 0;
    if (Roll(rng, 0, 99) >= PetStat(data, pet, "shanBiLv")) {
        int attack = Roll(rng, JInt(m.row, "minGongJi"), JInt(m.row, "maxGongJi"));
        // Integer half: an attack of 15 becomes 22. It is added before armour, so armour weighs
        // less against a boss.
        if (boss) attack += attack / 2;
        dmg = std::max(1, attack - PetStat(data, pet, "fangYu"));
        if (defends) dmg = std::max(1, dmg / 2);
    }
    // Life stops at 0 and is written before the report below reads it back. A dodged blow takes
    // off 0 and is still reported.
    pet["hp"] = std::max(0, JInt(pet, "hp") - dmg);
    BlowReport blow = BlowReport::Between(0, group, member, 1, foeGroup, foeMember);
    blow.cardType = 1;
    blow.dmg = dmg;
    blow.sourceHp = m.hp;
    blow.targetHp = JInt(pet, "hp");
    return AttackReport(blow);
}

Json::Value TurnMessage(int side, int group, int member, uint32_t timeMs, const std::string& name) {
    Json::Value m(Json::objectValue);
    m["cmd"] = CLI_RPG_ATTACK_REDAY;
    m["pos"] = PackPos(side, group, member);
    m["time"] = static_cast<int>(timeMs);
    m["name"] = name;
    return m;
}

Json::Value GroupOutMessage(int side, int group) {
    Json::Value m(Json::objectValue);
    m["cmd"] = CLI_RPG_ZHANDOU_SIWANG;
    m["vsPos"] = side;
    m["objsPos"] = group;
    return m;
}

std::pair<int, int> PickLivingPet(std::mt19937* rng, const std::vector<Json::Value*>& records) {
    std::vector<std::pair<int, int>> living;
    // The index counts null records too, so the answer fits the caller's own list. Every living
    // pet is one entry: a record with three of them is struck three times as often as one with a
    // single pet.
    for (size_t i = 0; i < records.size(); ++i) {
        Json::Value* record = records[i];
        if (!record) continue;
        for (int p = NextLivingMember(*record, -1); p >= 0; p = NextLivingMember(*record, p))
            living.emplace_back(static_cast<int>(i), p);
    }
    // Must come before the roll: with an empty list the range would be 0 to -1, which Roll accepts
    // by swapping the ends.
    if (living.empty()) return {-1, -1};
    return living[Roll(rng, 0, static_cast<int>(living.size()) - 1)];
}

void ShareSpoils(std::mt19937* rng, const std::vector<const BattleMonster*>& monsters, int bossId,
                 const std::vector<int>& killed, const std::vector<BattleOutcome*>& shares) {
    // The division by `count` below needs at least one share.
    if (shares.empty()) return;
    const int count = static_cast<int>(shares.size());
    int gold = 0, expe = 0;
    for (const BattleMonster* m : monsters) {
        const int times = m->id == bossId ? 3 : 1;
        gold += JInt(m->row, "gold") * times;
        expe += JInt(m->row, "expe") * times;
    }
    for (BattleOutcome* share : shares) {
        share->win = true;
        // Rounded up for each share: 10 gold among 3 gives (10 + 2) / 3 = 4 each, 12 in all.
        share->gold = (gold + count - 1) / count;
        share->expe = (expe + count - 1) / count;
        // Kills are not divided; each share gets the whole list.
        share->killed = killed;
        for (const BattleMonster* m : monsters) {
            const Json::Value& drops = NetE::JMember(m->row, "drop");
            // The boss test comes first, so a boss's drop takes no coin roll. A monster without a
            // drop list leaves nothing.
            if (drops.isArray() && !drops.empty() && (m->id == bossId || Roll(rng, 0, 1) == 1))
                share->items.push_back(
                    JInt(NetE::JAt(drops, Roll(rng, 0, static_cast<int>(drops.size()) - 1))));
        }
    }
}

}  // namespace vesk::world::game
