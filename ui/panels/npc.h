// The panels that deal with the world around the map: the NPC dialogue (accepting and
// handing in tasks), the task list, the searches for players, NPCs and groups on the
// map, the paid and sect travel, and the adventure menu. Each is a CStaticUI on its menu
// file or on items built at run time; they reach the connection, the player record and
// the tables through the game's host (ui/game_host.h). Main thread only.
#pragma once

#include <json/json.h>

#include <string>

#include "ui/game_host.h"
#include "ui/static_ui.h"

// [SECTION] COpenNpcUI: the dialogue with an NPC ("opennpccmd.json", type 62)
class COpenNpcUI : public CStaticUI {
public:
    static constexpr int kType = 62;
    static constexpr int kTasksMax = 10;
    // `npc` is the NPC the map stored from its move answer: {"name", "note", "sTaskId",
    // "rTaskId"}.
    explicit COpenNpcUI(const Json::Value& npc);
    void OnOneRightSlide() override;
    // What the player still lacks for task `taskId`; "" when it is complete.
    static std::string CheckTaskComplete(int taskId);

    int m_nSTaskId = 0;  // the task the NPC gives (0: none)
    int m_nRTaskId = 0;  // the task the NPC takes back (0: none)

private:
    void AcceptTask();
    void HandInTask();
};

// [SECTION] CTasksUI: the player's tasks (type 63)
class CTasksUI : public CStaticUI {
public:
    static constexpr int kType = 63;
    // The key that abandons the focused task, as a shake with a finger down does.
    static constexpr unsigned kRemoveKey = 23;
    CTasksUI();
    void OnOneChick(int) override {}
    void OnOneRightSlide() override {}
    void OnRock(bool fingerDown) override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    // The spoken line of one task entry of the player record.
    static std::string TaskLine(const Json::Value& entry);

private:
    void Remove();
};

// [SECTION] CRpgSearchtUI: the players on the map (type 58)
class CRpgSearchtUI : public CStaticUI {
public:
    static constexpr int kType = 58;
    static constexpr int kFriendsMax = 30;
    // The key that challenges the focused player, as a shake with a finger down does.
    static constexpr unsigned kChallengeKey = 139;
    CRpgSearchtUI();
    void OnOneRightSlide() override;
    void OnRock(bool fingerDown) override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    void CLI_RPG_SEARCH(const Json::Value& msg);
    void CLI_RPG_PK(const Json::Value& msg);

private:
    void Challenge();
};

// [SECTION] CRpgSearchtNpcUI: the NPCs, gates and sign-ups of the map (type 58)
class CRpgSearchtNpcUI : public CStaticUI {
public:
    static constexpr int kType = 58;
    CRpgSearchtNpcUI();
    void OnOneRightSlide() override {}
    void OnOneChick(int) override {}
    void CLI_RPG_SEARCH_NPC(const Json::Value& msg);
};

// [SECTION] CRpgSearchtGroupUI: the groups on the map (type 58)
class CRpgSearchtGroupUI : public CStaticUI {
public:
    static constexpr int kType = 58;
    CRpgSearchtGroupUI();
    void OnOneRightSlide() override;
    void CLI_RPG_SEARCH_GROUP(const Json::Value& msg);
};

// The answer of a travel request, shared by both travel panels.
void TransmitAnswer(const Json::Value& msg);

// [SECTION] CTransmitMapListUI: paid travel within one big map (type 120)
class CTransmitMapListUI : public CStaticUI {
public:
    static constexpr int kType = 120;
    explicit CTransmitMapListUI(int bigMap);
    void OnOneRightSlide() override;
    void CLI_TRANSMIT_LIST(const Json::Value& msg);

    int m_nBigMap;
};

// [SECTION] CTransmitMapUI: travel to the sect's maps (type 119)
class CTransmitMapUI : public CStaticUI {
public:
    static constexpr int kType = 119;
    // `arg` is {"maps": [map id...], "price": gold}, a map id holding the big map in its
    // low 32 bits and the small map in its high 32 bits.
    explicit CTransmitMapUI(const Json::Value& arg);
    void OnOneRightSlide() override;

    int m_nPrice = 0;
};

// [SECTION] CRpgUI: the adventure menu ("rpgcmd.json", type 55)
class CRpgUI : public CStaticUI {
public:
    static constexpr int kType = 55;
    CRpgUI();
};

// The big and small map of a travel map id.
inline int BigMapOf(uint64_t mapId) {
    return static_cast<int>(mapId & 0xffffffffu);
}
inline int SmallMapOf(uint64_t mapId) {
    return static_cast<int>(mapId >> 32);
}

namespace vesk {
// Registers the NPC, task, search and travel panels.
void RegisterNpcFamily();
}  // namespace vesk
