/*
 * Builds the spoken menus through which a player views, searches for, founds, joins and runs a
 * sect. Panels read a sect record in JSON, either the live one held by the player or a copy given
 * by a search or an info sheet, and format its numbers into the texts of a menu file. An action
 * checks its input and funds locally, speaks the reason when it refuses, and otherwise sends a
 * request whose reply is handled by number through OnCmd. The form panels close as soon as they
 * have sent, so the main sect menu answers for creating and changing a sect. RegisterShiMenFamily
 * makes the panels known by name and must run before they can be opened that way.
 */
#include "ui/panels/sect.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "data/datafile.h"
#include "data/dict.h"
#include "data/format.h"
#include "data/messinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
#include "ui/panels/sect_buildings.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JInt;
using NetE::JInt64;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

// [SECTION] The shared helpers

namespace vesk::shimen {

// The position in this table is also the row in the contribution menu and the gxdType sent to and
// returned by the server. Reordering the keys would store a number under the wrong one: gxdType 3,
// for example, writes "buCang".
const char* const kGongXianDuKey[kGongXianDuKeys] = {
    "duiHuanGold",       "renShuShangXian", "guiFuShenGong",  "buCang",
    "huiFu",             "shenYaoLing",     "kuangShan",      "shengLingJiTan",
    "shengJianYeLianGe", "zhanJiaZhiFang",  "zuoJiaCheJian",  "hunYuanZhenDing",
    "xiLianGe",          "yuShouChao",      "chuangZhen",     "lingDiZhan",
};

// Hands out the live record by reference, so a write through it, such as the one after a
// contribution reply, is seen by the next panel that reads the record.
Json::Value& Record() {
    return Host().Player().ShiMenInfo;
}

// The result is compared with a record's creatorId to tell the player's own sect from others; 0
// means no sect.
int MyShiMenId() {
    return JInt(Host().Player().SheJiao, "shiMenId");
}

// The id and the record are kept in different places, so an id alone is not enough: panels that
// read the record also need it to be an object.
bool HasShiMen() {
    return MyShiMenId() != 0 && Record().isObject();
}

// Holds for the founder and for the deputy. A user id of 0 is refused first, because it would
// otherwise match a record whose fuZhangMenId is 0.
bool IsZhangMen(const Json::Value& record) {
    const int me = Host().Player().UserID;
    if (!record.isObject() || me == 0) return false;
    return JInt(record, "creatorId") == me || JInt(record, "fuZhangMenId") == me;
}

// Speaks the refusal itself, so a caller only has to stop when it gets false.
bool CheckZhangMen(const Json::Value& record) {
    if (IsZhangMen(record)) return true;
    SpeakKey("notZhangMen");
    return false;
}

// The fee is twice baiShiGold, kept between 100 and 60000: 500 gives 1000, 40 gives 100, a
// negative value gives 100, and 30001 gives 60000.
int JoinFee(int baiShiGold) {
    // Halved limits first, so that doubling a large value cannot overflow.
    if (baiShiGold > 30000) return 60000;
    return std::max(100, 2 * std::max(baiShiGold, 0));
}

// Parses a whole number with optional outer spaces and one sign. Blank text is kEmpty, so callers
// can tell "nothing typed" from a mistake; a lone sign, an inner space or a letter is kBad. *out
// is written only on kOk.
Amount ReadAmount(const std::string& text, int* out) {
    size_t i = 0;
    size_t end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (i == end) return Amount::kEmpty;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i == end) return Amount::kBad;
    int64_t value = 0;
    for (; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c)) return Amount::kBad;
        // The limit is tested after each digit, so value is at most 2147483648 before the next
        // multiplication and the 64-bit sum cannot overflow however long the text is.
        value = value * 10 + (c - '0');
        // One past INT_MAX still fits when negative.
        if (value > static_cast<int64_t>(INT_MAX) + 1) return Amount::kBad;
    }
    if (negative) value = -value;
    // This decides the one value the loop lets through for both signs: "2147483648" is kBad here,
    // while "-2147483648" is accepted.
    if (value > INT_MAX || value < INT_MIN) return Amount::kBad;
    *out = static_cast<int>(value);
    return Amount::kOk;
}

// The level is a zero-based index into the shiMenDaQi table. An empty result lets LevelOrNone put
// the word for "none" in its place.
std::string LevelName(const Json::Value& record) {
    const int level = JInt(record, "level");
    const Json::Value& names = JMember(CMessInfo::get(), "shiMenDaQi");
    // A level from the server outside the table names nothing.
    if (level < 0 || !names.isArray() || level >= static_cast<int>(names.size())) return "";
    return JString(JAt(names, level));
}

// The pointer leads into the record passed in, so it must not be kept past a change to that
// record. A player who is not listed gives nullptr.
const Json::Value* MemberOf(const Json::Value& record, int playerId) {
    const Json::Value& players = JMember(record, "players");
    for (Json::ArrayIndex i = 0; i < JSize(players); ++i) {
        const Json::Value& p = JAt(players, i);
        if (p.isObject() && JInt(p, "playerId") == playerId) return &p;
    }
    return nullptr;
}

// Both times are in seconds and part minutes are dropped: 125 seconds left gives 2, 59 gives 0. A
// time already past gives 0, and the cap is applied before the narrowing cast.
int MinutesLeft(int64_t end, int64_t now) {
    if (end <= now) return 0;
    return static_cast<int>(std::min<int64_t>((end - now) / 60, INT_MAX));
}

}  // namespace vesk::shimen

namespace sm = vesk::shimen;

namespace {

// The text the player typed into item `index`.
std::string ValueOf(const Json::Value& items, int index) {
    return JString(JMember(JAt(items, index), "value"));
}

// Limits on names and passwords count characters, not bytes: a name of three Chinese characters is
// 3 here although it takes 9 bytes in UTF-8.
int Chars(const std::string& text) {
    return static_cast<int>(NetE::utf8_size(text));
}

// The Submit methods call this as their very last step, so they touch no member once the panel has
// been popped.
void ClosePanel() {
    if (CListTouch* stack = CStaticUI::Stack()) stack->PopUI();
}

// A name from the record, or "none" when it is not given.
std::string NameOrNone(const Json::Value& record, const char* key) {
    const std::string name = JString(record, key);
    return name.empty() ? MessText("wu") : name;
}

// The deputy's name, or "none".
std::string DeputyName(const Json::Value& record) {
    return NameOrNone(record, "fuZhangMenName");
}

int MemberCount(const Json::Value& record) {
    return static_cast<int>(JSize(JMember(record, "players")));
}

// The level's name, or "none" for a level the table lacks.
std::string LevelOrNone(const Json::Value& record) {
    const std::string name = sm::LevelName(record);
    return name.empty() ? MessText("wu") : name;
}

int ItemsOf(const Json::Value& record, const char* building) {
    return static_cast<int>(JSize(JMember(JMember(record, building), "items")));
}

}  // namespace

// [SECTION] CShiMenMenuPanel

CShiMenMenuPanel::CShiMenMenuPanel(const char* menuFile, int type) : CStaticUI("", type) {
    // The base gets no file name and the items are read here instead, because the raw texts with
    // their placeholders must be kept apart from the formatted ones.
    Json::Value items;
    ReadFileToJson(menuFile, items, true);
    m_jItems = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < JSize(items); ++i) {
        const Json::Value& item = JAt(items, i);
        // One template and one item are added for every row, even a malformed one, so index i
        // means the same row in both lists. A non-object row becomes an empty object that SetText
        // can still write to.
        m_vTemplates.push_back(JString(item, "cmd"));
        m_jItems.append(item.isObject() ? item : Json::Value(Json::objectValue));
    }
    m_nCount = static_cast<int>(m_jItems.size());
    m_nFocus = m_nCount > 0 ? 0 : -1;
}

// A position the menu file lacks gives an empty text, and SetText ignores it in turn, so a Refresh
// written for more rows than the file has does no harm.
std::string CShiMenMenuPanel::Template(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vTemplates.size())) return "";
    return m_vTemplates[index];
}

// Changes the stored text without speaking it. Constructors therefore fill in the rows first and
// call SpeakItem afterwards.
void CShiMenMenuPanel::SetText(int index, const std::string& text) {
    if (index < 0 || index >= m_nCount) return;
    if (Json::Value* item = NetE::JObjectAt(m_jItems, index)) (*item)["cmd"] = text;
}

// [SECTION] CShiMenUI

CShiMenUI::CShiMenUI() : CStaticUI(kMenuFile, kType) {
    // Wraps an action so that membership is tested at each press and not when the menu is built,
    // since the player may join or leave while it is open.
    auto withShiMen = [](Action act) -> Action {
        return [act] {
            if (!sm::HasShiMen()) return SpeakKey("notShiMen");
            act();
        };
    };
    // The actions go by position in the menu file, 0 to 7 here, with 8 and 9 set below. Inserting
    // one in the middle shifts the rest off their texts.
    OnItems({
        withShiMen([] { PushPanel(new CShiMenInfoUI(sm::Record())); }),
        withShiMen([] {
            // With fewer than two members listed, the press does nothing.
            if (MemberCount(sm::Record()) >= 2) PushPanel(new CShiMenPlayersListUI());
        }),
        Push<CSearchiMenUI>(),
        Push<CBuildShiMenUI>(),
        Push<CShiMenSetupUI>(),
        [] { Host().OpenPanel("CLaBaUI(1)"); },
        [] { PushPanel(new CShiMenTabList("mishitabcmd.json", 70)); },
        [] { PushPanel(new CShiMenTabList("yushouchaocmd.json", 71)); },
    });
    OnConfirmedItem(8, [] { Host().SendCmd(mc::CLI_QUIT_SHIMEN); }, 1, "quitShiMenEnter");
    OnConfirmedItem(9, [] { Host().SendCmd(mc::CLI_SHIMEN_CHANGE_ZHANGMEN); }, 1,
                    "changeZhangMenEnter");
    // Answers the request sent by CCreateShiMenUI, which has closed by then. A reply without a
    // result reads as -1 and is passed over in silence, as in the handlers below.
    OnCmd(mc::CLI_CREATE_SHIMEN, [](Json::Value& m) {
        switch (JInt(m, "result", -1)) {
            case 0: return SpeakKey("createShiMenOk");
            case 1: return SpeakKey("createShiMenFail1");
            case 2: return SpeakKey("createShiMenFail2");
            case 3: return SpeakKey("createShiMenFail3");
            default: return;
        }
    });
    OnCmd(mc::CLI_CHANGE_SHIMEN, [](Json::Value& m) {
        switch (JInt(m, "result", -1)) {
            case 0: return SpeakKey("changeShiMenOk");
            case 1: return SpeakKey("changeShiMenFail");
            default: return;
        }
    });
    OnCmd(mc::CLI_SHIMEN_CHANGE_ZHANGMEN, [](Json::Value& m) {
        switch (JInt(m, "result", -1)) {
            case 0: return SpeakKey("changeZhangMenOk");
            case 1: return SpeakKey("changeZhangMenFail1");
            case 2: return SpeakKey("changeZhangMenFail2");
            case 3: return SpeakKey("changeZhangMenFail3");
            default: return;
        }
    });
}

// [SECTION] CShiMenInfoUI

CShiMenInfoUI::CShiMenInfoUI(const Json::Value& record)
    : CShiMenMenuPanel(kMenuFile, kType),
      m_jRecord(record.isObject() ? record : sm::Record()) {
    // The texts must be formatted before the focused item is spoken, or the player would hear raw
    // placeholders.
    Refresh();
    SpeakItem(m_nFocus);
    auto sectId = [this] { return JInt(m_jRecord, "creatorId"); };
    OnItem(5, [this] {
        const Json::Value& map = JMember(m_jRecord, "transmitMap");
        if (JSize(map) == 0) return SpeakItem(m_nFocus);  // it says there are none
        const Json::Value& transmit = JMember(m_jRecord, "transmit");
        // Members pay the inSell price and everyone else outSell. A sect's number is its founder's
        // player id, so creatorId is what the player's own sect id is compared with.
        const bool own = sm::MyShiMenId() == JInt(m_jRecord, "creatorId");
        Json::Value arg(Json::objectValue);
        arg["transmitMap"] = map;
        arg["price"] = JInt(transmit, own ? "inSell" : "outSell");
        Host().OpenPanel("CTransmitMapUI", arg);
    });
    OnItem(6, [this, sectId] {
        // An empty stock is refused before the panel opens. The two items below guard their stocks
        // in the same way.
        if (JInt(JMember(m_jRecord, "lingLiTaLu"), "lingLi") < 1) return SpeakKey("resNotEnough");
        Host().OpenPanel("CResumeEquipUI", sectId());
    });
    OnItem(7, [this, sectId] {
        if (JInt(JMember(m_jRecord, "baGuaLu"), "num") <= 0) return SpeakKey("resNotEnough");
        PushPanel(new CRongHeDanYaoUI(sectId()));
    });
    OnItem(8, [this, sectId] {
        if (JInt(JMember(m_jRecord, "yuShouChao"), "num") <= 0) return SpeakKey("resNotEnough");
        Host().OpenPanel("CFuHuaUI", sectId());
    });
    // Kinds 0, 1 and 2 sit at items 9, 10 and 11.
    for (int kind = 0; kind < 3; ++kind) {
        OnItem(9 + kind, [this, kind] { PushPanel(new CSelectBuyResUI(m_jRecord, kind)); });
    }
    OnItem(12, [this] { PushPanel(new CShiMenMiShiUI(m_jRecord)); });
    // View mode with this record passed along, so the table shown belongs to the sect being looked
    // at, which may not be the player's own.
    OnItem(13, [this] { PushPanel(new CGongXianDuUI(true, m_jRecord)); });
    OnItem(14, [this] { PushPanel(new CShiMenSyghUI(m_jRecord)); });
}

// Each row is formatted from its template and not from the text now shown, so running this again
// replaces the numbers. The arguments must keep the order of the placeholders in the menu file.
void CShiMenInfoUI::Refresh() {
    const Json::Value& r = m_jRecord;
    const std::string notice = JString(r, "gongGao");
    const Json::Value& lltl = JMember(r, "lingLiTaLu");
    const Json::Value& bgl = JMember(r, "baGuaLu");
    const Json::Value& ysc = JMember(r, "yuShouChao");
    const Json::Value& transmit = JMember(r, "transmit");
    const int64_t now = NetE::EUnixTime();
    SetText(0, vesk::Format(Template(0), NameOrNone(r, "name"), JInt(r, "creatorId"),
                            NameOrNone(r, "creatorName"), DeputyName(r), JInt(r, "ygbhCount"),
                            MemberCount(r), JInt(r, "maxPlayerLimit"), JInt(r, "poZhen"),
                            JInt(r, "yinZhan")));
    SetText(1, vesk::Format(Template(1), LevelOrNone(r), JInt(r, "zhanQiNum"),
                            JInt(r, "xuanZhan")));
    SetText(2, vesk::Format(Template(2), JInt(r, "guiFuShenGong"), JInt(r, "updateTime")));
    SetText(3, vesk::Format(Template(3), JInt(r, "gold"), JInt(r, "maxGoldLimit")));
    SetText(4, vesk::Format(Template(4), notice.empty() ? MessText("wu") : notice));
    SetText(5, vesk::Format(Template(5), static_cast<int>(JSize(JMember(r, "transmitMap"))),
                            JInt(transmit, "inSell"), JInt(transmit, "outSell")));
    SetText(6, vesk::Format(Template(6), JInt(lltl, "level"), JInt(lltl, "lingLi"),
                            JInt(lltl, "lingLiLimit"), JInt(lltl, "inSell"),
                            JInt(lltl, "outSell")));
    SetText(7, vesk::Format(Template(7), JInt(bgl, "level"), JInt(bgl, "num"),
                            JInt(bgl, "numLimit"), JInt(bgl, "inSell"), JInt(bgl, "outSell")));
    SetText(8, vesk::Format(Template(8), JInt(ysc, "num"), JInt(ysc, "numLimit"),
                            JInt(ysc, "inSell"), JInt(ysc, "outSell")));
    // These rows carry no numbers, so their templates are shown as they are.
    for (int i = 9; i <= 13; ++i) SetText(i, Template(i));
    SetText(14, vesk::Format(Template(14), JInt(JMember(r, "shengYuGuangHui"), "count")));
    SetText(15, vesk::Format(Template(15), sm::MinutesLeft(JInt64(r, "JinGuangShaQi"), now)));
    SetText(16, vesk::Format(Template(16), sm::MinutesLeft(JInt64(r, "JinZhongShenZhao"), now)));
}

// [SECTION] CSearchiMenUI

CSearchiMenUI::CSearchiMenUI() : CStaticUI(kMenuFile, kType) {
    // The plain kinds search at once with number 0. Items that need a number open the input field
    // instead, and OnEndFromInput carries on from there.
    for (int kind = 0; kind < kPlainKinds; ++kind) OnItem(kind, Push<CShiMenListUI>(kind, 0));
    OnEveryItem([this](int, const Json::Value&) {
        m_bInput = true;
        OpenField("inputNum");
    });
}

void CSearchiMenUI::OnEndFromInput(std::string text) {
    // Text is taken only if this panel asked for it, and the flag is cleared first so that one
    // question takes one answer.
    if (!m_bInput) return;
    m_bInput = false;
    int number = 0;
    if (sm::ReadAmount(text, &number) != sm::Amount::kOk || number <= 0) {
        return SpeakKey("inputMessFail");
    }
    // The focused position doubles as the search kind sent to the server.
    PushPanel(new CShiMenListUI(m_nFocus, number));
}

// [SECTION] CShiMenListUI

CShiMenListUI::CShiMenListUI(int kind, int number) : CStaticUI("", kType) {
    OnCmd(mc::CLI_RPG_SEARCH_SHIMEN, [this](Json::Value& m) {
        const Json::Value& found = JMember(m, "shimen");
        // A reply without a list leaves the sects already shown as they were.
        if (!found.isArray()) {
            SpeakKey("wu");
            return;
        }
        // m_jSects and the shown items are filled in step, and an entry that is no object is left
        // out of both. The index of a pressed item therefore finds its full record.
        m_jSects = Json::Value(Json::arrayValue);
        Json::Value items(Json::arrayValue);
        for (const Json::Value& s : found) {
            if (!s.isObject()) continue;
            const Json::Value& lltl = JMember(s, "lingLiTaLu");
            const std::string text = LevelOrNone(s);  // the level's name
            const std::string holder = DeputyName(s);  // the deputy's post
            // The number digit by digit, without the space after the last digit.
            std::string id = FormatId(JInt(s, "creatorId"));
            while (!id.empty() && id.back() == ' ') id.pop_back();
            Json::Value item(Json::objectValue);
            item["cmd"] = Mess("shiMenInfo", JString(s, "name"), text,
                               id.c_str(), JString(s, "creatorName"),
                               holder, static_cast<int>(MemberCount(s)), JInt(s, "gold"),
                               JInt(lltl, "lingLi"), JInt(lltl, "inSell"), JInt(lltl, "outSell"),
                               static_cast<int>(ItemsOf(s, "shenYaoLin")), static_cast<int>(ItemsOf(s, "kuangShan")),
                               static_cast<int>(ItemsOf(s, "shengLingJiTan")));
            item["shiMenId"] = JInt(s, "creatorId");
            items.append(item);
            m_jSects.append(s);
        }
        SetItems(items);
    });
    OnEveryItem([this](int index, const Json::Value&) {
        const Json::Value& s = JAt(m_jSects, index);
        if (s.isObject()) PushPanel(new CShiMenInfoUI(s));
    });
    // Sent after the handlers are set, so the reply has somewhere to go. The list has no items of
    // its own until that reply comes.
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_RPG_SEARCH_SHIMEN;
    request["type"] = kind;
    request["shiMenId"] = number;
    Host().SendJson(request);
}

CShiMenListUI::CShiMenListUI(const Json::Value& arg)
    : CShiMenListUI(JInt(arg, "kind"), JInt(arg, "number")) {}

// [SECTION] CShiMenPlayersListUI

CShiMenPlayersListUI::CShiMenPlayersListUI() : CStaticUI("", kType) {
    OnEveryItem([](int, const Json::Value& item) {
        Json::Value arg(Json::objectValue);
        arg["playerId"] = JInt(item, "playerId");
        Host().OpenPanel("CMoreOpera1UI", arg);
    });
}

// Follows the live record by polling: the list is rebuilt while it is empty or when its length
// differs from the member count, for instance 12 rows against 11 members after someone has left.
void CShiMenPlayersListUI::OnUpdate(float /*dt*/) {
    const Json::Value& record = sm::Record();
    if (!record.isObject()) {
        if (m_nCount > 0) {
            m_jItems = Json::Value(Json::arrayValue);
            m_nCount = 0;
            m_nFocus = -1;
            // The stack is shared between panels, so it is reset only while this one is in front.
            if (CListTouch* stack = Stack(); stack && stack->GetCurrUI() == this) {
                stack->Reset(0, 0);
            }
        }
        return;
    }
    if (m_nCount == 0 || m_nCount != MemberCount(record)) Rebuild();
}

void CShiMenPlayersListUI::Rebuild() {
    Json::Value items(Json::arrayValue);
    for (const Json::Value& p : JMember(sm::Record(), "players")) {
        if (!p.isObject()) continue;
        const std::string name = JString(p, "name");
        // A member without a pet is heard as having none, not as an empty name.
        const std::string pet = JString(p, "petName");
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess("shiMenPlayer",
                           JInt(p, "sex") != 0 ? Mess("man", name) : Mess("girl", name),
                           JInt(p, "lev"), pet.empty() ? MessText("wu") : JString(p, "petName"),
                           JInt(p, "junTuanNum"), JInt(p, "gongxiandu"));
        item["playerId"] = JInt(p, "playerId");
        items.append(item);
    }
    // With no usable member the list stays as it is.
    if (items.empty()) return;
    SetItems(items);
}

// Sends the request for the focused member and never for the player. The row is not removed here:
// it goes when the record's member count changes and OnUpdate rebuilds the list.
void CShiMenPlayersListUI::Expel() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const int playerId = JInt(JAt(m_jItems, m_nFocus), "playerId");
    if (playerId == Host().Player().UserID) return;
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_KILL_SHIMEN_PLAYER;
    request["playerId"] = playerId;
    Host().SendJson(request);
}

void CShiMenPlayersListUI::OnRock(bool fingerDown) {
    if (fingerDown) Expel();
}

void CShiMenPlayersListUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    if (msg == 257 && key == kExpelKey) return Expel();
    CStaticUI::OnWin32KeyEvent(msg, key, extra);
}

// [SECTION] CShiMenSetupUI

CShiMenSetupUI::CShiMenSetupUI() : CShiMenMenuPanel(kMenuFile, kType) {
    // Every row gets its plain template first, then row 1 is overwritten with the joining fee
    // worked out from the player's baiShiGold.
    for (int i = 0; i < m_nCount; ++i) SetText(i, Template(i));
    SetText(1, vesk::Format(Template(1), sm::JoinFee(JInt(Host().Player().SheJiao, "baiShiGold"))));
    SpeakItem(m_nFocus);
    OnItems({Push<CCreateShiMenUI>(), Push<CBaiShiUI>()});
    // Modes 0 to 3 sit at items 2 to 5, and the mode is later sent as the request's type.
    for (int mode = 0; mode < 4; ++mode) OnItem(2 + mode, Push<CChangeShiMenUI>(mode));
}

// [SECTION] CCreateShiMenUI

CCreateShiMenUI::CCreateShiMenUI() : CStaticUI(kMenuFile, kType) {
    OnItems({AskInput("inputName"), AskSecret("inputPwd"), [this] { Submit(); }});
}

void CCreateShiMenUI::Submit() {
    // The player must own more than kGoldAbove; exactly that amount is refused.
    if (Host().Player().AvailableGold() <= kGoldAbove) return SpeakKey("goldNotEnough");
    const std::string name = ValueOf(m_jItems, 0);
    const std::string pwd = ValueOf(m_jItems, 1);
    if (name.empty()) return SpeakKey("inputName");
    // A name must have 3 to 11 characters and pass NameIsCheck. The refusal reads back the name
    // and its length.
    if (Chars(name) < 3 || Chars(name) > 11 || NameIsCheck(name) == 0) {
        return SpeakKey("nameOrPwd", name, Chars(name));
    }
    // The password is never read aloud: only its length.
    if (Chars(pwd) < 3 || Chars(pwd) > 8) return SpeakKey("shiMenPwdLength", Chars(pwd));
    // Double quote, apostrophe and underscore are refused even in a name that passed the checks
    // above.
    if (name.find_first_of("\"'_") != std::string::npos) return SpeakKey("forbidShiMenName");
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_CREATE_SHIMEN;
    request["name"] = name;
    request["pwd"] = pwd;
    Host().SendJson(request);
    ClosePanel();
}

// [SECTION] CBaiShiUI

CBaiShiUI::CBaiShiUI() : CStaticUI(kMenuFile, kType) {
    OnItems({AskInput("inputNum"), AskSecret("inputPwd"), [this] { Submit(); }});
}

void CBaiShiUI::Submit() {
    const CPlayer& player = Host().Player();
    // Gold equal to the fee is enough: with baiShiGold at 500 the fee is 1000, so 1000 passes and
    // 999 is refused.
    if (sm::JoinFee(JInt(player.SheJiao, "baiShiGold")) > player.AvailableGold()) {
        return SpeakKey("goldNotEnough");
    }
    int id = 0;
    switch (sm::ReadAmount(ValueOf(m_jItems, 0), &id)) {
        case sm::Amount::kEmpty: return SpeakKey("inputBianHao");
        case sm::Amount::kBad: return SpeakKey("inputMessFail");
        case sm::Amount::kOk: break;
    }
    // Zero and negative numbers parse as kOk but cannot be a sect's number.
    if (id <= 0) return SpeakKey("inputMessFail");
    const std::string pwd = ValueOf(m_jItems, 1);
    if (Chars(pwd) < 3 || Chars(pwd) > 8) return SpeakKey("shiMenPwdLength", Chars(pwd));
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_JION_SHIMEN;
    request["id"] = id;
    request["pwd"] = pwd;
    Host().SendJson(request);
    ClosePanel();
}

// [SECTION] CChangeShiMenUI

CChangeShiMenUI::CChangeShiMenUI(int mode) : CStaticUI(kMenuFile, kType), m_nMode(mode) {
    // Guards the input item as well as the submit item, so a player without a sect is told so
    // before typing anything.
    auto member = [](Action act) -> Action {
        return [act] {
            if (sm::MyShiMenId() <= 0) return SpeakKey("notShiMen");
            act();
        };
    };
    OnItems({
        member(mode == 0 ? AskSecret("inputPwd") : AskInput("inputMess")),
        member([this] { Submit(); }),
    });
}

void CChangeShiMenUI::Submit() {
    const CPlayer& player = Host().Player();
    // Mode 3 is paid in KROCoin and needs at least 120; the other modes need at least 100 gold.
    if (m_nMode == 3) {
        if (player.AvailableKROCoin() <= 119) return SpeakKey("krocoinNotEnough");
    } else if (player.AvailableGold() <= 99) {
        return SpeakKey("goldNotEnough");
    }
    const std::string text = ValueOf(m_jItems, 0);
    const int chars = Chars(text);
    // Modes 0 and 3 take 3 to 8 characters. Mode 1 has only an upper limit, tested below, so an
    // empty notice passes.
    if ((m_nMode == 0 || m_nMode == 3) && (chars < 3 || chars > 8)) {
        // Mode 0 sets the password, which is never read aloud.
        if (m_nMode == 0) return SpeakKey("shiMenPwdLength", Chars(text));
        if (text.empty()) return SpeakKey("inputName");
        return SpeakKey("nameOrPwd", text, Chars(text));
    }
    if (m_nMode == 1 && chars > kMaxNotice) return SpeakKey("nameOrPwd", text, Chars(text));
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_CHANGE_SHIMEN;
    request["type"] = m_nMode;
    request["value"] = text;
    Host().SendJson(request);
    ClosePanel();
}

// [SECTION] CGongXianDuUI

CGongXianDuUI::CGongXianDuUI(bool viewMode, const Json::Value& record)
    : CShiMenMenuPanel(kMenuFile, kType), m_bView(viewMode) {
    // View mode works on its own copy of the given record, or of the player's when none is given.
    // Set mode leaves the copy unused and goes to the live record.
    if (viewMode) m_jCopy = record.isObject() ? record : sm::Record();
    for (int i = 0; i < m_nCount; ++i) Refresh(i);
    SpeakItem(m_nFocus);
    OnEveryItem([this](int, const Json::Value&) { m_bView ? ActView() : ActSet(); });
    OnCmd(mc::CLI_GONG_XIAN_DU_DONATE, [this](Json::Value& m) {
        if (JInt(m, "result", -1) != 0) return SpeakKey("buildMiShiFail");
        SpeakKey("buildMiShiOk");
        // The reply names the row it changed, so the right one is updated even if the focus has
        // moved since the request.
        const int index = JInt(m, "gxdType", -1);
        Json::Value& record = m_bView ? m_jCopy : sm::Record();
        // An index outside the table, or no record to hold it, changes nothing.
        if (index < 0 || index >= sm::kGongXianDuKeys || !record.isObject()) return;
        Json::Value& table = record["gongXianDu"];
        // A null table turns into an object on the first write. A value of another type is left
        // alone, because JsonCpp cannot index it by key.
        if (!table.isObject() && !table.isNull()) return;
        table[sm::kGongXianDuKey[index]] = JInt(m, "num");
        Refresh(index);
    });
    OnCmd(mc::CLI_GONG_XIAN_DU_EXCHANGE, [](Json::Value& m) {
        switch (JInt(m, "result", -1)) {
            case 0: return SpeakKey("duiHuanGongXianDuOk", JInt(m, "gold"));
            case 1: return SpeakKey("duiHuanGongXianDuError");
            case 2: return SpeakKey("duiHuanGongXianDuError1");
            case 3: return SpeakKey("gongXianDuNoEnough");
            default: return;
        }
    });
}

const Json::Value& CGongXianDuUI::Table() const {
    return JMember(m_bView ? m_jCopy : sm::Record(), "gongXianDu");
}

void CGongXianDuUI::Refresh(int index) {
    // Rows beyond the key table have no number and show their template unchanged.
    if (index < 0 || index >= sm::kGongXianDuKeys) return SetText(index, Template(index));
    SetText(index, vesk::Format(Template(index), JInt(Table(), sm::kGongXianDuKey[index])));
}

// Remembers which row the question was asked on, so that the confirming press belongs to that row.
void CGongXianDuUI::Arm() {
    m_nArmedAt = m_nFocus;
    m_nPress = 1;
}

// Forgets the row and the number together, so a number typed for one row cannot be sent later for
// another.
void CGongXianDuUI::Disarm() {
    m_nArmedAt = -1;
    m_nPending = -1;
}

// The first press checks the terms and asks, the second sends. Only row 0 of the player's own sect
// can act; other presses just repeat the row.
void CGongXianDuUI::ActView() {
    if (m_nFocus != 0) return SpeakItem(m_nFocus);  // the other rows only inform
    const Json::Value& record = m_jCopy;
    if (sm::MyShiMenId() != JInt(record, "creatorId")) return SpeakItem(m_nFocus);
    if (Armed()) {
        Host().SendCmd(mc::CLI_GONG_XIAN_DU_EXCHANGE);
        return Disarm();
    }
    const int gold = JInt(Table(), "duiHuanGold");
    if (gold <= 0) return SpeakKey("duiHuanGongXianDuError");
    // The sect must hold the gold it would pay out: with duiHuanGold at 50 and 40 in the sect, the
    // exchange is refused.
    if (JInt(record, "gold") < gold) return SpeakKey("duiHuanGongXianDuError1");
    const Json::Value* me = sm::MemberOf(record, Host().Player().UserID);
    if (me == nullptr) return;
    if (JInt(*me, "gongxiandu") < kMinToExchange) return SpeakKey("gongXianDuNoEnough");
    SpeakKey("duiHuanGongXianDu", JInt(Table(), "duiHuanGold"));
    Arm();
}

// Setting a number takes two presses: the first opens the input field, OnEndFromInput checks the
// number and arms the row, and the next press sends it.
void CGongXianDuUI::ActSet() {
    if (!Armed()) {
        m_nPending = -1;
        m_bInput = true;
        return OpenField("inputNum");
    }
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_GONG_XIAN_DU_DONATE;
    request["gxdType"] = m_nFocus;
    request["num"] = m_nPending;
    Host().SendJson(request);
    Disarm();
}

void CGongXianDuUI::OnEndFromInput(std::string text) {
    if (!m_bInput) return;
    m_bInput = false;
    int number = 0;
    switch (sm::ReadAmount(text, &number)) {
        case sm::Amount::kEmpty: return;
        case sm::Amount::kBad: Disarm(); return SpeakKey("inputMessFail");
        case sm::Amount::kOk: break;
    }
    // Zero is allowed; the accepted range is 0 to kMaxSet.
    if (number < 0 || number > kMaxSet) {
        Disarm();
        return SpeakKey("gongXianDuSetError");
    }
    m_nPending = number;
    Arm();
    // Reads the row back with the new number for confirmation. The stored row keeps its old text
    // until the server's reply refreshes it.
    SpeakMess(MessText("setup") + ": " + vesk::Format(Template(m_nFocus), number), 0);
}

// [SECTION] CShiMenTabList

CShiMenTabList::CShiMenTabList(const char* file, int type) : CStaticUI("", type) {
    Json::Value rows;
    ReadFileToJson(file, rows, true);
    Json::Value items(Json::arrayValue);
    for (const Json::Value& row : rows) {
        if (!row.isObject()) continue;
        Json::Value item(Json::objectValue);
        item["cmd"] = vesk::Format("%s, %s", JString(row, "name"), JString(row, "note"));
        items.append(item);
    }
    SetItems(items);
}

// [SECTION] The family's registry rows and routes

namespace vesk {
void AddShiMenGameRoutes();  // ui/panels/sect_game.cpp
}

void vesk::RegisterShiMenFamily() {
    // A name with brackets stands for one fixed set of constructor arguments, so each mode has its
    // own row. The null record given to CGongXianDuUI makes view mode fall back to the player's
    // own sect.
    AddPanels({
        Row<CShiMenUI>("CShiMenUI", CShiMenUI::kType, CShiMenUI::kMenuFile),
        RowWithArg<CShiMenInfoUI>("CShiMenInfoUI", CShiMenInfoUI::kType, CShiMenInfoUI::kMenuFile),
        Row<CSearchiMenUI>("CSearchiMenUI", CSearchiMenUI::kType, CSearchiMenUI::kMenuFile),
        RowWithArg<CShiMenListUI>("CShiMenListUI", CShiMenListUI::kType, ""),
        Row<CShiMenPlayersListUI>("CShiMenPlayersListUI", CShiMenPlayersListUI::kType, ""),
        Row<CShiMenSetupUI>("CShiMenSetupUI", CShiMenSetupUI::kType, CShiMenSetupUI::kMenuFile),
        Row<CCreateShiMenUI>("CCreateShiMenUI", CCreateShiMenUI::kType, CCreateShiMenUI::kMenuFile),
        Row<CBaiShiUI>("CBaiShiUI", CBaiShiUI::kType, CBaiShiUI::kMenuFile),
        Row<CChangeShiMenUI>("CChangeShiMenUI(0)", CChangeShiMenUI::kType, CChangeShiMenUI::kMenuFile, 0),
        Row<CChangeShiMenUI>("CChangeShiMenUI(1)", CChangeShiMenUI::kType, CChangeShiMenUI::kMenuFile, 1),
        Row<CChangeShiMenUI>("CChangeShiMenUI(2)", CChangeShiMenUI::kType, CChangeShiMenUI::kMenuFile, 2),
        Row<CChangeShiMenUI>("CChangeShiMenUI(3)", CChangeShiMenUI::kType, CChangeShiMenUI::kMenuFile, 3),
        Row<CGongXianDuUI>("CGongXianDuUI(view)", CGongXianDuUI::kType, CGongXianDuUI::kMenuFile, true,
                           Json::Value()),
        Row<CGongXianDuUI>("CGongXianDuUI(set)", CGongXianDuUI::kType, CGongXianDuUI::kMenuFile, false,
                           Json::Value()),
        Row<CShiMenTabList>("CMiShiTabUI", 70, "mishitabcmd.json", "mishitabcmd.json", 70),
        Row<CShiMenTabList>("CYuShouChaoTabUI", 71, "yushouchaocmd.json", "yushouchaocmd.json", 71),
    });
    // The building panels and the game routes are added here too, so one call registers the whole
    // family.
    AddShiMenBuildingPanels();
    AddShiMenGameRoutes();
}
