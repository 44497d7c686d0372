/*
 * Loads the game's JSON tables, looks entries up by numeric id, and formats amounts and ids for
 * speech. Items from two files merge into one map, while the other tables stay as parsed JSON and
 * are searched through Lookup. The getters return references into this shared data, so a caller's
 * edit shows in later lookups, and references must not be kept across another Init.
 */
#include "data/res.h"

#include "data/datafile.h"
#include "data/format.h"
#include "net/json_safe.h"

void CRes::AddItems(const char* file) {
    Json::Value list;
    ReadFileToJson(file, list, true);
    for (Json::ArrayIndex i = 0; i < NetE::JSize(list); ++i) {
        const Json::Value& item = list[i];
        if (!item.isObject() || !NetE::JHas(item, "itemid")) continue;
        m_hItems[NetE::JInt(item, "itemid")] = item;
    }
}

void CRes::Init() {
    m_hItems.clear();
    AddItems("itemscmd.json");
    AddItems("dropitems.json");
    ReadFileToJson("pet.json", m_hPets, true);
    ReadFileToJson("monster.json", m_hMonster, true);
    ReadFileToJson("tasks.json", m_hTasks, true);
    ReadFileToJson("skilltabcmd.json", m_hSkillTabCmd, true);
    ReadFileToJson("level.json", m_hLevel, true);
    ReadFileToJson("skillcards.json", m_hSkillCards, true);
}

Json::Value& CRes::Lookup(Json::Value& table, int id) {
    if (table.isObject()) {
        std::string key = std::to_string(id);
        // Membership is tested first because operator[] on a mutable Json::Value would insert a
        // null entry for an unknown id.
        if (table.isMember(key)) return table[key];
    }
    // Two absent lookups return the same object, so whatever a caller wrote into it is wiped here.
    m_hNull = Json::Value();
    return m_hNull;
}

Json::Value& CRes::GetPets(int id) {
    return Lookup(m_hPets, id);
}
Json::Value& CRes::GetMonster(int id) {
    return Lookup(m_hMonster, id);
}
Json::Value& CRes::GetTasks(int id) {
    return Lookup(m_hTasks, id);
}
Json::Value& CRes::GetSkillTabCmd(int id) {
    return Lookup(m_hSkillTabCmd, id);
}

Json::Value& CRes::GetItems(int id) {
    auto it = m_hItems.find(id);
    if (it != m_hItems.end()) return it->second;
    m_hNull = Json::Value();
    return m_hNull;
}

std::string FormatGold(int amount) {
    // Negative amounts also end here, so -5000 stays "-5000".
    if (amount <= 999) return vesk::Format("%d", amount);
    // Single precision, as the amounts have always been spoken.
    if (amount < 1000000) return vesk::Format("%.2fK", static_cast<float>(amount) / 1000.0f);
    if (amount < 1000000000) return vesk::Format("%.2fM", static_cast<float>(amount) / 1000000.0f);
    return vesk::Format("%.2fE", static_cast<float>(amount) / 1000000000.0f);
}

std::string FormatId(int id) {
    std::string digits = std::to_string(id);
    std::string out;
    out.reserve(digits.size() * 2);
    for (char c : digits) {
        out += c;
        out += ' ';
    }
    return out;
}

void ResortJson(Json::Value& array) {
    if (!array.isArray()) return;
    Json::Value kept(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        if (!array[i].isNull()) kept.append(array[i]);
    }
    // The swap keeps the caller's reference valid: [1, null, 2] becomes [1, 2] in the same object.
    array.swap(kept);
}
