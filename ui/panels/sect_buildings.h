// Sect buildings and their services: the building menu, the warehouse gift, the building
// panels and the price panels (each a row of a table that configures one shared panel),
// the resource buildings, the rooms and boosts, and the service panels opened from the
// sect information panel. They read the sect record of ui/panels/sect.h. Main thread only.
#pragma once

#include <json/json.h>

#include <string>

#include "ui/panels/sect.h"

// [SECTION] CShiMenPricePanel: every price panel, configured by a row of kPriceRows
class CShiMenPricePanel : public CStaticUI {
public:
    struct Config {
        const char* name;  // the panel's registered name
        int type;
        const char* menuFile;
        int cmd;
        int numbers;          // 2: members' and others' prices; 1: one number
        const char* argKey;   // the request field that carries the panel's argument
        bool resource;        // adds "opera" 1 and "itemid"; closes the product list too
        int max;              // -1: a negative number is sent as 0; else 0..max or refused
        const char* fields[2];  // the request fields of the numbers
    };
    // The row named `name` (null when there is none).
    static const Config* Find(const std::string& name);

    CShiMenPricePanel(const Config& config, int arg = 0, int itemId = 0);
    void Submit();

    const Config& m_config;
    int m_nArg;
    int m_nItemId;
};

// [SECTION] CShiMenBuildPanel: the building panels, configured by a row of kBuildRows
class CShiMenBuildPanel : public CStaticUI {
public:
    struct Config {
        const char* name;
        int type;
        const char* menuFile;
        int buildCmd;          // 0: every item opens the price panel with its index
        int needItem;          // an item the build needs (0: none)
        const char* pricePanel;
        int priceCmd;
        bool threeReplies;     // build reply 1 and others speak apart
    };
    static const Config* Find(const std::string& name);

    explicit CShiMenBuildPanel(const Config& config);

    const Config& m_config;
};

// [SECTION] CBuildShiMenUI: the building menu ("buildshimencmd.json", type 78)
class CBuildShiMenUI : public CStaticUI {
public:
    static constexpr int kType = 78;
    static constexpr const char* kMenuFile = "buildshimencmd.json";
    CBuildShiMenUI();
};

// [SECTION] CBuCangUI: a gift of gold to the warehouse ("bucangcmd.json", type 102)
class CBuCangUI : public CStaticUI {
public:
    static constexpr int kType = 102;
    static constexpr const char* kMenuFile = "bucangcmd.json";
    explicit CBuCangUI(int operaType);
    void Submit();

    int m_nOperaType;
};

// [SECTION] CShiMenBuildMiShiUI: the rooms and the two boosts ("shimenbuildmishicmd.json")
class CShiMenBuildMiShiUI : public CStaticUI {
public:
    static constexpr int kType = 109;
    static constexpr const char* kMenuFile = "shimenbuildmishicmd.json";
    static constexpr int kRooms = 5;
    static constexpr int kBoostGoldAbove = 999999;
    CShiMenBuildMiShiUI();
};

// [SECTION] CBuildResUI: the three resource buildings' works ("buildrescmd.json", 79)
class CBuildResUI : public CStaticUI {
public:
    static constexpr int kType = 79;
    static constexpr const char* kMenuFile = "buildrescmd.json";
    explicit CBuildResUI(int kind);

    int m_nKind;
};

// [SECTION] CSelectBuildResUI: the products of one resource building (type 103)
class CSelectBuildResUI : public CStaticUI {
public:
    static constexpr int kType = 103;
    // The resource menu of kind 0, 1, 2, and the building's key in the sect record.
    static const char* MenuOf(int kind);
    static const char* BuildingOf(int kind);
    CSelectBuildResUI(int kind, int opera);

    int m_nKind;
    int m_nOpera;
};

// [SECTION] CSelectBuyResUI: buy the products of one resource building (type 104)
class CSelectBuyResUI : public CStaticUI {
public:
    static constexpr int kType = 104;
    CSelectBuyResUI(const Json::Value& record, int kind);
    void Rebuild(int mode);

    Json::Value m_jRecord;
    int m_nKind;
};

// [SECTION] CShiMenMiShiUI: the rooms in use ("shimenmishicmd.json", type 113)
class CShiMenMiShiUI : public CShiMenMenuPanel {
public:
    static constexpr int kType = 113;
    static constexpr const char* kMenuFile = "shimenmishicmd.json";
    explicit CShiMenMiShiUI(const Json::Value& record);

    int m_nShiMenId;
};

// [SECTION] CShiMenUsePanel: the cauldron (CHunYuanZhenDingUI) and the refining room
// (CXiLianGeUI), rows of one panel on their menus of items
class CShiMenUsePanel : public CStaticUI {
public:
    struct Config {
        const char* name;
        int type;
        const char* menuFile;
        int useType;  // "type" of the request
    };
    static const Config* Find(const std::string& name);
    CShiMenUsePanel(const Config& config, int shiMenId);

    const Config& m_config;
    int m_nShiMenId;
};

// [SECTION] CShiMenSyghUI: the pet treatments ("shimenshengyuguanghuicmd.json", 116)
class CShiMenSyghUI : public CShiMenMenuPanel {
public:
    static constexpr int kType = 116;
    static constexpr const char* kMenuFile = "shimenshengyuguanghuicmd.json";
    static constexpr int kGoldAtLeast = 100;
    explicit CShiMenSyghUI(const Json::Value& record);

    Json::Value m_jRecord;
};

// [SECTION] CRongHeDanYaoUI: pill fusion in the furnace ("ronghedanyao.json", type 93)
class CRongHeDanYaoUI : public CStaticUI {
public:
    static constexpr int kType = 93;
    static constexpr const char* kDataFile = "ronghedanyao.json";
    explicit CRongHeDanYaoUI(int shiMenId);

    int m_nShiMenId;
};
