#include "world/game/game_data.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "net/json_safe.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

bool ReadJson(const std::string& path, Json::Value* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    if (!NetE::JParse(text.str(), out, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

// Rows of an object keyed by id, or of an array whose rows carry `idKey`.
void IndexRows(const Json::Value& doc, const char* idKey, std::map<int, Json::Value>* table) {
    if (doc.isArray() || doc.isObject()) {
        for (const Json::Value& row : doc) {
            int id = JInt(row, idKey);
            if (id != 0 && row.isObject()) (*table)[id] = row;
        }
    }
}

}  // namespace

const Json::Value& CGameData::Row(const std::map<int, Json::Value>& table, int id) {
    static const Json::Value kNull;
    auto it = table.find(id);
    return it == table.end() ? kNull : it->second;
}

bool CGameData::Load(const std::string& resDir, std::string* error) {
    struct Table {
        const char* file;
        const char* idKey;
        std::map<int, Json::Value>* rows;
    } tables[] = {
        {"pet.json", "petid", &pets_},        {"monster.json", "id", &monsters_},
        {"itemscmd.json", "itemid", &items_}, {"dropitems.json", "itemid", &items_},
        {"tasks.json", "taskId", &tasks_},    {"skilltabcmd.json", "id", &skills_},
    };
    for (const Table& t : tables) {
        Json::Value doc;
        if (!ReadJson(resDir + "/" + t.file, &doc, error)) return false;
        IndexRows(doc, t.idKey, t.rows);
        if (t.rows->empty()) {
            *error = std::string(t.file) + " holds no rows";
            return false;
        }
    }
    // The sect furnace's fusions; a world without the file fuses nothing.
    Json::Value fusions;
    std::string noFusions;
    if (ReadJson(resDir + "/ronghedanyao.json", &fusions, &noFusions)) {
        IndexRows(fusions, "id", &fusions_);
    }
    words_.Load(resDir);
    Json::Value levels, names;
    if (!ReadJson(resDir + "/level.json", &levels, error)) return false;
    if (!ReadJson(resDir + "/mapinfo.json", &names, error)) return false;
    levels_.clear();
    for (const Json::Value& row : levels) levels_.push_back(JInt(JAt(row, 0)));
    firstPet_ = pets_.begin()->first;
    LayOut(names);
    if (maps_.empty()) {
        *error = "mapinfo.json names no maps";
        return false;
    }
    return true;
}

int CGameData::LevelFor(int expe) const {
    int level = 1;
    for (size_t n = 1; n + 1 < levels_.size(); ++n) {
        if (expe >= levels_[n]) level = static_cast<int>(n);
    }
    return std::max(level, 1);
}

const MapLayout* CGameData::Map(int bigMap, int smallMap) const {
    for (const MapLayout& m : maps_) {
        if (m.bigMap == bigMap && m.smallMap == smallMap) return &m;
    }
    return nullptr;
}

// The maps are laid out from the tables: big map 0 is the town (a guide and the road
// out), every other big map is a chain of small maps joined by gates at both ends.
// Each adventure map has a task NPC, monsters of its big map (the weaker ones on the
// first small maps), the formation sign-up on its second small map, the examination
// sign-up on its third and the big map's strongest monster as a boss on its last.
// Small maps with an odd number fight the real-time battle.
void CGameData::LayOut(const Json::Value& mapNames) {
    maps_.clear();
    const int bigCount = static_cast<int>(mapNames.size());
    auto smallCount = [&](int big) { return static_cast<int>(JAt(mapNames, big).size()); };
    // Monsters of each big map, weakest first.
    std::map<int, std::vector<int>> byBig;
    for (const auto& [id, row] : monsters_) byBig[JInt(row, "bigMap")].push_back(id);
    for (auto& [big, ids] : byBig) {
        std::sort(ids.begin(), ids.end(),
                  [&](int a, int b) { return JInt(Monster(a), "lev") < JInt(Monster(b), "lev"); });
    }
    std::map<int, std::vector<int>> tasksByBig;
    for (const auto& [id, row] : tasks_) tasksByBig[JInt(row, "bigMap")].push_back(id);

    auto gate = [](MapSpot* spot, int big, int small, int pos) {
        spot->transmit = Json::Value(Json::objectValue);
        spot->transmit["bigMap"] = big;
        spot->transmit["smallMap"] = small;
        spot->transmitPos = pos;
    };
    auto npc = [](MapSpot* spot, const std::string& name, const std::string& note, int task) {
        spot->npc = Json::Value(Json::objectValue);
        spot->npc["name"] = name;
        spot->npc["note"] = note;
        spot->npc["sTaskId"] = task;
        spot->npc["rTaskId"] = task;
    };
    auto lastSmall = [&](int big) { return std::max(smallCount(big) - 1, 0); };

    for (int big = 0; big < bigCount; ++big) {
        for (int small = 0; small < smallCount(big); ++small) {
            MapLayout m;
            m.bigMap = big;
            m.smallMap = small;
            m.name = JString(JAt(JAt(mapNames, big), small));
            if (big == 0) {
                m.spots.resize(kTownLength);
                npc(&m.spots[1], "Town guide",
                    "Slide up to walk, down to go back; the road out "
                    "starts at the end of the square",
                    0);
                if (small + 1 < smallCount(0))
                    gate(&m.spots[kTownLength - 1], 0, small + 1, 0);
                else if (bigCount > 1)
                    gate(&m.spots[kTownLength - 1], 1, 0, 0);
                if (small > 0) gate(&m.spots[0], 0, small - 1, kTownLength - 1);
                maps_.push_back(std::move(m));
                continue;
            }
            m.fastBattles = small % 2 == 1;
            m.spots.resize(kMapLength);
            const int last = kMapLength - 1;
            // Gates: back at position 0, on at the last position.
            if (small > 0)
                gate(&m.spots[0], big, small - 1, last);
            else if (big == 1)
                gate(&m.spots[0], 0, lastSmall(0), kTownLength - 1);
            else
                gate(&m.spots[0], big - 1, lastSmall(big - 1), last);
            if (small < lastSmall(big))
                gate(&m.spots[last], big, small + 1, 0);
            else if (big + 1 < bigCount)
                gate(&m.spots[last], big + 1, 0, 0);
            // The task NPC of this small map, when the big map has a task for it.
            const std::vector<int>& tasks = tasksByBig[big];
            if (small < static_cast<int>(tasks.size())) {
                int task = tasks[small];
                npc(&m.spots[2], "Wanderer of " + m.name, JString(Task(task), "note"), task);
            }
            if (small == 1) {
                m.spots[4].zhenFa = Json::Value(Json::objectValue);
                m.spots[4].zhenFa["name"] = "Formation master";
                m.spots[4].zhenFa["needItemName"] = "50 gold";
            }
            if (small == 2) {
                m.spots[4].kaoJi = Json::Value(Json::objectValue);
                m.spots[4].kaoJi["name"] = "Examiner";
                m.spots[4].kaoJi["needItemName"] = "50 gold";
            }
            const std::vector<int>& kinds = byBig[big];
            if (!kinds.empty()) {
                const int n = static_cast<int>(kinds.size());
                for (int pos = 1; pos < last; ++pos) {
                    MapSpot& spot = m.spots[pos];
                    if (pos % 2 == 0 || !spot.npc.isNull() || !spot.zhenFa.isNull() ||
                        !spot.kaoJi.isNull())
                        continue;
                    // Stronger kinds further on; every fourth spot holds a pair.
                    int kind = std::min(
                        n - 1, small * n / std::max(smallCount(big), 1) + (pos > last / 2 ? 1 : 0));
                    spot.monsters.push_back(kinds[kind]);
                    if (pos % 4 == 3) spot.monsters.push_back(kinds[std::max(kind - 1, 0)]);
                }
                if (small == lastSmall(big)) {
                    MapSpot& lair = m.spots[last - 1];
                    lair.monsters = {kinds[n - 1]};
                    lair.bossId = kinds[n - 1];
                }
            }
            maps_.push_back(std::move(m));
        }
    }
}

}  // namespace vesk::world::game
