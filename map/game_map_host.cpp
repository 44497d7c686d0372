#include "map/game_map_host.h"

#include <cassert>

#include "app/game.h"

CPlayer& CGameMapHost::Player() {
    assert(GM != nullptr && "the map host works on the game layer");
    return GM->m_hPlayer;
}

CRes& CGameMapHost::Res() {
    assert(GM != nullptr && "the map host works on the game layer");
    return GM->m_hRes;
}

void CGameMapHost::SendJson(Json::Value& msg) {
    if (GM != nullptr) GM->SendJson(msg);
}

void CGameMapHost::StoreBroadcast(const std::string& line) {
    if (GM == nullptr) return;
    GM->m_hSysBroadcast.emplace_front(line, Json::Value());
    while (GM->m_hSysBroadcast.size() > CGame::kBroadcastHistory) GM->m_hSysBroadcast.pop_back();
}
