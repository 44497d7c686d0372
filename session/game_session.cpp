// The game layer's side of the connection: start-up, connecting with the authentication,
// the per-frame reconnect check and the dispatch of one received message a frame.
#include <string>

#include "account/hosts.h"
#include "app/game.h"
#include "data/format.h"
#include "engine/director.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "proto/command_table.h"
#include "session/lan_ip.h"
#include "session/panel_factory.h"
#include "ui/panels/login.h"
#include "ui/speak.h"

namespace {

// The program's version number, sent with the authentication.
constexpr int GAME_VER_NUM = 188;
constexpr int kPlatform = 1;
// Silence longer than this reconnects.
constexpr uint32_t kSilenceMs = 9999;
// Panels of this type and below are the log-in and lobby menus.
constexpr int kLoginMenuTypes = 18;

using GameHandler = void (CGame::*)(Json::Value&);

struct Binding {
    int code;
    GameHandler handler;
};

// The session's own handlers of game-layer commands. Other game-layer commands are
// bound at run time by their modules (CGame::SetSessionHandler).
const Binding kBindings[] = {
    {vesk::cmd::CLI_AUTH, &CGame::CLI_AUTH},
    {vesk::cmd::CLI_JOIN_ROOM, &CGame::CLI_JOIN_ROOM},
    {vesk::cmd::CLI_QUIT_ROOM, &CGame::CLI_QUIT_ROOM},
    {vesk::cmd::CLI_REQUEST_ROOM, &CGame::CLI_REQUEST_ROOM},
    {vesk::cmd::CLI_GOLD_UPDATE, &CGame::CLI_GOLD_UPDATE},
    {vesk::cmd::CLI_PLAYER_UPDATE, &CGame::CLI_PLAYER_UPDATE},
    {vesk::cmd::CLI_SYS_BROADCAST, &CGame::CLI_SYS_BROADCAST},
    {vesk::cmd::CLI_EXCHANGE_MONEY_KEY, &CGame::CLI_EXCHANGE_MONEY_KEY},
    {vesk::cmd::CLI_READ_TREASURE, &CGame::CLI_READ_TREASURE},
    {vesk::cmd::CLI_KROCOIN_UPDATE, &CGame::CLI_KROCOIN_UPDATE},
    {vesk::cmd::CLI_CHICK_NUM, &CGame::CLI_CHICK_NUM},
    {vesk::cmd::CLI_OPEN_ZC_PWD, &CGame::CLI_OPEN_ZC_PWD},
    {vesk::cmd::CLI_CHANGE_ZC_PWD, &CGame::CLI_CHANGE_ZC_PWD},
    {vesk::cmd::CLI_GM_KILL_PLAYER, &CGame::CLI_GM_KILL_PLAYER},
    {vesk::cmd::CLI_UPDATE_PET, &CGame::CLI_UPDATE_PET},
    {vesk::cmd::CLI_RPG_UPDATE_PETS, &CGame::CLI_RPG_UPDATE_PETS},
    {vesk::cmd::CLI_RPG_PVE, &CGame::CLI_RPG_PVE},
    {vesk::cmd::CLI_RPG_PVP, &CGame::CLI_RPG_PVP},
    {vesk::cmd::CLI_RPG_MPVE, &CGame::CLI_RPG_MPVE},
    {vesk::cmd::CLI_RPG_MPVMP, &CGame::CLI_RPG_MPVMP},
    {vesk::cmd::CLI_RPG_MPVME, &CGame::CLI_RPG_MPVME},
    {vesk::cmd::CLI_RPG_FAST_PVE, &CGame::CLI_RPG_FAST_PVE},
};

GameHandler FindBinding(int code) {
    for (const Binding& b : kBindings) {
        if (b.code == code) return b.handler;
    }
    return nullptr;
}

}  // namespace

bool CGame::InitSession() {
    if (!StartReactor()) {
        engine::Director::Get()->MessageBox("init network is error", "error");
        return false;
    }
    m_hPlayer.SetRes(&m_hRes);
    g_strXLanIp = GetLanIp();
    // The log-in panels reach the connection through these.
    CLoginSession::Connect = [](const std::string& ip, int port) {
        if (GM == nullptr || port <= 0 || port > 65535) return false;
        GM->m_bConnected = GM->ConnectServer(ip, static_cast<uint16_t>(port), 0) != 0;
        return GM->m_bConnected;
    };
    CLoginSession::Disconnect = [] {
        if (GM != nullptr) GM->Disconnect();
    };
    CLoginSession::Send = [](Json::Value& msg) {
        if (GM != nullptr) GM->SendJson(msg);
    };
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

void CGame::SetSessionHandler(int code, SessionHandler handler) {
    if (handler) {
        m_hSessionHandlers[code] = std::move(handler);
    } else {
        m_hSessionHandlers.erase(code);
    }
}

bool CGame::PopToUIType(int type) {
    // The bottom panel (the main menu once the game plays) always stays, so unwinding
    // towards a panel that is not open never empties the stack.
    while (GetUICount() > 1 && GetCurrUIType() != type) PopUI();
    return GetUICount() > 0 && GetCurrUIType() == type;
}

void CGame::UnwindToMainMenu() {
    if (PopToUIType(vesk::session::kMainMenuType)) return;
    // No main menu was open: the stack starts again from a new one.
    while (GetUICount() > 0) PopUI();
    PushUI(vesk::session::MakePanel(vesk::session::kMainMenuPanel, vesk::session::kMainMenuType));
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
        SpeakMess(Mess("disconnect", NetE::JInt(msg, "_sys_error")), 0);
        return;
    }

    const int code = NetE::JInt(msg, "cmd");
    if (!vesk::IsGameCommand(code)) {
        AnalyPackToUI(msg);
        return;
    }
    auto bound = m_hSessionHandlers.find(code);
    if (bound != m_hSessionHandlers.end()) {
        // A copy: the handler may unbind itself.
        SessionHandler handler = bound->second;
        handler(msg);
        return;
    }
    if (GameHandler handler = FindBinding(code)) {
        (this->*handler)(msg);
        return;
    }
    OutStringA("no game-layer handler for %s (%d)", vesk::CommandName(code), code);
}

void CGame::RouteBattleStart(Json::Value& msg) {
    if (m_nRoomType != kRoomMap) return;
    if (!PopToUIType(kMapPanelType)) return;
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
