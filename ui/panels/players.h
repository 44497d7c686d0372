// The player action menus and the personal space: the small menus a right slide on a
// player in a spoken list opens (write, befriend, hear the profile, report, propose,
// remove a friend), the profile of another player as the world tells it, the personal
// space menu and the player's own sheet. All are menu panels; replies reach them through
// the panel stack. Main thread only.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "ui/static_ui.h"

// [SECTION] CPlayerMenu: what the action menus share
class CPlayerMenu : public CStaticUI {
public:
    static constexpr int kType = 117;
    // A friend list holding more entries than this is full.
    static constexpr int kMaxFriends = 29;
    static constexpr size_t kMaxChars = 120;

    // The actions an item may have.
    enum Act { kNone, kPrivate, kAddFriend, kView, kReport, kPropose, kRemoveFriend };

    CPlayerMenu(const char* menuFile, std::vector<Act> acts, const Json::Value& arg);
    ~CPlayerMenu() override;
    void OnOneRightSlide() override;
    void OnEndFromInput(std::string text) override;
    void CLI_CHAT_JU_BAO(Json::Value& msg);

    bool m_bInputOpen = false;
    int m_nTargetId = 0;
    int m_nMessNum = 0;  // the chat entry's "count", the message a report names

protected:
    // The action of the focused item (the menu file's position it came from).
    Act FocusedAct() const;
    virtual void OnRemoveFriend() {}
    std::vector<Act> m_vActs;       // by menu file position
    std::vector<int> m_vPositions;  // shown item -> menu file position
};

// [SECTION] CMoreOperaUI: on a public chat line ("moreopera.json")
class CMoreOperaUI : public CPlayerMenu {
public:
    static constexpr const char* kMenuFile = "moreopera.json";
    static constexpr unsigned kDeleteKey = 23;
    CMoreOperaUI(int playerId, int count);
    explicit CMoreOperaUI(const Json::Value& arg);
    void OnRock(bool fingerDown) override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
};

// [SECTION] CMoreOpera1UI: on a group, sect or map line, or a group member ("moreopera1.json")
class CMoreOpera1UI : public CPlayerMenu {
public:
    static constexpr const char* kMenuFile = "moreopera1.json";
    explicit CMoreOpera1UI(const Json::Value& arg = Json::Value());
};

// [SECTION] CMoreOpera2UI: on a private chat line ("moreopera2.json")
class CMoreOpera2UI : public CPlayerMenu {
public:
    static constexpr const char* kMenuFile = "moreopera2.json";
    explicit CMoreOpera2UI(const Json::Value& arg = Json::Value());
};

// [SECTION] CMoreOpera3UI: on a friend ("moreopera3.json")
class CMoreOpera3UI : public CPlayerMenu {
public:
    static constexpr const char* kMenuFile = "moreopera3.json";
    explicit CMoreOpera3UI(const Json::Value& arg = Json::Value());

    std::string m_strName;

protected:
    void OnRemoveFriend() override;
};

// [SECTION] CViewPlayerUI: another player's profile (type 118)
class CViewPlayerUI : public CStaticUI {
public:
    static constexpr int kType = 118;
    explicit CViewPlayerUI(int playerId = 0);
    explicit CViewPlayerUI(const Json::Value& arg);
    void OnOneRightSlide() override {}
    void CLI_VIEW_PLAYER(Json::Value& msg);

    int m_nPlayerId;
};

// [SECTION] CMySpaceUI: the personal space ("myspacecmd.json", type 39)
class CMySpaceUI : public CStaticUI {
public:
    static constexpr int kType = 39;
    static constexpr const char* kMenuFile = "myspacecmd.json";
    static constexpr int kMaxRenamePrice = 1000000;
    CMySpaceUI();
    void OnOneRightSlide() override;
};

// [SECTION] CMyInfoUI: the player's own sheet ("myinfocmd.json", type 31)
class CMyInfoUI : public CStaticUI {
public:
    static constexpr int kType = 31;
    static constexpr const char* kMenuFile = "myinfocmd.json";
    static constexpr size_t kMaxNumberChars = 20;
    CMyInfoUI();
    void OnOneRightSlide() override;
    void OnEndFromInput(std::string text) override;
    void CLI_JIN_ZHI_VIEW(Json::Value& msg);
    void CLI_XUN_ZHANG_DUI_HUAN(Json::Value& msg);

    std::string m_strTemplate13;  // item 13's text before formatting
};

namespace vesk {
// Registers the action menus and the personal space panels.
void RegisterPlayersFamily();
}  // namespace vesk
