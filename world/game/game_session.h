// One player's connection to the game server: the socket, both cipher states and the
// reassembly buffer, and the player's game state. The receive side belongs to the one
// reactor thread that completes its receive; the sending state to sendMutex; all game
// state to the server's game lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/frame.h"
#include "net/reactor.h"
#include "world/game/chat_limit.h"
#include "world/game/game_battle.h"
#include "world/game/game_group_battle.h"
#include "world/game/game_pvp.h"
#include "world/game/game_sides_battle.h"

namespace vesk::world::game {

struct CGameSession {
    uint32_t id = 0;  // the reactor's user value of the socket: tells stale events apart
    int socket = -1;
    std::string peer;
    std::shared_ptr<_tagSOCKET_REG> entry;  // the socket's reactor entry, for queuing sends

    std::mutex sendMutex;
    NetE::rc4 sendCipher;  // guarded by sendMutex
    // Messages queued under the game lock, framed and sent once it is released, in
    // order: the game lock only orders them, the costly writing is done outside it.
    std::vector<Json::Value> outbox;  // guarded by sendMutex
    NetE::rc4 recvCipher;             // reactor thread
    NetE::_tagCHECK_PACK pack;        // reactor thread

    // Game state, under the game lock.
    bool closed = false;
    CChatLimit chatLimit;
    bool flushListed = false;  // on the server's list of sessions with queued messages
    uint32_t connectedAt = 0;
    uint32_t lastReceive = 0;
    uint32_t lastHeartbeat = 0;
    uint32_t closeAt = 0;  // non-zero: close once this tick has come (a refused log-in)
    bool authed = false;
    int playerId = 0;
    int accountId = 0;
    std::string name;
    int sex = 0;
    Json::Value record;  // the player record, saved to the store
    bool dirty = false;
    uint32_t lastSave = 0;
    uint32_t lastRentalCount = 0;  // when the rentals last counted down
    bool onMap = false;
    int bigMap = 0;
    int smallMap = 0;
    bool pendingMap = false;  // a gate was passed: the next join goes there
    int pendingBig = 0, pendingSmall = 0, pendingPos = 0;
    int pendingFuBen = 0;  // the dungeon the next map join enters (its owner's id), 0 for none
    int fuBenId = 0;       // the dungeon whose copy of the map the player is on, 0 for none
    CHand hand;
    std::unique_ptr<CBattle> battle;
    std::shared_ptr<CPvpBattle> pvp;     // shared with the opponent's session
    std::shared_ptr<CGroupBattle> mpve;  // shared with the group's sessions
    std::shared_ptr<CSidesBattle> sides;  // a battle of groups, shared with every seat's session
    bool autoPlay = false;
    bool kaoJiSigned = false;
    int groupId = 0;  // the leader's player id of the group the player is in, 0 for none
};

}  // namespace vesk::world::game
