/*
 * Finds a player's pets through two steps: a legion place gives an index, and the index gives an
 * entry of "Pets". Either step may lead nowhere, so callers must expect null or -1.
 */
#include "world/game/legion.h"

#include "net/json_safe.h"

namespace vesk::world::game {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;

int LegionSize(const Json::Value& record) {
    return static_cast<int>(JMember(JMember(record, "Maps"), "junTuan").size());
}

// The pointer leads into the record itself, so changes through it are kept; it is good only while
// that entry remains there.
Json::Value* LegionPet(Json::Value& record, int legionPos) {
    const Json::Value& legion = JMember(JMember(record, "Maps"), "junTuan");
    if (!legion.isArray() || legionPos < 0 || legionPos >= static_cast<int>(legion.size()))
        return nullptr;
    const int index = JInt(JAt(legion, legionPos), -1);
    Json::Value& pets = record["Pets"];
    if (!pets.isArray() || index < 0 || index >= static_cast<int>(pets.size())) return nullptr;
    Json::Value& pet = pets[index];
    if (!pet.isObject() || JInt(pet, "petid") <= 0) return nullptr;
    return &pet;
}

// Pass -1 to begin at the first place. With lives 0, 5, 0, 8, after 1 gives 3, and after 3 gives
// -1; the search does not wrap.
int NextLivingMember(Json::Value& record, int after) {
    const int count = LegionSize(record);
    for (int m = after + 1; m < count; ++m) {
        Json::Value* pet = LegionPet(record, m);
        if (pet && JInt(*pet, "hp") > 0) return m;
    }
    return -1;
}

int LivingLegionPets(const Json::Value& record) {
    const Json::Value& legion = JMember(JMember(record, "Maps"), "junTuan");
    const Json::Value& pets = JMember(record, "Pets");
    int living = 0;
    for (Json::ArrayIndex i = 0; legion.isArray() && i < legion.size(); ++i) {
        const Json::Value& pet = JAt(pets, JInt(legion[i], -1));
        if (JInt(pet, "petid") > 0 && JInt(pet, "hp") > 0) ++living;
    }
    return living;
}

int PetStat(const CGameData& data, const Json::Value& pet, const char* key) {
    return JInt(data.Pet(JInt(pet, "petid")), key) + JInt(pet, key);
}

}  // namespace vesk::world::game
