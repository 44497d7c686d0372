// The inventory and the equipment: the item categories and the list of one category
// (used or offered for trade), the five equipment slots of one legion slot and the
// items that fit one of them, the sect's restoring of worn equipment, and the recipes.
// Each panel is a CStaticUI that owns only its items and its own few values; it reads
// the record and the tables and sends through the game's host. Main thread only.
#pragma once

#include <json/json.h>

#include <string>

#include "ui/game_host.h"
#include "ui/static_ui.h"

class CStaticUI;

namespace vesk::items {
// The inventory category (0-6) an item id belongs to in the category menu's order;
// true when `id` is listed under `category`.
bool InCategory(int category, int id);
// True when equipment `id` fits slot kind `kind` (0 weapon .. 4 production tool) of
// legion slot `legionSlot`; kinds above 4, and the tool beyond slot 0, fit nothing.
bool FitsSlot(int kind, int legionSlot, int id);
// The pet record's member of slot kind 0-4 ("wuQi", "huJia", "zuoJia", "peiShi",
// "shengChan"), "" for another kind.
const char* SlotMember(int kind);
// The recipe table CheckPeiFang reads: product id in decimal -> {"needItems":
// [{"itemid", "count"}]}. No data file fills it (the world keeps the recipes and checks
// them itself), so it is empty unless a test fills it.
Json::Value& Recipes();
// Reads a menu file into `panel`'s items without speaking (false: no such file).
bool LoadMenuSilently(CStaticUI& panel, const char* menuFile);
}  // namespace vesk::items

// [SECTION] CMyItemSelectUI: the inventory categories ("myitemcmd1.json", type 35)
class CMyItemSelectUI : public CStaticUI {
public:
    static constexpr int kType = 35;
    static constexpr int kUse = 0;
    static constexpr int kTrade = 1;
    explicit CMyItemSelectUI(int mode);
    // Opened by name with the mode as the argument (null: use).
    explicit CMyItemSelectUI(const Json::Value& mode);
    void OnOneRightSlide() override;

    int m_nMode;
};

// [SECTION] CMyItemsUI: the inventory list of one category (generated, type 36)
class CMyItemsUI : public CStaticUI {
public:
    static constexpr int kType = 36;
    CMyItemsUI(bool trade, int category);
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
    void CLI_RPG_USE_ITEM(const Json::Value& msg);
    void CLI_RPG_RESUME_TILI_USE_ITEM(const Json::Value& msg);

    bool m_bTrade;
    int m_nCategory;

private:
    void Use(int itemid);
};

// [SECTION] CMyEquipUI: the five slots of the pet in one legion slot ("equipcmd.json", type 91)
class CMyEquipUI : public CStaticUI {
public:
    static constexpr int kType = 91;
    // The opener of a slot above 0 (the legion slot menu) closes itself and puts this
    // panel in its place; the constructor leaves the stack alone.
    explicit CMyEquipUI(int legionSlot);
    explicit CMyEquipUI(const Json::Value& legionSlot);
    void RefuInfo();
    void OnOneRightSlide() override;
    void CLI_RPG_INSTALL_EQUIP(const Json::Value& msg);

    int m_nSlot;

private:
    // The pet's index in "Pets" for the legion slot, -1 when the slot is not there.
    int PetIndex() const;
};

// [SECTION] CEquipInstallUI: the inventory's equipment for one slot (generated, type 37)
class CEquipInstallUI : public CStaticUI {
public:
    static constexpr int kType = 37;
    CEquipInstallUI(int kind, int legionSlot);
    void OnOneRightSlide() override;

    int m_nKind;
    int m_nSlot;
};

// [SECTION] CResumeEquipUI: the sect restores worn equipment ("resumeequipcmd.json", type 92)
class CResumeEquipUI : public CStaticUI {
public:
    static constexpr int kType = 92;
    explicit CResumeEquipUI(int shiMenId);
    explicit CResumeEquipUI(const Json::Value& shiMenId);
    void OnOneRightSlide() override;
    void CLI_RPG_RESUME_EQUIP(const Json::Value& msg);

    int m_nShiMenId;
};

// [SECTION] CPeiFangUI: the recipe groups ("peifangcmd.json", type 30)
class CPeiFangUI : public CStaticUI {
public:
    static constexpr int kType = 30;
    CPeiFangUI();
};

// [SECTION] CPeiFang1UI, CPeiFang2UI, CPeiFang3UI: the recipes of one group (type 30), on
// their common base
class CPeiFangList : public CStaticUI {
public:
    static constexpr int kType = 30;
    // A recipe needs more spendable gold than this.
    static constexpr int kMinGold = 4;
    explicit CPeiFangList(const char* menuFile);
    void OnOneRightSlide() override;
    void CLI_PEI_FANG(const Json::Value& msg);
};

class CPeiFang1UI : public CPeiFangList {
public:
    CPeiFang1UI() : CPeiFangList("peifang1cmd.json") {}
};
class CPeiFang2UI : public CPeiFangList {
public:
    CPeiFang2UI() : CPeiFangList("peifang2cmd.json") {}
};
class CPeiFang3UI : public CPeiFangList {
public:
    CPeiFang3UI() : CPeiFangList("peifang3cmd.json") {}
};

// The missing ingredients of the recipe of product `id` ("" when nothing is missing):
// the "queShao" text and each missing item with the count still wanted.
std::string CheckPeiFang(int id);

namespace vesk {
// Registers the inventory's and the equipment's panels, and the pets' (ui/panels/pets.h).
void RegisterItemsFamily();
}  // namespace vesk
