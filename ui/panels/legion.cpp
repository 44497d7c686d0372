/*
 * Builds two lists from the player's record and turns gestures into panels to open or requests to
 * send. CJunTuanUI shows either the legion's places or, after a right slide on an empty place, the
 * pets that can fill it. Both use m_jItems and m_nFocus, so m_nChoosing decides whether an index
 * means a place or a candidate row. Sending a request leaves record and list alone; the server's
 * answer updates the record first, then UpdateSelect rebuilds the places from it. CMyJunTuanUI
 * builds its roster once and hands the focused pet to another panel.
 */
#include "ui/panels/legion.h"

#include <algorithm>

#include "data/format.h"
#include "data/mapinfo.h"
#include "data/player.h"
#include "data/sound.h"
#include "engine/types.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {

// OnWin32KeyEvent acts on this message alone, so a key held down counts once, when it is let go.
constexpr unsigned kKeyReleased = 257;
// The panels of other families a place opens.
constexpr const char kEquipPanel[] = "CMyEquipUI";
constexpr const char kPetEquipPanel[] = "CPetZhuangPeiUI";
constexpr const char kOfferPanel[] = "CYgbhUI3";

const Json::Value& Legion() {
    return JMember(Host().Player().Maps, "junTuan");
}

// An entry that is not a number reads as -1 and matches no candidate, since Candidates asks only
// about indexes from 1 up.
bool InLegion(int petIndex) {
    const Json::Value& legion = Legion();
    for (Json::ArrayIndex k = 0; k < JSize(legion); ++k) {
        if (JInt(legion[k], -1) == petIndex) return true;
    }
    return false;
}

// Both ends of the id range count: 30000 and 30010 are life items, 30011 is not.
bool HoldsLifeItem(const CPlayer& player) {
    for (Json::ArrayIndex k = 0; k < JSize(player.Items); ++k) {
        const int id = JInt(player.Items[k], "itemid");
        if (id >= CJunTuanUI::kLifeItemFirst && id <= CJunTuanUI::kLifeItemLast) return true;
    }
    return false;
}

}  // namespace

// [SECTION] CJunTuanUI

CJunTuanUI::CJunTuanUI() : CStaticUI("", kType) {
    CPlayer& player = Host().Player();
    // The type test guards the write below: jsoncpp accepts a member by name only on an object or
    // a null, which then becomes an object.
    if (JInt(player.Maps, "junTuanNum") <= 0 && (player.Maps.isObject() || player.Maps.isNull())) {
        player.Maps["junTuanNum"] = 1;
    }
    SetItems(SlotItems());
    OnCmd(mc::CLI_RPG_CHANGE_JUNTUAN, [this](Json::Value& m) { CLI_RPG_CHANGE_JUNTUAN(m); });
    OnCmd(mc::CLI_RPG_RESUME_HP_USE_ITEM,
          [this](Json::Value& m) { CLI_RPG_RESUME_HP_USE_ITEM(m); });
}

// The count of places sets the length, not the legion array: with junTuanNum 3 and junTuan [0, 4],
// places 1 and 2 name pets 0 and 4, and place 3 reads as empty.
Json::Value CJunTuanUI::SlotItems() {
    const CPlayer& player = Host().Player();
    const Json::Value& legion = Legion();
    // A record without the count (or with 0) has one place.
    const int places = std::max(1, JInt(player.Maps, "junTuanNum"));
    Json::Value items(Json::arrayValue);
    for (int i = 0; i < places; ++i) {
        Json::Value item(Json::objectValue);
        if (i < static_cast<int>(JSize(legion))) {
            const int pet = JInt(legion[static_cast<Json::ArrayIndex>(i)], -1);
            // Places are counted from 1, as the battle counts them; the number leads.
            item["cmd"] =
                Mess("junTuanSlot", i + 1,
                     player.GetPetName(pet) + Mess("hpInfo", player.GetPetHp(pet)));
            // An empty place gets no "petid"; OnOneRightSlide tells filled from empty by this
            // member.
            item["petid"] = player.GetPetId(pet);
        } else {
            item["cmd"] = Mess("junTuanSlot", i + 1, MessText("wu"));
        }
        items.append(std::move(item));
    }
    return items;
}

// Rows and pet indexes drift apart as pets are skipped, so "pos" keeps the index. With four pets
// and legion [0, 2], the rows are pets 1 and 3, and row 1 carries pos 3.
Json::Value CJunTuanUI::Candidates() {
    const CPlayer& player = Host().Player();
    Json::Value items(Json::arrayValue);
    for (int i = 1; i < static_cast<int>(JSize(player.Pets)); ++i) {
        if (player.GetPetId(i) == 0 || InLegion(i)) continue;
        Json::Value item(Json::objectValue);
        item["cmd"] = player.GetPetName(i);
        item["pos"] = i;
        items.append(std::move(item));
    }
    return items;
}

void CJunTuanUI::ResetTouch() {
    CListTouch* stack = Stack();
    // The stack's touch state serves the panel on top, so it is left alone while another panel
    // covers this one.
    if (stack && stack->GetCurrUI() == this) stack->Reset(m_nCount, 0);
}

void CJunTuanUI::UpdateSelect() {
    m_nChoosing = 0;
    m_nChosenSlot = 0;
    m_jItems = SlotItems();
    m_nCount = static_cast<int>(m_jItems.size());
    m_nFocus = m_nCount > 0 ? 0 : -1;
    m_nPress = 0;
    ResetTouch();
}

void CJunTuanUI::SendChangeJunTuan(int petPos) {
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_CHANGE_JUNTUAN;
    // While choosing, the focus is a candidate row, so the place comes from m_nChosenSlot. Places
    // are sent counted from 0: the one spoken as 3 goes out as 2.
    msg["junTuanPos"] = m_nChoosing ? m_nChosenSlot : m_nFocus;
    msg["petPos"] = petPos;
    Host().SendJson(msg);
}

void CJunTuanUI::OnOneSlide(int index) {
    if (m_nCount <= 0 || index < 0 || index >= m_nCount || index == m_nFocus) return;
    SetFocus(index);
    PlayChose();
    SpeakItem(m_nFocus);
}

void CJunTuanUI::OnOneChick(int index) {
    PlayClick();
    // In choosing mode the index is a candidate row and would pick an unrelated pet from the
    // legion.
    if (m_nChoosing != 0 || m_nCount <= 0 || index < 0) return;
    const Json::Value& legion = Legion();
    // Places past the end of the legion array are empty, with no pet to heal.
    if (index >= static_cast<int>(JSize(legion))) return;
    CPlayer& player = Host().Player();
    const int pet = JInt(legion[static_cast<Json::ArrayIndex>(index)], -1);
    if (player.GetPetHp(pet) >= player.GetPetMaxHp(pet, false)) {
        SpeakKey("resumeHpFull");
        return;
    }
    if (!HoldsLifeItem(player)) {
        SpeakKey("resumeHpNoItem");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_RESUME_HP_USE_ITEM;
    // The request names the pet by its index in Pets, unlike the answer, which gives a legion
    // place.
    msg["petPos"] = pet;
    // The life-item choice belongs to the map; 0 lets the server take the first one held.
    msg["itemid"] = 0;
    Host().SendJson(msg);
}

void CJunTuanUI::OnOneRightSlide() {
    PlayClick();
    CPlayer& player = Host().Player();
    if (JSize(player.Pets) == 0) return;
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    if (m_nChoosing != 0) {
        // Choosing mode stays on after sending; the answer's UpdateSelect ends it, so a refusal
        // leaves the candidates open.
        SendChangeJunTuan(JInt(JAt(m_jItems, m_nFocus), "pos"));
        return;
    }
    if (m_nFocus == 0) {
        Host().OpenPanel(kEquipPanel, Json::Value(0));
        return;
    }
    if (JInt(JAt(m_jItems, m_nFocus), "petid") >= 1) {
        // The argument is the legion place, not the pet's index in Pets.
        Host().OpenPanel(kPetEquipPanel, Json::Value(m_nFocus));
        return;
    }
    Json::Value candidates = Candidates();
    // Tested before any member changes, so with nobody to offer the panel still shows its places.
    if (candidates.empty()) {
        SpeakKey("rpgJunTuanNoInst");
        return;
    }
    // Must come before the focus is set to 0 below, or the place to fill would be lost.
    m_nChosenSlot = m_nFocus;
    m_nChoosing = 1;
    m_jItems = std::move(candidates);
    m_nCount = static_cast<int>(m_jItems.size());
    m_nFocus = 0;
    m_nPress = 0;
    ResetTouch();
    SpeakItem(0);
}

void CJunTuanUI::OnBackClicked() {
    // Back leaves the candidates first and returns to the places; only a second Back closes the
    // panel. A left slide takes the same path.
    if (m_nChoosing != 0) {
        UpdateSelect();
        SpeakKey("return");
        return;
    }
    CStaticUI::OnBackClicked();  // speaks "return" and closes the panel
}

void CJunTuanUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long /*extra*/) {
    if (msg != kKeyReleased) return;
    switch (key) {
        case engine::kKeyLeftArrow:
            return OnOneLeftSlide();
        case engine::kKeyRightArrow:
            return OnOneRightSlide();
        case engine::kKeyUpArrow:
        case engine::kKeyDownArrow: {
            // An empty list would give std::clamp an upper bound of -1 below the lower bound 0,
            // which is undefined.
            if (m_nCount <= 0) return;
            const int step = key == engine::kKeyUpArrow ? -1 : 1;
            // At either end the focus stays and the item is spoken again: with three items and
            // focus 2, Down gives clamp(3, 0, 2) = 2.
            SetFocus(std::clamp(m_nFocus + step, 0, m_nCount - 1));
            PlayChose();
            SpeakItem(m_nFocus);
            return;
        }
        case engine::kKeyKpEnter:
            return OnOneChick(m_nFocus);
        default:
            return;
    }
}

void CJunTuanUI::CLI_RPG_CHANGE_JUNTUAN(const Json::Value& msg) {
    const Json::Value& legion = JMember(msg, "junTuan");
    // Only an array is a legion: an answer without one (a refusal) changes nothing, and
    // no change is announced.
    if (!legion.isArray()) return;
    Host().Player().GetJunTuan() = legion;
    // Follows the record's update because SlotItems reads the places back from the record.
    UpdateSelect();
    SpeakKey(JInt(msg, "add") != 0 ? "rpgJunTuanAdd" : "rpgJunTuanDel");
}

void CJunTuanUI::CLI_RPG_RESUME_HP_USE_ITEM(const Json::Value& msg) {
    // An answer without "result" reads as -1 and counts as a failure.
    if (JInt(msg, "result", -1) != 0) return;
    CPlayer& player = Host().Player();
    // The answer names the pet by its legion place.
    const int place = JInt(msg, "petPos", -1);
    const Json::Value& legion = Legion();
    if (place < 0 || place >= static_cast<int>(JSize(legion))) return;
    const int pet = JInt(legion[static_cast<Json::ArrayIndex>(place)], -1);
    const int hp = JInt(msg, "hp");
    // The new health goes into the record before UpdateSelect, which reads it again for the
    // place's text.
    if (Json::Value* p = NetE::JObjectAt(player.Pets, pet)) (*p)["hp"] = hp;
    const std::string sound = CRpgSound::File("jiaxue");
    if (!sound.empty()) PlaySound(sound.c_str());
    SpeakMess(vesk::Format("%d %s%s", hp, player.GetPetName(pet), MessText("rpgAddHp")), 0);
    UpdateSelect();
}

// [SECTION] CMyJunTuanUI

CMyJunTuanUI::CMyJunTuanUI() : CStaticUI("", kType) {
    const CPlayer& player = Host().Player();
    Json::Value items(Json::arrayValue);
    for (int i = 1; i < static_cast<int>(JSize(player.Pets)); ++i) {
        // An empty pet place would be heard as a line without a name.
        if (player.GetPetId(i) == 0) continue;
        Json::Value item(Json::objectValue);
        // The casts tell the message check the kinds of the arguments.
        item["cmd"] = Mess("petInfo", player.GetPetName(i),
                           static_cast<int>(player.GetPetMinGongJi(i, false)),
                           static_cast<int>(player.GetPetMaxGongJi(i, false)),
                           static_cast<int>(player.GetPetFangYu(i, false)),
                           static_cast<int>(player.GetPetShanBiLv(i)), 0,
                           static_cast<int>(player.GetPetMaxHp(i, false)), 0,
                           static_cast<int>(player.GetPetCardNum(i)));
        // The species and name travel with the row, so OnOneRightSlide need not map a row back to
        // a pet index after empty places were skipped.
        item["petid"] = player.GetPetId(i);
        item["name"] = player.GetPetName(i);
        items.append(std::move(item));
    }
    SetItems(std::move(items));
}

void CMyJunTuanUI::OnOneRightSlide() {
    PlayClick();
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value& item = JAt(m_jItems, m_nFocus);
    Json::Value arg(Json::objectValue);
    arg["petid"] = JInt(item, "petid");
    arg["name"] = JString(item, "name");
    arg["type"] = 0;
    Host().OpenPanel(kOfferPanel, arg);
}

// [SECTION] The family's registry rows

void vesk::RegisterLegionFamily() {
    // The menu file is "" in both rows because these panels build their items from the record.
    AddPanels({
        Row<CJunTuanUI>("CJunTuanUI", CJunTuanUI::kType, ""),
        Row<CMyJunTuanUI>("CMyJunTuanUI", CMyJunTuanUI::kType, ""),
    });
}
