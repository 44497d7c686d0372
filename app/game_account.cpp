// The game layer's account requests: the two-step log-in, the player record, the
// character, the server list and the guest log-in. Main thread only.
#include <unistd.h>

#include <strings.h>

#include <cstdlib>

#include "endpoint/hosts.h"
#include "account/web_request.h"
#include "app/game.h"
#include "config/settings.h"
#include "data/format.h"
#include "data/messinfo.h"
#include "data/save.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "proto/account_codes.h"
#include "ui/speak.h"

namespace {

using namespace vesk::acmd;

// The service reports success as the text "no" in "ERR"; any other text is a refusal.
bool ReplyOk(const Json::Value& reply) {
    return NetE::JString(reply, "ERR") == "no";
}

void DeleteCookie() {
    ::unlink(vesk::account::CookieFilePath().c_str());
}

// In the requests below, path 1 gets this region and path 0 gets 0.
int SettingsRegion() {
    return NetE::JInt(CSave::get(), "region");
}

// After a failed character creation the next host of the speed test is tried.
void TryNextHost() {
    // One lock covers the size test, the read and the erase, so the list cannot change between
    // them.
    std::lock_guard<std::mutex> lock(g_hMutex);
    // The last entry is never taken, so this function does not empty the list. With A, B and C
    // listed, the first call chooses A, the second B, and a third changes nothing.
    if (g_hURLList.size() < 2) return;
    g_strSrvID = g_hURLList.front().second;
    g_hURLList.erase(g_hURLList.begin());
}

}  // namespace

// Logs in with two posts: path 0 checks name and password, then path 1 receives the time,
// signature and coin amounts from that answer. The cookie file links the two posts and the later
// requests. A result of 1 means both steps were accepted.
int CGame::AuthUser(const std::string& name, const std::string& password) {
    // PostToCurl loads the cookie file, so a session left from another account has to go first.
    DeleteCookie();
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = kAuthAccount;
    req["Name"] = name;
    req["Pwd"] = password;
    req["log"] = m_strMachineCode;
    req["platform"] = 1;
    if (!PostToCurl(req, reply, 0, 0)) {
        SpeakKey("netErr");
        // PostToCurl creates the cookie file even when its transfer fails, so it is removed again.
        DeleteCookie();
        OutLogA(NetE::kNetLog, "post AUTH_ACCOUNT is error on AuthUser");
        return 0;
    }
    if (!ReplyOk(reply)) {
        SpeakKey("authFail");
        DeleteCookie();
        OutLogA(NetE::kNetLog, "(AUTH_ACCOUNT)ERR not is 'no' on AuthUser");
        return 0;
    }
    // Copied out now because the second post clears and reuses `reply`. These members keep the new
    // values even if that post fails and the result is 0.
    m_nLoginTime = NetE::JUInt(reply, "Time");
    m_strSign = NetE::JString(reply, "Sign");
    m_nAccountID = NetE::JInt(reply, "ID");
    m_nKROCoin = NetE::JInt(reply, "KROCoin");
    m_nConsumeKROCoin = NetE::JInt(reply, "ConsumeKROCoin");
    m_nCsIntegral = NetE::JInt(reply, "CsIntegral");
    m_strAccountName = NetE::JString(reply, "AccountName");
    m_strEMail = NetE::JString(reply, "EMail");
    // The service hands out a placeholder address to accounts without one.
    if (m_strEMail.find("@temp") != std::string::npos) m_strEMail = MessText("wu");

    Json::Value game(Json::objectValue);
    game["CMD"] = kAuthGame;
    game["AccountID"] = m_nAccountID;
    game["Time"] = m_nLoginTime;
    game["Sign"] = m_strSign;
    game["KROCoin"] = m_nKROCoin;
    game["ConsumeKROCoin"] = m_nConsumeKROCoin;
    if (!PostToCurl(game, reply, 1, SettingsRegion())) {
        SpeakKey("netErr");
        OutLogA(NetE::kNetLog, "post AUTH_GAME is error on AuthUser");
        return 0;
    }
    if (!ReplyOk(reply)) {
        SpeakKey("authFail");
        DeleteCookie();
        OutLogA(NetE::kNetLog, "(AUTH_GAME)ERR not is 'no' on AuthUser");
        return 0;
    }
    return 1;
}

// Fills the player record. It needs a successful AuthUser() before it, for the session cookie and
// for the coin amounts copied below.
int CGame::LoadUser() {
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = kLoadUser;
    if (!PostToCurl(req, reply, 1, SettingsRegion())) {
        SpeakKey("netErr");
        OutLogA(NetE::kNetLog, "post is error on LoadUser");
        return 0;
    }
    if (!ReplyOk(reply)) {
        SpeakKey("noCreate");
        OutLogA(NetE::kNetLog, "ERR not`s 'no' on LoadUser");
        return 0;
    }
    m_hPlayer.FillRole(reply);
    // Set after FillRole(), so the amounts that stand in the end are those of the account log-in.
    m_hPlayer.AccountKROCoin = m_nKROCoin;
    m_hPlayer.AccountConsumeKROCoin = m_nConsumeKROCoin;
    m_hPlayer.CsIntegral = m_nCsIntegral;
    m_hPlayer.Loaded = 1;
    return 1;
}

// Creates the character on the service only; m_hPlayer stays as it is until LoadUser() is called
// again.
int CGame::CreateUser(const std::string& name, int sex) {
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = kCreateUser;
    req["UserName"] = name;
    req["Sex"] = sex;
    if (!PostToCurl(req, reply, 1, SettingsRegion())) {
        SpeakKey("netErr");
        OutLogA(NetE::kNetLog, "post is error on CreateUser");
        return 0;
    }
    if (!ReplyOk(reply)) {
        SpeakKey("createErr");
        OutLogA(NetE::kNetLog, "ERR not`s 'no' on CreateUser");
        return 0;
    }
    return 1;
}

int CGame::DownloadServerList() {
    // Emptied before the request, so a failure leaves no servers of an earlier call in the list.
    m_vServerList.clear();
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = kServerList;
    if (!PostToCurl(req, reply, 1, SettingsRegion())) {
        SpeakKey("netErr");
        OutLogA(NetE::kNetLog, "post is error on GetServerList");
        return 0;
    }
    const Json::Value& data = NetE::JMember(reply, "Data");
    // An accepted reply without entries is treated like a refusal, so a result of 1 means the list
    // holds at least one server.
    if (!ReplyOk(reply) || NetE::JSize(data) == 0) {
        SpeakKey("serverClose");
        OutLogA(NetE::kNetLog, "ERR not is 'no' on GetServerList");
        return 0;
    }
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        const Json::Value& s = data[i];
        _tagSERVER_INFO info;
        info.nServerID = NetE::JInt(s, "ServerID");
        info.strServerName = NetE::JString(s, "ServerName");
        info.nGameType = NetE::JInt(s, "GameType");
        info.strInfo = NetE::JString(s, "Info");
        info.nIP = NetE::JUInt(s, "IP");
        // The cast keeps the low 16 bits: 9000 stays 9000, while 70000 would become 4464.
        info.wPort = static_cast<uint16_t>(NetE::JInt(s, "Port"));
        info.nCurrNum = NetE::JInt(s, "CurrNum");
        info.nMaxNum = NetE::JInt(s, "MaxNum");
        info.nRoomNum = NetE::JInt(s, "RoomNum");
        info.nMaxRoomNum = NetE::JInt(s, "MaxRoomNum");
        info.strIP = vesk::account::DottedAddress(info.nIP);
        m_vServerList.push_back(info);
    }
    return 1;
}

// Logs in as a guest: gets or reuses the guest account, authenticates, loads the character or
// creates it, runs the two log-in checks and opens the server list. Each step needs the one before
// it, and 0 comes back at the first that stops the log-in.
int CGame::QuickLogin() {
    SpeakKey("inQuickLogin");
    Json::Value& save = CSave::get();
    // The service is asked for a guest account only while no name is stored; later log-ins reuse
    // the stored one.
    if (NetE::JString(save, "quickName").empty()) {
        Json::Value req(Json::objectValue), reply;
        req["CMD"] = kQuickLogin;
        if (!PostToCurl(req, reply, 0, 0)) {
            SpeakKey("netErr");
            OutLogA(NetE::kNetLog, "post is error on QuickLogin");
            return 0;
        }
        if (!ReplyOk(reply)) {
            SpeakKey("authFail");
            OutLogA(NetE::kNetLog, "ERR not`s 'no' on QuickLogin");
            return 0;
        }
        // Stored before the log-in is tried, so a failure further down does not cost the player
        // this account: the next attempt uses it again.
        save["quickName"] = NetE::JString(reply, "Name");
        save["quickPwd"] = NetE::JString(reply, "Pwd");
        CSave::save();
    }
    const std::string name = NetE::JString(save, "quickName");
    const std::string password = NetE::JString(save, "quickPwd");
    if (!AuthUser(name, password)) return 0;
    if (!LoadUser()) {
        // "Guest 766322", not "Guest guest766322": the world's guest names carry the word.
        std::string number = name;
        // The prefix is cut in any letter case, and only when something follows it: "Guest766322"
        // gives "766322", while a bare "guest" stays whole.
        if (number.size() > 5 && strncasecmp(number.c_str(), "guest", 5) == 0) number.erase(0, 5);
        if (!CreateUser(MessText("guestName") + number, static_cast<int>(lrand48() % 2))) {
            // Only the host changes here. The attempt still fails, and the next one posts to the
            // new address.
            TryNextHost();
            return 0;
        }
        // Creation does not fill the record, so it is loaded a second time.
        if (!LoadUser()) {
            SpeakKey("loginErr");
            return 0;
        }
    }
    SpeakKey("loginOk");
    // Both checks read m_hPlayer and so must come after LoadUser(). Each speaks its own reason,
    // and the server list is not fetched when one of them stops the log-in.
    if (LoginNeedsNewPassword(name, password)) return 0;
    if (LoginRefusedAfterChecks()) return 0;
    if (!DownloadServerList()) return 0;
    OpenPanel("CServerListUI(1)");
    return 1;
}

bool CGame::LoginNeedsNewPassword(const std::string& name, const std::string& password) {
    // Both conditions must hold: the password is still the configured guest one and the gold is
    // 1000 or more. With 999 the log-in goes on.
    if (password != vesk::Settings().guestPassword) return false;
    if (m_hPlayer.AvailableGold() < 1000) return false;
    SpeakKey("changePwdTips2", name);
    return true;
}

// Holds the log-in off only when "chickNum" is 1, "checkError" is 3 or more, and the current time
// is still before "lastErrorTime".
bool CGame::LoginRefusedAfterChecks() {
    const Json::Value& save = CSave::get();
    if (NetE::JInt(m_hPlayer.SheJiao, "chickNum") != 1) return false;
    if (NetE::JInt(save, "checkError") <= 2) return false;
    const int64_t now = NetE::EUnixTime();
    // Despite its key, this value is used as the moment the hold ends.
    const int64_t until = NetE::JInt64(save, "lastErrorTime");
    if (now >= until) return false;
    // Whole minutes, rounded down: 150 seconds left are spoken as 2, and 59 as 0.
    SpeakKey("jinZhiLogin", static_cast<int>((until - now) / 60));
    return true;
}
