// The game data tables (items, pets, monsters, tasks, skill tabs, levels, skill cards),
// read by Init() when the game starts. Owned by the game layer; main thread only.
// Lookups of absent entries give a null value; a missing file leaves its table null.
#pragma once

#include <json/json.h>

#include <map>
#include <string>

class CRes {
public:
    // Reads every table ("itemscmd.json" then "dropitems.json" into the item map; an
    // entry of the second file replaces one of the first with the same "itemid").
    void Init();

    Json::Value& GetPets(int id);
    Json::Value& GetMonster(int id);
    Json::Value& GetTasks(int id);
    Json::Value& GetSkillTabCmd(int id);
    // The item of `id` from the item map.
    Json::Value& GetItems(int id);
    const std::map<int, Json::Value>& Items() const { return m_hItems; }

    Json::Value& GetLevel() { return m_hLevel; }
    Json::Value& GetSkillCards() { return m_hSkillCards; }

private:
    void AddItems(const char* file);
    // The member `id` (in decimal) of an object table, or a null value.
    Json::Value& Lookup(Json::Value& table, int id);

    std::map<int, Json::Value> m_hItems;
    Json::Value m_hPets;
    Json::Value m_hMonster;
    Json::Value m_hTasks;
    Json::Value m_hSkillTabCmd;
    Json::Value m_hLevel;
    Json::Value m_hSkillCards;
    Json::Value m_hNull;  // handed out for absent entries; reset before each use
};

// Gold amounts for speech: up to 999 as they are, then "1.50K", "2.50M", "1.00E".
std::string FormatGold(int amount);

// An id digit by digit for speech: 12345 becomes "1 2 3 4 5 ".
std::string FormatId(int id);

// Drops the null entries of an array in place, keeping the order of the rest.
// Anything but an array is left alone.
void ResortJson(Json::Value& array);
