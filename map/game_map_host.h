// CGameMapHost: the map host of the running game: the game layer's player record, game
// tables, connection and broadcast history. Panels other areas build are not opened
// from here until those areas install them. Main thread only.
#pragma once

#include "map/map_host.h"

class CGameMapHost : public CMapHost {
public:
    CPlayer& Player() override;
    CRes& Res() override;
    void SendJson(Json::Value& msg) override;
    void StoreBroadcast(const std::string& line) override;
};
