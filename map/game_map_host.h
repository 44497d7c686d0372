// CGameMapHost: the map host of the running game: the game layer's player record, game
// tables, connection and broadcast history, the attention check and the panels other
// areas build (those not built yet are not opened). Main thread only.
#pragma once

#include "map/map_host.h"

class CGameMapHost : public CMapHost {
public:
    CPlayer& Player() override;
    CRes& Res() override;
    void SendJson(Json::Value& msg) override;
    bool UpdateCheckUI() override;
    bool OpenPanel(Panel panel) override;
    void StoreBroadcast(const std::string& line) override;
};
