// CMapHost: what the map and battle code needs from the rest of the game and does not own:
// the player record, the game tables, the server connection, the presence check and the
// panels other areas build. The game layer installs its own (CMapGame::UseGameHost); tests
// install theirs (CMapGame::SetHost). Main thread only.
#pragma once

#include <json/json.h>

#include <string>

class CPlayer;
class CRes;

class CMapHost {
public:
    // The panels of the map's bottom bar and its shake, which other areas build.
    enum class Panel { kSearch, kJunTuan, kMyItems, kGroup, kTasks, kChatSelect };

    virtual ~CMapHost() = default;
    virtual CPlayer& Player() = 0;
    virtual CRes& Res() = 0;
    // Sends one message to the game server (the connection stamps it).
    virtual void SendJson(Json::Value& msg) = 0;
    // Opens the presence check when it is due; true when it opened.
    virtual bool UpdateCheckUI() { return false; }
    // Opens a panel of another area; false while that panel does not exist yet.
    virtual bool OpenPanel(Panel /*panel*/) { return false; }
    // Opens the NPC panel built from the NPC object of the position.
    virtual bool OpenNpc(const Json::Value& /*npc*/) { return false; }
    // Puts a line at the front of the broadcast history (the chat area keeps it).
    virtual void StoreBroadcast(const std::string& /*line*/) {}
};
