/*
 * Gives the battle types their common dice, packed positions, monster line-up and card checks. A
 * line-up is built once from the game data, and the battle then lowers each monster's `hp`; the
 * counting and searching functions read only that field, with 0 or less meaning fallen.
 */
#include "world/game/battle_shared.h"

#include <algorithm>
#include <set>
#include <utility>

#include "net/json_safe.h"

namespace vesk::world::game {

int Roll(std::mt19937* rng, int low, int high) {
    // The distribution requires low <= high, so data with its minimum above its maximum still
    // rolls.
    if (high < low) std::swap(low, high);
    return std::uniform_int_distribution<int>(low, high)(*rng);
}

int PackPos(int side, int group, int member) {
    // Side 1, group 2, member 3 pack to 1 + 512 + 196608 = 197121. Each part keeps only its low 8
    // bits.
    return (side & 0xFF) | ((group & 0xFF) << 8) | ((member & 0xFF) << 16);
}

std::vector<BattleMonster> LineUpMonsters(const CGameData& data, const std::vector<int>& ids,
                                          int bossId) {
    std::vector<BattleMonster> monsters;
    for (int id : ids) {
        BattleMonster m;
        m.id = id;
        m.row = data.Monster(id);
        // At least 1, or a monster without "hp" would start the battle fallen.
        m.maxHp = std::max(1, NetE::JInt(m.row, "hp"));
        if (id == bossId) m.maxHp *= 3;
        m.hp = m.maxHp;
        monsters.push_back(std::move(m));
    }
    return monsters;
}

Json::Value MonsterEntry(const BattleMonster& m, int bossId) {
    Json::Value member(Json::objectValue);
    member["id"] = m.id;
    member["petid"] = 0;
    member["name"] = NetE::JString(m.row, "name");
    member["hp"] = m.hp;
    member["maxHp"] = m.maxHp;
    member["lev"] = NetE::JInt(m.row, "lev");
    member["aSound"] = NetE::JString(m.row, "aSound");
    member["bSound"] = NetE::JString(m.row, "bSound");
    member["boss"] = m.id == bossId ? 1 : 0;
    return member;
}

int LivingMonsters(const std::vector<BattleMonster>& monsters) {
    return static_cast<int>(std::count_if(monsters.begin(), monsters.end(),
                                          [](const BattleMonster& m) { return m.hp > 0; }));
}

int FirstLivingMonster(const std::vector<BattleMonster>& monsters) {
    for (size_t i = 0; i < monsters.size(); ++i) {
        if (monsters[i].hp > 0) return static_cast<int>(i);
    }
    return -1;
}

bool ReadCardPos(const Json::Value& request, int handSize, int allowed, std::vector<int>* cards) {
    const Json::Value& cardPos = NetE::JMember(request, "cardPos");
    if (!cardPos.isArray() || cardPos.empty()) return false;
    std::set<int> seen;
    cards->clear();
    for (const Json::Value& v : cardPos) {
        const int p = NetE::JInt(v, -1);
        // The insert fails on a repeated position, so no card counts twice in one blow.
        if (!v.isInt() || p < 0 || p >= handSize || !seen.insert(p).second) return false;
        cards->push_back(p);
    }
    return static_cast<int>(cards->size()) <= allowed;
}

}  // namespace vesk::world::game
