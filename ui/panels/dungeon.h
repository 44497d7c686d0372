// Dungeons: the dungeon menu and the panels it leads to (the kind, the map, the terms and
// price of a new dungeon, joining one by number and password, the open dungeons, the
// members of one's own). Each panel is a CStaticUI that owns only its own fields and
// reaches the game through Host(). The last dungeon joined is kept in the local
// settings as "lastFuBen", whose password the settings file keeps sealed. Main thread
// only.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "ui/static_ui.h"

// [SECTION] CFuBenUI: the dungeon menu ("fubencmd.json", type 22)
class CFuBenUI : public CStaticUI {
public:
    static constexpr int kType = 22;
    static constexpr const char* kMenuFile = "fubencmd.json";
    static constexpr int kChangePwdItem = 7;
    CFuBenUI();
    void OnEndFromInput(std::string text) override;
};

// [SECTION] CCFuBenTypeUI: the dungeon kinds ("fubentypecmd.json", type 26)
class CCFuBenTypeUI : public CStaticUI {
public:
    static constexpr int kType = 26;
    static constexpr const char* kMenuFile = "fubentypecmd.json";
    // The small maps of a kind (its index in the menu), in the order they are offered.
    static std::vector<int> SmallMaps(int kind);
    static int BigMap(int kind);
    CCFuBenTypeUI();
};

// [SECTION] CCSelectMapUI: the maps of one kind (type 25)
class CCSelectMapUI : public CStaticUI {
public:
    static constexpr int kType = 25;
    // arg: {"kind", "bigMap", "smallMaps": [...]}.
    explicit CCSelectMapUI(const Json::Value& arg);
    CCSelectMapUI(int kind, int bigMap, const std::vector<int>& smallMaps);
    // The dungeon kind id of entry i of a kind.
    static int FuBenType(int kind, int i);

    int m_nBigMap = 0;
};

// [SECTION] CCreateMapFuBenUI: the terms and the price ("createmapfubencmd.json", type 23)
class CCreateMapFuBenUI : public CStaticUI {
public:
    static constexpr int kType = 23;
    static constexpr const char* kMenuFile = "createmapfubencmd.json";
    // arg: {"sid", "fuBenType", "bigMap"}.
    explicit CCreateMapFuBenUI(const Json::Value& arg);
    // The price of n players for time t of kind k, -1 when the terms are refused.
    static int Price(int n, int t, int k, bool vip);

    int m_nSmallMap = 0;
    int m_nBigMap = 0;
    int m_nFuBenType = 0;

private:
    void Create();
    void CLI_CREATE_FU_BEN(const Json::Value& msg);
    std::string Value(int item) const;
};

// [SECTION] CJionMapFuBenUI: joining one dungeon by its number and password
class CJionMapFuBenUI : public CStaticUI {
public:
    static constexpr int kType = 0;
    // arg: {"bianHao": the number, 0 to type it; "pwd": the known password}.
    explicit CJionMapFuBenUI(const Json::Value& arg);
    void OnEndFromInput(std::string text) override;

    int m_nBianHao = 0;
    std::string m_sPwd;

private:
    void JionFuBen();
    void CLI_JION_FU_BEN(const Json::Value& msg);
    std::string FocusedKey() const;
};

// [SECTION] CFuBenListUI: the open dungeons of one list kind (type 125)
class CFuBenListUI : public CStaticUI {
public:
    static constexpr int kType = 125;
    explicit CFuBenListUI(const Json::Value& arg);
    void OnOneRightSlide() override;

    int m_nKind = 0;

private:
    void CLI_FU_BEN_LIST(const Json::Value& msg);
};

// [SECTION] CFuBenMemberUI: the members of the player's own dungeon (type 125)
class CFuBenMemberUI : public CStaticUI {
public:
    static constexpr int kType = 125;
    CFuBenMemberUI();
    void OnOneRightSlide() override;

private:
    void CLI_FU_BEN_MEMBERS(const Json::Value& msg);
};

namespace vesk {
// Registers the dungeon panels.
void RegisterDungeonFamily();
// Registers the adventure panels: dungeons, the legion and arenas.
void RegisterAdventureFamily();
}  // namespace vesk
