/*
 * Lists the player's items, wears and removes pet equipment, restores it and composes recipes,
 * mostly by building JSON requests and speaking their replies. Panels read the player record and
 * the item table through Host(), check a request locally, send it, and pick up the answer in
 * handlers registered with OnCmd. Equipment turns on one number, the kind from 0 to 4: it is the
 * menu row, the index into kSlots and the "type" on the wire at once. The install list closes
 * itself after sending, so the equipment panel beneath it handles the reply. RegisterItemsFamily
 * makes the panels known by name and brings in the pets family too.
 */
#include "ui/panels/items.h"

#include "data/datafile.h"
#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "data/sound.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
#include "ui/panels/pets.h"

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JObjectAt;
using NetE::JSize;
using NetE::JString;

namespace mc = vesk::cmd;

// Chosen by the reply's mode, not by the kind of equipment: this one plays for putting on, the
// next for taking off, on failure as well as success.
constexpr const char kPutArmorSound[] = "sound/putarmor.ogg";
constexpr const char kPutWeaponSound[] = "sound/putweapon.ogg";

// These ids travel under a command of their own and get a separate reply handler.
constexpr int kStaminaFirst = 30100, kStaminaLast = 30110;
// Low and high refer to the pet species each item accepts, not to the item ids, so the low item
// has the larger id.
constexpr int kSignUpLow = 12205, kSignUpHigh = 12204;
// Species the sign-up items ask for: 12205 up to kLowLast, 12204 above it.
constexpr int kLowFirst = 100016, kLowLast = 100025;
// Items the commission shop takes.
constexpr int kSellFirst = 10100, kSellLast = 50005;

// Indexed by kind. Each string is both the member of the pet record that holds the slot and the
// message key of its spoken title, so the order must match the rows of equipcmd.json and the
// ranges in FitsSlot.
const char* const kSlots[] = {"wuQi", "huJia", "zuoJia", "peiShi", "shengChan"};
// One entry fewer than kSlots: the tool has no flag, so a kind must be tested against kToolKind
// before it indexes this array.
const char* const kOpenFlags[] = {"wuQiOpen", "huJiaOpen", "zuoJiaOpen", "peiShiOpen"};
constexpr int kKinds = 5;
constexpr int kToolKind = 4;

// Both ends belong to the range.
bool In(int id, int first, int last) {
    return id >= first && id <= last;
}

const Json::Value& ItemRow(int id) {
    return Host().Res().GetItems(id);
}
std::string ItemName(int id) {
    return JString(ItemRow(id), "itemname");
}

CListTouch* StackOf() {
    return CStaticUI::Stack();
}

// Closes the top panel (the caller's, which is gone afterwards) and opens the panel
// `name` in its place. While that panel is not registered the asking opens nothing and
// the caller stays.
void ReplaceTopWith(const char* name, const Json::Value& arg) {
    // The lookup comes before the pop so that a missing target doesn't cost the player the current
    // panel. As arg is read after the pop, it must not refer to anything the closing panel owns.
    if (vesk::FindPanel(name) != nullptr) {
        if (CListTouch* stack = StackOf()) stack->PopUI();
    }
    Host().OpenPanel(name, arg);
}

// The recipe table (product id in decimal -> {"needItems": [{"itemid", "count"}]}).
// No data file fills it: the world keeps the recipes and checks them itself.
Json::Value& RecipeTable() {
    // Created empty on first use and kept for the rest of the run. Callers get the table itself,
    // so a change made through the reference shows in the next CheckPeiFang.
    static Json::Value table(Json::objectValue);
    return table;
}

}  // namespace

// [SECTION] Ranges

bool vesk::items::InCategory(int category, int id) {
    // The category is the focused row of the item menu, so the cases must stay in the order of
    // that menu's rows. Row 6 gathers what lies around the others: 13000 to 29999, 90000 to 99999
    // and the single id 2101. An id in no range, such as 5000, appears under no row.
    if (id < 1) return false;
    switch (category) {
        case 0:
            return In(id, 10100, 10799);
        case 1:
            return In(id, 10800, 10999);
        case 2:
            return In(id, 11000, 11999);
        case 3:
            return In(id, 12000, 12999);
        case 4:
            return In(id, 30000, 39999);
        case 5:
            return In(id, 40000, 89999);
        case 6:
            return In(id, 13000, 29999) || id == 2101 || In(id, 90000, 99999);
        default:
            return false;
    }
}

// From kind 0 to 3 each kind owns a block of 2000 ids, the lower half for legion slot 0 and the
// upper half for the later slots. Kind 1 takes 42000 to 42999 in slot 0 and 43000 to 43999 in slot
// 3. The tool takes its whole block, 48000 to 49999, but in slot 0 alone.
bool vesk::items::FitsSlot(int kind, int legionSlot, int id) {
    if (kind < 0 || kind >= kKinds || legionSlot < 0) return false;
    if (kind == kToolKind) return legionSlot == 0 && In(id, 48000, 49999);
    const int first = 40000 + kind * 2000 + (legionSlot == 0 ? 0 : 1000);
    return In(id, first, first + 999);
}

// A kind outside 0 to 4 gives an empty string, never a null pointer.
const char* vesk::items::SlotMember(int kind) {
    return kind >= 0 && kind < kKinds ? kSlots[kind] : "";
}

// Fills the panel's fields directly instead of going through ShowItems. A file that can't be read
// or isn't an array leaves an empty list with focus -1, which the slide handlers' range checks
// turn away; the return value tells the two outcomes apart.
bool vesk::items::LoadMenuSilently(CStaticUI& panel, const char* menuFile) {
    Json::Value items;
    const bool read = ReadFileToJson(menuFile, items, true) && items.isArray();
    panel.m_jItems = read ? items : Json::Value(Json::arrayValue);
    panel.m_nCount = static_cast<int>(panel.m_jItems.size());
    panel.m_nFocus = panel.m_nCount > 0 ? 0 : -1;
    panel.m_nPress = 0;
    return read;
}

// [SECTION] CMyItemSelectUI

CMyItemSelectUI::CMyItemSelectUI(int mode)
    : CStaticUI("myitemcmd1.json", kType), m_nMode(mode == kTrade ? kTrade : kUse) {}

// Delegates to the int constructor, where any value other than kTrade becomes kUse.
CMyItemSelectUI::CMyItemSelectUI(const Json::Value& mode) : CMyItemSelectUI(JInt(mode)) {}

// The focused row number goes on unchanged as the category that InCategory sorts by.
void CMyItemSelectUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    PushPanel(new CMyItemsUI(m_nMode == kTrade, m_nFocus));
}

// [SECTION] CMyItemsUI

CMyItemsUI::CMyItemsUI(bool trade, int category)
    : CStaticUI("", kType), m_bTrade(trade), m_nCategory(category) {
    CGameHost& host = Host();
    Json::Value items(Json::arrayValue);
    // Without the item table there are no names to speak: the list stays empty.
    if (!host.Res().Items().empty()) {
        const Json::Value& held = host.Player().Items;
        // The rows are a snapshot of the record at opening. The reply handlers below don't rebuild
        // them, so a count shown here can be older than the record.
        for (Json::ArrayIndex i = 0; i < JSize(held); ++i) {
            const int id = JInt(held[i], "itemid");
            if (!vesk::items::InCategory(category, id)) continue;
            Json::Value item(Json::objectValue);
            item["cmd"] = vesk::Format("%s: %d", ItemName(id), JInt(held[i], "count"));
            item["itemid"] = id;
            item["itemname"] = ItemName(id);
            items.append(item);
        }
    }
    ShowItems(std::move(items));
    OnCmd(mc::CLI_RPG_USE_ITEM, [this](Json::Value& m) { CLI_RPG_USE_ITEM(m); });
    OnCmd(mc::CLI_RPG_RESUME_TILI_USE_ITEM,
          [this](Json::Value& m) { CLI_RPG_RESUME_TILI_USE_ITEM(m); });
}

// In use mode the tap sends the request and the panel stays open for the reply; in trade mode
// another panel takes its place.
void CMyItemsUI::OnOneChick(int index) {
    // A tap acts on the tapped item without moving the focus; an empty list has none.
    if (index < 0 || index >= m_nCount) return;
    const Json::Value& item = JAt(m_jItems, static_cast<Json::ArrayIndex>(index));
    const int id = JInt(item, "itemid");
    if (!m_bTrade) {
        Use(id);
        return;
    }
    // The id and name are copied into a local value first, because the rows they come from go away
    // with this panel.
    Json::Value arg(Json::objectValue);
    arg["itemid"] = id;
    arg["name"] = JString(item, "itemname");
    arg["flag"] = 1;
    ReplaceTopWith("CYgbhUI3", arg);  // this panel is gone now
}

void CMyItemsUI::Use(int id) {
    CGameHost& host = Host();
    const CPlayer& player = host.Player();
    // Asks the record rather than the row, since the item may have been used up after the list was
    // built.
    if (!player.CheckItems(id, 1)) {
        SpeakKey("itemNotEnough");
        return;
    }
    Json::Value msg(Json::objectValue);
    // This request spells its key "itemid", while the general one below uses "itemId"; the two
    // spellings are not interchangeable.
    if (In(id, kStaminaFirst, kStaminaLast)) {
        msg["cmd"] = mc::CLI_RPG_RESUME_TILI_USE_ITEM;
        msg["itemid"] = id;
        host.SendJson(msg);
        return;
    }
    // The pet at index 0 decides. Species 100020 may use 12205 but not 12204, species 100026 the
    // reverse, and a species below 100016 is refused for both.
    const int species = player.GetPetId(0);
    if ((id == kSignUpLow && !In(species, kLowFirst, kLowLast)) ||
        (id == kSignUpHigh && species <= kLowLast)) {
        SpeakKey("zhanShenBaoMingError4");
        return;
    }
    msg["cmd"] = mc::CLI_RPG_USE_ITEM;
    msg["itemId"] = id;
    host.SendJson(msg);
}

// In use mode the slide only clicks, as using an item is done by tapping. In trade mode it offers
// the item to the commission shop after the level and id checks.
void CMyItemsUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    if (!m_bTrade) return;
    if (Host().Player().Lev < 1) {
        SpeakKey("levNoEnough");
        return;
    }
    const int id = JInt(JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus)), "itemid");
    if (!In(id, kSellFirst, kSellLast)) {
        SpeakKey("noSellItems");
        return;
    }
    ReplaceTopWith("CCommissionShopSellUI", Json::Value(id));  // this panel is gone now
}

// The same result number means different things for different items, so the id picks the branch
// first and the result the text. The chest reply is tested last and is reached only by ids that no
// earlier range claims.
void CMyItemsUI::CLI_RPG_USE_ITEM(const Json::Value& msg) {
    const int id = JInt(msg, "itemId");
    const int result = JInt(msg, "result");
    const int num = JInt(msg, "num");
    if (In(id, 12000, 12002)) {
        switch (result) {
            case 0:
                SpeakKey("useXMLOk");
                break;
            case 1:
                SpeakKey("useXMLError1");
                break;
            case 2:
                SpeakKey("useXMLError2");
                break;
            case 3:
                SpeakKey("useXMLError3");
                break;
            case 4:
                SpeakKey("useXMLError4");
                break;
            case 5:
                SpeakKey("useXMLError5");
                break;
            case 6:
                SpeakKey("useXMLError6", JInt(msg, "index"));
                break;
            default:
                break;
        }
    } else if (In(id, 12204, 12207) || id == 12224) {
        // The refusals of each sign-up item, by result.
        const bool odd = id == 12205 || id == 12207;
        // Result 3 is spoken just for these three; 12206 and 12207 stay silent on it.
        const bool third = id == 12204 || id == 12205 || id == 12224;
        if (result == 0) {
            SpeakKey("zhanShenBaoMingOk", static_cast<int>(num));
        } else if (result == 1) {
            SpeakKey(odd ? "zhanShenBaoMingError3" : "zhanShenBaoMingError1");
        } else if (result == 2) {
            SpeakKey("zhanShenBaoMingError2");
        } else if (result == 3 && third) {
            SpeakKey("zhanShenBaoMingError5");
        }
    } else if (id == 12208) {
        SpeakKey("JinZhuanFenJie");
    } else if (In(id, 12210, 12212) || id == 12214) {
        // Result 0 has no text in this group, so a success is not announced from here.
        switch (result) {
            case 1:
                SpeakKey("notShiMen");
                break;
            case 2:
                SpeakKey("notZhangMen");
                break;
            case 3:
                SpeakKey("notSeftLingDi");
                break;
            case 4:
                SpeakKey("goldNotEnough");
                break;
            case 5:
                SpeakKey("notYuanLingPo");
                break;
            case 6:
                SpeakKey("gongChengExist");
                break;
            case 7:
                SpeakKey("gongChengCfgError");
                break;
            default:
                break;
        }
    } else if (id == 12215 || id == 12216) {
        switch (result) {
            case 0:
                SpeakKey("tsjlOk");
                break;
            case 1:
                SpeakKey("notShiMen");
                break;
            case 2:
                SpeakKey("gongChengExist");
                break;
            default:
                break;
        }
    } else if (In(id, 30180, 30182)) {
        // Shares its texts with the equipment restoring panel.
        SpeakKey(result == 0 ? "resumeEquipOk" : "resumeEquipFail");
    } else if (JInt(msg, "baoXiang") == 1) {
        // Here "itemid" in lower case names the item whose name is spoken with the count, while
        // "itemId", read at the top, is the one the branches were chosen by.
        SpeakKey("baoXiangInfo", JInt(msg, "count"),
                 JString(ItemRow(JInt(msg, "itemid")), "itemname"));
    }
}

void CMyItemsUI::CLI_RPG_RESUME_TILI_USE_ITEM(const Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("resumeTiLiFail");
        return;
    }
    // Stamina is credited to the pet at index 0. Without such a pet nothing is stored and the old
    // value counts as 0.
    Json::Value* pet = JObjectAt(Host().Player().Pets, 0);
    const int before = pet != nullptr ? JInt(*pet, "tiLi") : 0;
    const int now = JInt(msg, "tiLi");
    // The old value has to be read before this write, or the gain would come out as 0. With 40
    // before and 100 in the reply, the player hears 60 gained and 100 now.
    if (pet != nullptr) (*pet)["tiLi"] = now;
    // Gained, then the new value, as the pet lobby says it.
    SpeakKey("resumeTiLiOk", static_cast<int>(now - before), static_cast<int>(now));
}

// [SECTION] CMyEquipUI

CMyEquipUI::CMyEquipUI(int legionSlot) : CStaticUI("", kType), m_nSlot(legionSlot) {
    // Read here rather than by the base, which would speak the file's bare title.
    vesk::items::LoadMenuSilently(*this, "equipcmd.json");
    // Registered before the early return below, so the handler is in place even when the slot has
    // no pet.
    OnCmd(mc::CLI_RPG_INSTALL_EQUIP, [this](Json::Value& m) { CLI_RPG_INSTALL_EQUIP(m); });
    if (PetIndex() < 0) return;
    RefuInfo();
    // For the later slots RefuInfo speaks the focused row itself; for slot 0 it stays silent, so
    // the row is spoken here.
    if (m_nSlot == 0) SpeakItem(m_nFocus);
}

CMyEquipUI::CMyEquipUI(const Json::Value& legionSlot) : CMyEquipUI(JInt(legionSlot)) {}

// Translates the legion slot into an index into Pets by way of the "junTuan" array. The result is
// -1 when the slot lies outside the array or the entry gives no number, and callers must test for
// that before indexing.
int CMyEquipUI::PetIndex() const {
    const Json::Value& legion = JMember(Host().Player().Maps, "junTuan");
    if (m_nSlot < 0 || m_nSlot >= static_cast<int>(JSize(legion))) return -1;
    return JInt(legion[static_cast<Json::ArrayIndex>(m_nSlot)], -1);
}

// Rewrites the rows from the pet's record: what varies per piece, such as "lingLi" or the count,
// comes from the pet's slot, and the fixed values from the item table. Run at opening and after
// each successful equipment reply.
void CMyEquipUI::RefuInfo() {
    const int petIndex = PetIndex();
    // The 0u keeps a -1 from turning into a huge unsigned index; the pet fetched that way is not
    // used, because the next line returns.
    const Json::Value& pet = JAt(Host().Player().Pets, petIndex < 0 ? 0u : petIndex);
    if (petIndex < 0 || !m_jItems.isArray()) return;
    for (int kind = 0; kind < kKinds && kind < static_cast<int>(m_jItems.size()); ++kind) {
        Json::Value& item = m_jItems[kind];
        if (!item.isObject()) item = Json::Value(Json::objectValue);
        const Json::Value& slot = JMember(pet, kSlots[kind]);
        const int id = JInt(slot, "itemid");
        const std::string title = MessText(kSlots[kind]);
        item["itemid"] = id;
        // An id of 0 marks an empty slot, and OnOneRightSlide reads it back from the row to choose
        // between putting on and taking off.
        if (id == 0) {
            item["cmd"] = vesk::Format("%s: %s", title, MessText("wu"));
            continue;
        }
        const Json::Value& t = ItemRow(id);
        const std::string name = JString(t, "itemname");
        const std::string lingLi = MessText("lingLi");
        switch (kind) {
            case 0:
                item["cmd"] =
                    vesk::Format("%s: %s, %d %s, %s", title, name, JInt(slot, "lingLi"), lingLi,
                                 Mess("gongJiInfo", JInt(t, "minGongJi"), JInt(t, "maxGongJi")));
                break;
            case 1:
                item["cmd"] = vesk::Format("%s: %s, %d %s, %s", title, name, JInt(slot, "lingLi"),
                                           lingLi, Mess("fangYuInfo", JInt(t, "fangYu")));
                break;
            case 2:
                item["cmd"] = vesk::Format(
                    "%s: %s, %d %s, %s, %d %s, %s %d", title, name, JInt(slot, "lingLi"), lingLi,
                    Mess("shanBiInfo", JInt(t, "shanBiLv")), JInt(t, "xingDongLi"),
                    MessText("xingDongLi"), MessText("hpLimitAdd"), JInt(t, "maxHp"));
                break;
            case 3:
                item["cmd"] = vesk::Format("%s: %s, %d", title, name, JInt(slot, "count"));
                break;
            default:
                item["cmd"] = vesk::Format("%s: %s, %d", title, name, JInt(slot, "num"));
                break;
        }
    }
    if (m_nSlot == 0) return;
    // Only the first legion slot has a production tool.
    if (static_cast<int>(m_jItems.size()) > kToolKind) {
        // The size test covers repeated refreshes, when the tool row may already be gone. The
        // count below is taken from the array again after ResortJson, so it follows the length
        // that is left.
        m_jItems[kToolKind] = Json::Value();
        ResortJson(m_jItems);
    }
    m_nCount = static_cast<int>(m_jItems.size());
    // Keeps the focus on a row that exists: focus 4 with four rows left becomes 3, and an empty
    // list gives -1.
    if (m_nFocus >= m_nCount) m_nFocus = m_nCount - 1;
    SpeakItem(m_nFocus);
}

// One gesture does both jobs: an empty slot opens the list of fitting items, a filled one asks to
// take the piece off.
void CMyEquipUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const int petIndex = PetIndex();
    if (petIndex < 0) return;
    const Json::Value& item = JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus));
    const int kind = m_nFocus;
    if (JInt(item, "itemid") == 0) {
        PushPanel(new CEquipInstallUI(kind, m_nSlot));
        return;
    }
    CGameHost& host = Host();
    // Kinds 0 to 2 carry "lingLi" and come off only when it is full: a piece at 80 with a
    // "maxLingLi" of 100 is refused. Kinds 3 and 4 skip the check.
    if (kind <= 2) {
        const Json::Value& slot = JMember(JAt(host.Player().Pets, petIndex), kSlots[kind]);
        if (JInt(slot, "lingLi") < JInt(ItemRow(JInt(slot, "itemid")), "maxLingLi")) {
            SpeakKey("uninstallLingLiFail");
            return;
        }
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_INSTALL_EQUIP;
    // Mode 0 takes off and mode 1 puts on; the reply handler reads the mode back to choose sound
    // and text.
    msg["mode"] = 0;
    msg["type"] = kind;
    // Carries the pet's index in Pets, not the legion slot m_nSlot; the install request does the
    // same.
    msg["junTuanPos"] = petIndex;
    host.SendJson(msg);
}

void CMyEquipUI::CLI_RPG_INSTALL_EQUIP(const Json::Value& msg) {
    const bool ok = JInt(msg, "result") == 0;
    // The handler writes nothing to the record itself. RefuInfo rereads it, so the rows show what
    // the record holds at this moment.
    if (ok) RefuInfo();
    if (JInt(msg, "mode") != 0) {
        PlaySound(kPutArmorSound);
        SpeakKey(ok ? "installEquipOk" : "installEquipFail");
    } else {
        PlaySound(kPutWeaponSound);
        SpeakKey(ok ? "uninstallEquipOk" : "uninstallEquipFail");
    }
}

// [SECTION] CEquipInstallUI

CEquipInstallUI::CEquipInstallUI(int kind, int legionSlot)
    : CStaticUI("", kType), m_nKind(kind), m_nSlot(legionSlot) {
    // Lists the held items that FitsSlot allows for this kind and slot. The entry in the record
    // supplies the piece's own "lingLi", "count" or "num", the item table its name and fixed
    // values.
    Json::Value items(Json::arrayValue);
    const Json::Value& held = Host().Player().Items;
    const std::string lingLi = MessText("lingLi");
    for (Json::ArrayIndex i = 0; i < JSize(held); ++i) {
        const Json::Value& e = held[i];
        const int id = JInt(e, "itemid");
        if (id == 0 || !vesk::items::FitsSlot(kind, legionSlot, id)) continue;
        const Json::Value& t = ItemRow(id);
        const std::string name = JString(t, "itemname");
        Json::Value item(Json::objectValue);
        item["itemid"] = id;
        switch (kind) {
            case 0:
                item["cmd"] =
                    vesk::Format("%s, %s: %d, %s", name, lingLi, JInt(e, "lingLi"),
                                 Mess("gongJiInfo", JInt(t, "minGongJi"), JInt(t, "maxGongJi")));
                break;
            case 1:
                item["cmd"] = vesk::Format("%s, %s: %d, %s", name, lingLi, JInt(e, "lingLi"),
                                           Mess("fangYuInfo", JInt(t, "fangYu")));
                break;
            case 2:
                item["cmd"] =
                    vesk::Format("%s, %s: %d, %s: %d, %s: %d, %s", name, lingLi, JInt(e, "lingLi"),
                                 MessText("hpLimitAdd"), JInt(t, "maxHp"), MessText("xingDongLi"),
                                 JInt(t, "xingDongLi"), Mess("shanBiInfo", JInt(t, "shanBiLv")));
                break;
            case 3:
                item["cmd"] = vesk::Format("%s, %d", name, JInt(e, "count"));
                break;
            default:
                item["cmd"] = vesk::Format("%s, %d", name, JInt(e, "num"));
                break;
        }
        items.append(item);
    }
    ShowItems(std::move(items));
}

void CEquipInstallUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    CGameHost& host = Host();
    const Json::Value& legion = JMember(host.Player().Maps, "junTuan");
    if (m_nSlot < 0 || m_nSlot >= static_cast<int>(JSize(legion))) return;
    // The pet is looked up now and not at opening, so the request follows the legion as it
    // currently stands.
    const int petIndex = JInt(legion[static_cast<Json::ArrayIndex>(m_nSlot)], -1);
    if (petIndex < 0) return;
    if (m_nSlot > 0) {
        // Legion slots after the first wear only what the pet has opened; the tool has
        // no flag there, so it counts as closed.
        const Json::Value& pet = JAt(host.Player().Pets, static_cast<Json::ArrayIndex>(petIndex));
        // The kind test must stay first: it stops the tool kind from indexing past the end of
        // kOpenFlags.
        if (m_nKind >= kToolKind || JInt(pet, kOpenFlags[m_nKind]) < 1) {
            SpeakKey("jhzpNoExist");
            return;
        }
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_INSTALL_EQUIP;
    msg["mode"] = 1;
    msg["type"] = m_nKind;
    msg["junTuanPos"] = petIndex;
    // Read while the panel still exists; after the pop at the end no member may be touched.
    msg["itemid"] = JInt(JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus)), "itemid");
    host.SendJson(msg);
    // The reply reaches the equipment panel below.
    if (CListTouch* stack = Stack()) stack->PopUI();  // this panel is gone now
}

// [SECTION] CResumeEquipUI

CResumeEquipUI::CResumeEquipUI(int shiMenId)
    : CStaticUI("resumeequipcmd.json", kType), m_nShiMenId(shiMenId) {
    OnCmd(mc::CLI_RPG_RESUME_EQUIP, [this](Json::Value& m) { CLI_RPG_RESUME_EQUIP(m); });
}

CResumeEquipUI::CResumeEquipUI(const Json::Value& shiMenId) : CResumeEquipUI(JInt(shiMenId)) {}

void CResumeEquipUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    // The first slide only reads the row aloud and a further one acts, which guards against
    // restoring by accident.
    ++m_nPress;
    if (m_nPress == 1) {
        SpeakItem(m_nFocus);
        return;
    }
    // Rows 0 to 2 are the kinds that have "lingLi"; later rows do nothing.
    if (m_nFocus > 2) return;
    CGameHost& host = Host();
    const Json::Value& pets = host.Player().Pets;
    bool worn = false;
    // Looks through all pets and stops at the first whose piece of this kind is not at its
    // maximum. One is enough, since the request names the kind and no particular pet. Empty slots
    // don't count.
    for (Json::ArrayIndex i = 0; i < JSize(pets) && !worn; ++i) {
        const Json::Value& slot = JMember(pets[i], kSlots[m_nFocus]);
        const int id = JInt(slot, "itemid");
        worn = id != 0 && JInt(slot, "lingLi") != JInt(ItemRow(id), "maxLingLi");
    }
    if (!worn) {
        SpeakKey("resumeNo");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_RESUME_EQUIP;
    msg["shiMenId"] = m_nShiMenId;
    msg["type"] = m_nFocus;
    host.SendJson(msg);
}

void CResumeEquipUI::CLI_RPG_RESUME_EQUIP(const Json::Value& msg) {
    switch (JInt(msg, "result")) {
        case 0:
            SpeakKey("resumeEquipOk");
            break;
        case 1:
            SpeakKey("resumeEquipFail");
            break;
        case 2:
            SpeakKey("resumeNo");
            break;
        case 3:
            SpeakKey("goldNotEnough");
            break;
        default:
            break;
    }
}

// [SECTION] CPeiFangUI and the recipe lists

CPeiFangUI::CPeiFangUI() : CStaticUI("peifangcmd.json", kType) {
    // The order of the three entries must follow the rows of peifangcmd.json.
    OnItems({Push<CPeiFang1UI>(), Push<CPeiFang2UI>(), Push<CPeiFang3UI>()});
}

CPeiFangList::CPeiFangList(const char* menuFile) : CStaticUI(menuFile, kType) {
    OnCmd(mc::CLI_PEI_FANG, [this](Json::Value& m) { CLI_PEI_FANG(m); });
}

// Checks gold, then ingredients, and sends only the product id, so the world works out the recipe
// for itself.
void CPeiFangList::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    CGameHost& host = Host();
    // Having exactly kMinGold is still too little.
    if (host.Player().AvailableGold() <= kMinGold) {
        SpeakKey("goldNotEnough");
        return;
    }
    const int product = JInt(JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nFocus)), "itemid");
    const std::string missing = CheckPeiFang(product);
    if (!missing.empty()) {
        // The text is already put together, so it is spoken as it is and not looked up by key.
        SpeakMess(missing, 0);
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_PEI_FANG;
    msg["itemid"] = product;
    host.SendJson(msg);
}

void CPeiFangList::CLI_PEI_FANG(const Json::Value& msg) {
    SpeakKey(JInt(msg, "result") == 0 ? "composeOk" : "composeFail");
}

// Returns the spoken list of missing ingredients, or an empty string when nothing is missing. A
// product without a recipe in the table also gives an empty string, so its request goes out and
// the world decides.
std::string CheckPeiFang(int id) {
    if (id <= 0) return "";
    const Json::Value& recipe = JMember(RecipeTable(), std::to_string(id).c_str());
    const Json::Value& needs = JMember(recipe, "needItems");
    const Json::Value& held = Host().Player().Items;
    std::string list;
    for (Json::ArrayIndex n = 0; n < JSize(needs); ++n) {
        const int need = JInt(needs[n], "itemid");
        const int count = JInt(needs[n], "count");
        // -1 means not held at all. The search stops at the first matching entry, so amounts
        // spread over several entries are not added up.
        int have = -1;
        for (Json::ArrayIndex i = 0; i < JSize(held); ++i) {
            if (JInt(held[i], "itemid") != need) continue;
            have = JInt(held[i], "count");
            break;
        }
        if (have >= count) continue;
        // Names the shortfall, not the full need: 3 needed and 1 held gives 2, while none held
        // gives 3.
        list += vesk::Format("%s %d, ", ItemName(need), have < 0 ? count : count - have);
    }
    // This test also protects the cut below, which needs at least the two characters of the last
    // separator.
    if (list.empty()) return "";
    list.resize(list.size() - 2);  // no comma after the last one
    return MessText("queShao") + ": " + list;
}

// [SECTION] The family's registry rows

void vesk::RegisterItemsFamily() {
    // RowWithArg is used for the panels that have a constructor taking a JSON argument; the plain
    // rows fix their arguments here, so CMyItemsUI opened by name lists category 0 for use. The
    // three recipe lists share one type number, so it takes the name or menu file to tell them
    // apart.
    AddPanels({
        RowWithArg<CMyItemSelectUI>("CMyItemSelectUI", CMyItemSelectUI::kType, "myitemcmd1.json"),
        Row<CMyItemsUI>("CMyItemsUI", CMyItemsUI::kType, "", false, 0),
        RowWithArg<CMyEquipUI>("CMyEquipUI", CMyEquipUI::kType, "equipcmd.json"),
        Row<CEquipInstallUI>("CEquipInstallUI", CEquipInstallUI::kType, "", 0, 0),
        RowWithArg<CResumeEquipUI>("CResumeEquipUI", CResumeEquipUI::kType, "resumeequipcmd.json"),
        Row<CPeiFangUI>("CPeiFangUI", CPeiFangUI::kType, "peifangcmd.json"),
        Row<CPeiFang1UI>("CPeiFang1UI", CPeiFangList::kType, "peifang1cmd.json"),
        Row<CPeiFang2UI>("CPeiFang2UI", CPeiFangList::kType, "peifang2cmd.json"),
        Row<CPeiFang3UI>("CPeiFang3UI", CPeiFangList::kType, "peifang3cmd.json"),
    });
    // The pets wear this family's equipment and join the game with it.
    RegisterPetsFamily();
}

// The recipe table for tests and a data file that may fill it one day.
Json::Value& vesk::items::Recipes() {
    // Keys are product ids written in decimal, as CheckPeiFang looks them up with std::to_string.
    return RecipeTable();
}
