/*
 * Runs the panels for picking a server, logging in, account upkeep, editing the role and answering
 * a digit check. The form panels bind handlers to menu items in order; a confirming handler reads
 * the typed entries back by item index and checks their lengths before anything is sent. Account
 * requests go through AccountRequest, which speaks the outcome, and the panel closes only on
 * success. The two zc password panels send over the game connection instead and close without
 * waiting for an answer. A log-in with a role leads to CServerListUI, which connects and records
 * the server in g_strSrvID and g_wPort.
 */
#include "ui/panels/login.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "config/settings.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/messinfo.h"
#include "data/player.h"
#include "data/save.h"
#include "endpoint/hosts.h"
#include "engine/director.h"
#include "engine/types.h"
#include "host/host.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/rand.h"
#include "net/text.h"
#include "proto/account_codes.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace {

// How many SeriesHost indexes CServerIDUI tries, from 0 to 5; the list can be shorter, since hosts
// without an address are left out.
constexpr int kHostChoiceCount = 6;
constexpr unsigned kKeyReleased = 257;

using namespace vesk::acmd;
using vesk::cmd::CLI_CHANGE_ZC_PWD;
using vesk::cmd::CLI_OPEN_ZC_PWD;

// Length limits on typed entries count characters, not bytes, so a name in a multi-byte script is
// measured the same way as a Latin one.
int Chars(const std::string& text) {
    return static_cast<int>(NetE::utf8_size(text));
}

// Both ends are inclusive: with 3..8, lengths 3 and 8 pass while 2 and 9 fail.
bool LengthIn(const std::string& text, int lo, int hi) {
    const int n = Chars(text);
    return n >= lo && n <= hi;
}

// Says why `name` is refused: "nameEmpty" when nothing was typed, else "nameOrPwd"
// with the name and its length.
void SpeakBadName(const std::string& name) {
    if (name.empty()) {
        CStaticUI::SpeakKey("nameEmpty");
    } else {
        CStaticUI::SpeakKey("nameOrPwd", name, Chars(name));
    }
}

// Speaks why for `text` and answers false when its length is outside lo..hi.
bool CheckLength(const std::string& text, int lo, int hi) {
    if (LengthIn(text, lo, hi)) return true;
    SpeakBadName(text);
    return false;
}

// The same for a name and a second entry (a password or an address). A bad name is
// named; a good name with a bad second entry speaks `secondKey`, so the name is not
// blamed and the secret itself is never read out.
bool CheckLengths(const std::string& name, int lo, int hi, const std::string& second, int secondLo,
                  int secondHi, const char* secondKey = "pwdInputFail") {
    if (!LengthIn(name, lo, hi)) {
        SpeakBadName(name);
        return false;
    }
    if (LengthIn(second, secondLo, secondHi)) return true;
    CStaticUI::SpeakKey(secondKey);
    return false;
}

// Success is the exact text "no" in "ERR"; an answer with any other text there counts as a
// refusal.
bool ReplyOk(const Json::Value& reply) {
    return NetE::JString(reply, "ERR") == "no";
}

// One account request of a panel: a transfer failure speaks "netErr" and logs `what`.
bool Post(const Json::Value& req, Json::Value& reply, const char* what) {
    if (Host().PostAccount(req, &reply)) return true;
    CStaticUI::SpeakKey("netErr");
    OutLogA(NetE::kNetLog, "post is error on %s", what);
    return false;
}

// The keys an account request speaks: on success, on a refusal, and on a refusal with
// "result" 1 when that one has a text of its own.
struct RequestKeys {
    // A null failOne means that a refusal with "result" 1 speaks the same text as every other
    // refusal.
    const char* ok;
    const char* fail;
    const char* failOne = nullptr;
};

// Posts `req` (logged as `what`) and speaks how it went; true on success, with the
// service's answer in `reply` when asked for.
bool AccountRequest(const Json::Value& req, const char* what, const RequestKeys& keys,
                    Json::Value* reply = nullptr) {
    Json::Value answer;
    if (!Post(req, answer, what)) return false;
    // Copied before the refusal check, so the caller also gets the answer of a refused request;
    // after a transfer failure `reply` keeps what it had.
    if (reply != nullptr) *reply = answer;
    if (!ReplyOk(answer)) {
        const bool one = keys.failOne != nullptr && NetE::JInt(answer, "result") == 1;
        CStaticUI::SpeakKey(one ? keys.failOne : keys.fail);
        return false;
    }
    CStaticUI::SpeakKey(keys.ok);
    return true;
}

// The longest start of `text` of at most `bytes` bytes that does not cut a character.
std::string Utf8Prefix(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    // Steps back while the first byte left out is a UTF-8 continuation byte (10xxxxxx). Three
    // 3-byte characters cut at 8: bytes 8 and 7 are continuations, byte 6 starts a character, so
    // end is 6 and two whole characters remain. The early return above guarantees that text[bytes]
    // exists.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The entry kept in the "value" of item `index`. Callers pass fixed indexes, so the item order of
// a menu file and the handler order in its constructor must change together.
std::string Value(const Json::Value& items, int index) {
    return NetE::JString(NetE::JAt(items, index), "value");
}

}  // namespace

// [SECTION] CServerIDUI

namespace {

// A text of the base information, or of the message table when the base lacks it.
std::string BaseOrMessage(const Json::Value& base, const char* key) {
    std::string text = NetE::JString(base, key);
    return text.empty() ? MessText(key) : text;
}

}  // namespace

// Builds the host list in code, as there is no menu file. Each item carries its spoken label in
// "cmd" and the address to time in "ip".
CServerIDUI::CServerIDUI() : CStaticUI("", kType) {
    // Its texts come from the base information, which is there before any update.
    ReadFileToJson("baseinfo.json", m_jBaseInfo, false);
    Json::Value items(Json::arrayValue);
    int count = 0;
    for (int n = 0; n < kHostChoiceCount; ++n) {
        const std::string address = vesk::account::SwapFirstLastOctet(
            vesk::account::ResolveHost(vesk::Settings().SeriesHost(n)));
        // A host without an address is skipped before ++count, so labels have no gaps: if only
        // indexes 0 and 3 give an address, they are numbered 1 and 2.
        if (address.empty()) continue;
        Json::Value item;
        item["cmd"] = vesk::Format(BaseOrMessage(m_jBaseInfo, "serverIds"), ++count);
        item["ip"] = address;
        items.append(item);
    }
    SetItems(items);
}

void CServerIDUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    const std::string address = NetE::JString(NetE::JAt(m_jItems, m_nFocus), "ip");
    const int ms = Host().TimeHost(address);
    // A time below 1 ms means the host was not reached. The panel then stays open with the shared
    // list and the save untouched, so another host can be tried.
    if (ms < 1) {
        SpeakMess(BaseOrMessage(m_jBaseInfo, "connectFail"), 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_hMutex);
        g_hURLList.emplace_back(ms, address);
        g_strSrvID = g_hURLList.front().second;
    }
    CSave::get()["srvsid"] = g_strSrvID;
    CSave::save();
    PopTop();
}

// [SECTION] CServerListUI

CServerListUI::CServerListUI(int mode) : CStaticUI("", kType), m_nMode(mode) {
    Json::Value items(Json::arrayValue);
    {
        // Servers whose address equals g_strSrvID go first, and each group keeps the host's order:
        // with B current, A B C becomes B A C. The pointers outlive the gathering loop, so the
        // host's list must stay alive and unchanged until the items are built.
        std::vector<const _tagSERVER_INFO*> here, others;
        for (const _tagSERVER_INFO& s : Host().ServerList()) {
            if (s.nServerID <= 2) continue;  // test servers
            (s.strIP == g_strSrvID ? here : others).push_back(&s);
        }
        here.insert(here.end(), others.begin(), others.end());
        for (const _tagSERVER_INFO* s : here) {
            Json::Value item;
            item["cmd"] = s->strServerName;
            item["ip"] = s->strIP;
            item["port"] = s->wPort;
            items.append(item);
        }
    }
    SetItems(items, 0);
}

void CServerListUI::OnOneRightSlide() {
    // m_bDone is set only after a successful connection and blocks a second slide from dropping
    // that connection again.
    if (m_bDone || m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    const Json::Value& item = NetE::JAt(m_jItems, m_nFocus);
    const std::string ip = NetE::JString(item, "ip");
    const int port = NetE::JInt(item, "port");
    // The old connection is dropped before the new one is tried, so a failure leaves the game
    // disconnected. The globals below are written only after success and keep the previous server
    // until then.
    Host().DisconnectGame();
    if (!Host().ConnectGame(ip, port)) {
        SpeakKey("connectFail");
        return;
    }
    g_nQuickLogin = m_nMode;
    g_strSrvID = ip;
    g_wPort = static_cast<uint16_t>(port);
    m_bDone = true;
    PopTop();
}

// [SECTION] CLoginUI

CLoginUI::CLoginUI() : CStaticUI("logincmd.json", kType) {
    // Items 0 and 3 both start the log-in; the name sits in item 1 and the password in item 2,
    // which is where Login reads them.
    OnItems(
        {[this] { Login(); }, AskInput("inputName"), AskSecret("inputPwd"), [this] { Login(); }});
}

// Checks the entries, authenticates, then loads the role. An account with a role goes on to the
// server list, one without gets a new role, and a failed creation moves on in the host list.
void CLoginUI::Login() {
    const std::string name = Value(m_jItems, 1);
    const std::string password = Value(m_jItems, 2);
    if (!CheckLengths(name, 3, 64, password, 3, 8)) return;
    Json::Value& save = CSave::get();
    save["loginName"] = name;
    save["loginPwd"] = password;
    CSave::save();
    CGameHost& host = Host();
    if (!host.AuthUser(name, password)) return;
    if (host.LoadUser()) {
        SpeakKey("loginOk");
        // Either of these two checks answering true ends the log-in here, before the server list
        // is fetched.
        if (host.LoginNeedsNewPassword(name, password)) return;
        if (host.LoginRefusedAfterChecks()) return;
        // Must come before the push: the CServerListUI constructor reads Host().ServerList() once
        // and does not refresh its items later.
        if (!host.DownloadServerList()) return;
        g_nQuickLogin = 0;
        PushPanel(new CServerListUI(0));
        return;
    }
    // No role yet: one is made with the start of the log-in name.
    if (host.CreateUser(Utf8Prefix(name, 8), static_cast<int>(lrand48() % 2))) {
        // The new role is only loaded here; the server list is opened solely by the branch above.
        // The 8 passed to Utf8Prefix is a byte limit, unlike the character limits of the form, and
        // the second argument is a random 0 or 1.
        if (!host.LoadUser()) SpeakKey("loginErr");
        return;
    }
    std::lock_guard<std::mutex> lock(g_hMutex);
    // Needing two entries means this step never empties the list. With A and B in it, g_strSrvID
    // becomes A and B remains; a single entry is left alone.
    if (g_hURLList.size() >= 2) {
        g_strSrvID = g_hURLList.front().second;
        g_hURLList.erase(g_hURLList.begin());
    }
}

// [SECTION] CAccountUI

CAccountUI::CAccountUI() : CStaticUI("accountcmd.json", kType) {
    OnItems(
        {Push<CBindMailUI>(), Push<CChangePwdUI>(), Push<CResetPwdUI>(), Push<CUnBindMailUI>()});
}

// [SECTION] CBindMailUI

CBindMailUI::CBindMailUI() : CStaticUI("bindmailcmd.json", kType) {
    OnItems({AskInput("inputName"), AskInput("inputMess"), [this] {
                 const std::string name = Value(m_jItems, 0);
                 const std::string mail = Value(m_jItems, 1);
                 // The address is checked for length only, 3 to 64 characters. Passing
                 // "mailInputFail" keeps a bad address from being reported as a password error.
                 if (!CheckLengths(name, 3, 11, mail, 3, 64, "mailInputFail")) return;
                 // Closes only on success, so after a refusal the panel stays open for another
                 // attempt.
                 if (BindEMail(name, mail)) PopTop();
             }});
}

bool CBindMailUI::BindEMail(const std::string& name, const std::string& mail) {
    Json::Value req(Json::objectValue);
    req["CMD"] = kBindEMail;
    req["Name"] = name;
    // This menu has no password item, so the request carries the guest password from the settings.
    req["Pwd"] = vesk::Settings().guestPassword;
    req["mailName"] = mail;
    return AccountRequest(req, "BindEMail", {"bindMailOk", "bindMailFail", "bindMailFail1"});
}

// [SECTION] CUnBindMailUI

CUnBindMailUI::CUnBindMailUI() : CStaticUI("unbindmailcmd.json", kType) {
    OnItems({AskInput("inputName"), AskSecret("inputPwd"), [this] {
                 const std::string account = Value(m_jItems, 0);
                 const std::string password = Value(m_jItems, 1);
                 if (!CheckLengths(account, 3, 11, password, 3, 8)) return;
                 if (UnBindEMail(account, password)) PopTop();
             }});
}

bool CUnBindMailUI::UnBindEMail(const std::string& account, const std::string& password) {
    Json::Value req(Json::objectValue);
    req["CMD"] = kUnBindEMail;
    // The account name travels as "Account" here, while the bind, change and reset requests use
    // "Name".
    req["Account"] = account;
    req["Pwd"] = password;
    return AccountRequest(req, "UnBindEMail", {"unBindMailOk", "unBindMailFail", "pwdFail"});
}

// [SECTION] CChangePwdUI

CChangePwdUI::CChangePwdUI() : CStaticUI("changepwdcmd.json", kType) {
    OnItems({AskInput("inputName"), AskSecret("inputPwd"), AskSecret("inputPwd"),
             AskSecret("inputPwd"), [this] {
                 const std::string name = Value(m_jItems, 0);
                 const std::string old = Value(m_jItems, 1);
                 const std::string fresh = Value(m_jItems, 2);
                 if (!CheckLengths(name, 3, 32, old, 3, 8)) return;
                 // The new password is typed twice, in items 2 and 3. A mismatch and a bad length
                 // speak the same text, and nothing is posted in either case.
                 if (fresh != Value(m_jItems, 3) || !LengthIn(fresh, 3, 8)) {
                     SpeakKey("secondPwdErr");
                     return;
                 }
                 if (ChangePwd(name, old, fresh)) PopTop();
             }});
}

bool CChangePwdUI::ChangePwd(const std::string& name, const std::string& oldPwd,
                             const std::string& newPwd) {
    Json::Value req(Json::objectValue);
    req["CMD"] = kChangePwd;
    req["Name"] = name;
    req["Pwd"] = oldPwd;
    req["newPwd"] = newPwd;
    // No third key is given, so a refusal with "result" 1 also speaks "changePwdFail".
    return AccountRequest(req, "ChangePwd", {"changePwdOk", "changePwdFail"});
}

// [SECTION] CResetPwdUI

CResetPwdUI::CResetPwdUI() : CStaticUI("resetpwdcmd.json", kType) {
    OnItems({AskInput("inputName"), [this] {
                 const std::string name = Value(m_jItems, 0);
                 if (!CheckLength(name, 3, 64)) return;
                 if (ResetPwd(name)) PopTop();
             }});
}

bool CResetPwdUI::ResetPwd(const std::string& name) {
    Json::Value req(Json::objectValue);
    req["CMD"] = kResetPwd;
    req["Name"] = name;
    return AccountRequest(req, "ResetPwd", {"resetPwdOk", "resetPwdFail"});
}

// [SECTION] CCreateUI

CCreateUI::CCreateUI() : CStaticUI("createcmd.json", kType) {
    // Starts on the player's present value. Item 1's "cmd" is an array of choices, and a value
    // outside it falls back to 0; std::max makes 0 the one accepted value when the array is empty.
    m_nChoice = Host().Player().Sex;
    const int choices = static_cast<int>(NetE::JSize(NetE::JMember(NetE::JAt(m_jItems, 1), "cmd")));
    if (m_nChoice < 0 || m_nChoice >= std::max(choices, 1)) m_nChoice = 0;
    OnItems({AskInput("inputName"),
             [this] {
                 const int n =
                     static_cast<int>(NetE::JSize(NetE::JMember(NetE::JAt(m_jItems, 1), "cmd")));
                 // Wraps around: with two choices, 0 goes to 1 and 1 back to 0. The test on n
                 // avoids a division by zero when the item has no choices.
                 if (n > 0) m_nChoice = (m_nChoice + 1) % n;
                 SpeakItem(1);
             },
             [this] {
                 const std::string name = Value(m_jItems, 0);
                 // A name of good length that NameIsCheck rejects is refused with the same words
                 // as one of bad length.
                 if (!LengthIn(name, 3, 11) || !NameIsCheck(name)) {
                     SpeakBadName(name);
                     return;
                 }
                 if (ChangeUser(name, m_nChoice)) PopTop();
             }});
}

// An item whose "cmd" is an array reads as the entry at m_nChoice, so SpeakItem(1) after a change
// speaks the new choice. Other items use the base text.
std::string CCreateUI::ItemText(int index) const {
    const Json::Value& cmd = NetE::JMember(NetE::JAt(m_jItems, index), "cmd");
    if (cmd.isArray())
        return NetE::JString(NetE::JAt(cmd, static_cast<Json::ArrayIndex>(m_nChoice)));
    return CStaticUI::ItemText(index);
}

void CCreateUI::OnKeyStep(int step) {
    // Stops at both ends instead of wrapping: on the last of three items, a step of 1 stays at
    // index 2 and speaks it again. std::clamp needs at least one item, or its upper bound falls
    // below 0.
    SetFocus(std::clamp(m_nFocus + step, 0, m_nCount - 1));
    SpeakItem(m_nFocus);
}

void CCreateUI::OnKeyEnter() {
    OnOneRightSlide();
}

bool CCreateUI::ChangeUser(const std::string& name, int sex) {
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = kChangeUser;
    req["UserName"] = name;
    req["Sex"] = sex;
    // The player record changes only after the service accepts, and takes the name and sex from
    // its answer rather than from what was typed.
    if (!AccountRequest(req, "ChangeUser", {"changeOk", "changeFail"}, &reply)) return false;
    CPlayer& player = Host().Player();
    player.UserName = NetE::JString(reply, "UserName");
    player.Sex = NetE::JInt(reply, "Sex");
    // Each accepted change makes the locally held price ten times higher, so 10 becomes 100 and
    // then 1000.
    player.changeNameGold *= 10;
    return true;
}

// [SECTION] CZCPwdUI

namespace {
void SendToGame(Json::Value& msg) {
    Host().SendJson(msg);
}
}  // namespace

CZCPwdUI::CZCPwdUI() : CStaticUI("zcpwdcmd.json", kType) {
    OnItems({AskSecret("inputPwd"),
             [this] {
                 const std::string password = Value(m_jItems, 0);
                 if (!LengthIn(password, 3, 8)) {
                     SpeakKey("pwdInputFail");
                     return;
                 }
                 Json::Value msg;
                 msg["cmd"] = CLI_OPEN_ZC_PWD;
                 msg["pwd"] = password;
                 SendToGame(msg);
                 // The panel closes as soon as the message is handed over; the result of the send
                 // is not looked at.
                 PopTop();
             },
             Push<CChangeZCPwdUI>()});
}

// [SECTION] CChangeZCPwdUI

CChangeZCPwdUI::CChangeZCPwdUI() : CStaticUI("changezcpwdcmd.json", kType) {
    OnItems({AskSecret("inputPwd"), AskSecret("inputPwd"), AskSecret("inputPwd"), [this] {
                 const std::string old = Value(m_jItems, 0);
                 const std::string fresh = Value(m_jItems, 1);
                 if (!LengthIn(old, 3, 8)) {
                     SpeakKey("pwdInputFail");
                     return;
                 }
                 // The old password was checked first, so a bad old entry speaks "pwdInputFail"
                 // and only the new pair can lead to "secondPwdErr".
                 if (fresh != Value(m_jItems, 2) || !LengthIn(fresh, 3, 8)) {
                     SpeakKey("secondPwdErr");
                     return;
                 }
                 Json::Value msg;
                 msg["cmd"] = CLI_CHANGE_ZC_PWD;
                 msg["oldpwd"] = old;
                 msg["newpwd"] = fresh;
                 SendToGame(msg);
                 PopTop();
             }});
}

// [SECTION] CCheckUI

CCheckUI::CCheckUI() : CStaticUI("", kType) {
    Json::Value items(Json::arrayValue);
    for (int digit = 0; digit <= 9; ++digit) {
        Json::Value item;
        item["cmd"] = std::to_string(digit);
        item["value"] = digit;
        items.append(item);
    }
    m_jItems = items;
    m_nCount = 10;
    m_nFocus = 0;
    // Must be chosen before SpeakTask, which speaks it together with the tries left.
    m_nTarget = MyRand(0, 9);
    SpeakTask();
    CListTouch* stack = Stack();
    // The touch list is reset only if this panel is already the current one; otherwise the reset
    // would change the list while it serves another panel.
    if (stack && stack->GetCurrUI() == this) stack->Reset(m_nCount, 0);
}

void CCheckUI::SpeakTask() const {
    SpeakKey("chickNum", m_nTarget, m_nTries);
}

// A tap moves the focus and repeats the task; only the right slide submits the digit.
void CCheckUI::OnOneChick(int index) {
    if (index < 0 || index >= m_nCount) return;
    SetFocus(index);
    SpeakTask();
}

void CCheckUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    Json::Value& save = CSave::get();
    // An item without a "value" reads as -1, which matches no digit and so counts as a wrong pick.
    if (NetE::JInt(NetE::JAt(m_jItems, m_nFocus), "value", -1) == m_nTarget) {
        // Passing wipes the failure count, both activity counters and the stored time, so the next
        // check starts from nothing.
        save["checkError"] = 0;
        save["moveCount"] = 0;
        save["zhanDouCount"] = 0;
        save.removeMember("lastErrorTime");
        CSave::save();
        SpeakKey("checkOk");
        PopTop();
        return;
    }
    --m_nTries;
    // Zero still allows another pick: with m_nTries at 1, the first wrong digit brings it to 0 and
    // repeats the task, the second brings it to -1 and fails the check.
    if (m_nTries >= 0) {
        SpeakTask();
        return;
    }
    const int errors = NetE::JInt(save, "checkError") + 1;
    save["checkError"] = errors;
    // The time stored lies 300 seconds ahead, and only from the fourth failed check: a saved count
    // of 3 becomes 4 and sets it. Each further failure moves it forward again.
    if (errors > 3) save["lastErrorTime"] = static_cast<Json::Int64>(NetE::EUnixTime() + 300);
    // Saved before the director is ended, so the failure count is written out before the game
    // closes.
    CSave::save();
    SpeakKey("checkError");
    engine::Director::Get()->End();
    onDestory();
}

// [SECTION] The family's registry rows

void vesk::RegisterLoginFamily() {
    // CServerListUI has a row for each mode, 0 and 1. The type and menu file given in a row repeat
    // those in the panel's constructor and must be changed with them.
    AddPanels({
        Row<CServerIDUI>("CServerIDUI", CServerIDUI::kType, ""),
        Row<CServerListUI>("CServerListUI(0)", CServerListUI::kType, "", 0),
        Row<CServerListUI>("CServerListUI(1)", CServerListUI::kType, "", 1),
        Row<CLoginUI>("CLoginUI", CLoginUI::kType, "logincmd.json"),
        Row<CAccountUI>("CAccountUI", CAccountUI::kType, "accountcmd.json"),
        Row<CBindMailUI>("CBindMailUI", CBindMailUI::kType, "bindmailcmd.json"),
        Row<CUnBindMailUI>("CUnBindMailUI", CUnBindMailUI::kType, "unbindmailcmd.json"),
        Row<CChangePwdUI>("CChangePwdUI", CChangePwdUI::kType, "changepwdcmd.json"),
        Row<CResetPwdUI>("CResetPwdUI", CResetPwdUI::kType, "resetpwdcmd.json"),
        Row<CCreateUI>("CCreateUI", CCreateUI::kType, "createcmd.json"),
        Row<CZCPwdUI>("CZCPwdUI", CZCPwdUI::kType, "zcpwdcmd.json"),
        Row<CChangeZCPwdUI>("CChangeZCPwdUI", CChangeZCPwdUI::kType, "changezcpwdcmd.json"),
        Row<CCheckUI>("CCheckUI", CCheckUI::kType, ""),
    });
}
