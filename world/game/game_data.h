// The world's game data: the tables of the data files (pets, monsters, items, tasks,
// skills, map names) and the maps laid out from them. Loaded once before the server
// starts; read-only afterwards, so any thread may read it.
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "proto/command_table.h"
#include "world/word_filter.h"

namespace vesk::world::game {

// The world names the game's commands as the client does (CLI_RPG_MOVE).
using namespace vesk::cmd;

// Item id ranges the map and battle use.
inline bool IsLifeItem(int id) {
    return id >= 30000 && id <= 30010;
}
inline bool IsStaminaItem(int id) {
    return id >= 30100 && id <= 30110;
}

// What stands at one position of a map. Null members mean "nothing of that kind".
struct MapSpot {
    Json::Value npc;            // {"name", "note", "sTaskId", "rTaskId"}
    Json::Value transmit;       // {"bigMap", "smallMap"}: the gate's destination
    int transmitPos = 0;        // where the gate leads to on its destination
    Json::Value zhenFa;         // formation sign-up NPC {"name", "needItemName"}
    Json::Value kaoJi;          // examination sign-up NPC {"name", "needItemName"}
    std::vector<int> monsters;  // monster ids, in the order they fight
    int bossId = 0;             // a boss among the monsters (its id), 0 for none
};

struct MapLayout {
    int bigMap = 0;
    int smallMap = 0;
    std::string name;
    bool fastBattles = false;    // monsters here fight the real-time battle
    std::vector<MapSpot> spots;  // index = position
};

class CGameData {
public:
    // Reads the tables from the data file folder and lays out the maps. False with
    // a reason when a table is missing or malformed.
    bool Load(const std::string& resDir, std::string* error);

    // Table rows by id; a null value when there is none.
    const Json::Value& Pet(int petid) const { return Row(pets_, petid); }
    const Json::Value& Monster(int id) const { return Row(monsters_, id); }
    const Json::Value& Item(int itemid) const { return Row(items_, itemid); }
    const Json::Value& Task(int taskId) const { return Row(tasks_, taskId); }
    const Json::Value& Skill(int id) const { return Row(skills_, id); }
    // A pill fusion of the sect furnace ("ronghedanyao.json", optional).
    const Json::Value& Fusion(int id) const { return Row(fusions_, id); }

    // The word filter of typed texts (world/word_filter.h), from the same folder;
    // without its files nothing is forbidden.
    std::string Masked(const std::string& text) const { return words_.Masked(text); }
    bool NameAcceptable(const std::string& name) const { return words_.NameAcceptable(name); }

    const MapLayout* Map(int bigMap, int smallMap) const;
    // The first pet species a new role gets.
    int FirstPetId() const { return firstPet_; }
    // The level reached with `expe` experience (1 at least).
    int LevelFor(int expe) const;

    static constexpr int kTownLength = 6;
    static constexpr int kMapLength = 12;

private:
    static const Json::Value& Row(const std::map<int, Json::Value>& table, int id);
    void LayOut(const Json::Value& mapNames);

    std::map<int, Json::Value> pets_, monsters_, items_, tasks_, skills_, fusions_;
    CWorldWords words_;
    std::vector<int> levels_;  // experience needed for level n
    std::vector<MapLayout> maps_;
    int firstPet_ = 0;
};

}  // namespace vesk::world::game
