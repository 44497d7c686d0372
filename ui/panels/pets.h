// The pets: the pet lobby and its replies, the active pet's values, the species change,
// merging and splitting, the selling of reserve pets, the skill list and the legion slot menu. Each
// panel is a CStaticUI that owns only its items and its own few values; it reads the record and the
// tables and sends through the game's host. The family's game-layer state is the pet last offered
// for sale. Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "ui/game_host.h"
#include "ui/static_ui.h"

// The pet family's state on the game layer.
struct CPetsGame {
    int sellingPetId = 0;  // the species of the pet last offered for sale
};

namespace vesk::pets {
// The krocoin price of finishing a hatch with `left` seconds to go: the hours left,
// rounded half up, and at least 1 while any time is left; 0 once it has run out.
int HatchPrice(int64_t left);
// The family's first species for a species id (100011, 100021, 100026), 0 for none.
int FamilyFirst(int petid);
// The class index of a species in its family, for the information sheet.
int ClassIndex(int petid);
}  // namespace vesk::pets

// [SECTION] CPetLobbyUI: the pet lobby ("petlobbycmd.json", type 40)
class CPetLobbyUI : public CStaticUI {
public:
    static constexpr int kType = 40;
    static constexpr int kHatchItem = 7;
    static constexpr int kMaxHealHp = 279;
    static constexpr int kMaxHealTiLi = 54;
    CPetLobbyUI();
    void FuHua();
    void CLI_SELL_PET(const Json::Value& msg);
    void CLI_PET_RESUME_HP(const Json::Value& msg);
    void CLI_PET_RESUME_TILI(const Json::Value& msg);
    void CLI_PET_CHANGE(const Json::Value& msg);
    void CLI_PET_JINSHENG(const Json::Value& msg);
    void CLI_PET_HE_TI(const Json::Value& msg);
    void CLI_PET_FEN_TI(const Json::Value& msg);
    void CLI_PET_FUHUA(const Json::Value& msg);

    int64_t m_nHatchLeft = -1;     // seconds left of the running hatch, -1 without one
    std::string m_strHatchFormat;  // item 7's text in the menu file

private:
    void Hatch();
};

// [SECTION] CMyPetInfoUI: the active pet's values ("mypetinfocmd.json", type 43)
class CMyPetInfoUI : public CStaticUI {
public:
    static constexpr int kType = 43;
    static constexpr int kEvolutionItem = 8;
    CMyPetInfoUI();
};

// [SECTION] CChangePetUI: another species of the active pet's family (generated, type 44)
class CChangePetUI : public CStaticUI {
public:
    static constexpr int kType = 44;
    static constexpr int kGoldPrice = 200;
    static constexpr int kKrocoinPrice = 955;
    CChangePetUI();
    void OnOneRightSlide() override;
};

// [SECTION] CJinShengUI: evolution, legion slots, battle cards, class change ("jinshengcmd.json",
// type 53)
class CJinShengUI : public CStaticUI {
public:
    static constexpr int kType = 53;
    static constexpr int kRows = 10;  // items 0-9 start an evolution row
    CJinShengUI();
    void OnOneRightSlide() override;
    void UpdateJunCao(int num);
    void UpdatePetCards(int num);
    void ZhuanZhi(int first, int buyType);
    // What row `row` of the evolution rows takes, as spoken.
    static std::string FormatString(const Json::Value& rows, const std::string& row);
    void CLI_UPDATE_JUNCAO(const Json::Value& msg);
    void CLI_UPDATE_PET_CARDS(const Json::Value& msg);
    void CLI_PET_ZHUAN_ZHI(const Json::Value& msg);

    Json::Value m_jTab;  // "jinshengtab.json"

private:
    void StartEvolution(const Json::Value& item);
};

// [SECTION] CZhanZhiUI: the species of the family a class change leads to (generated, type 66)
class CZhanZhiUI : public CStaticUI {
public:
    static constexpr int kType = 66;
    CZhanZhiUI(int first, int buyType);
    void OnOneRightSlide() override;

    int m_nFirst;
    int m_nBuyType;
};

// [SECTION] CPetStepsPanel: the steps shared by merging, splitting, the slots and the sect
// hatch: each step takes the focused reserve pet (its species and name) and moves on.
class CPetStepsPanel : public CStaticUI {
public:
    using CStaticUI::CStaticUI;

    int m_nStep = 0;
    int m_nFirstPetId = 0;
    std::string m_strFirstName;
    int m_nSecondPetId = 0;
    std::string m_strSecondName;

protected:
    // Takes the pet of `item` as this step's (the first, then the second), next step.
    void TakePet(const Json::Value& item);
    // Back to the first step with no pet taken.
    void Restart();
};

// [SECTION] CHeTiUI: merging, in three steps: first pet, second pet, kind (type 73)
class CHeTiUI : public CPetStepsPanel {
public:
    static constexpr int kType = 73;
    CHeTiUI();
    void OnOneRightSlide() override;
    void OnBackClicked() override;

private:
    void FirstStep();
};

// [SECTION] CFenTiUI: splitting, in two steps: the pet, the kind (type 74)
class CFenTiUI : public CPetStepsPanel {
public:
    static constexpr int kType = 74;
    static constexpr int kPrice = 1200;
    CFenTiUI();
    void OnOneRightSlide() override;
    void OnBackClicked() override;
};

// [SECTION] CJinHuaZhuangPeiUI: opening equipment slots: the pet, the slot (type 128)
class CJinHuaZhuangPeiUI : public CPetStepsPanel {
public:
    static constexpr int kType = 128;
    static constexpr int kMinGold = 9999;    // the four slots need more gold than this
    static constexpr int kMinKROCoin = 358;  // kind 5 needs more krocoin than this
    static constexpr int kKeyItem = 30223;
    CJinHuaZhuangPeiUI();
    void OnOneRightSlide() override;
};

// [SECTION] CFuHuaUI: a hatch in the sect from two reserve pets, in three steps (type 75)
class CFuHuaUI : public CPetStepsPanel {
public:
    static constexpr int kType = 75;
    static constexpr int kEgg = 30211;
    explicit CFuHuaUI(int shiMenId);
    explicit CFuHuaUI(const Json::Value& shiMenId);
    void OnOneRightSlide() override;
    void OnBackClicked() override;

    int m_nShiMenId;

private:
    void FirstStep();
};

// [SECTION] CMuYuPetUI: the sect's treatment of one pet (generated, type 116)
class CMuYuPetUI : public CStaticUI {
public:
    static constexpr int kType = 116;
    explicit CMuYuPetUI(int kind);
    explicit CMuYuPetUI(const Json::Value& kind);
    void OnOneRightSlide() override;

    int m_nKind;
};

// [SECTION] CTianMoDongUI: selling reserve pets (generated, type 69)
class CTianMoDongUI : public CStaticUI {
public:
    static constexpr int kType = 69;
    CTianMoDongUI();
    void OnOneRightSlide() override;
};

// [SECTION] CSkillTabUI: the skill list (generated, type 70)
class CSkillTabUI : public CStaticUI {
public:
    static constexpr int kType = 70;
    CSkillTabUI();
};

// [SECTION] CPetZhuangPeiUI: the menu of one legion slot ("petzhuangpeicmd.json", type 36)
class CPetZhuangPeiUI : public CStaticUI {
public:
    static constexpr int kType = 36;
    explicit CPetZhuangPeiUI(int legionSlot);
    explicit CPetZhuangPeiUI(const Json::Value& legionSlot);
    void OnOneRightSlide() override;

    int m_nSlot;
};

namespace vesk {
// Registers the pet panels and the game-layer answers of the pet commands.
void RegisterPetsFamily();
}  // namespace vesk
