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
    hand.Replace(cards, rng);
    const int hp = std::min(std::max(1, PetStat(data, pet, "maxHp")), JInt(pet, "hp") + play.addHp);
    pet["hp"] = hp;
    int dmg = 0;
    if (Roll(rng, 0, 99) >= target.dodge) {
        int attack = Roll(rng, PetStat(data, pet, "minGongJi"), PetStat(data, pet, "maxGongJi")) +
                     play.bonus;
        if (play.cardType > 100) attack += JInt(data.Skill(play.cardType), "power");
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

int MonsterBlow(const CGameData& data, std::mt19937* rng, const BattleMonster& m, bool boss,
                const Json::Value& pet, bool defends) {
    if (Roll(rng, 0, 99) < PetStat(data, pet, "shanBiLv")) return 0;
    int attack = Roll(rng, JInt(m.row, "minGongJi"), JInt(m.row, "maxGongJi"));
    if (boss) attack += attack / 2;
    int dmg = std::max(1, attack - PetStat(data, pet, "fangYu"));
    if (defends) dmg = std::max(1, dmg / 2);
    return dmg;
}

}  // namespace vesk::world::game
