// Sects, membership and the hall: the sect hall, the information panel of a sect, the
// search and its results, the member list, the set-up panels (found, join, change) and
// the contribution table, with the helpers every sect panel shares (the live sect record
// in the player record, the master check, the joining fee, typed amounts read with range
// checks). The buildings and their services are in ui/panels/sect_buildings.h, the
// game-layer handlers of the sect commands in ui/panels/sect_game.cpp. Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/static_ui.h"

namespace vesk::shimen {

// The player's live sect record (null when none is loaded).
Json::Value& Record();
// "SheJiao"."shiMenId", the sect the player belongs to (0 for none).
int MyShiMenId();
// The player belongs to a sect and its record is loaded.
bool HasShiMen();
// The player is the master or the deputy of `record`.
bool IsZhangMen(const Json::Value& record);
// Like IsZhangMen, speaking "notZhangMen" when not.
bool CheckZhangMen(const Json::Value& record);
// The joining fee for a "baiShiGold": twice it, at least 100, at most 60000.
int JoinFee(int baiShiGold);
// A typed amount: the whole text (spaces around it allowed) one integer that fits an
// int. kEmpty for no text, kBad for anything else that is no such number.
enum class Amount { kOk, kEmpty, kBad };
Amount ReadAmount(const std::string& text, int* out);
// The name of the sect's level from "shiMenDaQi" ("" for a level the table lacks).
std::string LevelName(const Json::Value& record);
// The member entry of `playerId` in the record's "players", or null.
const Json::Value* MemberOf(const Json::Value& record, int playerId);
// Whole minutes from `now` until `end`, 0 when the end is not in the future.
int MinutesLeft(int64_t end, int64_t now);
// The contribution table's keys, by item of the contribution panel.
constexpr int kGongXianDuKeys = 16;
extern const char* const kGongXianDuKey[kGongXianDuKeys];

}  // namespace vesk::shimen

// [SECTION] CShiMenMenuPanel: a menu whose item texts are formats filled from a record
class CShiMenMenuPanel : public CStaticUI {
public:
    // Reads `menuFile` without speaking its unfilled formats; the panel fills them and
    // speaks the focus itself.
    CShiMenMenuPanel(const char* menuFile, int type);

protected:
    // The menu file's text of item `index` ("" when it has none).
    std::string Template(int index) const;
    void SetText(int index, const std::string& text);
    std::vector<std::string> m_vTemplates;
};

// [SECTION] CShiMenUI: the sect hall ("shimencmd.json", type 76)
class CShiMenUI : public CStaticUI {
public:
    static constexpr int kType = 76;
    static constexpr const char* kMenuFile = "shimencmd.json";
    CShiMenUI();
};

// [SECTION] CShiMenInfoUI: the information panel of one sect ("shimeninfocmd.json", 95)
class CShiMenInfoUI : public CShiMenMenuPanel {
public:
    static constexpr int kType = 95;
    static constexpr const char* kMenuFile = "shimeninfocmd.json";
    // A copy of `record`; a null one stands for the player's own sect.
    explicit CShiMenInfoUI(const Json::Value& record);
    void Refresh();

    Json::Value m_jRecord;
};

// [SECTION] CSearchiMenUI: the kinds of sect search ("searchshimencmd.json", type 139)
class CSearchiMenUI : public CStaticUI {
public:
    static constexpr int kType = 139;
    static constexpr const char* kMenuFile = "searchshimencmd.json";
    // Items before this one search without a number.
    static constexpr int kPlainKinds = 5;
    CSearchiMenUI();
    void OnEndFromInput(std::string text) override;

    bool m_bInput = false;
};

// [SECTION] CShiMenListUI: the results of one search (type 101)
class CShiMenListUI : public CStaticUI {
public:
    static constexpr int kType = 101;
    CShiMenListUI(int kind, int number);
    // The registry's row: {"kind", "number"}.
    explicit CShiMenListUI(const Json::Value& arg);

    Json::Value m_jSects;  // the records of the reply, by item
};

// [SECTION] CShiMenPlayersListUI: the members of the player's sect (type 83)
class CShiMenPlayersListUI : public CStaticUI {
public:
    static constexpr int kType = 83;
    static constexpr unsigned kExpelKey = 23;  // released with message 257
    CShiMenPlayersListUI();
    void OnUpdate(float dt) override;
    void OnRock(bool fingerDown) override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    void Rebuild();
    // Sends the expulsion of the focused member unless it is the player.
    void Expel();
};

// [SECTION] CShiMenSetupUI: found, join or change a sect ("shimensetupcmd.json", 77)
class CShiMenSetupUI : public CShiMenMenuPanel {
public:
    static constexpr int kType = 77;
    static constexpr const char* kMenuFile = "shimensetupcmd.json";
    CShiMenSetupUI();
};

// [SECTION] CCreateShiMenUI: found a sect ("createshimencmd.json", type 81)
class CCreateShiMenUI : public CStaticUI {
public:
    static constexpr int kType = 81;
    static constexpr const char* kMenuFile = "createshimencmd.json";
    static constexpr int kGoldAbove = 9999;
    CCreateShiMenUI();
    void Submit();
};

// [SECTION] CBaiShiUI: join a sect by number and password ("baishicmd.json", type 80)
class CBaiShiUI : public CStaticUI {
public:
    static constexpr int kType = 80;
    static constexpr const char* kMenuFile = "baishicmd.json";
    CBaiShiUI();
    void Submit();
};

// [SECTION] CChangeShiMenUI: change the password (0), the notice (1) or modes 2 and 3
// ("changeshimencmd.json", type 82)
class CChangeShiMenUI : public CStaticUI {
public:
    static constexpr int kType = 82;
    static constexpr const char* kMenuFile = "changeshimencmd.json";
    static constexpr int kMaxNotice = 139;
    explicit CChangeShiMenUI(int mode);
    void Submit();

    int m_nMode;
};

// [SECTION] CGongXianDuUI: the contribution table ("shimengongxianducmd.json", 122)
class CGongXianDuUI : public CShiMenMenuPanel {
public:
    static constexpr int kType = 122;
    static constexpr const char* kMenuFile = "shimengongxianducmd.json";
    static constexpr int kMaxSet = 20000;
    static constexpr int kMinToExchange = 10;
    // View mode reads a copy of `record` (null: the player's own); set mode works on
    // the live record.
    CGongXianDuUI(bool viewMode, const Json::Value& record = Json::Value());
    void OnEndFromInput(std::string text) override;
    void Refresh(int index);
    // Armed on the focused item. Moving the focus starts the press counter over, which
    // disarms, also when the focus comes back.
    bool Armed() const { return m_nArmedAt >= 0 && m_nArmedAt == m_nFocus && m_nPress > 0; }
    void Arm();
    void Disarm();
    const Json::Value& Table() const;

    bool m_bView;
    Json::Value m_jCopy;
    int m_nArmedAt = -1;
    int m_nPending = -1;

private:
    void ActView();
    void ActSet();
    bool m_bInput = false;
};

// [SECTION] CShiMenTabList: a list of names and notes read from a file; the rooms
// (CMiShiTabUI, "mishitabcmd.json", 70) and the farm (CYuShouChaoTabUI,
// "yushouchaocmd.json", 71) are two rows of it
class CShiMenTabList : public CStaticUI {
public:
    CShiMenTabList(const char* file, int type);
};

namespace vesk {
// Registers the sect panels of both files and the sect commands' game-layer handlers.
void RegisterShiMenFamily();
// The rows of ui/panels/sect_buildings.cpp.
void AddShiMenBuildingPanels();
}  // namespace vesk
