// CMapGame: the game layer's side of the map: the dungeon id, the territory object, the
// life-restoring item list, and the handlers of the server messages the game layer takes
// whatever panel is open (joining a map, tasks, territory war news). The map state and
// room type, leaving a map and the routing of battle starts belong to the session. The
// map family's state on the game layer (MapGame()). Main thread only.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>


class CMapGame {
public:
    // Asks to join the map (the lobby's first game item and the gates do this).
    void JoinMap();

    // [SECTION] Life-restoring items.
    struct ResumeHpItem {
        int itemId = 0;
        std::string text;
    };
    // Rebuilds the list from Items (ids 30000 to 30010, in Items order).
    void RefuResumeHpItems();
    // Selects entry i and speaks it, when it is in the list and not selected already.
    void SelectResumeHpItem(int i);
    const std::vector<ResumeHpItem>& ResumeHpItems() const { return m_vResumeHpItems; }
    int SelectedResumeHpItem() const { return m_nResumeHpSelect; }

    int m_nFuBenId = 0;     // the dungeon the map belongs to, 0 outside dungeons
    // Automatic play as the world last answered it; the world keeps it between battles.
    bool m_bAutoPlay = false;
    Json::Value m_jLingDi;  // the territory object of the current map

    // The game-layer handlers of the map's commands.
    void CLI_RPG_JION_MAP(Json::Value& msg);
    void CLI_RPG_REQUEST_TASK(Json::Value& msg);
    void CLI_RPG_COMPLETE_TASK(Json::Value& msg);
    void CLI_RPG_LINGDI_XUANZHAN(Json::Value& msg);
    void CLI_RPG_LINGDI_ZHANDOU(Json::Value& msg);
private:
    // Replaces the territory object when the message is about the current map.
    void TakeLingDi(const Json::Value& msg);
    void Broadcast(const std::string& line);

    std::vector<ResumeHpItem> m_vResumeHpItems;
    int m_nResumeHpSelect = -1;
};

// The map family's state on the game layer in force.
CMapGame& MapGame();
