// The game server's answers to the lobby: the daily sign-in, the treasure digging and
// its values, and the horn. Each handler works on one player's record and says what to
// send in an Outcome: answers to the player, and a broadcast to every player or to one
// sect. Pure functions of their arguments; the caller holds the game lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "world/game/outcome.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace lobby {

constexpr int kDigPrice = 50;     // gold a dig costs; it goes into the pot
constexpr int kDigWinOneIn = 10;  // one dig in this many finds the pot
constexpr int kSignInMinLev = 5;  // the client asks from this level on
constexpr int kHornMinLev = 2;
constexpr int kSectHornPrice = 5;  // krocoin; the player must hold more than this
constexpr int kWorldHornPrice = 15;
constexpr int kHornMaxChars = 100;
constexpr int kHornMinBytes = 5;
// The broadcast kind a horn arrives as (spoken at once by the client).
constexpr int kHornBroadcastType = 2;
}  // namespace lobby

// The treasure values of a record as the log-in's 4110 answer carries them.
Json::Value TreasureValues(const Json::Value& record);

// The lobby family's routes, all pure.
const std::vector<Route>& LobbyRoutes();

// Handles `cmd` when it is a lobby command (the outcome's `handled`); `now` is Unix
// time, `rng` decides the digs.
Outcome HandleLobbyCommand(int cmd, const Json::Value& msg, Json::Value& record,
                           const std::string& name, int64_t now, std::mt19937& rng);

}  // namespace vesk::world::game
