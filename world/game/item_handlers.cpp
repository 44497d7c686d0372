// The game server's answer to an item used from the inventory: a chest opens into
// what it held, a pet egg hatches. Items used elsewhere (life and stamina) have their
// own commands. Under the game lock, like every handler.
#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"

namespace vesk::world::game {

namespace {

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
