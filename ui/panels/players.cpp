/*
 * Runs the panels about players: short action menus aimed at another player, a sheet that shows
 * another player's details, and two panels on the user's own record. An action menu pairs the rows
 * of its menu file with acts by position, and CPlayerMenu turns the focused act into a request or
 * another panel. Requests leave through the host as JSON with a "cmd", and answers return to
 * handlers that the constructors register with OnCmd. The own-record panels read the host's player
 * record, and some answers write back into it before anything is spoken. Typed input comes in two
 * halves, OpenField and later OnEndFromInput, so the second half checks the focus again.
 */
#include "ui/panels/players.h"

#include <cstdlib>
#include <utility>

#include "data/datafile.h"
#include "data/dict.h"
#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {

constexpr unsigned kKeyReleased = 257;

// Takes the top panel off the stack, so it is meant for a panel that is on top itself. Without a
// stack it does nothing.
void PopSelf() {
    if (CListTouch* stack = CStaticUI::Stack()) stack->PopUI();
}

// Panels are opened either with an object of named values or with a bare integer. A bare integer
// counts as the player id only: 1234 gives 1234 for "playerId" and 0 for "count".
int ArgInt(const Json::Value& arg, const char* key) {
    if (arg.isObject()) return JInt(arg, key);
    if (std::string(key) == "playerId" && arg.isInt()) return arg.asInt();
    return 0;
}

// Searches the friend list held in the player record, so the answer is only as fresh as that
// record; no request is sent.
bool IsFriend(int id) {
    for (const Json::Value& f : Host().Player().FriendList) {
        if (JInt(f, "playerId") == id) return true;
    }
    return false;
}

// Reads the menu file into the panel's items without speaking: panels that change their
// items first speak the focused one themselves, once.
void LoadQuietly(CStaticUI& panel, const char* menuFile) {
    panel.m_jItems = Json::Value();
    ReadFileToJson(menuFile, panel.m_jItems, true);
    // A file that cannot be read or does not hold an array becomes an empty menu. The count is
    // then 0 and the focus -1, which FocusedAct answers with kNone.
    if (!panel.m_jItems.isArray()) panel.m_jItems = Json::Value(Json::arrayValue);
    panel.m_nCount = static_cast<int>(panel.m_jItems.size());
    panel.m_nFocus = panel.m_nCount > 0 ? 0 : -1;
}

// A marriage is recognised by a non-empty "id" in the record's "hunYin" entry; the partner's name
// plays no part.
bool Married() {
    return !JString(JMember(JMember(Host().Player().SheJiao, "hunYin"), "id")).empty();
}

}  // namespace

// [SECTION] CPlayerMenu

CPlayerMenu::CPlayerMenu(const char* menuFile, std::vector<Act> acts, const Json::Value& arg)
    : CStaticUI("", kType), m_vActs(std::move(acts)) {
    // Loading comes first because the count it sets drives the loop below. That loop starts
    // m_vPositions as the identity, row i standing for place i in the file, and a derived menu may
    // then drop entries.
    LoadQuietly(*this, menuFile);
    m_nTargetId = ArgInt(arg, "playerId");
    m_nMessNum = ArgInt(arg, "count");
    for (int i = 0; i < m_nCount; ++i) m_vPositions.push_back(i);
    OnCmd(mc::CLI_CHAT_JU_BAO, [this](Json::Value& m) { CLI_CHAT_JU_BAO(m); });
}

// A menu closed while its text field is still open resets the stack on its way out. m_bInputOpen
// is set when the private message field opens and cleared once OnEndFromInput arrives, so a
// finished input causes no reset.
CPlayerMenu::~CPlayerMenu() {
    if (!m_bInputOpen) return;
    if (CListTouch* stack = Stack()) stack->Reset(0, 0);
}

// Goes from the focused row to its place in the menu file, and from there to the act. With
// positions {1, 2, 3}, focus 0 gives place 1, which in CMoreOperaUI is kAddFriend and not
// kPrivate. Both lookups are bounded, so an empty menu or a file with more rows than acts ends in
// kNone.
CPlayerMenu::Act CPlayerMenu::FocusedAct() const {
    if (m_nFocus < 0 || m_nFocus >= static_cast<int>(m_vPositions.size())) return kNone;
    const int position = m_vPositions[m_nFocus];
    return position < static_cast<int>(m_vActs.size()) ? m_vActs[position] : kNone;
}

void CPlayerMenu::OnOneRightSlide() {
    PlayClick();
    CGameHost& host = Host();
    switch (FocusedAct()) {
        case kPrivate:
            // Set before the field opens, so that the destructor knows about the input from the
            // first moment. The message itself is sent from OnEndFromInput.
            m_bInputOpen = true;
            return OpenField("inputMess");
        case kAddFriend: {
            if (static_cast<int>(JSize(host.Player().FriendList)) > kMaxFriends)
                return SpeakKey("fullLimit");
            // Someone already on the list is answered here and no request goes out.
            if (IsFriend(m_nTargetId)) return SpeakKey("friendExist");
            Json::Value request(Json::objectValue);
            request["cmd"] = mc::CLI_ADD_FRIEND;
            request["playerId"] = m_nTargetId;
            host.SendJson(request);
            return;
        }
        case kView: {
            Json::Value arg(Json::objectValue);
            arg["playerId"] = m_nTargetId;
            host.OpenPanel("CViewPlayerUI", arg);
            return;
        }
        case kReport: {
            Json::Value request(Json::objectValue);
            request["cmd"] = mc::CLI_CHAT_JU_BAO;
            // m_nMessNum is the "count" the menu was opened with; it is what the request carries
            // to say which message is reported, and the player id is not sent.
            request["count"] = m_nMessNum;
            host.SendJson(request);
            return;
        }
        case kPropose: {
            Json::Value arg(Json::objectValue);
            arg["playerId"] = m_nTargetId;
            host.OpenPanel("CQiuHunUI", arg);
            return;
        }
        case kRemoveFriend:
            return OnRemoveFriend();
        case kNone:
            return;
    }
}

// The flag is cleared before any check, so rejected text also counts as a finished input. The text
// is sent only if the focus still stands on the private message row, it is not empty and it has at
// most kMaxChars as counted by utf8_size. MessCheckReplace must run before the text is copied into
// the request.
void CPlayerMenu::OnEndFromInput(std::string text) {
    m_bInputOpen = false;
    if (FocusedAct() != kPrivate || text.empty() || NetE::utf8_size(text) > kMaxChars) return;
    MessCheckReplace(text);
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_CHAT_PRIVATE;
    request["mess"] = text;
    request["playerId"] = m_nTargetId;
    Host().SendJson(request);
}

void CPlayerMenu::CLI_CHAT_JU_BAO(Json::Value& msg) {
    // Only a menu that offers the report speaks its answer.
    bool reports = false;
    for (Act a : m_vActs) reports = reports || a == kReport;
    if (!reports || JInt(msg, "result") != 0) return;
    SpeakKey("juBaoOk", JString(msg, "name"));
}

// [SECTION] CMoreOperaUI

CMoreOperaUI::CMoreOperaUI(int playerId, int count)
    : CPlayerMenu(kMenuFile, {kPrivate, kAddFriend, kView, kReport, kPropose}, Json::Value()) {
    // The base constructor was handed a null argument and so left both numbers at 0; the real ones
    // are set here.
    m_nTargetId = playerId;
    m_nMessNum = count;
    // At least two rows are required because both ends may be removed: pop_back takes one and the
    // erase for -2 needs another to remain. A five-row file with -2 keeps places 1, 2 and 3, with
    // -1 places 0 to 3.
    if ((count == -1 || count == -2) && m_nCount >= 2) {
        // A line the world will not take reports on: the last item goes, and with -2 the
        // first as well. Each shown item keeps the action of its place in the file.
        m_vPositions.pop_back();
        if (count == -2) m_vPositions.erase(m_vPositions.begin());
        Json::Value items(Json::arrayValue);
        // The remaining rows are copied out of the old m_jItems by their place in the file, so
        // m_jItems may be replaced only after this loop. Rows and m_vPositions then have the same
        // length and order, which FocusedAct relies on.
        for (int position : m_vPositions) items.append(m_jItems[position]);
        m_jItems = items;
        m_nCount = static_cast<int>(items.size());
        m_nFocus = 0;
    }
    SpeakItem(m_nFocus);
}

CMoreOperaUI::CMoreOperaUI(const Json::Value& arg)
    : CMoreOperaUI(ArgInt(arg, "playerId"), ArgInt(arg, "count")) {}

// Acts on the finger-down half of the gesture only, so one rock sends one request.
void CMoreOperaUI::OnRock(bool fingerDown) {
    if (!fingerDown) return;
    // The world refuses this to anyone but an administrator.
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_GM_KILL_PLAYER;
    request["playerId"] = m_nTargetId;
    Host().SendJson(request);
}

void CMoreOperaUI::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    // Keyboard counterpart of the rock gesture. It reacts to the release, not the press, so a held
    // key does not repeat the request; other keys go on to the base menu.
    if (msg == kKeyReleased && key == kDeleteKey) return OnRock(true);
    CPlayerMenu::OnWin32KeyEvent(msg, key, extra);
}

// [SECTION] CMoreOpera1UI, CMoreOpera2UI, CMoreOpera3UI

CMoreOpera1UI::CMoreOpera1UI(const Json::Value& arg)
    : CPlayerMenu(kMenuFile, {kPrivate, kAddFriend, kView, kPropose}, arg) {
    // The base loads the rows without speaking, so each derived constructor speaks the focused one
    // itself as its last step.
    SpeakItem(m_nFocus);
}

CMoreOpera2UI::CMoreOpera2UI(const Json::Value& arg)
    : CPlayerMenu(kMenuFile, {kAddFriend, kView, kPropose, kReport}, arg) {
    SpeakItem(m_nFocus);
}

CMoreOpera3UI::CMoreOpera3UI(const Json::Value& arg)
    : CPlayerMenu(kMenuFile, {kView, kRemoveFriend, kPropose}, arg) {
    // The name serves only the spoken confirmation in OnRemoveFriend. A bare integer argument
    // carries none, so it stays empty then.
    m_strName = arg.isObject() ? JString(arg, "name") : std::string();
    SpeakItem(m_nFocus);
}

// Removal takes two presses: the first only asks for confirmation by name, the second sends the
// request and closes the menu. If the player has left the friend list in between, the second press
// just closes it.
void CMoreOpera3UI::OnRemoveFriend() {
    ++m_nPress;
    const std::string& name = m_strName;
    if (m_nPress == 1) return SpeakKey("removeFriendEnter", name);
    if (IsFriend(m_nTargetId)) {
        Json::Value request(Json::objectValue);
        request["cmd"] = mc::CLI_REMOVE_FRIEND;
        request["playerId"] = m_nTargetId;
        Host().SendJson(request);
    }
    PopSelf();
}

// [SECTION] CViewPlayerUI

CViewPlayerUI::CViewPlayerUI(int playerId) : CStaticUI("", kType), m_nPlayerId(playerId) {
    m_jItems = Json::Value(Json::arrayValue);
    // The handler is registered before the request is sent, so the answer cannot arrive ahead of
    // it. Until then the panel holds an empty array.
    OnCmd(mc::CLI_VIEW_PLAYER, [this](Json::Value& m) { CLI_VIEW_PLAYER(m); });
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_VIEW_PLAYER;
    request["playerId"] = playerId;
    Host().SendJson(request);
}

CViewPlayerUI::CViewPlayerUI(const Json::Value& arg) : CViewPlayerUI(ArgInt(arg, "playerId")) {}

void CViewPlayerUI::CLI_VIEW_PLAYER(Json::Value& msg) {
    // An answer about someone else than the player this panel asked for is another
    // panel's; a refusal that names nobody is taken as this one's.
    const bool named = NetE::JHas(msg, "playerId");
    if (named && JInt(msg, "playerId") != m_nPlayerId) return;
    // Results 1 to 3 are refusals, spoken without touching the rows. Any other value goes on, but
    // a sheet is built only when the answer names the player.
    switch (JInt(msg, "result")) {
        case 1: return SpeakKey("playerOffline");
        case 2: return SpeakKey("playerZhanDou");
        case 3: return SpeakKey("playerJinZhi");
        default: break;
    }
    if (!named) return;
    const Json::Value& pets = JMember(msg, "pets");
    const Json::Value& first = JAt(pets, 0);
    const Json::Value& sect = JMember(msg, "shiMenName");
    const std::string fqName = JString(msg, "fqName");
    const std::string partnerName = fqName.empty() ? MessText("wu") : fqName;
    // New rows go behind those the panel already holds; at the first answer that is the empty
    // array from the constructor. A player with two pets, the first with a positive petid, gets
    // four rows: the summary, the first pet's equipment and one row of values for each pet.
    Json::Value items = m_jItems.isArray() ? m_jItems : Json::Value(Json::arrayValue);
    Json::Value line(Json::objectValue);
    const std::string number = FormatId(JInt(msg, "playerId"));
    const std::string sectName =
        sect.isString() && !sect.asString().empty() ? sect.asString() : MessText("wu");
    line["cmd"] =
        Mess("rpgOnlinePlayerInfo",
             Mess(JInt(msg, "sex") != 0 ? "man" : "girl", JString(msg, "name")), number, sectName,
             JInt(msg, "lev"), JString(first, "name"), JInt(msg, "petNum"), partnerName);
    items.append(line);
    // Only the first pet's equipment is listed. Without a first pet the id reads as 0 and the row
    // is left out.
    if (JInt(first, "petid") > 0) {
        std::string equipment;
        for (const char* slot : {"wuQi", "huJia", "zuoJia", "peiShi"}) {
            const int itemId = JInt(JMember(first, slot), "itemid");
            // An empty slot, and an item whose name the resource table does not give, are both
            // spoken as the "wu" text, so each of the four slots is heard.
            std::string name = itemId > 0 ? JString(Host().Res().GetItems(itemId), "itemname") : "";
            if (name.empty()) name = MessText("wu");
            equipment += vesk::Format("%s:%s,", MessText(slot), name);
        }
        Json::Value item(Json::objectValue);
        item["cmd"] = equipment;
        items.append(item);
    }
    for (const Json::Value& pet : pets) {
        Json::Value item(Json::objectValue);
        item["cmd"] =
            Mess("petInfo", JString(pet, "name"), JInt(pet, "minGongJi"), JInt(pet, "maxGongJi"),
                 JInt(pet, "fangYu"), JInt(pet, "shanBiLv"), JInt(pet, "maxTiLi"),
                 JInt(pet, "maxHp"), JInt(pet, "maxXiJin"), JInt(pet, "cardNum"));
        items.append(item);
    }
    SetItems(std::move(items), 0);
}

// [SECTION] CMySpaceUI

CMySpaceUI::CMySpaceUI() : CStaticUI(kMenuFile, kType) {
    CPlayer& player = Host().Player();
    // The cap is written into the player record and not just into the text, so the price spoken in
    // row 5 and the price compared in OnOneRightSlide are the same number.
    if (player.changeNameGold > kMaxRenamePrice) player.changeNameGold = kMaxRenamePrice;
    if (Json::Value* item = NetE::JObjectAt(m_jItems, 5))
        (*item)["cmd"] = vesk::Format(ItemText(5), player.changeNameGold);
}

void CMySpaceUI::OnOneRightSlide() {
    PlayClick();
    CGameHost& host = Host();
    CPlayer& player = host.Player();
    switch (m_nFocus) {
        case 0:
            PushPanel(new CMyInfoUI());
            return;
        case 1:
            host.OpenPanel("CMyItemSelectUI", Json::Value(1));
            return;
        case 2:
            host.OpenPanel("CMyZuLingUI");
            return;
        case 3:
            host.OpenPanel("CZCPwdUI");
            return;
        case 4:
            // The friend list says "none" itself when it is empty; said here too, it
            // would be heard twice.
            host.OpenPanel("CFriendListUI");
            return;
        case 5:
            // Marriage is checked before the gold, so a married player hears that reason whatever
            // the balance. The balance is Gold minus ConsumeGold, and having exactly the price is
            // enough.
            if (Married()) return SpeakKey("hunYinNoChangeName");
            if (player.Gold - player.ConsumeGold >= player.changeNameGold) {
                host.OpenPanel("CCreateUI");
                return;
            }
            return SpeakKey("goldNotEnough");
        case 6:
            host.OpenPanel("CAiSetupUI");
            return;
        default:
            return;
    }
}

// [SECTION] CMyInfoUI

namespace {

// Reads one or two levels down; with b left out, the first member itself is returned.
const Json::Value& Of(const Json::Value& v, const char* a, const char* b = nullptr) {
    const Json::Value& first = JMember(v, a);
    return b ? JMember(first, b) : first;
}

int Kills(const Json::Value& sheJiao, const char* kind) {
    return JInt(JMember(sheJiao, kind), "killPlayers");
}

// Gives the "wu" text when there is no marriage id. Otherwise the name follows "laoGong" if "fuQi"
// is not 0, and "laoPo" if it is.
std::string Partner(const Json::Value& sheJiao) {
    const Json::Value& hunYin = JMember(sheJiao, "hunYin");
    if (JString(hunYin, "id").empty()) return MessText("wu");
    return MessText(JInt(hunYin, "fuQi") != 0 ? "laoGong" : "laoPo") + JString(hunYin, "name");
}

}  // namespace

CMyInfoUI::CMyInfoUI() : CStaticUI("", kType) {
    LoadQuietly(*this, kMenuFile);
    CGameHost& host = Host();
    CPlayer& p = host.Player();
    Json::Value levels;
    ReadFileToJson("level.json", levels, true);
    if (!p.Maps.isObject()) p.Maps = Json::Value(Json::objectValue);
    // A missing or zero "junTuanNum" is raised to 1 in the player record itself, so the change
    // outlasts this panel. Maps has to be an object before the assignment.
    if (JInt(p.Maps, "junTuanNum") == 0) p.Maps["junTuanNum"] = 1;
    const Json::Value& s = p.SheJiao;
    const int64_t now = NetE::EUnixTime();
    // Whole minutes left, rounded down: 119 seconds give 1. A date already passed gives 0, never a
    // negative number.
    const int vipMinutes =
        static_cast<int64_t>(p.VIPDate) > now ? static_cast<int>((p.VIPDate - now) / 60) : 0;
    // The raw text of row 13 is kept because filling the row overwrites its placeholder, and
    // CLI_JIN_ZHI_VIEW has to fill it again later.
    m_strTemplate13 = ItemText(13);
    // Skips an index past the end of the menu, so a shorter menu file simply shows fewer rows. In
    // the level table, row 6 takes column 1 of the current level and row 8 takes column 0 of the
    // next: at level 10 these are entries 10 and 11.
    auto set = [this](int index, std::string text) {
        Json::Value* item = index < m_nCount ? NetE::JObjectAt(m_jItems, index) : nullptr;
        if (item != nullptr) (*item)["cmd"] = std::move(text);
    };
    auto t = [this](int index) { return ItemText(index); };
    // A name or address not given says "none" rather than ending the line on a colon.
    auto given = [](const std::string& text) { return text.empty() ? MessText("wu") : text; };
    set(0, vesk::Format(t(0), given(host.AccountName())));
    set(1, vesk::Format(t(1), given(host.AccountEMail())));
    set(2, vesk::Format(t(2), given(p.UserName)));
    set(3, vesk::Format(t(3), FormatId(p.UserID)));
    set(4, vesk::Format(t(4), Partner(s)));
    set(5, vesk::Format(t(5), JInt(p.Maps, "junTuanNum")));
    set(6, vesk::Format(t(6), p.Lev, JString(JAt(JAt(levels, p.Lev), 1))));
    set(7, vesk::Format(t(7), JInt(s, "kjLev")));
    set(8, vesk::Format(t(8), p.Expe, JInt(JAt(JAt(levels, p.Lev + 1), 0))));
    set(9, vesk::Format(t(9), p.AvailableAccountKROCoin(), p.AccountConsumeKROCoin));
    set(10, vesk::Format(t(10), p.AvailableKROCoin(), p.ConsumeKROCoin));
    set(11, vesk::Format(t(11), p.Gold - p.ConsumeGold, p.ConsumeGold));
    set(12, vesk::Format(t(12), p.CsIntegral));
    set(13,
        vesk::Format(m_strTemplate13, MessText(JInt(s, "jinZhiView") != 0 ? "jinZhi" : "yunXu")));
    set(14, vesk::Format(t(14), p.VIPLev, vipMinutes));
    set(15, vesk::Format(t(15), JInt(s, "jinShengCard")));
    set(16, vesk::Format(t(16), Kills(s, "xiaKe")));
    set(17, vesk::Format(t(17), Kills(s, "sds")));
    set(18, vesk::Format(t(18), Kills(s, "zszb")));
    set(19, vesk::Format(t(19), Kills(s, "shiMenZhan")));
    set(20, vesk::Format(t(20), JInt(s, "xunZhang")));
    set(21, vesk::Format(t(21), JInt(s, "DengDengQiu")));
    set(22, vesk::Format(t(22), JInt(Of(s, "KillMonster"), "1")));
    set(23, vesk::Format(t(23), JInt(Of(s, "KillMonster"), "2")));
    set(24, vesk::Format(t(24), JInt(Of(s, "KillMonster"), "3")));
    // Spoken only now that the rows are filled; earlier, the listener would hear the unfilled
    // template.
    SpeakItem(m_nFocus);
    OnCmd(mc::CLI_JIN_ZHI_VIEW, [this](Json::Value& m) { CLI_JIN_ZHI_VIEW(m); });
    OnCmd(mc::CLI_XUN_ZHANG_DUI_HUAN, [this](Json::Value& m) { CLI_XUN_ZHANG_DUI_HUAN(m); });
}

void CMyInfoUI::OnOneRightSlide() {
    PlayClick();
    CGameHost& host = Host();
    switch (m_nFocus) {
        case 4:
            host.OpenPanel("CFuQiUI");
            return;
        case 9:
            host.OpenPanel("CPlatformKROCoinUI");
            return;
        case 10:
        // Both currencies open the same panel and differ only in the item id and name passed
        // along.
        case 11: {
            Json::Value arg(Json::objectValue);
            arg["id"] = m_nFocus == 10 ? CPlayer::kKROCoinItemId : CPlayer::kGoldItemId;
            arg["name"] = MessText(m_nFocus == 10 ? "kroCoinName" : "goldName");
            arg["item"] = true;
            host.OpenPanel("CYgbhUI3", arg);
            return;
        }
        case 13:
            // Nothing changes locally yet; the record and row 13 follow when the answer reaches
            // CLI_JIN_ZHI_VIEW.
            host.SendCmd(mc::CLI_JIN_ZHI_VIEW);
            return;
        case 16:
        case 17:
        case 18:
        case 19:
            return OpenField("inputNum");
        case 21:
            host.OpenPanel("CDDQDuiHuanUI");
            return;
        default:
            SpeakItem(m_nFocus);  // a row that only informs says itself again
            return;
    }
}

// The focus says which kill count pays for the medals, so it must still be on rows 16 to 19. These
// map to types 0 to 3: row 18 sends type 2. Negative numbers are dropped.
void CMyInfoUI::OnEndFromInput(std::string text) {
    if (text.empty() || NetE::utf8_size(text) > kMaxNumberChars || m_nFocus < 16 || m_nFocus > 19)
        return;
    const int num = std::atoi(text.c_str());
    if (num < 0) return;
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_XUN_ZHANG_DUI_HUAN;
    request["type"] = m_nFocus - 16;
    request["num"] = num;
    Host().SendJson(request);
}

void CMyInfoUI::CLI_JIN_ZHI_VIEW(Json::Value& msg) {
    Json::Value& s = Host().Player().SheJiao;
    if (!s.isObject()) s = Json::Value(Json::objectValue);
    // Here "result" is the new setting and not an error code: anything but 0 shows "jinZhi", 0
    // shows "yunXu".
    s["jinZhiView"] = JInt(msg, "result");
    if (Json::Value* item = NetE::JObjectAt(m_jItems, 13)) {
        (*item)["cmd"] = vesk::Format(m_strTemplate13,
                                      MessText(JInt(s, "jinZhiView") != 0 ? "jinZhi" : "yunXu"));
    }
    // Row 13 is spoken even if the focus has moved on, since it is the answer to the user's
    // request.
    SpeakItem(13);
}

void CMyInfoUI::CLI_XUN_ZHANG_DUI_HUAN(Json::Value& msg) {
    switch (JInt(msg, "result")) {
        case 0:
            break;
        case 1:
            return SpeakKey("xunZhangFail");
        case 2:
            return SpeakKey("goldNotEnough");
        default:
            return;
    }
    Json::Value& s = Host().Player().SheJiao;
    if (!s.isObject()) s = Json::Value(Json::objectValue);
    // The medal total is taken as the server sends it, while the kill counts further down are
    // reduced locally from the number of medals bought.
    s["xunZhang"] = JInt(msg, "xunZhang");
    const int medals = JInt(msg, "num");
    // Indexed by the request's type, so the order must match rows 16 to 19 and the types sent by
    // OnEndFromInput. "per" is the number of kills one medal costs: 5 medals of type 3 take 15
    // from "shiMenZhan", 5 of type 0 take 5 from "xiaKe".
    static const struct {
        const char* kind;
        int per;
    } kPaidFrom[] = {{"xiaKe", 1}, {"sds", 1}, {"zszb", 1}, {"shiMenZhan", 3}};
    const int type = JInt(msg, "type");
    // The type comes from the message and is used as an array index, so it is bounded first. With
    // a type outside 0 to 3 the new total is still stored and spoken, but no kill count changes.
    if (type >= 0 && type < 4) {
        Json::Value& kind = s[kPaidFrom[type].kind];
        if (!kind.isObject()) kind = Json::Value(Json::objectValue);
        kind["killPlayers"] = JInt(kind, "killPlayers") - kPaidFrom[type].per * medals;
    }
    SpeakKey("xunZhangOk", medals, JInt(msg, "xunZhang"));
}

// [SECTION] The family's registry rows

void vesk::RegisterPlayersFamily() {
    // These names are the strings OpenPanel is called with, so a renamed row breaks its callers
    // without a compile error. RowWithArg is for panels built from a JSON argument, Row for those
    // that take none. The four action menus share one type and differ by menu file.
    AddPanels({
        RowWithArg<CMoreOperaUI>("CMoreOperaUI", CPlayerMenu::kType, CMoreOperaUI::kMenuFile),
        RowWithArg<CMoreOpera1UI>("CMoreOpera1UI", CPlayerMenu::kType, CMoreOpera1UI::kMenuFile),
        RowWithArg<CMoreOpera2UI>("CMoreOpera2UI", CPlayerMenu::kType, CMoreOpera2UI::kMenuFile),
        RowWithArg<CMoreOpera3UI>("CMoreOpera3UI", CPlayerMenu::kType, CMoreOpera3UI::kMenuFile),
        RowWithArg<CViewPlayerUI>("CViewPlayerUI", CViewPlayerUI::kType, ""),
        Row<CMySpaceUI>("CMySpaceUI", CMySpaceUI::kType, CMySpaceUI::kMenuFile),
        Row<CMyInfoUI>("CMyInfoUI", CMyInfoUI::kType, CMyInfoUI::kMenuFile),
    });
}
