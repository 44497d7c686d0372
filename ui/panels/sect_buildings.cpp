/*
 * Runs the menus with which a sect raises its buildings, sets their prices and stocks them, and
 * those with which players use them. CBuildShiMenUI is the entry to the building side and opens
 * the narrower panels; the room, product, treatment and fusion panels are the using side. A press
 * usually passes local checks and a confirming press, then sends a JSON command through Host(),
 * and the reply is spoken by an OnCmd handler. Panels that close themselves after sending leave
 * that reply to the panel that opened them. Near-identical panels share one class driven by a row
 * of a constant table, and AddShiMenBuildingPanels at the end registers them all by name.
 */
#include "ui/panels/sect_buildings.h"

#include "data/datafile.h"
#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
namespace sm = vesk::shimen;
using NetE::JAt;
using NetE::JInt;
using NetE::JInt64;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {

// Pops the top of the panel stack, which may be the caller itself, so callers keep it as their
// last step or touch nothing but locals afterwards.
void ClosePanel() {
    if (CListTouch* stack = CStaticUI::Stack()) stack->PopUI();
}

// A reply that is success or one failure text.
CUIBase::CmdHandler OkOr(const char* ok, const char* fail) {
    // The handler outlives this call, so it owns copies of both keys. A reply with no "result"
    // reads as -1 and speaks the failure.
    const std::string okKey = ok;
    const std::string failKey = fail;
    return [okKey, failKey](Json::Value& m) {
        SpeakKey(JInt(m, "result", -1) == 0 ? okKey.c_str() : failKey.c_str());
    };
}

// The text typed into a menu item is read from that item's "value".
std::string ValueOf(const Json::Value& items, int index) {
    return JString(JMember(JAt(items, index), "value"));
}

Json::Value Request(int cmd) {
    Json::Value request(Json::objectValue);
    request["cmd"] = cmd;
    return request;
}

// The rooms, by their index in the room panels.
constexpr const char* kRoomKeys[] = {"jianShengYeLianGe", "zhanJiaZhiFang", "zuoJiaCheJian",
                                     "hunYuanZhenDing", "xiLianGe"};

}  // namespace

// [SECTION] CShiMenPricePanel

namespace {

using PriceRow = CShiMenPricePanel::Config;
// Columns: panel name, type, menu file, command, how many prices are typed, the request key for
// the panel's argument (null sends none), whether it prices a product, the upper limit (-1 for
// none), and the request fields in item order.
const PriceRow kPriceRows[] = {
    {"CSetLltlSellUI", 96, "setlltlsellcmd.json", mc::CLI_RPG_SHIMEN_LLTL_SELL, 2, nullptr,
     false, -1, {"inSell", "outSell"}},
    {"CSetBglSellUI", 96, "setlltlsellcmd.json", mc::CLI_RPG_SHIMEN_BAGUALU_SELL, 2, nullptr,
     false, -1, {"inSell", "outSell"}},
    {"CSetYuShouChaoSellUI", 96, "setlltlsellcmd.json", mc::CLI_RPG_SHIMEN_YUSHOUCHAO_SELL, 2,
     nullptr, false, -1, {"inSell", "outSell"}},
    {"CSetMiShiSellUI", 97, "setlltlsellcmd.json", mc::CLI_RPG_SHIMEN_MISHI_SELL, 2, "type",
     false, -1, {"inSell", "outSell"}},
    {"CSetResSellUI", 97, "setlltlsellcmd.json", mc::CLI_RPG_BUILD_SHIMEN_RES, 2, "type", true,
     -1, {"inSell", "outSell"}},
    {"CSetTransmitSellUI", 98, "setlltlsellcmd.json", mc::CLI_RPG_SHIMEN_TRANSMIT_SELL, 2,
     nullptr, false, 10000, {"inSell", "outSell"}},
    {"CSetSyghSellUI", 99, "setgongxianducmd.json", mc::CLI_RPG_SHIMEN_SYGH_GXD, 1, "type",
     false, -1, {"gongXianDu", nullptr}},
};

}  // namespace

// The row lives in a static table, so the pointer stays valid for the whole run; an unknown name
// gives null.
const PriceRow* CShiMenPricePanel::Find(const std::string& name) {
    for (const PriceRow& s : kPriceRows) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

// The item after the last price submits: with two prices, items 0 and 1 ask for numbers and item 2
// sends; with one, item 1 sends.
CShiMenPricePanel::CShiMenPricePanel(const Config& config, int arg, int itemId)
    : CStaticUI(config.menuFile, config.type), m_config(config), m_nArg(arg), m_nItemId(itemId) {
    for (int i = 0; i < config.numbers; ++i) OnItem(i, AskInput("inputNum"));
    OnItem(config.numbers, [this] { Submit(); });
}

void CShiMenPricePanel::Submit() {
    // Two slots, so no row of the table may ask for more than two prices.
    int numbers[2] = {0, 0};
    // All texts are parsed before any range is checked, and the first bad one ends the submit with
    // nothing sent. On the transmit panel, 20000 with an empty second price therefore asks for the
    // number rather than refusing the 20000.
    for (int i = 0; i < m_config.numbers; ++i) {
        switch (sm::ReadAmount(ValueOf(m_jItems, i), &numbers[i])) {
            case sm::Amount::kEmpty: return SpeakKey("inputNum");  // every price typed first
            case sm::Amount::kBad: return SpeakKey("inputMessFail");
            case sm::Amount::kOk: break;
        }
    }
    for (int i = 0; i < m_config.numbers; ++i) {
        // A row with a limit refuses negatives, a row without one turns them into 0. Typing -5 is
        // refused by the transmit panel (limit 10000) but sent as 0 by the cauldron's; 10000
        // itself is still accepted.
        if (m_config.max >= 0 && (numbers[i] < 0 || numbers[i] > m_config.max)) {
            return SpeakKey("inputMessFail");
        }
        if (numbers[i] < 0) numbers[i] = 0;
    }
    Json::Value request = Request(m_config.cmd);
    if (m_config.argKey != nullptr) request[m_config.argKey] = m_nArg;
    // Pricing a product uses the same command as the other stock operations, so it has to name its
    // operation, 1, and the product.
    if (m_config.resource) {
        request["opera"] = 1;
        request["itemid"] = m_nItemId;
    }
    for (int i = 0; i < m_config.numbers; ++i) request[m_config.fields[i]] = numbers[i];
    // No reply handler is registered in this class: the reply is spoken by the panel that opened
    // it, or for a product by CBuildResUI, two panels down.
    Host().SendJson(request);
    const bool alsoBelow = m_config.resource;  // this panel is gone after the first close
    ClosePanel();
    if (alsoBelow) ClosePanel();  // the product list below
}

// [SECTION] CShiMenBuildPanel

namespace {

using BuildRow = CShiMenBuildPanel::Config;
// Columns: panel name, type, menu file, build command (0 when there is nothing to build), item
// needed to build (0 for none), the price panel to open, the command whose reply that panel leaves
// here, and whether the build has a second failure text.
const BuildRow kBuildRows[] = {
    {"CShiMenBuildLingLiTaLuUI", 108, "shimenbuildlinglitalucmd.json", mc::CLI_RPG_SHIMEN_BUILD_LLTL,
     0, "CSetLltlSellUI", mc::CLI_RPG_SHIMEN_LLTL_SELL, true},
    {"CShiMenBuildBaGuaLuUI", 110, "shimenbuildbagualucmd.json", mc::CLI_RPG_SHIMEN_BUILD_BAGUALU,
     0, "CSetBglSellUI", mc::CLI_RPG_SHIMEN_BAGUALU_SELL, true},
    {"CShiMenBuildYuShouChaoUI", 111, "shimenbuildyushouchaocmd.json",
     mc::CLI_RPG_SHIMEN_BUILD_YUSHOUCHAO, 12117, "CSetYuShouChaoSellUI",
     mc::CLI_RPG_SHIMEN_YUSHOUCHAO_SELL, false},
    {"CShiMenBuildSyghUI", 112, "shimenbuildshengyuguanghuicmd.json", 0, 0, "CSetSyghSellUI",
     mc::CLI_RPG_SHIMEN_SYGH_GXD, false},
};

}  // namespace

const BuildRow* CShiMenBuildPanel::Find(const std::string& name) {
    for (const BuildRow& s : kBuildRows) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

CShiMenBuildPanel::CShiMenBuildPanel(const Config& config)
    : CStaticUI(config.menuFile, config.type), m_config(config) {
    // Looked up once here; the row is static, so the handler can keep the pointer for as long as
    // the panel lives.
    const PriceRow* price = CShiMenPricePanel::Find(config.pricePanel);
    OnEveryItem([this, price](int index, const Json::Value&) {
        if (price == nullptr) return;
        // The treatments' panel hands its item to the price panel; the others have one.
        PushPanel(new CShiMenPricePanel(*price, m_config.buildCmd == 0 ? index : 0));
    });
    // With a build command item 0 builds and the remaining items lead to the prices. Without one,
    // item 0 stays a price item like the rest, which the treatments need because their index is
    // sent as "type".
    if (config.buildCmd != 0) {
        OnItem(0, [this] {
            // Checked ahead of the confirming press, so a missing item is reported on the first
            // press already.
            if (m_config.needItem != 0 && !Host().Player().CheckItems(m_config.needItem, 1)) {
                return SpeakKey("itemNotEnough");
            }
            if (ConfirmPress()) Host().SendCmd(m_config.buildCmd);
        });
        OnCmd(config.buildCmd, [this](Json::Value& m) {
            const int result = JInt(m, "result", -1);
            if (result == 0) return SpeakKey("buildMiShiOk");
            // Result 2 speaks "buildMiShiFail2" where the row has three replies and
            // "buildMiShiFail1" where it has two. A reply without a result (-1) follows the same
            // path as 2.
            SpeakKey(result == 1 || !m_config.threeReplies ? "buildMiShiFail1" : "buildMiShiFail2");
        });
    }
    // Answers the price panel, which has closed itself by the time its reply arrives.
    OnCmd(config.priceCmd, OkOr("buildMiShiOk", "buildMiShiFail1"));
}

// [SECTION] CBuildShiMenUI

CBuildShiMenUI::CBuildShiMenUI() : CStaticUI(kMenuFile, kType) {
    // Read from the menu at the time of the press, not when the actions are built, so the
    // "operaType" sent is whatever "type" the menu file gives that row.
    auto typeOf = [this](int index) { return JInt(JAt(m_jItems, index), "type"); };
    auto send = [typeOf](int index) -> Action {
        return [typeOf, index] {
            Json::Value request = Request(mc::CLI_RPG_BUILD_SHIMEN);
            request["operaType"] = typeOf(index);
            Host().SendJson(request);
        };
    };
    // Wraps an action so the live record is tested at each press. CheckZhangMen speaks the refusal
    // itself, so nothing more is said here.
    auto master = [](Action act) -> Action {
        return [act] {
            if (sm::CheckZhangMen(sm::Record())) act();
        };
    };
    // Keeps the bare pointer in an action that outlives the constructor, so pass string literals
    // only.
    auto push = [](const char* name) -> Action {
        return [name] {
            if (const BuildRow* s = CShiMenBuildPanel::Find(name)) {
                PushPanel(new CShiMenBuildPanel(*s));
            }
        };
    };
    // Items act after the press counter, and keep acting until the focus moves.
    const Action acts[] = {
        send(0),
        master(send(1)),
        send(2),
        [typeOf] { PushPanel(new CBuCangUI(typeOf(3))); },
        send(4),
        master(push("CShiMenBuildLingLiTaLuUI")),
        Push<CBuildResUI>(0),
        Push<CBuildResUI>(1),
        Push<CBuildResUI>(2),
        Push<CShiMenBuildMiShiUI>(),
        master(push("CShiMenBuildBaGuaLuUI")),
        push("CShiMenBuildYuShouChaoUI"),
        [] { PushPanel(new CShiMenPricePanel(*CShiMenPricePanel::Find("CSetTransmitSellUI"))); },
        master([] { PushPanel(new CGongXianDuUI(false)); }),
        master(push("CShiMenBuildSyghUI")),
    };
    // A row that sends the build says on its first press that the next one does it; a
    // row that opens a panel says itself again.
    for (int i = 0; i < static_cast<int>(std::size(acts)); ++i) {
        // These are the positions of the send(...) entries in acts. Item 3 is left out because it
        // opens CBuCangUI, which sends the build later with an amount. Moving an entry of acts
        // means changing these numbers too.
        const bool sends = i == 0 || i == 1 || i == 2 || i == 4;
        OnConfirmedItem(i, acts[i], 1, sends ? "shiMenBuildEnter" : nullptr);
    }
    // Also answers CBuCangUI, which sends the same command and then closes.
    OnCmd(mc::CLI_RPG_BUILD_SHIMEN, OkOr("buildShiMenOk", "buildShiMenFail"));
    // The transmit price panel is opened straight from this menu, with no building panel between
    // them, so its reply is handled here.
    OnCmd(mc::CLI_RPG_SHIMEN_TRANSMIT_SELL, OkOr("buildMiShiOk", "buildMiShiFail1"));
}

// [SECTION] CBuCangUI

CBuCangUI::CBuCangUI(int operaType) : CStaticUI(kMenuFile, kType), m_nOperaType(operaType) {
    OnItems({AskInput("inputNum"), [this] { Submit(); }});
}

// Sends the ordinary build command with an added "gold", the operation type being the one the hall
// menu passed in.
void CBuCangUI::Submit() {
    int gold = 0;
    switch (sm::ReadAmount(ValueOf(m_jItems, 0), &gold)) {
        case sm::Amount::kEmpty: return SpeakKey("inputNum");
        case sm::Amount::kBad: return SpeakKey("inputMessFail");
        case sm::Amount::kOk: break;
    }
    // Zero and negative amounts parse as valid integers, so they are turned away here.
    if (gold <= 0) return SpeakKey("inputMessFail");
    Json::Value request = Request(mc::CLI_RPG_BUILD_SHIMEN);
    request["operaType"] = m_nOperaType;
    request["gold"] = gold;
    Host().SendJson(request);
    ClosePanel();
}

// [SECTION] CShiMenBuildMiShiUI

CShiMenBuildMiShiUI::CShiMenBuildMiShiUI() : CStaticUI(kMenuFile, kType) {
    // Each room has two items: item room builds it and item kRooms + room sets its prices. The
    // boosts below sit at fixed items 10 and 11, so more than five rooms would run into them.
    for (int room = 0; room < kRooms; ++room) {
        OnConfirmedItem(room, [room] {
            Json::Value request = Request(mc::CLI_RPG_SHIMEN_BUILD_MISHI);
            request["type"] = room;
            Host().SendJson(request);
        });
        OnItem(kRooms + room, [room] {
            PushPanel(new CShiMenPricePanel(*CShiMenPricePanel::Find("CSetMiShiSellUI"), room));
        });
    }
    // The key pointer is kept in the action, so it must be a literal. The conditions are tested
    // anew on every press, ahead of the confirmation, so a refusal is heard at once and a change
    // between two presses still counts.
    auto boost = [this](const char* endKey, int cmd) -> Action {
        return [this, endKey, cmd] {
            const Json::Value& record = sm::Record();
            if (!sm::CheckZhangMen(record)) return;
            // Strictly more than the limit is needed: a treasury holding exactly kBoostGoldAbove
            // is refused.
            if (JInt64(record, "gold") <= kBoostGoldAbove) return SpeakKey("goldNotEnough");
            // The record holds the time at which the running boost ends. An end equal to the
            // present time counts as over, so the boost can be started again.
            if (JInt64(record, endKey) > NetE::EUnixTime()) return SpeakKey("gongNengNotEnd");
            if (!ConfirmPress()) return;
            Host().SendCmd(cmd);
            // Comes last because it takes this panel off the stack.
            ClosePanel();
        };
    };
    OnItem(10, boost("JinGuangShaQi", mc::CLI_RPG_SHIMEN_JINGUANGSHAQI));
    OnItem(11, boost("JinZhongShenZhao", mc::CLI_RPG_SHIMEN_JINZHONGSHENZHAO));
    OnCmd(mc::CLI_RPG_SHIMEN_BUILD_MISHI, [](Json::Value& m) {
        const int result = JInt(m, "result", -1);
        SpeakKey(result == 0 ? "buildMiShiOk" : result == 1 ? "buildMiShiFail1" : "buildMiShiFail2");
    });
    // Replies to the prices set from the second group of items, whose panel is closed by then.
    OnCmd(mc::CLI_RPG_SHIMEN_MISHI_SELL, OkOr("buildMiShiOk", "buildMiShiFail1"));
}

// [SECTION] CBuildResUI and CSelectBuildResUI

CBuildResUI::CBuildResUI(int kind) : CStaticUI(kMenuFile, kType), m_nKind(kind) {
    // The index of the pressed item becomes the operation of the next panel, so the menu's order
    // carries meaning: item 1 leads to pricing, the others to commands sent directly.
    OnEveryItem([this](int index, const Json::Value&) {
        if (ConfirmPress()) PushPanel(new CSelectBuildResUI(m_nKind, index));
    });
    // Answers CSelectBuildResUI and the product price panel, both closed after sending. Unlike the
    // OkOr replies, an unknown or absent result is passed over in silence.
    OnCmd(mc::CLI_RPG_BUILD_SHIMEN_RES, [](Json::Value& m) {
        switch (JInt(m, "result", -1)) {
            case 0: return SpeakKey("buildShiMenOk");
            case 1: return SpeakKey("buildShiMenFail");
            case 2: return SpeakKey("buildShiMenFail2");
            case 3: return SpeakKey("buildShiMenFail3");
            case 4: return SpeakKey("buildShiMenFail4");
            default: return;
        }
    });
}

// Static because the constructor needs the file name for its base class, before the panel's own
// members exist. The order of kinds must match BuildingOf.
const char* CSelectBuildResUI::MenuOf(int kind) {
    static const char* const kMenus[] = {"shenyaolinrescmd.json", "kuangshanrescmd.json",
                                         "shenglingjitanrescmd.json"};
    return kind >= 0 && kind < 3 ? kMenus[kind] : "";
}

// These are the keys of the buildings in the sect record; CSelectBuyResUI uses them to find the
// products on sale.
const char* CSelectBuildResUI::BuildingOf(int kind) {
    static const char* const kBuildings[] = {"shenYaoLin", "kuangShan", "shengLingJiTan"};
    return kind >= 0 && kind < 3 ? kBuildings[kind] : "";
}

CSelectBuildResUI::CSelectBuildResUI(int kind, int opera)
    : CStaticUI(MenuOf(kind), kType), m_nKind(kind), m_nOpera(opera) {
    OnEveryItem([this](int, const Json::Value& item) {
        if (!ConfirmPress()) return;
        // The player's own gold is compared, not the treasury, and only after the confirming
        // press. Having exactly the price is enough.
        if (Host().Player().AvailableGold() < JInt(item, "gold")) return SpeakKey("goldNotEnough");
        const int itemId = JInt(item, "itemid");
        // Operation 1 needs two prices first, so it hands the kind and the product to the price
        // panel, which sends the command and then closes itself and this list.
        if (m_nOpera == 1) {
            PushPanel(new CShiMenPricePanel(*CShiMenPricePanel::Find("CSetResSellUI"), m_nKind,
                                            itemId));
            return;
        }
        Json::Value request = Request(mc::CLI_RPG_BUILD_SHIMEN_RES);
        request["type"] = m_nKind;
        request["opera"] = m_nOpera;
        request["itemid"] = itemId;
        Host().SendJson(request);
        ClosePanel();
    });
}

// [SECTION] CSelectBuyResUI

CSelectBuyResUI::CSelectBuyResUI(const Json::Value& record, int kind)
    : CStaticUI("", kType), m_jRecord(record.isObject() ? record : sm::Record()), m_nKind(kind) {
    const Json::Value& items = JMember(JMember(m_jRecord, CSelectBuildResUI::BuildingOf(kind)), "items");
    if (!items.isArray()) {
        SpeakKey("wu");
    } else {
        Rebuild(0);
    }
    OnEveryItem([this](int, const Json::Value& item) {
        if (!ConfirmPress()) return;
        Json::Value request = Request(mc::CLI_RPG_DUI_HUAN_RES);
        // A sect is identified by its "creatorId", here and in the other requests that carry
        // "shiMenId".
        request["shiMenId"] = JInt(m_jRecord, "creatorId");
        request["type"] = m_nKind;
        request["itemid"] = JInt(item, "itemid");
        Host().SendJson(request);
    });
    OnCmd(mc::CLI_RPG_DUI_HUAN_RES, [this](Json::Value& m) {
        // A failed exchange leaves the list and its counts as they were.
        if (JInt(m, "result", -1) != 0) return SpeakKey("resDuiHuanFail");
        SpeakKey("resDuiHuanOk");
        Json::Value& items = m_jRecord[CSelectBuildResUI::BuildingOf(m_nKind)]["items"];
        if (!items.isArray()) return;
        // The product is taken from the reply rather than from the focus, which may have moved
        // since the request. If a product is listed twice, both entries drop by one.
        const int itemId = JInt(m, "itemid");
        for (Json::Value& product : items) {
            if (product.isObject() && JInt(product, "itemid") == itemId) {
                product["num"] = JInt(product, "num") - 1;
            }
        }
        // The new counts, the focus kept and not spoken over the answer.
        const int focus = m_nFocus;
        const int press = m_nPress;
        Rebuild(-1);
        if (focus >= 0 && focus < m_nCount) m_nFocus = focus;
        m_nPress = press;
    });
}

// Builds the menu from the record's products. A negative mode swaps the rows in place and leaves
// focus and press counter alone; other modes go through SetItems.
void CSelectBuyResUI::Rebuild(int mode) {
    Json::Value list(Json::arrayValue);
    const std::string building = CSelectBuildResUI::BuildingOf(m_nKind);
    for (const Json::Value& p : JMember(JMember(m_jRecord, building.c_str()), "items")) {
        // Entries that are no objects are skipped, so a menu index need not equal the index in the
        // record. That is why each item carries its own "itemid".
        if (!p.isObject()) continue;
        // A product the sect record names without a name takes the item table's.
        std::string name = JString(p, "itemname");
        if (name.empty()) name = JString(Host().Res().GetItems(JInt(p, "itemid")), "itemname");
        Json::Value item(Json::objectValue);
        // The arguments fill the text "shiMenResInfo" in this order, so the text and this call
        // have to change together.
        item["cmd"] = Mess("shiMenResInfo", name, JInt(p, "num"),
                           JInt(m_jRecord, "guiFuShenGong"), JInt(p, "inSell"), JInt(p, "outSell"));
        item["itemid"] = JInt(p, "itemid");
        list.append(item);
    }
    if (mode < 0) {
        m_jItems = list;
        m_nCount = static_cast<int>(list.size());
        return;
    }
    SetItems(list, mode);
}

// [SECTION] CShiMenMiShiUI

CShiMenMiShiUI::CShiMenMiShiUI(const Json::Value& record)
    : CShiMenMenuPanel(kMenuFile, kType) {
    const Json::Value& r = record.isObject() ? record : sm::Record();
    m_nShiMenId = JInt(r, "creatorId");
    // Items k and k + 3 show room k; items 6 and 7 the cauldron and the refining room.
    static const int kRoomOfItem[] = {0, 1, 2, 0, 1, 2, 3, 4};
    for (int i = 0; i < m_nCount; ++i) {
        // Items past the table show no room and take their menu text unchanged.
        if (i >= static_cast<int>(std::size(kRoomOfItem))) {
            SetText(i, Template(i));
            continue;
        }
        // For example item 4 gives room 1 and so the record's "zhanJiaZhiFang", while item 7 gives
        // room 4, "xiLianGe".
        const Json::Value& room = JMember(r, kRoomKeys[kRoomOfItem[i]]);
        SetText(i, vesk::Format(Template(i), JInt(room, "num"), JInt(room, "maxNum"),
                                JInt(room, "inSell"), JInt(room, "outSell")));
    }
    // The base class loads the menu without speaking, so the focus is spoken here, once the
    // numbers are filled in.
    SpeakItem(m_nFocus);
    for (int i = 0; i < 6; ++i) {
        OnConfirmedItem(i, [this, i] {
            Json::Value request = Request(mc::CLI_RPG_SHIMEN_BUILD_USE);
            request["shiMenId"] = m_nShiMenId;
            // The item index is sent, not the room: items 1 and 4 show the same room but ask for
            // types 1 and 4.
            request["type"] = i;
            Host().SendJson(request);
        });
    }
    // These two need a further choice of item, so they open a panel instead of sending.
    for (int i = 6; i < 8; ++i) {
        const char* name = i == 6 ? "CHunYuanZhenDingUI" : "CXiLianGeUI";
        OnItem(i, [this, name] {
            if (const CShiMenUsePanel::Config* s = CShiMenUsePanel::Find(name)) {
                PushPanel(new CShiMenUsePanel(*s, m_nShiMenId));
            }
        });
    }
    OnCmd(mc::CLI_RPG_SHIMEN_BUILD_USE, [](Json::Value& m) {
        if (JInt(m, "result", -1) != 0) return SpeakKey("buildMiShiFail1");
        SpeakKey("shiMenUseOk", JString(m, "itemname"));
    });
}

// [SECTION] CShiMenUsePanel

namespace {

using UseRow = CShiMenUsePanel::Config;
// The last column is the "type" sent with the use command. It continues the numbering of
// CShiMenMiShiUI, whose items 0 to 5 send their own index.
const UseRow kUseRows[] = {
    {"CHunYuanZhenDingUI", 114, "hunyuanzhendingcmd.json", 6},
    {"CXiLianGeUI", 115, "xiliangecmd.json", 7},
};

}  // namespace

const UseRow* CShiMenUsePanel::Find(const std::string& name) {
    for (const UseRow& s : kUseRows) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

CShiMenUsePanel::CShiMenUsePanel(const Config& config, int shiMenId)
    : CStaticUI(config.menuFile, config.type), m_config(config), m_nShiMenId(shiMenId) {
    OnEveryItem([this](int, const Json::Value& item) {
        if (!ConfirmPress()) return;
        Json::Value request = Request(mc::CLI_RPG_SHIMEN_BUILD_USE);
        request["shiMenId"] = m_nShiMenId;
        request["type"] = m_config.useType;
        request["itemid"] = JInt(item, "itemid");
        Host().SendJson(request);
    });
    // The same command as in CShiMenMiShiUI, but here result 2 has a text of its own; a missing
    // result counts as a failure.
    OnCmd(mc::CLI_RPG_SHIMEN_BUILD_USE, [](Json::Value& m) {
        switch (JInt(m, "result", -1)) {
            case 0: return SpeakKey("shiMenUseOk", JString(m, "itemname"));
            case 2: return SpeakKey("zuLingLimit");
            default: return SpeakKey("buildMiShiFail1");
        }
    });
}

// [SECTION] CShiMenSyghUI

CShiMenSyghUI::CShiMenSyghUI(const Json::Value& record)
    : CShiMenMenuPanel(kMenuFile, kType), m_jRecord(record.isObject() ? record : sm::Record()) {
    // "needGongXianDu" is an array with the contribution needed for each of the first three items.
    // The need is stored in the menu item as well, so that the press handler can read it back;
    // later items get 0.
    const Json::Value& needs = JMember(JMember(m_jRecord, "shengYuGuangHui"), "needGongXianDu");
    for (int i = 0; i < m_nCount; ++i) {
        const int need = i < 3 ? JInt(JAt(needs, i)) : 0;
        SetText(i, i < 3 ? vesk::Format(Template(i), need) : Template(i));
        if (Json::Value* item = NetE::JObjectAt(m_jItems, i)) (*item)["needGongXianDu"] = need;
    }
    SpeakItem(m_nFocus);
    // The checks run from membership to gold, remaining stock and contribution, and the first that
    // fails is the one spoken. Stock and contribution come from the copy made when the panel
    // opened.
    OnEveryItem([this](int index, const Json::Value& item) {
        CGameHost& host = Host();
        if (sm::MyShiMenId() != JInt(m_jRecord, "creatorId")) return SpeakKey("notShiMenOpen");
        if (host.Player().AvailableGold() < kGoldAtLeast) return SpeakKey("goldNotEnough");
        if (JInt(JMember(m_jRecord, "shengYuGuangHui"), "count") <= 0) {
            return SpeakKey("chuLiangNotEnough");
        }
        const Json::Value* me = sm::MemberOf(m_jRecord, host.Player().UserID);
        if (me != nullptr && JInt(*me, "gongxiandu") < JInt(item, "needGongXianDu")) {
            return SpeakKey("gongXianDuNoEnough");
        }
        // The item index goes along as the argument of the opened panel. The command answered
        // below is not sent by this class, which only speaks its result.
        host.OpenPanel("CMuYuPetUI", index);
    });
    OnCmd(mc::CLI_RPG_MUYU_PET, OkOr("buildMiShiOk", "buildMiShiFail"));
}

// [SECTION] CRongHeDanYaoUI

CRongHeDanYaoUI::CRongHeDanYaoUI(int shiMenId) : CStaticUI("", kType), m_nShiMenId(shiMenId) {
    Json::Value rows;
    ReadFileToJson(kDataFile, rows, true);
    CRes& res = Host().Res();
    Json::Value items(Json::arrayValue);
    // "item" and "needItems" are pairs of item number and count, so a "needItems" of [5, 2] asks
    // for two of item 5.
    for (const Json::Value& row : rows) {
        if (!row.isObject()) continue;
        const Json::Value& made = JMember(row, "item");
        const Json::Value& used = JMember(row, "needItems");
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess("rongHeInfo", JInt(JAt(made, 1)),
                           JString(res.GetItems(JInt(JAt(made, 0))), "itemname"),
                           JInt(JAt(used, 1)), JString(res.GetItems(JInt(JAt(used, 0))), "itemname"));
        // The row's own id is kept for the request, since skipped rows can make the menu index
        // differ from the position in the file. The needed pair is kept for the check at the
        // press.
        item["id"] = JInt(row, "id");
        item["needItems"] = used;
        items.append(item);
    }
    SetItems(items);
    OnEveryItem([this](int, const Json::Value& item) {
        const Json::Value& used = JMember(item, "needItems");
        // Comes before the confirmation, so a player short of ingredients hears it on the first
        // press.
        if (!Host().Player().CheckItems(JInt(JAt(used, 0)), JInt(JAt(used, 1)))) {
            return SpeakKey("itemNotEnough");
        }
        if (!ConfirmPress()) return;
        Json::Value request = Request(mc::CLI_RPG_SHIMEM_BAGUALU_BUY);
        request["shiMenId"] = m_nShiMenId;
        request["id"] = JInt(item, "id");
        Host().SendJson(request);
    });
    OnCmd(mc::CLI_RPG_SHIMEM_BAGUALU_BUY, OkOr("buildMiShiOk", "buildMiShiFail1"));
}

// [SECTION] The registry rows of the buildings

namespace {

// Lets a panel be opened with a bare number or with an object: 7 and {"shiMenId": 7} give the same
// result for the key "shiMenId".
int ArgInt(const Json::Value& arg, const char* key) {
    if (arg.isInt()) return arg.asInt();
    return JInt(arg, key);
}

}  // namespace

// Collects the rows in three ways: fixed constructor arguments, an argument handed over on
// opening, and loops over the configuration tables. A new row in one of those tables is registered
// without a change here.
void vesk::AddShiMenBuildingPanels() {
    std::vector<PanelEntry> rows = {
        Row<CBuildShiMenUI>("CBuildShiMenUI", CBuildShiMenUI::kType, CBuildShiMenUI::kMenuFile),
        Row<CBuCangUI>("CBuCangUI", CBuCangUI::kType, CBuCangUI::kMenuFile, 0),
        Row<CShiMenBuildMiShiUI>("CShiMenBuildMiShiUI", CShiMenBuildMiShiUI::kType,
                                 CShiMenBuildMiShiUI::kMenuFile),
        Row<CSelectBuyResUI>("CSelectBuyResUI(0)", CSelectBuyResUI::kType, "", Json::Value(), 0),
        Row<CSelectBuyResUI>("CSelectBuyResUI(1)", CSelectBuyResUI::kType, "", Json::Value(), 1),
        Row<CSelectBuyResUI>("CSelectBuyResUI(2)", CSelectBuyResUI::kType, "", Json::Value(), 2),
        RowWithArg<CShiMenMiShiUI>("CShiMenMiShiUI", CShiMenMiShiUI::kType, CShiMenMiShiUI::kMenuFile),
        RowWithArg<CShiMenSyghUI>("CShiMenSyghUI", CShiMenSyghUI::kType, CShiMenSyghUI::kMenuFile),
        PanelEntry{"CRongHeDanYaoUI", CRongHeDanYaoUI::kType, "",
                   [](const Json::Value& arg) -> CUIBase* {
                       return new CRongHeDanYaoUI(ArgInt(arg, "shiMenId"));
                   }},
    };
    // One entry per kind, with the kind in the name, as in "CBuildResUI(2)". Product lists opened
    // by name always get operation 0.
    for (int kind = 0; kind < 3; ++kind) {
        rows.push_back(Row<CBuildResUI>("CBuildResUI(" + std::to_string(kind) + ")",
                                        CBuildResUI::kType, CBuildResUI::kMenuFile, kind));
        rows.push_back(Row<CSelectBuildResUI>("CSelectBuildResUI(" + std::to_string(kind) + ")",
                                              CSelectBuildResUI::kType,
                                              CSelectBuildResUI::MenuOf(kind), kind, 0));
    }
    for (const PriceRow& s : kPriceRows) {
        // Points at the element of the static table, so the factory can use it long after this
        // loop has ended.
        const PriceRow* config = &s;
        rows.push_back(PanelEntry{s.name, s.type, s.menuFile, [config](const Json::Value& arg) -> CUIBase* {
                                      return new CShiMenPricePanel(*config, ArgInt(arg, "arg"),
                                                                   JInt(arg, "itemid"));
                                  }});
    }
    for (const BuildRow& s : kBuildRows) {
        const BuildRow* config = &s;
        rows.push_back(PanelEntry{s.name, s.type, s.menuFile, [config](const Json::Value&) -> CUIBase* {
                                      return new CShiMenBuildPanel(*config);
                                  }});
    }
    for (const UseRow& s : kUseRows) {
        const UseRow* config = &s;
        rows.push_back(PanelEntry{s.name, s.type, s.menuFile, [config](const Json::Value& arg) -> CUIBase* {
                                      return new CShiMenUsePanel(*config, ArgInt(arg, "shiMenId"));
                                  }});
    }
    AddPanels(std::move(rows));
}
