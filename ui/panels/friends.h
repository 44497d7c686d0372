// Friends, groups and marriage: the game-layer handlers of the social commands (friends
// added, groups joined and left, proposals, weddings and the couple's requests, which
// land in the broadcast history as events) and the panels that list friends and group
// members, create and join groups, propose, use the couple's functions and answer an
// event. Friend and group data live in the player record. Main thread only.
#pragma once

#include <json/json.h>

#include <string>

#include "ui/static_ui.h"

// [SECTION] CFriendsGame: the game-layer handlers of the family
class CFriendsGame {
public:
    // Couple requests that arrive as events in the broadcast history ("sysEvent").
    static constexpr int kEventProposal = 1;
    static constexpr int kEventPetSwitch = 2;
    static constexpr int kEventAltar = 3;

    static void CLI_ADD_FRIEND(Json::Value& msg);
    static void CLI_JION_GROUP(Json::Value& msg);
    static void CLI_QUIT_GROUP(Json::Value& msg);
    static void CLI_HUNYIN_QIU(Json::Value& msg);
    static void CLI_HUNYIN_YING(Json::Value& msg);
    static void CLI_HUNYIN_STATE(Json::Value& msg);
    static void CLI_FUQI_SWITCH_QUERY(Json::Value& msg);
    static void CLI_FUQI_SWITCH_RELAY(Json::Value& msg);
    static void CLI_FUQI_LINGTAI_QUERY(Json::Value& msg);
    static void CLI_FUQI_LINGTAI_RELAY(Json::Value& msg);
};

// A player's name as "girl" (sex 0) or "man" words it.
std::string SexedName(const std::string& name, int sex);

// [SECTION] CFriendListUI: the friend list (type 29), built from the record's FriendList
class CFriendListUI : public CStaticUI {
public:
    static constexpr int kType = 29;
    static constexpr size_t kMaxChars = 120;
    CFriendListUI();
    ~CFriendListUI() override;
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
    void OnEndFromInput(std::string text) override;
    void OnUpdate(float dt) override;
    void CLI_REMOVE_FRIEND(Json::Value& msg);

    bool m_bInputOpen = false;
    int m_nTargetId = 0;
};

// [SECTION] CGroupUI: the group menu ("groupcmd.json", type 60)
class CGroupUI : public CStaticUI {
public:
    static constexpr int kType = 60;
    static constexpr const char* kMenuFile = "groupcmd.json";
    CGroupUI();
    void OnOneRightSlide() override;
    void OnEndFromInput(std::string text) override;
    void OnUpdate(float dt) override;
    void CLI_CREATE_GROUP(Json::Value& msg);

    std::string m_strTemplate;  // item 0's text, one "%d" for the group id
    int m_nShownId = 0;

private:
    void ShowGroupId(int id);
};

// [SECTION] CGroupListUI: the group's members (type 61), built from GroupMembers
class CGroupListUI : public CStaticUI {
public:
    static constexpr int kType = 61;
    static constexpr unsigned kDeleteKey = 23;
    CGroupListUI();
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
    void OnRock(bool fingerDown) override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    void OnUpdate(float dt) override;
};

// [SECTION] CCreateGroupUI: a new group's bounds ("creategroupcmd.json", type 72)
class CCreateGroupUI : public CStaticUI {
public:
    static constexpr int kType = 72;
    static constexpr const char* kMenuFile = "creategroupcmd.json";
    CCreateGroupUI();
    void OnOneRightSlide() override;
};

// [SECTION] CQiuHunUI: a proposal with a ring ("qiuhuncmd.json", type 126)
class CQiuHunUI : public CStaticUI {
public:
    static constexpr int kType = 126;
    static constexpr const char* kMenuFile = "qiuhuncmd.json";
    static constexpr int kRings[] = {14002, 14003, 14004, 14005, 14006, 14007};
    // The leading pet must be of a later form than this to marry.
    static constexpr int kMinPetId = 100020;
    explicit CQiuHunUI(int playerId = 0);
    explicit CQiuHunUI(const Json::Value& arg);
    void OnOneRightSlide() override;

    int m_nPlayerId;
};

// [SECTION] CFuQiUI: the couple's functions ("fuqicmd.json", type 127)
class CFuQiUI : public CStaticUI {
public:
    static constexpr int kType = 127;
    static constexpr const char* kMenuFile = "fuqicmd.json";
    CFuQiUI();
    void OnOneRightSlide() override;
};

// [SECTION] CSysEventUI: refuse or accept a couple's request (type 125)
class CSysEventUI : public CStaticUI {
public:
    static constexpr int kType = 125;
    explicit CSysEventUI(const Json::Value& value);
    void OnOneRightSlide() override;

    Json::Value m_jValue;
};

namespace vesk {
// Registers the friends, groups and marriage panels and their game-layer handlers.
void RegisterFriendsFamily();
}  // namespace vesk
