// The legion: CJunTuanUI lists the legion's places (Maps."junTuan" names pets by their
// index in Pets), fills an empty place with a pet not yet in it, opens the equipment of
// a place's pet and heals it with a life item; CMyJunTuanUI is the roster of the
// player's pets other than the leading one. The legion changes only through the
// server's answer. Main thread only.
#pragma once

#include <json/json.h>

#include "ui/static_ui.h"

// [SECTION] CJunTuanUI: the legion's places (type 57)
class CJunTuanUI : public CStaticUI {
public:
    static constexpr int kType = 57;
    static constexpr int kLifeItemFirst = 30000;
    static constexpr int kLifeItemLast = 30010;

    CJunTuanUI();
    // Rebuilds the place items (nothing spoken).
    void UpdateSelect();
    void SendChangeJunTuan(int petPos);

    void OnOneSlide(int index) override;
    void OnOneChick(int index) override;
    void OnOneRightSlide() override;
    void OnOneLeftSlide() override { OnBackClicked(); }
    void OnBackClicked() override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;

    int m_nChoosing = 0;    // 1 while a pet is being chosen for a place
    int m_nChosenSlot = 0;  // the place being filled while choosing

    // The place items of the player's legion.
    static Json::Value SlotItems();
    // The pets (index 1 and on, with a species) not in the legion: {"cmd": name, "pos"}.
    static Json::Value Candidates();

private:
    void CLI_RPG_CHANGE_JUNTUAN(const Json::Value& msg);
    void CLI_RPG_RESUME_HP_USE_ITEM(const Json::Value& msg);
    void ResetTouch();
};

// [SECTION] CMyJunTuanUI: the roster of the pets (type 65)
class CMyJunTuanUI : public CStaticUI {
public:
    static constexpr int kType = 65;
    CMyJunTuanUI();
    void OnOneRightSlide() override;
};

namespace vesk {
// Registers the legion panels.
void RegisterLegionFamily();
}  // namespace vesk
