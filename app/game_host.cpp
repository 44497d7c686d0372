// CGame as the panels' host: what the panels reach of the connection, the session
// state, the account and resource services and the families' game-layer state.
#include <cstdint>
#include <cstdio>

#include "account/downloads.h"
#include "account/resource_download.h"
#include "account/update.h"
#include "account/machine_code.h"
#include "account/web_request.h"
#include "app/game.h"
#include "data/save.h"
#include "endpoint/hosts.h"
#include "map/map_game.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/tick.h"
#include "proto/account_codes.h"

// The call is qualified with CClient:: because an unqualified SendJson here would find this same
// method and recurse without end.
int CGame::SendJson(Json::Value& msg) {
    return CClient::SendJson(msg);
}

bool CGame::ConnectGame(const std::string& ip, int port) {
    // The range is checked before the cast to uint16_t, which would wrap a bad port into a
    // valid-looking one: 65537 would become 1.
    if (port <= 0 || port > 65535) return false;
    m_bConnected = ConnectServer(ip, static_cast<uint16_t>(port), 0) != 0;
    return m_bConnected;
}

void CGame::DisconnectGame() {
    Disconnect();
}

// The newest entry goes to the front, and the history is cut to kBroadcastHistory at each
// insertion, so it can't grow with the session.
void CGame::AddBroadcast(std::string text, Json::Value value) {
    m_hSysBroadcast.emplace_front(std::move(text), std::move(value));
    m_hSysBroadcast.TrimTo(kBroadcastHistory);
}

bool CGame::OpenCheckIfDue() {
    if (NetE::JInt(m_hPlayer.SheJiao, "chickNum") == 0) return false;
    if (!NetE::ETickReached(EGetTickCount(), m_nNextCheckTime)) return false;
    return OpenPanel("CCheckUI");
}

bool CGame::PostAccount(const Json::Value& request, Json::Value* reply) {
    // The request is copied because it is const to the caller, while a field may be added below.
    Json::Value req = request;
    Json::Value answer;
    const vesk::acmd::AccountPath path = vesk::acmd::PathOf(NetE::JInt(request, "CMD"));
    // The advertisement requests carry the device identity, which the panels cannot read.
    if (path == vesk::acmd::AccountPath::kAdvert && req.isObject() && !NetE::JHas(req, "mcode")) {
        req["mcode"] = MyGetMachineCode();
    }
    const int region =
        path == vesk::acmd::AccountPath::kGameAccount ? NetE::JInt(CSave::get(), "region") : 0;
    const bool ok = PostToCurl(req, answer, static_cast<int>(path), region) != 0;
    // The reply is written on failure too, so a caller must go by the returned bool and not by
    // whether the reply was filled.
    if (reply != nullptr) *reply = answer;
    return ok;
}

void CGame::ForgetAccountLogIn() {
    // The result is ignored: with no cookie file there is nothing to forget.
    std::remove(vesk::account::CookieFilePath().c_str());
}

int CGame::TimeHost(const std::string& address) {
    return NewTest(address, vesk::account::kResourcePort);
}

std::unique_ptr<CLobbyDownload> CGame::NewDownload() {
    return vesk::account::NewResourceDownload();
}

bool CGame::FetchProgramFile(const std::string& name, std::string* body) {
    return vesk::account::FetchProgramFile(name, body);
}

CMapGame& CGame::Map() {
    return Family<CMapGame>();
}
