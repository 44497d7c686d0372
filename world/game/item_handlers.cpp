// The game server's items: the life and stamina potions used on a pet, and an item
// used from the inventory (a chest opens into what it held, a pet egg hatches). Under
// the game lock, like every handler.
#include <algorithm>

#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/outcome.h"
#include "world/game/player_record.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

constexpr int kChest = 13001;
constexpr int kEggFirst = 12000, kEggLast = 12002;
constexpr int kPetsMax = 10;  // pets a player may keep

// The answers the client speaks; what it does not list is silent.
constexpr int kUsed = 0;
constexpr int kCannotUse = 1;  // not held, or (for an egg) no room for another pet

bool IsChest(int id) {
    return id == kChest;
}
bool IsEgg(int id) {
    return id >= kEggFirst && id <= kEggLast;
}

}  // namespace

std::vector<Route> CGameServer::ItemRoutes() {
    return {
        {CLI_RPG_RESUME_HP_USE_ITEM, Call<&CGameServer::HandleResumeHp>},
        {CLI_RPG_RESUME_TILI_USE_ITEM, Call<&CGameServer::HandleResumeTiLi>},
        {CLI_RPG_USE_ITEM, Call<&CGameServer::HandleUseItem>},
    };
}

void CGameServer::AddItem(Json::Value& record, int itemid, int count) {
    game::AddItem(record, itemid, count);
}

int CGameServer::TakeItem(Json::Value& record, int itemid, bool (*inRange)(int)) {
    Json::Value& items = record["Items"];
    for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
        const int id = JInt(items[i], "itemid");
        if (!inRange(id) || (itemid != 0 && id != itemid) || JInt(items[i], "count") < 1) continue;
        const int left = JInt(items[i], "count") - 1;
        if (left > 0) {
            items[i]["count"] = left;
        } else {
            Json::Value removed;
            items.removeIndex(i, &removed);
        }
        return id;
    }
    return 0;
}

void CGameServer::HandleResumeHp(const SessionPtr& s, const Json::Value& m) {
    Json::Value& pets = s->record["Pets"];
    const int petPos = JInt(m, "petPos", -1);
    if (petPos < 0 || petPos >= static_cast<int>(pets.size()) || JInt(pets[petPos], "petid") <= 0)
        return Send(s, Result(CLI_RPG_RESUME_HP_USE_ITEM, 1));
    Json::Value& pet = pets[petPos];
    const int maxHp = JInt(data_.Pet(JInt(pet, "petid")), "maxHp") + JInt(pet, "maxHp");
    if (JInt(pet, "hp") >= maxHp) return Send(s, Result(CLI_RPG_RESUME_HP_USE_ITEM, 2));
    const int used = TakeItem(s->record, JInt(m, "itemid"), IsLifeItem);
    if (!used) return Send(s, Result(CLI_RPG_RESUME_HP_USE_ITEM, 3));
    pet["hp"] = std::min(maxHp, JInt(pet, "hp") + JInt(data_.Item(used), "addHp"));
    s->dirty = true;
    // The answer names the pet by its place in the legion, as the client looks it up.
    int legionPos = petPos;
    const Json::Value& legion = JMember(JMember(s->record, "Maps"), "junTuan");
    for (Json::ArrayIndex i = 0; i < legion.size(); ++i) {
        if (JInt(legion[i]) == petPos) legionPos = static_cast<int>(i);
    }
    Json::Value r = Result(CLI_RPG_RESUME_HP_USE_ITEM, 0);
    r["petPos"] = legionPos;
    r["playerId"] = s->playerId;
    r["hp"] = JInt(pet, "hp");
    SendPlayerUpdate(s);
    // Those fighting beside or against the player hear the pet's new life too.
    std::vector<SessionPtr> others;
    if (s->pvp) {
        auto it = byPlayer_.find(s->pvp->playerId(1 - s->pvp->SideOf(s->playerId)));
        if (it != byPlayer_.end() && it->second->pvp == s->pvp) others.push_back(it->second);
    } else if (s->mpve) {
        CGroupBattle::Fighters fighters;
        GroupFighters(*s->mpve, &others, &fighters);
    } else if (s->sides) {
        CSidesBattle::Fighters fighters;
        SidesFighters(*s->sides, &others, &fighters);
    }
    for (const SessionPtr& other : others) {
        if (other && other != s) Send(other, r);
    }
    Send(s, std::move(r));
}

void CGameServer::HandleResumeTiLi(const SessionPtr& s, const Json::Value& m) {
    Json::Value& pet = s->record["Pets"][0];
    if (JInt(pet, "petid") <= 0) return Send(s, Result(CLI_RPG_RESUME_TILI_USE_ITEM, 1));
    const int maxTiLi = JInt(data_.Pet(JInt(pet, "petid")), "maxTiLi") + JInt(pet, "maxTiLi");
    if (JInt(pet, "tiLi") >= maxTiLi) return Send(s, Result(CLI_RPG_RESUME_TILI_USE_ITEM, 2));
    const int used = TakeItem(s->record, JInt(m, "itemid"), IsStaminaItem);
    if (!used) return Send(s, Result(CLI_RPG_RESUME_TILI_USE_ITEM, 3));
    pet["tiLi"] = std::min(maxTiLi, JInt(pet, "tiLi") + JInt(data_.Item(used), "addTiLi"));
    s->dirty = true;
    Json::Value r = Result(CLI_RPG_RESUME_TILI_USE_ITEM, 0);
    r["tiLi"] = JInt(pet, "tiLi");
    SendPlayerUpdate(s);
    Send(s, std::move(r));
}

void CGameServer::HandleUseItem(const SessionPtr& s, const Json::Value& m) {
    const int itemId = JInt(m, "itemId");
    Json::Value r(Json::objectValue);
    r["cmd"] = CLI_RPG_USE_ITEM;
    r["itemId"] = itemId;
    Json::Value& pets = s->record["Pets"];
    const bool known = IsChest(itemId) || IsEgg(itemId);
    if (!known || (IsEgg(itemId) && static_cast<int>(pets.size()) >= kPetsMax) || InBattle(s)) {
        r["result"] = kCannotUse;
        return Send(s, std::move(r));
    }
    if (!TakeItem(s->record, itemId, IsChest(itemId) ? IsChest : IsEgg)) {
        r["result"] = kCannotUse;
        return Send(s, std::move(r));
    }
    if (IsChest(itemId)) {
        // A chest holds a few life potions of the smaller kinds.
        const int found = std::uniform_int_distribution<int>(30000, 30002)(rng_);
        const int count = std::uniform_int_distribution<int>(1, 3)(rng_);
        AddItem(s->record, found, count);
        r["baoXiang"] = 1;
        r["itemid"] = found;
        r["count"] = count;
    } else {
        // The egg hatches into a young pet of the first kind.
        const int petid = data_.FirstPetId();
        const Json::Value& row = data_.Pet(petid);
        Json::Value pet(Json::objectValue);
        pet["petid"] = petid;
        pet["name"] = JString(row, "name");
        for (const char* key : {"hp", "tiLi", "xiJin", "teShu"}) pet[key] = JInt(row, key);
        pet["lev"] = 1;
        pet["expe"] = 0;
        pets.append(pet);
        SendPets(s);
    }
    r["result"] = kUsed;
    s->dirty = true;
    SendPlayerUpdate(s);
    Send(s, std::move(r));
}

}  // namespace vesk::world::game
