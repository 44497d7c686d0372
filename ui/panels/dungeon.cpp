/*
 * Lets the player create, join, list and manage dungeons through a chain of menu panels. Creating
 * runs from the kind to its maps and then to the terms, each panel handing its choice on as a JSON
 * argument; every way of joining ends in CJionMapFuBenUI, which shows only the fields still
 * unknown. Panels send JSON commands through Host() and take the answers in handlers registered in
 * their constructors. A successful join saves its number and password under one settings key,
 * which the main menu reads to rejoin.
 */
#include "ui/panels/dungeon.h"

#include <algorithm>
#include <cstdlib>

#include "data/datafile.h"
#include "data/format.h"
#include "data/mapinfo.h"
#include "data/player.h"
#include "data/save.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "proto/command_table.h"
#include "proto/dungeon_price.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
#include "ui/panels/arena.h"
#include "ui/panels/legion.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {

constexpr const char kFuBenFile[] = "fuben.json";
// Holds {"id", "pwd"}: written by CLI_JION_FU_BEN after a successful join, read by the third row
// of CFuBenUI. Both places must use the same member names.
constexpr const char kLastFuBen[] = "lastFuBen";

// Passwords: 3 to 8 when creating (bytes) and changing (characters), 3 or more when joining.
constexpr size_t kPwdMin = 3;
constexpr size_t kPwdMax = 8;

// A whole positive number, 0 for anything else (a text that is not all digits).
int PositiveNumber(const std::string& text) {
    // Nine digits at most keep the value at 999999999 or below, so atoi cannot overflow a 32-bit
    // int. A typed "0" also gives 0, so callers cannot tell it from refused text.
    if (text.empty() || text.size() > 9) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
    }
    return std::atoi(text.c_str());
}

// In a row "cmd" holds the row's text, while in a message to the server the same key holds the
// command. Callers add members such as "sid", "key" or "playerId", which the row's handler reads
// back later.
Json::Value Item(const std::string& cmd) {
    Json::Value item(Json::objectValue);
    item["cmd"] = cmd;
    return item;
}

void CloseTop() {
    if (CListTouch* stack = CStaticUI::Stack()) stack->PopUI();
}

// The "smallMap" of the "fuben.json" entries from `first`, up to the first missing key
// and never more than `most`.
std::vector<int> FuBenEntries(int first, int most) {
    std::vector<int> maps;
    Json::Value table;
    // An unreadable file or one that is not an object yields an empty list, so the map panel opens
    // without rows.
    if (!ReadFileToJson(kFuBenFile, table, true) || !table.isObject()) return maps;
    for (int id = first; id < first + most; ++id) {
        const Json::Value& entry = JMember(table, std::to_string(id).c_str());
        // Stopping at the first gap keeps position i equal to id first + i, which FuBenType counts
        // on. With first = 100 and no "103", the result is the maps of 100, 101 and 102, even if
        // "104" exists.
        if (!entry.isObject()) break;
        maps.push_back(JInt(entry, "smallMap"));
    }
    return maps;
}

// The name keys of the kinds whose maps carry one, by entry.
const std::vector<const char*>& NameTable(int kind) {
    // The tables are static because the function returns a reference that must outlive the call.
    // Position i in a table names map i of that kind, so their order must follow the entries in
    // the dungeon file.
    static const std::vector<const char*> kNone;
    static const std::vector<const char*> kMarriage = {"fqFuBen1", "fqFuBen2", "fqFuBen3"};
    static const std::vector<const char*> kFamily = {"wqFuBen1", "wqFuBen2", "wqFuBen3", "wqFuBen4",
                                                     "wqFuBen5"};
    static const std::vector<const char*> kChanged = {"meiRiFuBen1"};
    static const std::vector<const char*> kMoSheLi = {"moSheLiFuBen"};
    switch (kind) {
        case 1:
            return kMarriage;
        case 2:
            return kFamily;
        case 3:
            return kChanged;
        case 5:
            return kMoSheLi;
        default:
            return kNone;
    }
}

}  // namespace

// [SECTION] CFuBenUI

CFuBenUI::CFuBenUI() : CStaticUI(kMenuFile, kType) {
    // Handlers go by position, from 0, and must match the order of the rows in the menu file. The
    // password row, the last in this list, is position 7, the value of kChangePwdItem.
    OnItems({
        Push<CCFuBenTypeUI>(),
        [] {
            Json::Value arg(Json::objectValue);
            // A player's own dungeon goes by the player's user id. With that number the join panel
            // asks for no password, so the empty one is enough.
            arg["bianHao"] = Host().Player().UserID;
            arg["pwd"] = "";
            PushPanel(new CJionMapFuBenUI(arg));
        },
        [] {
            const Json::Value& last = JMember(CSave::get(), kLastFuBen);
            // An id of 0 counts as no saved dungeon, since 0 would make the join panel ask for a
            // number instead.
            if (JInt(last, "id") == 0) {
                SpeakKey("wu");
                return;
            }
            Json::Value arg(Json::objectValue);
            arg["bianHao"] = JInt(last, "id");
            arg["pwd"] = JString(last, "pwd");
            PushPanel(new CJionMapFuBenUI(arg));
        },
        [] {
            Json::Value arg(Json::objectValue);
            // Number 0 and no password make the join panel offer both fields.
            arg["bianHao"] = 0;
            PushPanel(new CJionMapFuBenUI(arg));
        },
        [] { PushPanel(new CFuBenListUI(Json::Value(1))); },
        [] { PushPanel(new CFuBenListUI(Json::Value(2))); },
        [] {
            // The panel is pushed before the request is sent, because its constructor registers
            // the handler that takes the answer.
            PushPanel(new CFuBenMemberUI());
            Host().SendCmd(mc::CLI_FU_BEN_MEMBERS);
        },
        AskSecret("inputPwd"),
    });
    OnConfirmedItem(8, [] { Host().SendCmd(mc::CLI_DESTORY_FU_BEN); });
    OnCmd(mc::CLI_DESTORY_FU_BEN, [](Json::Value& m) {
        // A missing result reads as -1, so only an explicit 0 is announced; other results pass in
        // silence here.
        if (JInt(m, "result", -1) == 0) SpeakKey("fuBenDestoryOk");
    });
    OnCmd(mc::CLI_FU_BEN_CHANGE_PWD, [](Json::Value& m) {
        if (JInt(m, "result", -1) == 0) SpeakKey("changePwdOk");
    });
}

void CFuBenUI::OnEndFromInput(std::string text) {
    if (m_nFocus != kChangePwdItem) return CStaticUI::OnEndFromInput(std::move(text));
    // Cleared before the length check, so that a refused password leaves secret entry too.
    m_bSecretField = false;
    // Characters are counted here, not bytes: five two-byte letters count as 5 and pass, while
    // Create() counts the same text as 10 bytes and refuses it.
    const size_t chars = NetE::utf8_size(text);
    if (chars < kPwdMin || chars > kPwdMax) {
        SpeakKey("inputMessFail");
        return;
    }
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_FU_BEN_CHANGE_PWD;
    msg["pwd"] = text;
    Host().SendJson(msg);
}

// [SECTION] CCFuBenTypeUI

std::vector<int> CCFuBenTypeUI::SmallMaps(int kind) {
    // Kinds 0 and 4 may skip map numbers because FuBenType gives all their maps one id. For the
    // other kinds the position in the list decides the id, so their order must not change.
    switch (kind) {
        case 0:
            return {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 24};
        case 1:
            return FuBenEntries(100, 100);
        case 2:
            return FuBenEntries(1000, 100);
        case 3:
            return FuBenEntries(2000, 100);
        case 4:
            return {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        case 5:
            // The limit of 100 keeps each kind's ids apart: kind 2 ends at 1099 at the latest, and
            // this kind starts at 1100.
            return FuBenEntries(1100, 100);
        default:
            return {};
    }
}

int CCFuBenTypeUI::BigMap(int kind) {
    // The conditional applies to the whole "or": kinds 4 and 5 give 3, any other kind gives 2.
    return kind == 4 || kind == 5 ? 3 : 2;
}

CCFuBenTypeUI::CCFuBenTypeUI() : CStaticUI(kMenuFile, kType) {
    OnEveryItem([](int kind, const Json::Value&) {
        const CPlayer& player = Host().Player();
        // The id is read both as text and as a number, and the kind is refused only when both
        // readings are blank, so an id stored in either form passes.
        if (kind == 1 && JString(JMember(player.SheJiao, "hunYin"), "id").empty() &&
            JInt(JMember(player.SheJiao, "hunYin"), "id") == 0) {
            SpeakKey("hunYinNoExist");
            return;
        }
        // The bound itself is refused: a pet id of 100020 stops here, 100021 goes on.
        if (kind == 3 && player.GetPetId(0) <= 100020) {
            SpeakKey("noZhuanZhi");
            return;
        }
        PushPanel(new CCSelectMapUI(kind, BigMap(kind), SmallMaps(kind)));
    });
}

// [SECTION] CCSelectMapUI

int CCSelectMapUI::FuBenType(int kind, int i) {
    // For the kinds that count by position this mirrors the first ids given to FuBenEntries in
    // SmallMaps: the third map of kind 2 has i = 2 and gets 1002, the key it was read from. Change
    // both together.
    switch (kind) {
        case 0:
            return 0;
        case 4:
            return 1;
        case 1:
            return 100 + i;
        case 2:
            return 1000 + i;
        case 3:
            return 2000 + i;
        case 5:
            return 1100 + i;
        default:
            return 0;
    }
}

// Unpacks the JSON form and delegates to the other constructor. The lambda runs at once, while
// `arg` is still alive, so capturing it by reference is fine.
CCSelectMapUI::CCSelectMapUI(const Json::Value& arg)
    : CCSelectMapUI(JInt(arg, "kind"), JInt(arg, "bigMap", 2), [&arg] {
          std::vector<int> maps;
          const Json::Value& list = JMember(arg, "smallMaps");
          for (Json::ArrayIndex i = 0; i < JSize(list); ++i) maps.push_back(JInt(list[i]));
          return maps;
      }()) {}

CCSelectMapUI::CCSelectMapUI(int kind, int bigMap, const std::vector<int>& smallMaps)
    : CStaticUI("", kType), m_nBigMap(bigMap) {
    const std::vector<const char*>& names = NameTable(kind);
    Json::Value items(Json::arrayValue);
    for (size_t i = 0; i < smallMaps.size(); ++i) {
        std::string text = CMapInfo::Name(bigMap, smallMaps[i]);
        // A map without a name still gets a row, called by its number.
        if (text.empty()) text = Mess("fuBenMapNo", static_cast<int>(smallMaps[i]));
        // A map beyond its kind's name table is called by its map name alone.
        if (i < names.size()) text = vesk::Format("%s, %s", text, MessText(names[i]));
        Json::Value item = Item(text);
        item["sid"] = smallMaps[i];
        // The id is fixed while the position is at hand, so the handler below needs only the row.
        item["fuBenType"] = FuBenType(kind, static_cast<int>(i));
        items.append(std::move(item));
    }
    SetItems(std::move(items));
    OnEveryItem([this](int, const Json::Value& item) {
        // Everything needed from the row and from this panel is copied into `arg` before
        // CloseTop(). After that call neither `item` nor any member may be touched.
        Json::Value arg(Json::objectValue);
        arg["sid"] = JInt(item, "sid");
        arg["fuBenType"] = JInt(item, "fuBenType");
        arg["bigMap"] = m_nBigMap;
        CloseTop();  // this panel is gone now
        PushPanel(new CCreateMapFuBenUI(arg));
    });
}

// [SECTION] CCreateMapFuBenUI

int CCreateMapFuBenUI::Price(int n, int t, int k, bool vip) {
    return vesk::DungeonPrice(n, t, k, vip);  // the world charges the same
}

CCreateMapFuBenUI::CCreateMapFuBenUI(const Json::Value& arg)
    : CStaticUI(kMenuFile, kType),
      m_nSmallMap(JInt(arg, "sid")),
      m_nBigMap(JInt(arg, "bigMap")),
      m_nFuBenType(JInt(arg, "fuBenType")) {
    // Rows 0 to 2 take the number of players, the time and the password, and row 3 creates.
    // Create() reads the same positions through Value(), so a reordered menu file needs changes in
    // both places.
    OnItems({AskInput("inputNum"), AskInput("inputNum"), AskSecret("inputPwd")});
    OnItem(3, [this] { Create(); });
    OnCmd(mc::CLI_CREATE_FU_BEN, [this](Json::Value& m) { CLI_CREATE_FU_BEN(m); });
}

std::string CCreateMapFuBenUI::Value(int item) const {
    return JString(JAt(m_jItems, item), "value");
}

void CCreateMapFuBenUI::Create() {
    const std::string num = Value(0), time = Value(1), pwd = Value(2);
    if (num.empty() || time.empty() || pwd.size() < kPwdMin || pwd.size() > kPwdMax) {
        SpeakKey("inputMessFail");
        return;
    }
    CPlayer& player = Host().Player();
    const int n = PositiveNumber(num), t = PositiveNumber(time);
    // The price flag is set from VIP level 5 upwards.
    const int price = Price(n, t, m_nFuBenType, player.CheckVIP() >= 5);
    // A negative price means refused terms, not a cost, so it must be caught before it reaches the
    // balance check and the spoken texts.
    if (price < 0) {
        SpeakKey("inputMessFail");
        return;
    }
    // Gathers what CheckAndSend needs: the balance and price to compare, the texts for refusal and
    // confirmation, and the finished request. With a price of 50 the confirmation holds "50"
    // followed by the gold name.
    PaidRequest p;
    p.balance = player.AvailableGold();
    p.price = price;
    p.refusal = vesk::Format("%s, %s%d", MessText("goldNotEnough"), MessText("rpgNeed"), price);
    p.confirm = vesk::Format("%s%d %s, %s", MessText("rpgNeed"), price, MessText("goldName"),
                             MessText("ok"));
    p.request = Json::Value(Json::objectValue);
    p.request["cmd"] = mc::CLI_CREATE_FU_BEN;
    p.request["bigMap"] = m_nBigMap;
    p.request["smallMap"] = m_nSmallMap;
    p.request["playerNum"] = n;
    p.request["fuBenType"] = m_nFuBenType;
    p.request["time"] = t;
    p.request["pwd"] = pwd;
    CheckAndSend(std::move(p));
}

void CCreateMapFuBenUI::CLI_CREATE_FU_BEN(const Json::Value& msg) {
    // The server judges the terms again, so bad input and too little gold can still come back
    // after the local checks passed. They are spoken with the same messages.
    switch (JInt(msg, "result", -1)) {
        case 0:
            SpeakKey("fuBenCreateOk");
            break;
        case 1:
            SpeakKey("fuBenExist");
            break;
        case 2:
            SpeakKey("inputMessFail");
            break;
        case 3:
            SpeakKey("goldNotEnough");
            break;
        default:
            break;
    }
}

// [SECTION] CJionMapFuBenUI

CJionMapFuBenUI::CJionMapFuBenUI(const Json::Value& arg)
    : CStaticUI("", kType), m_nBianHao(JInt(arg, "bianHao")), m_sPwd(JString(arg, "pwd")) {
    Json::Value items(Json::arrayValue);
    // The set of rows varies, so each carries its own key and is recognised by that, not by its
    // position.
    auto add = [&items](const char* key) {
        Json::Value item = Item(MessText(key));
        item["key"] = key;
        items.append(std::move(item));
    };
    if (m_nBianHao == 0) add("inputBianHao");
    // With number 0 and no password the rows are number, password, ok; with the player's own id
    // only ok; with another's number and a known password also only ok.
    if (m_nBianHao != Host().Player().UserID && m_sPwd.empty()) add("inputPwd");
    add("ok");
    SetItems(std::move(items));
    OnEveryItem([this](int, const Json::Value& item) {
        const std::string key = JString(item, "key");
        if (key == "inputBianHao") {
            OpenField("inputBianHao");
        } else if (key == "inputPwd") {
            OpenField("inputPwd", true);
        } else {
            JionFuBen();
        }
    });
    OnCmd(mc::CLI_JION_FU_BEN, [this](Json::Value& m) { CLI_JION_FU_BEN(m); });
}

std::string CJionMapFuBenUI::FocusedKey() const {
    return JString(JAt(m_jItems, m_nFocus), "key");
}

void CJionMapFuBenUI::OnEndFromInput(std::string text) {
    const std::string key = FocusedKey();
    if (key == "inputBianHao") {
        const int number = PositiveNumber(text);
        // Zero stands for both unreadable text and a typed 0. A refusal leaves the earlier number
        // in place.
        if (number <= 0) return SpeakKey("inputMessFail");
        m_nBianHao = number;
        SpeakKey("inputOk", text);
    } else if (key == "inputPwd") {
        m_bSecretField = false;
        if (NetE::utf8_size(text) < kPwdMin) return SpeakKey("inputMessFail");
        m_sPwd = text;
        // Only the length is spoken, never the password itself.
        SpeakKey("inputSecretOk", static_cast<int>(NetE::utf8_size(text)));
    }
}

// Sends the fields as they stand, without a check of its own; an empty password is normal for the
// player's own dungeon. Wrong values come back as result codes.
void CJionMapFuBenUI::JionFuBen() {
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_JION_FU_BEN;
    msg["bianHao"] = m_nBianHao;
    msg["pwd"] = m_sPwd;
    Host().SendJson(msg);
}

void CJionMapFuBenUI::CLI_JION_FU_BEN(const Json::Value& msg) {
    switch (JInt(msg, "result", -1)) {
        case 0: {
            // The number in the answer wins; the one sent is used only if the answer carries none.
            const int id = JInt(msg, "bianHao", m_nBianHao);
            // The password is plain here; the settings file keeps it sealed.
            Json::Value last(Json::objectValue);
            last["id"] = id;
            last["pwd"] = m_sPwd;
            CSave::get()[kLastFuBen] = last;
            CSave::save();
            // The dungeon's map join follows from the server, carrying the dungeon id.
            Host().SetMapState(CGameHost::kMapJoinAwaited);
            break;
        }
        case 1:
            SpeakKey("fuBenNoExist");
            break;
        case 2:
            SpeakKey("fuBenMemberFull");
            break;
        case 3:
            SpeakKey("fuBenPwdError");
            break;
        default:
            break;
    }
}

// [SECTION] CFuBenListUI

CFuBenListUI::CFuBenListUI(const Json::Value& arg)
    : CStaticUI("", kType), m_nKind(arg.isInt() ? arg.asInt() : JInt(arg, "type")) {
    OnCmd(mc::CLI_FU_BEN_LIST, [this](Json::Value& m) { CLI_FU_BEN_LIST(m); });
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_FU_BEN_LIST;
    msg["type"] = m_nKind;
    Host().SendJson(msg);
}

void CFuBenListUI::CLI_FU_BEN_LIST(const Json::Value& msg) {
    Json::Value items(Json::arrayValue);
    const Json::Value& list = JMember(msg, "fuBen");
    for (Json::ArrayIndex i = 0; i < JSize(list); ++i) {
        const Json::Value& d = list[i];
        // The time is divided in whole numbers, which drops the remainder: 150000 gives 2, and
        // anything from 0 to 59999 gives 0.
        Json::Value item =
            Item(Mess("fuBenInfo", CMapInfo::Name(JInt(d, "bigMap"), JInt(d, "smallMap")),
                      static_cast<int>(JInt(d, "time") / 60000), JInt(d, "players"),
                      JInt(d, "playerNum"), JString(d, "name")));
        // The player id doubles as the dungeon's number when joining, so OnOneRightSlide passes it
        // on as "bianHao".
        item["playerId"] = JInt(d, "playerId");
        items.append(std::move(item));
    }
    ShowItems(std::move(items));
}

void CFuBenListUI::OnOneRightSlide() {
    // Also covers an empty list, or one not yet answered, where no row can be in focus.
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    Json::Value arg(Json::objectValue);
    arg["bianHao"] = JInt(JAt(m_jItems, m_nFocus), "playerId");
    // The password is not known from the list, so the join panel asks for it unless the dungeon is
    // the player's own.
    arg["pwd"] = "";
    PushPanel(new CJionMapFuBenUI(arg));
}

// [SECTION] CFuBenMemberUI

CFuBenMemberUI::CFuBenMemberUI() : CStaticUI("", kType) {
    // Only registers the handler; the request for the members is sent by the main menu row that
    // opens this panel.
    OnCmd(mc::CLI_FU_BEN_MEMBERS, [this](Json::Value& m) { CLI_FU_BEN_MEMBERS(m); });
}

void CFuBenMemberUI::CLI_FU_BEN_MEMBERS(const Json::Value& msg) {
    const Json::Value& players = JMember(msg, "players");
    if (JSize(players) == 0) return ShowItems(Json::Value(Json::arrayValue));
    Json::Value items(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < JSize(players); ++i) {
        Json::Value item = Item(JString(players[i], "name"));
        item["playerId"] = JInt(players[i], "playerId");
        items.append(std::move(item));
    }
    SetItems(std::move(items));
}

void CFuBenMemberUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    Json::Value msg(Json::objectValue);
    // The kick goes out at once, with no question first, and the rows are not changed here.
    msg["cmd"] = mc::CLI_FU_BEN_KICK;
    msg["playerId"] = JInt(JAt(m_jItems, m_nFocus), "playerId");
    Host().SendJson(msg);
}

// [SECTION] The family's registry rows

namespace {

// Stands in for a missing argument with the same values the kind menu would pass for kind 0; the 2
// must agree with BigMap(0).
Json::Value KindArg() {
    Json::Value arg(Json::objectValue);
    arg["kind"] = 0;
    arg["bigMap"] = 2;
    Json::Value maps(Json::arrayValue);
    for (int m : CCFuBenTypeUI::SmallMaps(0)) maps.append(m);
    arg["smallMaps"] = maps;
    return arg;
}

}  // namespace

void vesk::RegisterDungeonFamily() {
    // The list and member panels share type 125, so the type alone does not tell them apart; their
    // names do. The map panel has a hand-written entry because it falls back on KindArg() when its
    // argument is not an object.
    AddPanels({
        Row<CFuBenUI>("CFuBenUI", CFuBenUI::kType, CFuBenUI::kMenuFile),
        Row<CCFuBenTypeUI>("CCFuBenTypeUI", CCFuBenTypeUI::kType, CCFuBenTypeUI::kMenuFile),
        PanelEntry{"CCSelectMapUI", CCSelectMapUI::kType, "",
                   [](const Json::Value& arg) -> CUIBase* {
                       return new CCSelectMapUI(arg.isObject() ? arg : KindArg());
                   }},
        RowWithArg<CCreateMapFuBenUI>("CCreateMapFuBenUI", CCreateMapFuBenUI::kType,
                                      CCreateMapFuBenUI::kMenuFile),
        RowWithArg<CJionMapFuBenUI>("CJionMapFuBenUI", CJionMapFuBenUI::kType, ""),
        RowWithArg<CFuBenListUI>("CFuBenListUI", CFuBenListUI::kType, ""),
        Row<CFuBenMemberUI>("CFuBenMemberUI", CFuBenMemberUI::kType, ""),
    });
}

// Includes the dungeon panels, so a caller of this needs no separate call to
// RegisterDungeonFamily().
void vesk::RegisterAdventureFamily() {
    RegisterDungeonFamily();
    RegisterLegionFamily();
    RegisterArenaFamily();
}
