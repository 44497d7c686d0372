/*
 * Builds the spoken pet menus: a lobby whose items open panels for stats, evolution, merging,
 * splitting, hatching, swapping and selling. A panel fills its items from a menu file, a table or
 * the player's "Pets" list, where index 0 is the active pet and later entries are reserves. A
 * press checks local conditions, then sends a JSON command; several panels close as soon as it is
 * sent, so the reply is handled by the panel beneath or by a game route registered at the end.
 * Closing destroys the panel, so whatever is needed from it must be read before that.
 */
#include "ui/panels/pets.h"

#include <algorithm>

#include "data/datafile.h"
#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JInt64;
using NetE::JMember;
using NetE::JObjectAt;
using NetE::JSize;
using NetE::JString;

namespace mc = vesk::cmd;

constexpr int kSecondsAnHour = 3600;
constexpr int kSecondsAMinute = 60;

// Both ends are included: In(100015, 100011, 100015) is true.
bool In(int v, int first, int last) {
    return v >= first && v <= last;
}

// Reads a menu file into the panel's items without speaking.
void LoadMenu(CStaticUI& panel, const char* menuFile) {
    Json::Value items;
    const bool read = ReadFileToJson(menuFile, items, true) && items.isArray();
    // A failed read or a file that is not an array becomes an empty list. The count is then 0 and
    // the focus -1, which the range test at the top of the slide handlers rejects.
    panel.m_jItems = read ? items : Json::Value(Json::arrayValue);
    panel.m_nCount = static_cast<int>(panel.m_jItems.size());
    panel.m_nFocus = panel.m_nCount > 0 ? 0 : -1;
    panel.m_nPress = 0;
}

// Sets the items of a generated list: focus 0 (or -1), nothing spoken.
void SetList(CStaticUI& panel, Json::Value items) {
    panel.m_jItems = std::move(items);
    panel.m_nCount = static_cast<int>(panel.m_jItems.size());
    panel.m_nFocus = panel.m_nCount > 0 ? 0 : -1;
    panel.m_nPress = 0;
}

// The "cmd" text of item `index`, read as a format.
std::string ItemFormat(const Json::Value& items, int index) {
    // Returned as a copy, so callers can format with it and then overwrite the same item's "cmd"
    // through SetText().
    return JString(JMember(JAt(items, static_cast<Json::ArrayIndex>(index)), "cmd"));
}

void SetText(Json::Value& items, int index, std::string text) {
    // An index without an object is skipped, so a menu file with fewer items than expected loses
    // the text instead of gaining a stray entry.
    if (Json::Value* item = JObjectAt(items, index)) (*item)["cmd"] = std::move(text);
}

void ClosePanel() {
    // Pops whatever is on top of the stack. When called from a panel's own handler that is the
    // panel itself, so the call must come last and no member may be touched after it.
    if (CListTouch* stack = CStaticUI::Stack()) stack->PopUI();
}

CPetsGame& PetsGame() {
    // State kept by the host rather than by a panel: the selling panel leaves sellingPetId here
    // before it closes, and the lobby picks it up when the reply arrives.
    return Host().Family<CPetsGame>();
}

// Equipment worn in a slot: the member exists and holds an item.
bool Wears(const Json::Value& pet, const char* slot) {
    return JInt(JMember(pet, slot), "itemid") > 0;
}

// The pet table entry of one pet with the pet's own values, as the lists speak it.
std::string PetInfo(const Json::Value& row) {
    // The argument order is fixed by the "petInfo" message, which CTianMoDongUI also fills with
    // the same nine positions. A change to the message has to be made in both places.
    return Mess("petInfo", JString(row, "name"), JInt(row, "minGongJi"), JInt(row, "maxGongJi"),
                JInt(row, "fangYu"), JInt(row, "shanBiLv"), JInt(row, "maxTiLi"),
                JInt(row, "maxHp"), JInt(row, "maxXiJin"), JInt(row, "cardNum"));
}

}  // namespace

// [SECTION] Prices and families

int vesk::pets::HatchPrice(int64_t left) {
    // An ended hatch and the "no egg" value -1 both cost nothing.
    if (left <= 0) return 0;
    // Adding half an hour before dividing rounds to the nearest hour: 5400 seconds give 7200 /
    // 3600 = 2, while 5399 give 1.
    const int64_t hours = (left + kSecondsAnHour / 2) / kSecondsAnHour;
    // The lower bound makes a hatch with seconds left still cost 1: 60 seconds round to 0 hours
    // and are raised to 1. The upper bound keeps the 64-bit value within int before the cast.
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(hours, 1 << 30)));
}

// Maps a species to the lowest id of its group of five, so 100023 gives 100021. Ids outside the
// three ranges, 100016 to 100020 among them, give 0, which CChangePetUI takes as "nothing to
// offer".
int vesk::pets::FamilyFirst(int petid) {
    if (In(petid, 100011, 100015)) return 100011;
    if (In(petid, 100021, 100025)) return 100021;
    if (In(petid, 100026, 100030)) return 100026;
    return 0;
}

// Position of a species in its group: 100013, 100023 and 100028 all give 3. The result can be
// negative or large, as 100016 gives -4 and 100031 gives 31, so it must be range-checked before it
// indexes a table.
int vesk::pets::ClassIndex(int petid) {
    if (petid <= 100015) return petid - 100010;
    if (petid <= 100025) return petid - 100020;
    if (petid <= 100030) return petid - 100025;
    return petid - 100000;
}

// [SECTION] CPetLobbyUI

CPetLobbyUI::CPetLobbyUI() : CStaticUI("", kType) {
    // Read here rather than by the base: item 7 is filled in before anything is spoken.
    LoadMenu(*this, "petlobbycmd.json");
    // Saved before SetText() replaces the item's text, because after that the placeholders are
    // gone.
    m_strHatchFormat = ItemFormat(m_jItems, kHatchItem);
    const std::string& hatch = m_strHatchFormat;
    const Json::Value& fuHua = JMember(Host().Player().Maps, "fuHua");
    if (fuHua.isObject()) {
        const int64_t end = static_cast<int64_t>(NetE::JUInt(fuHua, "time"));
        // Measured once, when the panel opens; Hatch() and FuHua() both work from this value. The
        // clamp matters because a negative number means there is no egg, while 0 means the egg is
        // ready.
        m_nHatchLeft = std::max<int64_t>(0, end - NetE::EUnixTime());
        // The text gets whole minutes, rounded down: 5459 seconds left are spoken as 90.
        SetText(m_jItems, kHatchItem,
                vesk::Format(hatch, JString(fuHua, "name"),
                             static_cast<int>(m_nHatchLeft / kSecondsAMinute)));
        // The item's "time" holds the krocoin price and not a duration: 5400 seconds left store 2.
        if (Json::Value* item = JObjectAt(m_jItems, kHatchItem))
            (*item)["time"] = vesk::pets::HatchPrice(m_nHatchLeft);
    } else {
        // No egg: "nothing hatching" rather than "none, 0 minutes left".
        SetText(m_jItems, kHatchItem, MessText("fuHuaNone"));
    }
    SpeakItem(m_nFocus);

    // Each refusal is said: a press on this menu is never silent.
    auto openIf = [](size_t pets, const char* name) {
        // Both values are captured by copy, since the handler runs long after openIf() has
        // returned.
        return [pets, name] {
            // The count includes the active pet at index 0, so a minimum of 2 asks for one reserve
            // pet and 3 asks for two.
            if (JSize(Host().Player().Pets) < pets) {
                return SpeakKey("petsTooFew", static_cast<int>(pets));
            }
            Host().OpenPanel(name);
        };
    };
    // The handlers stand in menu order: Hatch() is the eighth, index 7, which is the item filled
    // in above. Reordering the menu file means reordering this list too.
    OnItems({
        Push<CMyPetInfoUI>(),
        [] {
            CGameHost& host = Host();
            const CPlayer& player = host.Player();
            const int hp = player.GetPetHp(0);
            // Full health is tested before the limit, so a pet that is full and also above
            // kMaxHealHp hears that it is full. The stamina handler below keeps the same order.
            if (hp == player.GetPetMaxHp(0, false)) return SpeakKey("resumeHpFull");
            if (hp > kMaxHealHp) return SpeakKey("resumeFail");
            host.SendCmd(mc::CLI_PET_RESUME_HP);
        },
        [] {
            CGameHost& host = Host();
            const CPlayer& player = host.Player();
            const int tiLi = player.GetPetTiLi();
            if (tiLi == player.GetPetMaxTiLi()) return SpeakKey("resumeNo");
            if (tiLi > kMaxHealTiLi) return SpeakKey("resumeTiLiFail");
            host.SendCmd(mc::CLI_PET_RESUME_TILI);
        },
        openIf(2, "CMyJunTuanUI"),
        Push<CJinShengUI>(),
        openIf(3, "CHeTiUI"),
        openIf(2, "CFenTiUI"),
        [this] { Hatch(); },
        Push<CSkillTabUI>(),
        Push<CChangePetUI>(),
        Push<CTianMoDongUI>(),
        openIf(2, "CJinHuaZhuangPeiUI"),
    });
    // These replies mostly belong to requests sent from panels that closed themselves. The answer
    // to CLI_PET_ACTIVE_JINSHENG is not among them; OnActiveJinSheng() takes it through the game
    // routes.
    OnCmd(mc::CLI_SELL_PET, [this](Json::Value& m) { CLI_SELL_PET(m); });
    OnCmd(mc::CLI_PET_RESUME_HP, [this](Json::Value& m) { CLI_PET_RESUME_HP(m); });
    OnCmd(mc::CLI_PET_RESUME_TILI, [this](Json::Value& m) { CLI_PET_RESUME_TILI(m); });
    OnCmd(mc::CLI_PET_CHANGE, [this](Json::Value& m) { CLI_PET_CHANGE(m); });
    OnCmd(mc::CLI_PET_JINSHENG, [this](Json::Value& m) { CLI_PET_JINSHENG(m); });
    OnCmd(mc::CLI_PET_HE_TI, [this](Json::Value& m) { CLI_PET_HE_TI(m); });
    OnCmd(mc::CLI_PET_FEN_TI, [this](Json::Value& m) { CLI_PET_FEN_TI(m); });
    OnCmd(mc::CLI_PET_FUHUA, [this](Json::Value& m) { CLI_PET_FUHUA(m); });
}

// The first press only tells where the hatch stands: ready, too expensive, or the price. The
// second press sends the request through FuHua(). Without an egg the press is refused before it is
// counted.
void CPetLobbyUI::Hatch() {
    if (m_nHatchLeft < 0) return SpeakKey("notEgg");  // nothing is hatching
    ++m_nPress;
    if (m_nPress >= 2) {
        FuHua();
        return;
    }
    // Ready only once the time has run out; until then finishing costs krocoin.
    const int price = vesk::pets::HatchPrice(m_nHatchLeft);
    // With no time left HatchPrice() gives 0, so this case has to come before the balance test to
    // announce a ready egg instead of a price.
    if (m_nHatchLeft <= 0) {
        SpeakKey("fuHuaPet");
    } else if (Host().Player().AvailableKROCoin() < price) {
        SpeakKey("krocoinNotEnough");
    } else {
        SpeakKey("fuHuaKrocoin", static_cast<int>(price));
    }
}

void CPetLobbyUI::FuHua() {
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_PET_FUHUA;
    // Uses the time measured when the panel opened: 1 asks to finish early for krocoin, 0 collects
    // an egg whose time had already run out.
    msg["useKROCoin"] = m_nHatchLeft > 0 ? 1 : 0;
    Host().SendJson(msg);
}

void CPetLobbyUI::CLI_SELL_PET(const Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("sellShenShouFail");
        return;
    }
    SpeakKey("sellShenShouOk1", JInt(msg, "gold"));
    CPlayer& player = Host().Player();
    // A reply without "pos" reads as -1 and fails the pos < 1 test below, which also protects the
    // active pet at index 0 from removal.
    const int pos = JInt(msg, "pos", -1);
    const int sold = JInt(msg, "petid", PetsGame().sellingPetId);
    // Cleared once it has been read, so a later reply that leaves out the species cannot be
    // matched against this sale.
    PetsGame().sellingPetId = 0;
    Json::Value* pet = JObjectAt(player.Pets, pos);
    // Only the sold pet leaves: a list that changed meanwhile keeps its pets.
    if (pos < 1 || pet == nullptr || sold <= 0 || JInt(*pet, "petid") != sold) return;
    // The slot is emptied first and the list closed up afterwards. The legion renumbering below
    // depends on the later pets having moved down by one.
    player.Pets[static_cast<Json::ArrayIndex>(pos)] = Json::Value();
    ResortJson(player.Pets);
    // The legion names pets by index: those after the sold one move down by one.
    Json::Value& legion = player.GetJunTuan();
    if (!legion.isArray()) return;
    Json::Value kept(Json::arrayValue);
    // With pos 2 a legion of [1, 2, 3] becomes [1, 2]: the sold pet's entry is dropped and 3 turns
    // into 2. An entry that reads as -1 is below pos and stays -1.
    for (Json::ArrayIndex i = 0; i < legion.size(); ++i) {
        const int index = JInt(legion[i], -1);
        if (index == pos) continue;
        kept.append(index > pos ? index - 1 : index);
    }
    legion = kept;
}

namespace {

// The active pet's `value` ("hp" or "tiLi") restored by the world: the new value kept,
// the gain and the new value heard with `okKey`.
void Restored(const Json::Value& msg, const char* value, const char* okKey) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("resumeFail");
        return;
    }
    // Without an active pet nothing is stored or said, even though the world reported success.
    Json::Value* pet = JObjectAt(Host().Player().Pets, 0);
    if (pet == nullptr) return;
    const int now = JInt(msg, value);
    // Taken before the new value is stored, otherwise the gain would be 0. With 300 held and 500
    // in the reply, the message gets 200 and 500.
    const int gain = now - JInt(*pet, value);
    (*pet)[value] = now;
    SpeakKey(okKey, gain, now);
}

}  // namespace

void CPetLobbyUI::CLI_PET_RESUME_HP(const Json::Value& msg) {
    Restored(msg, "hp", "resumeHpOk");
}

void CPetLobbyUI::CLI_PET_RESUME_TILI(const Json::Value& msg) {
    Restored(msg, "tiLi", "resumeTiLiOk");
}

// The reply carries the whole new pet, which replaces the entry at index 0, so the stats in it
// change together. If the reply holds no pet object, the old entry stays.
void CPetLobbyUI::CLI_PET_CHANGE(const Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("changePetFail");
        return;
    }
    const Json::Value& pet = JMember(msg, "pet");
    if (Json::Value* active = JObjectAt(Host().Player().Pets, 0);
        active != nullptr && pet.isObject())
        *active = pet;
    SpeakKey("changePetOk");
}

// The reply only selects a message; the pet's stored data is not touched here. The same holds for
// the merge and split replies below.
void CPetLobbyUI::CLI_PET_JINSHENG(const Json::Value& msg) {
    SpeakKey(JInt(msg, "result") == 0 ? "jinShengOk" : "jinShengFail");
}

// Results other than 0, 1 and 2 are passed over in silence, as in CLI_PET_FEN_TI().
void CPetLobbyUI::CLI_PET_HE_TI(const Json::Value& msg) {
    switch (JInt(msg, "result")) {
        case 0:
            SpeakKey("heTiOk");
            break;
        case 1:
            SpeakKey("heTiFail");
            break;
        case 2:
            SpeakKey("heTiLimit");
            break;
        default:
            break;
    }
}

void CPetLobbyUI::CLI_PET_FEN_TI(const Json::Value& msg) {
    switch (JInt(msg, "result")) {
        case 0:
            SpeakKey("fenTiOk");
            break;
        case 1:
            SpeakKey("fenTiFail");
            break;
        case 2:
            SpeakKey("fenTiLimit");
            break;
        default:
            break;
    }
}

void CPetLobbyUI::CLI_PET_FUHUA(const Json::Value& msg) {
    const int result = JInt(msg, "result");
    if (result == 0) {
        SpeakKey("fuHuaPetOk", JString(msg, "name"));
        // The egg is collected: the item says so and has nothing more to do.
        m_nHatchLeft = -1;
        // With the time at -1 and the press count at 0, the next press on the item ends at the
        // "notEgg" answer in Hatch() and can't send a second request.
        m_nPress = 0;
        SetText(m_jItems, kHatchItem, MessText("fuHuaNone"));
        if (Json::Value* item = JObjectAt(m_jItems, kHatchItem)) (*item)["time"] = 0;
    } else {
        // Result 2 has its own message; other nonzero results share "fuHuaPetFail1".
        SpeakKey(result == 2 ? "fuHuaPetFail2" : "fuHuaPetFail1");
    }
}

// [SECTION] CMyPetInfoUI

CMyPetInfoUI::CMyPetInfoUI() : CStaticUI("", kType) {
    LoadMenu(*this, "mypetinfocmd.json");
    const CPlayer& player = Host().Player();
    const Json::Value& pet = JAt(player.Pets, 0);
    const int64_t now = NetE::EUnixTime();
    // Uses the item's own "cmd" as the format and writes the result back over it, so it works once
    // per item. The number, order and types of the arguments must fit the placeholders in the menu
    // file.
    auto set = [this](int index, auto... args) {
        SetText(m_jItems, index, vesk::Format(ItemFormat(m_jItems, index), args...));
    };
    set(0, player.GetPetName(0));
    set(1, player.GetPetMinGongJi(0), player.GetPetMaxGongJi(0));
    set(2, player.GetPetFangYu(0));
    set(3, player.GetPetShanBiLv(0));
    set(4, player.GetPetTiLi(), player.GetPetMaxTiLi());
    set(5, player.GetPetHp(0), player.GetPetMaxHp(0));
    set(6, player.GetPetXiJin(), player.GetPetMaxXiJin());
    // The special ability, by the species' class; a class outside the table keeps the
    // item's plain title rather than speaking another class's name.
    const int teShu = JInt(pet, "teShu");
    // Below 101 the first entry of the "type" list is used, with level 0. Otherwise the entry
    // follows the species: pet 100023 with teShu 103 takes entry 3 and speaks level 103 - 100 = 3.
    const int k = teShu < 101 ? 0 : vesk::pets::ClassIndex(JInt(pet, "petid"));
    const Json::Value& kinds = JMember(JAt(m_jItems, 7), "type");
    // ClassIndex() can return a negative or oversized number, so both bounds are tested before the
    // list is indexed.
    if (k >= 0 && k < static_cast<int>(JSize(kinds))) {
        SetText(m_jItems, 7,
                vesk::Format(JString(kinds[static_cast<Json::ArrayIndex>(k)]),
                             teShu < 101 ? 0 : teShu - 100));
    }
    // A non-null "updateType" is the mark of a running evolution, here, in the press handler below
    // and in CJinShengUI::StartEvolution().
    const bool evolving = !JMember(pet, "updateType").isNull();
    const Json::Value& states = JMember(JAt(m_jItems, kEvolutionItem), "type");
    // Whole minutes, rounded down and never negative: 150 seconds left give 2, and an end time in
    // the past gives 0.
    const int64_t minutes =
        std::max<int64_t>(0, (JInt64(pet, "updateTime") - now) / kSecondsAMinute);
    // The item's "type" list holds two texts: entry 0 for a pet at rest, entry 1 for one that is
    // evolving.
    SetText(m_jItems, kEvolutionItem,
            vesk::Format(JString(JAt(states, evolving ? 1 : 0)), static_cast<int>(minutes)));
    set(9, player.GetPetCardNum(0));
    set(10, player.GetPetYuanLi(), player.GetPetMaxYuanLi());
    set(11, player.GetPetKangLi(), player.GetPetMaxKangLi());
    SpeakItem(m_nFocus);

    // Finishing the running evolution at once, on the second press.
    OnItem(kEvolutionItem, [this] {
        CGameHost& host = Host();
        // Looked up again on each press, because the active pet may have been replaced or its
        // evolution finished since the panel was built.
        const Json::Value& active = JAt(host.Player().Pets, 0);
        if (JMember(active, "updateType").isNull()) {
            SpeakKey("jinShengActiveFail2");  // nothing to finish, whichever press
            return;
        }
        if (++m_nPress < 2) return SpeakItem(m_nFocus);  // the time left, before it acts
        // Truncated toward zero: 30 seconds either side of the end still costs 1.
        const int64_t price = std::max<int64_t>(
            0, (JInt64(active, "updateTime") - NetE::EUnixTime()) / kSecondsAMinute + 1);
        if (host.Player().AvailableGold() < price) {
            SpeakKey("goldNotEnough");
            return;
        }
        host.SendCmd(mc::CLI_PET_ACTIVE_JINSHENG);
        ClosePanel();  // this panel is gone now
    });
}

// [SECTION] CJinShengUI

namespace {

// The row offset of a species' family in the evolution rows.
int FamilyOffset(int petid) {
    // Ids 100016 to 100020 share the offset of the 100021 group here, although FamilyFirst() gives
    // them no family.
    if (petid >= 100016 && petid <= 100025) return 10;
    if (petid >= 100026 && petid <= 100030) return 20;
    return 0;
}

}  // namespace

// Describes what one evolution row costs: the needed items as "name count, ", then a gold entry,
// then the time. Rows are looked up by their number written as text, so "12" and not 12.
std::string CJinShengUI::FormatString(const Json::Value& rows, const std::string& row) {
    const Json::Value& r = JMember(rows, row.c_str());
    std::string text;
    const Json::Value& needs = JMember(r, "needItems");
    for (Json::ArrayIndex i = 0; i < JSize(needs); ++i) {
        text += vesk::Format("%s %d, ",
                             JString(Host().Res().GetItems(JInt(needs[i], "itemid")), "itemname"),
                             JInt(needs[i], "count"));
    }
    text += vesk::Format("%s %d, ", MessText("goldName"), 1);
    return text + Mess("jinShengTime", JInt(r, "time"));
}

CJinShengUI::CJinShengUI() : CStaticUI("", kType) {
    LoadMenu(*this, "jinshengcmd.json");
    Json::Value rows;
    // Both files are needed. If the first read fails the second is not tried, m_jTab stays
    // unfilled, and the menu keeps its raw texts and gets no "type" values from here. The table is
    // a member because ZhuanZhi() reads it again later; the rows are used only in this
    // constructor.
    const bool read = ReadFileToJson("jinsheng.json", rows, true) &&
                      ReadFileToJson("jinshengtab.json", m_jTab, true);
    const int id = Host().Player().GetPetId(0);
    // The table is keyed by species id as text, and its entry holds the target values the active
    // pet can evolve towards.
    const Json::Value& t = JMember(m_jTab, std::to_string(id).c_str());
    const int g = FamilyOffset(id);
    if (read) {
        // Item 0 takes row 1 for every family, so it is filled apart from the others, whose row
        // depends on the offset.
        SetText(m_jItems, 0, vesk::Format(ItemFormat(m_jItems, 0), FormatString(rows, "1")));
        auto fill = [&](int index, auto... args) {
            // Item 1 of a pet with offset 10 gets row 10 + 1 + 1 = 12; with offsets 0 and 20 it
            // gets rows 2 and 22. StartEvolution() relies on these three numbers.
            const int row = g + index + 1;
            SetText(m_jItems, index,
                    vesk::Format(ItemFormat(m_jItems, index), args...,
                                 FormatString(rows, std::to_string(row))));
            // The row number is what StartEvolution() later sends as the request's "type".
            if (Json::Value* item = JObjectAt(m_jItems, index)) (*item)["type"] = row;
        };
        // The table stores the ability level with 100 added, so a target of 103 is spoken as 3.
        fill(1, JInt(t, "teShu") - 100);
        fill(2, JInt(t, "fangYu"));
        fill(3, JInt(t, "minGongJi"), JInt(t, "maxGongJi"));
        fill(4, JInt(t, "shanBiLv"));
        fill(5, JInt(t, "maxTiLi"));
        fill(6, JInt(t, "maxHp"));
        fill(7, JInt(t, "maxXiJinLi"));
        // At offset 0 this target and the next are the fixed number 1000; the other families read
        // theirs from the table.
        fill(8, g == 0 ? 1000 : JInt(t, "maxYuanLi"));
        fill(9, g == 0 ? 1000 : JInt(t, "maxKangLi"));
    }
    SpeakItem(m_nFocus);
    // The first two requests leave this panel open, and the third is sent by a CZhanZhiUI lying on
    // top of it. That is why these replies are handled here and not in the lobby.
    OnCmd(mc::CLI_UPDATE_JUNCAO, [this](Json::Value& m) { CLI_UPDATE_JUNCAO(m); });
    OnCmd(mc::CLI_UPDATE_PET_CARDS, [this](Json::Value& m) { CLI_UPDATE_PET_CARDS(m); });
    OnCmd(mc::CLI_PET_ZHUAN_ZHI, [this](Json::Value& m) { CLI_PET_ZHUAN_ZHI(m); });
}

void CJinShengUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    // Items 10 to 17 have fixed meanings tied to their place in jinshengcmd.json, so inserting a
    // menu item shifts them. Any other item is treated as an evolution and sent with the "type" it
    // carries.
    switch (m_nFocus) {
        case 10:
            UpdateJunCao(2);
            return;
        case 11:
            UpdateJunCao(3);
            return;
        case 14:
            UpdateJunCao(4);
            return;
        case 12:
            UpdatePetCards(3);
            return;
        case 15:
            UpdatePetCards(4);
            return;
        case 13:
            ZhuanZhi(100021, 0);
            return;
        case 16:
            // Items 16 and 17 lead to the same species group and differ only in buyType, which
            // decides how CZhanZhiUI charges for the change.
            ZhuanZhi(100026, 0);
            return;
        case 17:
            ZhuanZhi(100026, 1);
            return;
        default:
            StartEvolution(JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus)));
            return;
    }
}

// The item is a reference into m_jItems and dies with the panel, so its type is copied out and the
// request sent before anything is closed.
void CJinShengUI::StartEvolution(const Json::Value& item) {
    CGameHost& host = Host();
    const Json::Value& pet = JAt(host.Player().Pets, 0);
    const int type = JInt(item, "type");
    // A pet runs one evolution at a time; a second is refused here without asking the world.
    if (!JMember(pet, "updateType").isNull()) {
        SpeakKey("jinShengFail2");
        return;
    }
    // These are the rows of item 1, the special ability, in the three families. It can be raised
    // only once the pet's teShu has reached 100.
    if ((type == 2 || type == 12 || type == 22) && JInt(pet, "teShu") <= 99) {
        SpeakKey("jinShengFail3");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_PET_JINSHENG;
    msg["type"] = type;
    host.SendJson(msg);
    // The focus must be read before the panel closes. Items from kRows on leave the panel open.
    if (m_nFocus < kRows) ClosePanel();  // this panel is gone now; the lobby hears the reply
}

void CJinShengUI::UpdateJunCao(int num) {
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    // The largest balance that is still too small: step 2 needs at least 100 gold, step 3 needs
    // 5000 and step 4 needs 200000.
    const int above = num == 2 ? 99 : num == 3 ? 4999 : 199999;
    if (player.AvailableGold() <= above) {
        SpeakKey("goldNotEnough");
        return;
    }
    // Refuses a size that has already been reached: asking for 3 while holding 3 gives 3 > 2 and
    // stops, while holding 2 goes on.
    if (JInt(player.Maps, "junTuanNum") > num - 1) {
        SpeakKey("rpgUpdateJunCaoNotMatch");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_UPDATE_JUNCAO;
    msg["num"] = num;
    host.SendJson(msg);
}

void CJinShengUI::UpdatePetCards(int num) {
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    if (player.AvailableGold() < 100) {
        SpeakKey("goldNotEnough");
        return;
    }
    // Only the next card count is accepted. A pet with 2 cards can ask for 3, but neither for 3
    // again once it has it nor straight for 4.
    if (num != player.GetPetCardNum(0) + 1) {
        SpeakKey("rpgUpdateCardNotMatch");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_UPDATE_PET_CARDS;
    msg["num"] = num;
    host.SendJson(msg);
}

void CJinShengUI::ZhuanZhi(int first, int buyType) {
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    const int id = player.GetPetId(0);
    // Ids rise from family to family, so one comparison rules out pets already in the target group
    // or a later one: 100023 is refused for 100021, and 100013 goes on.
    if (id >= first) {
        SpeakKey("zhuanZhiFail1");
        return;
    }
    const Json::Value& pet = JAt(player.Pets, 0);
    const Json::Value& species = host.Res().GetPets(id);
    const Json::Value& t = JMember(m_jTab, std::to_string(id).c_str());
    // The pet's own value and its species' base value count together. Own 40 plus base 100 against
    // a target of 150 is refused, and a single shortfall among the five is enough.
    for (const char* key : {"minGongJi", "maxGongJi", "fangYu", "shanBiLv", "maxHp"}) {
        if (JInt(pet, key) + JInt(species, key) < JInt(t, key)) {
            SpeakKey("zhuanZhiFail2");
            return;
        }
    }
    PushPanel(new CZhanZhiUI(first, buyType));
}

void CJinShengUI::CLI_UPDATE_JUNCAO(const Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("rpgUpdateJunCaoFail");
        return;
    }
    CPlayer& player = Host().Player();
    // JsonCpp does not accept a named member on an array or a plain number, so anything but an
    // object is replaced before the assignment.
    if (!player.Maps.isObject()) player.Maps = Json::Value(Json::objectValue);
    // UpdateJunCao() compares against this number, so storing it lets the next size be asked for
    // and blocks a repeat of this one.
    player.Maps["junTuanNum"] = JInt(msg, "num");
    SpeakKey("rpgUpdateJunCaoOk");
}

void CJinShengUI::CLI_UPDATE_PET_CARDS(const Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("rpgUpdateCardFail");
        return;
    }
    // Takes the count from the reply; without an active pet only the message is heard.
    if (Json::Value* pet = JObjectAt(Host().Player().Pets, 0)) (*pet)["cardNum"] = JInt(msg, "num");
    SpeakKey("rpgUpdateCardOk");
}

void CJinShengUI::CLI_PET_ZHUAN_ZHI(const Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("zhuanZhiFail");
        return;
    }
    SpeakKey("zhuanZhiOk");
    // Until the world's own gold and krocoin updates come.
    CPlayer& player = Host().Player();
    // "begin" holds the first id of the new species group. This amount equals the gold price
    // CZhanZhiUI asks for; a reply matching neither line books nothing.
    if (JInt(msg, "begin") == 100021) player.ConsumeGold += 200000;
    if (JInt(msg, "begin") == 100026 && JInt(msg, "buyType") == 1) player.ConsumeKROCoin += 1990;
}

// [SECTION] CZhanZhiUI

CZhanZhiUI::CZhanZhiUI(int first, int buyType)
    : CStaticUI("", kType), m_nFirst(first), m_nBuyType(buyType) {
    Json::Value items(Json::arrayValue);
    // Covers the group of five with both ends included: 100021 lists 100021 to 100025. A species
    // without an object in the resource table is left out, so the list can be shorter and
    // positions do not map to ids; hence the "petid" in each item.
    for (int id = first; id <= first + 4; ++id) {
        const Json::Value& row = Host().Res().GetPets(id);
        if (!row.isObject()) continue;
        Json::Value item(Json::objectValue);
        item["cmd"] = PetInfo(row);
        item["petid"] = id;
        item["name"] = JString(row, "name");
        items.append(item);
    }
    SetItems(items);
}

void CZhanZhiUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    const CPlayer& player = Host().Player();
    const Json::Value& item = JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus));
    // Carries the price test, the spoken confirmation and the message to CheckAndSend(). Its
    // result tells whether the request went out; until then the panel has to stay for the next
    // press.
    PaidRequest p;
    if (m_nBuyType == 1) {
        p.balance = player.AvailableKROCoin();
        p.price = 2015;  // more than 2014
        p.refusal = Mess("krocoinNotEnough");
    } else if (m_nBuyType == 0 && m_nFirst <= 100025) {
        p.balance = player.AvailableGold();
        p.price = 200000;  // more than 199999
        p.refusal = Mess("goldNotEnough");
    }
    p.confirm = Mess("zhuanZhiEnter", JString(item, "name"));
    p.request = Json::Value(Json::objectValue);
    p.request["cmd"] = mc::CLI_PET_ZHUAN_ZHI;
    p.request["petid"] = JInt(item, "petid");
    p.request["buyType"] = m_nBuyType;
    // Once sent, this panel is gone; the evolution panel hears the reply.
    if (CheckAndSend(std::move(p))) ClosePanel();
}

// [SECTION] CChangePetUI

CChangePetUI::CChangePetUI() : CStaticUI("", kType) {
    Json::Value table;
    ReadFileToJson("pet.json", table, true);
    const int active = Host().Player().GetPetId(0);
    // Only relatives of the active pet are offered: with 100012 active, the candidates are 100011
    // and 100013 to 100015. A pet without a family gets an empty list.
    const int family = vesk::pets::FamilyFirst(active);
    Json::Value items(Json::arrayValue);
    // Stands in for a check of the read above: without an object there is nothing to walk, and the
    // list stays empty.
    if (table.isObject()) {
        for (const std::string& key : table.getMemberNames()) {
            const Json::Value& row = table[key];
            const int petid = JInt(row, "petid");
            if (family == 0 || vesk::pets::FamilyFirst(petid) != family || petid == active)
                continue;
            Json::Value item(Json::objectValue);
            item["cmd"] = PetInfo(row);
            item["petid"] = petid;
            item["name"] = JString(row, "name");
            items.append(item);
        }
    }
    SetList(*this, items);
    SpeakItem(m_nFocus);
}

void CChangePetUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    const Json::Value& item = JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus));
    const int target = JInt(item, "petid");
    // The list was built when the panel opened. If the active pet has become this species since,
    // the swap is refused before any price is spoken.
    if (target == player.GetPetId(0)) {
        SpeakKey("changePetFail");
        return;
    }
    // The target's group decides the currency: 100011 to 100015 cost gold, the others krocoin.
    // Balance, price and both texts must follow the same choice.
    const bool forGold = In(target, 100011, 100015);
    const int price = forGold ? kGoldPrice : kKrocoinPrice;
    PaidRequest p;
    p.balance = forGold ? player.AvailableGold() : player.AvailableKROCoin();
    p.price = price;
    p.refusal = Mess(forGold ? "goldNotEnough" : "krocoinNotEnough");
    p.confirm = Mess(forGold ? "changePetInfo" : "changePetInfo2", price, player.GetPetName(0),
                     JString(item, "name"));
    p.request = Json::Value(Json::objectValue);
    p.request["cmd"] = mc::CLI_PET_CHANGE;
    p.request["petid"] = target;
    // Once sent, this panel is gone; the lobby hears the reply.
    if (CheckAndSend(std::move(p))) ClosePanel();
}

// [SECTION] CHeTiUI

namespace {

// All four merge bonuses must be above 0. A pet lacking even one of them can still be chosen as
// the first pet of a merge.
bool FullyMerged(const Json::Value& pet) {
    const Json::Value& h = JMember(pet, "heTi");
    return JInt(h, "maxHp") > 0 && JInt(h, "fangYu") > 0 && JInt(h, "maxGongJi") > 0 &&
           JInt(h, "minGongJi") > 0;
}

// The two attack values count as one bonus, so a single point in either is enough.
bool HasAttackBonus(const Json::Value& pet) {
    const Json::Value& h = JMember(pet, "heTi");
    return JInt(h, "maxGongJi") >= 1 || JInt(h, "minGongJi") >= 1;
}

// The reserve pets `take` accepts, as items "cmd" = message `key`(name), "petid", "name".
template <typename Take>
Json::Value ReservePets(const char* key, Take take) {
    const Json::Value& pets = Host().Player().Pets;
    Json::Value items(Json::arrayValue);
    // Starts at 1 to leave out the active pet.
    for (Json::ArrayIndex i = 1; i < JSize(pets); ++i) {
        const Json::Value& pet = pets[i];
        if (!pet.isObject() || !take(pet)) continue;
        const std::string name = Host().Player().GetPetName(static_cast<int>(i));
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess(key, name);
        // Items carry the species and not the list index, because an index could shift while the
        // steps are walked through. The pet is found again with PetBySpecies() when it is needed.
        item["petid"] = JInt(pet, "petid");
        item["name"] = name;
        items.append(item);
    }
    return items;
}

// The first pet of species `petid` in "Pets", null for none.
const Json::Value* PetBySpecies(int petid) {
    for (const Json::Value& pet : Host().Player().Pets) {
        // The result points into the player's own list and holds only until that list changes, so
        // callers look it up and use it within one press.
        if (JInt(pet, "petid") == petid) return &pet;
    }
    return nullptr;
}

// Loads a kind menu as the panel's new step; its focused item is queued behind what was
// said, unless its text is one per state.
void LoadKinds(CStaticUI& panel, const char* menuFile) {
    LoadMenu(panel, menuFile);
    // The stack is told the new item count and sent back to the first item. This is done only
    // while the panel is the current one, so another panel's position is left alone.
    if (CListTouch* stack = CStaticUI::Stack(); stack && stack->GetCurrUI() == &panel)
        stack->Reset(panel.m_nCount, 0);
    if (!JMember(JAt(panel.m_jItems, 0), "cmd").isArray()) panel.SpeakItem(panel.m_nFocus, 1);
}

}  // namespace

void CPetStepsPanel::TakePet(const Json::Value& item) {
    // Read before the step advances: at step 0 the choice goes into the first pet's fields, at
    // later steps into the second's.
    const bool first = m_nStep == 0;
    (first ? m_nFirstPetId : m_nSecondPetId) = JInt(item, "petid");
    (first ? m_strFirstName : m_strSecondName) = JString(item, "name");
    ++m_nStep;
}

void CPetStepsPanel::Restart() {
    // The second pet's fields can keep their old values, since TakePet() overwrites them at step 1
    // before they are used.
    m_nStep = 0;
    m_nFirstPetId = 0;
    m_strFirstName.clear();
}

CHeTiUI::CHeTiUI() : CPetStepsPanel("", kType) {
    // The steps are: 0 picks the first pet, 1 the second, 2 the kind of merge. OnOneRightSlide()
    // moves forward through them and OnBackClicked() can return from 1 to 0.
    FirstStep();
    if (m_nCount == 0) SpeakKey("heTiNoPet");
}

void CHeTiUI::FirstStep() {
    Restart();
    SetItems(ReservePets("heTiPetFirst", [](const Json::Value& p) { return !FullyMerged(p); }));
}

void CHeTiUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    // A copy, because the next step replaces m_jItems and would leave a reference dangling. The
    // other step panels do the same.
    const Json::Value item = JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus));
    if (m_nStep == 0) {
        TakePet(item);
        const int first = m_nFirstPetId;
        // The second pet must be of another species and have no "heTi" entry at all, a stricter
        // rule than the one for the first pet.
        SetItems(ReservePets("heTiPetSecond", [first](const Json::Value& p) {
            return JInt(p, "petid") != first && !NetE::JHas(p, "heTi");
        }));
        // An empty second list still counts as step 1, so going back from it shows the first list
        // again.
        if (m_nCount == 0) SpeakKey("heTiNoPet");
        return;
    }
    if (m_nStep == 1) {
        TakePet(item);
        LoadKinds(*this, "heticmd.json");
        return;
    }
    if (++m_nPress < 2) {
        SpeakKey("heTiInfo", static_cast<std::string>(m_strFirstName),
                 static_cast<std::string>(m_strSecondName), JString(item, "type"));
        return;
    }
    const Json::Value* pet = PetBySpecies(m_nFirstPetId);
    if (pet == nullptr) return;
    const int kind = JInt(item, "id");
    const Json::Value& h = JMember(*pet, "heTi");
    // A kind is refused when the first pet already has that sort of bonus: 1 to 5 are attack, 6 to
    // 9 fangYu, 10 to 12 maxHp. Kind 7 with fangYu at 20 is refused, while kind 11 with maxHp at 0
    // is sent.
    const bool limited = (kind >= 1 && kind <= 5 && h.isObject() && HasAttackBonus(*pet)) ||
                         (kind >= 6 && kind <= 9 && JInt(h, "fangYu") > 0) ||
                         (kind >= 10 && kind <= 12 && JInt(h, "maxHp") > 0);
    if (limited) {
        SpeakKey("heTiLimit");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_PET_HE_TI;
    msg["firstPetId"] = m_nFirstPetId;
    msg["secondPetId"] = m_nSecondPetId;
    msg["id"] = kind;
    Host().SendJson(msg);
    ClosePanel();  // this panel is gone now; the lobby hears the reply
}

void CHeTiUI::OnBackClicked() {
    // Only the second-pet list steps back to the first. From the first list and from the kind
    // menu, going back leaves the panel.
    if (m_nStep != 1) {
        CStaticUI::OnBackClicked();  // this panel is gone now
        return;
    }
    FirstStep();
}

// [SECTION] CFenTiUI

CFenTiUI::CFenTiUI() : CPetStepsPanel("", kType) {
    // The reverse of the merge choice: only pets that have a "heTi" entry are listed. One pet is
    // enough here, so step 1 is already the kind menu.
    SetItems(
        ReservePets("heTiPetFirst", [](const Json::Value& p) { return NetE::JHas(p, "heTi"); }));
    if (m_nCount == 0) SpeakKey("fenTiNoPet");
}

void CFenTiUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value item = JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus));
    if (m_nStep == 0) {
        TakePet(item);
        LoadKinds(*this, "fenticmd.json");
        return;
    }
    if (++m_nPress < 2) {
        SpeakKey("fenTiInfo", static_cast<int>(kPrice), static_cast<std::string>(m_strFirstName),
                 JString(item, "type"));
        return;
    }
    const Json::Value* pet = PetBySpecies(m_nFirstPetId);
    if (pet == nullptr) return;
    const int kind = JInt(item, "id");
    const Json::Value& h = JMember(*pet, "heTi");
    // There has to be something to split off: kind 1 needs an attack bonus, kind 2 fangYu, kind 3
    // maxHp. A pet with only maxHp above 0 passes for kind 3 and hears "fenTiLimit" for 1 and 2.
    const bool missing = (kind == 1 && !(h.isObject() && HasAttackBonus(*pet))) ||
                         (kind == 2 && JInt(h, "fangYu") < 1) ||
                         (kind == 3 && JInt(h, "maxHp") < 1);
    if (missing) {
        SpeakKey("fenTiLimit");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_PET_FEN_TI;
    msg["petid"] = m_nFirstPetId;
    msg["id"] = kind;
    Host().SendJson(msg);
    ClosePanel();  // this panel is gone now; the lobby hears the reply
}

void CFenTiUI::OnBackClicked() {
    CStaticUI::OnBackClicked();  // this panel is gone now
}

// [SECTION] CJinHuaZhuangPeiUI

namespace {

// Indexed by slot kind minus 1, so kind 3 reads "zuoJiaOpen". The order must match the ids in the
// kind menu.
const char* const kOpenFlags[] = {"wuQiOpen", "huJiaOpen", "zuoJiaOpen", "peiShiOpen"};

// The rune each slot kind 1-3 takes six of; kind 4 takes two of each.
constexpr int kRunes[] = {12125, 12126, 12127};

}  // namespace

CJinHuaZhuangPeiUI::CJinHuaZhuangPeiUI() : CPetStepsPanel("", kType) {
    SetItems(ReservePets("heTiPetFirst", [](const Json::Value& p) {
        // One unopened slot is enough to list the pet; it drops out when all four flags are above
        // 0.
        for (const char* flag : kOpenFlags) {
            if (JInt(p, flag) <= 0) return true;
        }
        return false;
    }));
    if (m_nCount == 0) SpeakKey("jhzpExist");
}

void CJinHuaZhuangPeiUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value item = JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus));
    if (m_nStep == 0) {
        TakePet(item);
        LoadKinds(*this, "jinghuazhuangpeicmd.json");
        return;
    }
    const Json::Value* pet = PetBySpecies(m_nFirstPetId);
    if (pet == nullptr) return;
    const CPlayer& player = Host().Player();
    const int kind = JInt(item, "id");
    // The range test also guards the table lookups: kind - 1 stays within 0 to 3 for the flags,
    // and kRunes is read only for kinds up to 3.
    if (kind >= 1 && kind <= 4) {
        if (JInt(*pet, kOpenFlags[kind - 1]) > 0) {
            SpeakKey("jhzpExist");
            return;
        }
        if (player.AvailableGold() <= kMinGold) {
            SpeakKey("goldNotEnough");
            return;
        }
        // The key item is needed in each case. Kind 2 then takes six of 12126, while kind 4 takes
        // two each of 12125, 12126 and 12127.
        bool held = player.CheckItems(kKeyItem, 1);
        if (kind <= 3) {
            held = held && player.CheckItems(kRunes[kind - 1], 6);
        } else {
            for (int rune : kRunes) held = held && player.CheckItems(rune, 2);
        }
        if (!held) {
            SpeakKey("itemNotEnough");
            return;
        }
    }
    PaidRequest p;
    // Kind 5 is paid in krocoin, and the + 1 means the balance must exceed kMinKROCoin, just as
    // gold must exceed kMinGold above. Kinds 1 to 4 have had their gold tested already, so they
    // set no price.
    if (kind == 5) {
        p.balance = player.AvailableKROCoin();
        p.price = kMinKROCoin + 1;
        p.refusal = Mess("krocoinNotEnough");
    }
    p.confirm = Mess("jhzpInfo", static_cast<std::string>(m_strFirstName), JString(item, "type"));
    p.request = Json::Value(Json::objectValue);
    p.request["cmd"] = mc::CLI_PET_JHZP;
    p.request["petid"] = m_nFirstPetId;
    p.request["id"] = kind;
    // Once sent, this panel is gone; the game layer hears the reply.
    if (CheckAndSend(std::move(p))) ClosePanel();
}

// [SECTION] CFuHuaUI

CFuHuaUI::CFuHuaUI(int shiMenId) : CPetStepsPanel("", kType), m_nShiMenId(shiMenId) {
    FirstStep();
    if (m_nCount == 0) SpeakKey("jinHuaNoPet");
}

// Used by the registry, whose RowWithArg rows build a panel from a JSON argument.
CFuHuaUI::CFuHuaUI(const Json::Value& shiMenId) : CFuHuaUI(JInt(shiMenId)) {}

void CFuHuaUI::FirstStep() {
    Restart();
    // No condition on the pets: each reserve pet can be the first parent.
    SetItems(ReservePets("petFirst", [](const Json::Value&) { return true; }));
}

void CFuHuaUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value item = JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus));
    if (m_nStep == 0) {
        TakePet(item);
        const int first = m_nFirstPetId;
        // The second pet must be of a different species; unlike in CHeTiUI, an existing merge does
        // not matter.
        SetItems(ReservePets("petSecond",
                             [first](const Json::Value& p) { return JInt(p, "petid") != first; }));
        if (m_nCount == 0) SpeakKey("jinHuaNoPet");
        return;
    }
    if (m_nStep == 1) {
        TakePet(item);
        // The last step is a list with one item, the summary of both names. Hearing it is the
        // confirmation, so the next press sends without counting presses.
        Json::Value summary(Json::objectValue);
        summary["cmd"] = Mess("jinHuaInfo", static_cast<std::string>(m_strFirstName),
                              static_cast<std::string>(m_strSecondName));
        Json::Value items(Json::arrayValue);
        items.append(summary);
        SetItems(items);
        return;
    }
    CGameHost& host = Host();
    // Tested at the moment of sending, because the items held can change while the pets are being
    // chosen. A refusal leaves the summary open.
    if (!host.Player().CheckItems(kEgg, 1)) {
        SpeakKey("notEgg");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_SHIMEM_YUSHOUCHAO_BUY;
    msg["firstPetId"] = m_nFirstPetId;
    msg["secondPetId"] = m_nSecondPetId;
    msg["shiMenId"] = m_nShiMenId;
    host.SendJson(msg);
    ClosePanel();  // this panel is gone now; the game layer hears the reply
}

void CFuHuaUI::OnBackClicked() {
    // As in CHeTiUI, only step 1 goes back to the first list; from the summary the panel is left.
    if (m_nStep != 1) {
        CStaticUI::OnBackClicked();  // this panel is gone now
        return;
    }
    FirstStep();
}

// [SECTION] CMuYuPetUI

CMuYuPetUI::CMuYuPetUI(int kind) : CStaticUI("", kType), m_nKind(kind) {
    const CPlayer& player = Host().Player();
    Json::Value items(Json::arrayValue);
    // Starts at 0, so the active pet can be chosen too, unlike in the lists made by ReservePets().
    // Entries without a positive species id are skipped.
    for (int i = 0; i < static_cast<int>(JSize(player.Pets)); ++i) {
        if (player.GetPetId(i) <= 0) continue;
        Json::Value item(Json::objectValue);
        item["cmd"] = player.GetPetName(i);
        item["petid"] = player.GetPetId(i);
        items.append(item);
    }
    SetItems(items);
    if (m_nCount == 0) SpeakKey("jinHuaNoPet");
}

CMuYuPetUI::CMuYuPetUI(const Json::Value& kind) : CMuYuPetUI(JInt(kind)) {}

void CMuYuPetUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    // The panel stays open: every further press on the same pet asks again.
    if (!ConfirmPress()) return;
    // Reached only after ConfirmPress() has agreed, so the first press on a pet sends nothing.
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_MUYU_PET;
    msg["type"] = m_nKind;
    msg["petid"] = JInt(JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus)), "petid");
    Host().SendJson(msg);
}

// [SECTION] CTianMoDongUI

CTianMoDongUI::CTianMoDongUI() : CStaticUI("", kType) {
    const CPlayer& player = Host().Player();
    Json::Value items(Json::arrayValue);
    // The active pet at index 0 is never offered for sale.
    for (int i = 1; i < static_cast<int>(JSize(player.Pets)); ++i) {
        if (player.GetPetId(i) <= 0) continue;
        Json::Value item(Json::objectValue);
        const int minGongJi = player.GetPetMinGongJi(i), maxGongJi = player.GetPetMaxGongJi(i);
        // Shares the "petInfo" message with PetInfo(). The sixth and eighth values, maxTiLi and
        // maxXiJin there, are passed as 0 to keep the later arguments in place.
        item["cmd"] = Mess("petInfo", player.GetPetName(i), static_cast<int>(minGongJi),
                           static_cast<int>(maxGongJi), static_cast<int>(player.GetPetFangYu(i)),
                           static_cast<int>(player.GetPetShanBiLv(i)), 0, player.GetPetMaxHp(i), 0,
                           static_cast<int>(player.GetPetCardNum(i)));
        item["petid"] = player.GetPetId(i);
        item["name"] = player.GetPetName(i);
        // The index in "Pets", which differs from the place in this menu by at least one. It is
        // sent along with the species so that the lobby can check that both still agree before
        // removing a pet.
        item["pos"] = i;
        items.append(item);
    }
    ShowItems(std::move(items));
}

void CTianMoDongUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    CGameHost& host = Host();
    const Json::Value& item = JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus));
    const int pos = JInt(item, "pos");
    const int petid = JInt(item, "petid");
    const Json::Value& pet = JAt(host.Player().Pets, static_cast<Json::ArrayIndex>(pos));
    if (petid <= 0) {
        SpeakKey("petNotSell");
        return;
    }
    // One worn item in these three slots blocks the sale, so the equipment has to be taken off
    // first.
    if (Wears(pet, "wuQi") || Wears(pet, "huJia") || Wears(pet, "zuoJia")) {
        SpeakKey("petSellExistZhungBei");
        return;
    }
    PaidRequest p;
    p.confirm = Mess("sellShenShouInfo", JString(item, "name"));
    p.request = Json::Value(Json::objectValue);
    p.request["cmd"] = mc::CLI_SELL_PET;
    p.request["pos"] = pos;
    p.request["petid"] = petid;
    // On false nothing has been sent, so the panel stays open and sellingPetId is left alone.
    if (!CheckAndSend(std::move(p))) return;
    // The reply may leave the species out; it is the one just offered.
    PetsGame().sellingPetId = petid;
    ClosePanel();  // this panel is gone now; the lobby hears the reply
}

// [SECTION] CSkillTabUI

CSkillTabUI::CSkillTabUI() : CStaticUI("", kType) {
    Json::Value table;
    ReadFileToJson("skilltabcmd.json", table, true);
    Json::Value items(Json::arrayValue);
    // JsonCpp walks the values of an object and of an array alike, so the table may be either;
    // anything else gives an empty list.
    if (table.isObject() || table.isArray()) {
        for (const Json::Value& row : table) {
            Json::Value item(Json::objectValue);
            item["cmd"] = vesk::Format("%s, %s", JString(row, "name"), JString(row, "note"));
            items.append(item);
        }
    }
    SetList(*this, items);
    SpeakItem(m_nFocus);
}

// [SECTION] CPetZhuangPeiUI

CPetZhuangPeiUI::CPetZhuangPeiUI(int legionSlot)
    : CStaticUI("petzhuangpeicmd.json", kType), m_nSlot(legionSlot) {}

CPetZhuangPeiUI::CPetZhuangPeiUI(const Json::Value& legionSlot)
    : CPetZhuangPeiUI(JInt(legionSlot)) {}

void CPetZhuangPeiUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    // Fetched up front into a local, because the panel's own members are gone after PopUI().
    CListTouch* stack = Stack();
    if (m_nFocus == 0) {
        // The equipment panel takes this menu's place: made first, then this panel
        // closes, then it is pushed; nothing of this panel is touched in between.
        CUIBase* equip = MakePanel("CMyEquipUI", Json::Value(m_nSlot));
        // If either piece is missing the menu stays as it was. The new panel has no owner yet, so
        // it is freed here; deleting a null pointer does nothing.
        if (equip == nullptr || stack == nullptr) {
            delete equip;
            return;
        }
        // Popping comes first, since afterwards the new panel would be the one on top and be
        // removed itself.
        stack->PopUI();  // this panel is gone now
        stack->PushUI(equip);
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_CHANGE_JUNTUAN;
    msg["junTuanPos"] = m_nSlot;
    // Every item but the first sends the slot with -1 in place of a pet index.
    msg["petPos"] = -1;
    Host().SendJson(msg);
    if (stack != nullptr) stack->PopUI();  // this panel is gone now
}

// [SECTION] The game layer's answers

namespace {

// These handlers are free functions, so they can answer after the panel that sent the request has
// closed itself.
void OnActiveJinSheng(Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("jinShengActiveFail");
    } else {
        SpeakKey("jinShengActiveOk", JInt(msg, "gold"), JInt(msg, "value"));
    }
}

void OnJhzp(Json::Value& msg) {
    SpeakKey(JInt(msg, "result") == 0 ? "jhzpOk" : "jhzpFail");
}

void OnYuShouChaoBuy(Json::Value& msg) {
    // Results outside 0 to 3 are passed over in silence.
    switch (JInt(msg, "result")) {
        case 0:
            SpeakKey("shiMenFuHuaOk", JString(msg, "name"));
            break;
        case 1:
            SpeakKey("shiMenFuHuaFail1");
            break;
        case 2:
            SpeakKey("shiMenFuHuaFail2");
            break;
        case 3:
            SpeakKey("shiMenFuHuaFail3");
            break;
        default:
            break;
    }
}

}  // namespace

// [SECTION] The family's registry rows

void vesk::RegisterPetsFamily() {
    // The lobby opens several of these panels by name, so the strings must match those in its
    // constructor. CZhanZhiUI opened by name starts with 100021 and buyType 0, the same as item 13
    // of the evolution menu.
    AddPanels({
        Row<CPetLobbyUI>("CPetLobbyUI", CPetLobbyUI::kType, "petlobbycmd.json"),
        Row<CMyPetInfoUI>("CMyPetInfoUI", CMyPetInfoUI::kType, "mypetinfocmd.json"),
        Row<CChangePetUI>("CChangePetUI", CChangePetUI::kType, ""),
        Row<CTianMoDongUI>("CTianMoDongUI", CTianMoDongUI::kType, ""),
        Row<CJinShengUI>("CJinShengUI", CJinShengUI::kType, "jinshengcmd.json"),
        Row<CZhanZhiUI>("CZhanZhiUI", CZhanZhiUI::kType, "", 100021, 0),
        Row<CHeTiUI>("CHeTiUI", CHeTiUI::kType, ""),
        Row<CFenTiUI>("CFenTiUI", CFenTiUI::kType, ""),
        Row<CJinHuaZhuangPeiUI>("CJinHuaZhuangPeiUI", CJinHuaZhuangPeiUI::kType, ""),
        RowWithArg<CFuHuaUI>("CFuHuaUI", CFuHuaUI::kType, ""),
        RowWithArg<CMuYuPetUI>("CMuYuPetUI", CMuYuPetUI::kType, ""),
        Row<CSkillTabUI>("CSkillTabUI", CSkillTabUI::kType, ""),
        RowWithArg<CPetZhuangPeiUI>("CPetZhuangPeiUI", CPetZhuangPeiUI::kType,
                                    "petzhuangpeicmd.json"),
    });
    // The requests behind these replies come from CMyPetInfoUI, CJinHuaZhuangPeiUI and CFuHuaUI,
    // which close on sending, and the lobby does not handle them.
    AddGameRoutes({
        {mc::CLI_PET_ACTIVE_JINSHENG, &OnActiveJinSheng},
        {mc::CLI_PET_JHZP, &OnJhzp},
        {mc::CLI_RPG_SHIMEM_YUSHOUCHAO_BUY, &OnYuShouChaoBuy},
    });
}
