#include "map/game_map_host.h"

#include <cassert>

#include "app/game.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/tick.h"
#include "ui/panels/lobby.h"
#include "ui/panels/login.h"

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

bool CGameMapHost::UpdateCheckUI() {
    if (GM == nullptr || NetE::JInt(GM->m_hPlayer.SheJiao, "chickNum") == 0) return false;
    // The next check time is a tick: reached when the difference is not negative.
    if (!NetE::ETickReached(EGetTickCount(), GM->m_nNextCheckTime)) return false;
    GM->PushUI(new CCheckUI());
    return true;
}

bool CGameMapHost::OpenPanel(Panel panel) {
    if (GM == nullptr) return false;
    switch (panel) {
        case Panel::kSearch:
            GM->PushUI(new CSearchUI());
            return true;
        default:
            // The legion, item, group, task and chat panels are built by other areas.
            return false;
    }
}

void CGameMapHost::StoreBroadcast(const std::string& line) {
    if (GM == nullptr) return;
    GM->m_hSysBroadcast.emplace_front(line, Json::Value());
    while (GM->m_hSysBroadcast.size() > CGame::kBroadcastHistory) GM->m_hSysBroadcast.pop_back();
}
