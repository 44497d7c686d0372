// CLobbyHost's way to the game layer: the server connection, the session state and the
// player record. The account side derives from it.
#include <memory>

#include "app/game.h"
#include "data/player.h"
#include "ui/panels/lobby.h"

bool CLobbyHost::SendJson(const Json::Value& msg) {
    if (GM == nullptr) return false;
    Json::Value copy = msg;
    return GM->SendJson(copy) > 0;
}

void CLobbyHost::Disconnect() {
    if (GM != nullptr) GM->Disconnect();
}

void CLobbyHost::SetMapState(int state) {
    if (GM != nullptr) GM->m_nMapState = state;
}

void CLobbyHost::SetRoomType(int type) {
    if (GM != nullptr) GM->m_nRoomType = type;
}

int& CLobbyHost::TreasureGold() {
    static int none = 0;
    return GM != nullptr ? GM->m_nTreasureGold : none;
}

int& CLobbyHost::TreasureCount() {
    static int none = 0;
    return GM != nullptr ? GM->m_nTreasureCount : none;
}

CPlayer& CLobbyHost::Player() {
    static CPlayer none;  // before the game layer exists
    return GM != nullptr ? GM->m_hPlayer : none;
}

// The account side has its own host (the game installs it); without it the requests
// fail and no panel opens.
bool CLobbyHost::PostAccount(const Json::Value& /*request*/, Json::Value* reply) {
    if (reply != nullptr) *reply = Json::Value();
    return false;
}

void CLobbyHost::QuickLogin() {}

void CLobbyHost::FindServer(bool /*announce*/) {}

CUIBase* CLobbyHost::NewLoginUI() {
    return nullptr;
}

CUIBase* CLobbyHost::NewAccountUI() {
    return nullptr;
}

std::unique_ptr<CLobbyDownload> CLobbyHost::NewDownload() {
    return nullptr;
}

bool CLobbyHost::FetchProgramFile(const std::string& /*name*/, std::string* body) {
    if (body != nullptr) body->clear();
    return false;
}

std::string CLobbyHost::NewestVersion() {
    return std::string();
}
