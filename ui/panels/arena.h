// Arenas: CLeiTaiSetupUI sets up an arena on the current map (ten rules, a stake of
// gold, role currency and items), CSelectLTItemUI adds one item to the stake, and
// CRpgSearchtLeiTaiUI describes the arena found on the map and joins it. Every refusal
// is spoken and sends nothing; the arena being set up is never changed by a refused or
// sent creation, so a retry sends the same stake once. Main thread only.
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <utility>

#include "ui/static_ui.h"

// The rule members of an arena, in the order of the first ten items of its menu file.
inline constexpr const char* kLeiTaiRules[10] = {
    "groupMode", "shiMenMode", "pkMode",          "playerNum", "zhuanZhi",
    "zhuangBei", "moShou",     "moShouZhuangBei", "resumeHp",  "tianGangQi"};

// The item stake: item id -> {count, item name}, in item id order.
using LeiTaiStake = std::map<int, std::pair<int, std::string>>;

// [SECTION] CLeiTaiSetupUI: setting up an arena ("leitaisetupcmd.json", type 129)
class CLeiTaiSetupUI : public CStaticUI {
public:
    static constexpr int kType = 129;
    static constexpr const char* kMenuFile = "leitaisetupcmd.json";
    static constexpr int kGoldItem = 10;
    static constexpr int kKrocoinItem = 11;
    static constexpr int kStakeItem = 12;
    static constexpr int kCreateItem = 13;

    CLeiTaiSetupUI();
    std::string ItemText(int index) const override;
    void OnOneSlide(int index) override;
    void OnOneRightSlide() override;
    void OnEndFromInput(std::string text) override;
    void OnEnter() override;

    // The checks of a creation, in order; the message key of the first refusal, or null.
    const char* Refusal() const;
    // The request a creation sends, its stake built afresh from the stake map.
    Json::Value CreateRequest() const;

    Json::Value m_jLeiTai;       // the arena being set up
    std::string m_sTemplate[3];  // the texts of items 10, 11 and 12 as read from the file
    LeiTaiStake m_mStake;

private:
    void Create();
    void CLI_RPG_CREATE_LEITAI(const Json::Value& msg);
};

// [SECTION] CSelectLTItemUI: one item of the stake ("selectitem.json", type 130)
class CSelectLTItemUI : public CStaticUI {
public:
    static constexpr int kType = 130;
    static constexpr const char* kMenuFile = "selectitem.json";
    explicit CSelectLTItemUI(LeiTaiStake* stake);
    // The item picker writes its choice back here.
    void SetChosenItem(int itemId, const std::string& name);

    int m_nItemId = 0;
    std::string m_sItemName;
    LeiTaiStake* m_pStake;

private:
    void Confirm();
};

// [SECTION] CRpgSearchtLeiTaiUI: the arena found on the map (type 59)
class CRpgSearchtLeiTaiUI : public CStaticUI {
public:
    static constexpr int kType = 59;
    CRpgSearchtLeiTaiUI();
    void OnOneRightSlide() override;
    // The first refusal of a join, or null.
    const char* Refusal() const;

    int m_nMode = 2;       // 0 group, 1 sect, 2 free
    Json::Value m_jRules;  // "zhuanZhi", "zhuangBei", "moShou", "moShouZhuangBei", "resumeHp",
                           // "tianGangQi"

private:
    void CLI_RPG_SEARCH_LEITAI(const Json::Value& msg);
    void CLI_RPG_JION_LEITAI(const Json::Value& msg);
};

namespace vesk {
// Registers the arena panels.
void RegisterArenaFamily();
}  // namespace vesk
