// What a handler of the game server decides, for the server to carry out: answers to
// the sender, messages to other players by their id, a broadcast to every player or
// to one sect, and whether the sender's record changed. Handlers that are pure
// functions of the message and the record fill one; the server applies it under the
// game lock. Plain values: any thread may build and read one.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vesk::world::game {

class CGameData;

struct Outcome {
    bool handled = false;              // a route of its command was found and run
    std::vector<Json::Value> replies;  // to the sender, in order
    // To other players by player id, in order; a player not online gets nothing.
    std::vector<std::pair<int, Json::Value>> toPlayers;
    Json::Value broadcast;  // null: none
    int broadcastSect = 0;  // 0: to every player; else to the members of that sect
    bool dirty = false;     // the sender's record changed and is to be saved
};

// The sender of a message as a pure handler sees it: their record (which it may
// change), their name and id, the Unix time and the server's dice, and the game's
// tables (null where a caller has none).
struct Sender {
    Json::Value& record;
    const std::string& name;
    int playerId;
    int64_t now;
    std::mt19937& rng;
    const CGameData* data = nullptr;
};

// {"cmd": cmd}, the start of every message the server writes.
Json::Value Msg(int cmd);
// {"cmd": cmd, "result": result}.
Json::Value Result(int cmd, int result);

// True when the outcome's broadcast goes to the player whose record is `other`.
bool BroadcastReaches(const Outcome& outcome, const Json::Value& other);

}  // namespace vesk::world::game
