// The game layer's side of the connection: start-up, connecting with the authentication,
// the per-frame reconnect check and the dispatch of one received message a frame.
#include <string>

#include "app/game.h"
#include "data/format.h"
#include "endpoint/hosts.h"
#include "engine/director.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "proto/command_table.h"
#include "session/lan_ip.h"
#include "session/session_family.h"
#include "ui/panel_registry.h"
#include "ui/speak.h"

namespace {

// The program's version number, sent with the authentication.
constexpr int GAME_VER_NUM = 188;
constexpr int kPlatform = 1;
// Silence longer than this reconnects.
constexpr uint32_t kSilenceMs = 9999;
// Panels of this type and below are the log-in and lobby menus.
constexpr int kLoginMenuTypes = 18;

}  // namespace

bool CGame::InitSession() {
    if (!StartReactor()) {
        engine::Director::Get()->MessageBox("init network is error", "error");
        return false;
    }
    m_hPlayer.SetRes(&m_hRes);
    g_strXLanIp = GetLanIp();
    return true;
}

int CGame::ConnectServer(const std::string& address, uint16_t port, int reconnect) {
    if (!ConnectTo(address, port)) return 0;
    Json::Value auth(Json::objectValue);
    auth["cmd"] = vesk::cmd::CLI_AUTH;
    auth["accountId"] = m_nAccountID;
    auth["time"] = m_nLoginTime;
    auth["sign"] = m_strSign;
    auth["playerId"] = m_hPlayer.UserID;
    auth["kroCoin"] = m_nKROCoin;
    auth["consumeKroCoin"] = m_nConsumeKROCoin;
    auth["gameVer"] = GAME_VER_NUM;
    auth["mcode"] = m_strMachineCode;
    auth["reconnect"] = reconnect;
    auth["platform"] = kPlatform;
    return SendJson(auth);
}

void CGame::CheckReconnect() {
    if (GetSocket() == -1 && GetCurrUIType() <= kLoginMenuTypes) return;
    const uint32_t now = EGetTickCount();
    const uint32_t last = GetLastRecvTick();
    if (now < last || now - last <= kSilenceMs) return;
    CloseSocket();
    m_bConnected = ConnectServer(g_strSrvID, g_wPort, 1) != 0;
    if (GetSocket() == -1) SetLastRecvTick(0);
}

bool CGame::PopToUIType(int type) {
    // The bottom panel (the main menu once the game plays) always stays, so unwinding
    // towards a panel that is not open never empties the stack.
    while (GetUICount() > 1 && GetCurrUIType() != type) PopUI();
    return GetUICount() > 0 && GetCurrUIType() == type;
}

void CGame::UnwindToMainMenu() {
    if (PopToUIType(vesk::PanelType(vesk::session::kMainMenuPanel))) return;
    // No main menu was open: the stack starts again from a new one.
    while (GetUICount() > 0) PopUI();
    OpenPanel(vesk::session::kMainMenuPanel);
}

void CGame::AnalyPacket() {
    Json::Value msg;
    if (!PopPack(&msg)) return;

    if (NetE::JInt(msg, "_sys_recvsize") == -1) {
        if (GetCurrUIType() > kLoginMenuTypes) {
            m_nMapState = kMapNoSession;
            UnwindToMainMenu();
        }
        Disconnect();
        m_bConnected = false;
        // Spoken once the stack is unwound: the panels uncovered on the way speak their
        // items as they come on top, and would cut the notice off.
        SpeakKey("disconnect", NetE::JInt(msg, "_sys_error"));
        return;
    }

    const int code = NetE::JInt(msg, "cmd");
    if (!vesk::IsGameCommand(code)) {
        AnalyPackToUI(msg);
        return;
    }
    if (vesk::GameHandler handle = vesk::FindGameRoute(code)) {
        handle(msg);
        return;
    }
    OutStringA("no game-layer handler for %s (%d)", vesk::CommandName(code), code);
}

void CGame::RouteBattleStart(Json::Value& msg) {
    if (m_nRoomType != kRoomMap) return;
    if (!PopToUIType(vesk::PanelType(vesk::session::kMapPanel))) return;
    GetCurrUI()->AnalyPack(msg);
}

void CGame::CLI_RPG_PVE(Json::Value& msg) {
    RouteBattleStart(msg);
}
void CGame::CLI_RPG_FAST_PVE(Json::Value& msg) {
    RouteBattleStart(msg);
}
void CGame::CLI_RPG_PVP(Json::Value& msg) {
    RouteBattleStart(msg);
}
void CGame::CLI_RPG_MPVE(Json::Value& msg) {
    RouteBattleStart(msg);
}
void CGame::CLI_RPG_MPVMP(Json::Value& msg) {
    RouteBattleStart(msg);
}
void CGame::CLI_RPG_MPVME(Json::Value& msg) {
    RouteBattleStart(msg);
}
