// The local world the whole-program benchmarks play against: a fresh folder, the world's
// services and its game server on one loopback address with ports the system picks, and
// players put straight into its store with the sign-in message the account service would
// have handed each. Main thread, before the load starts.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "world/world.h"

namespace vesk::world::game {
class CGameServer;
}

namespace vesk::bench {

// Options for a world in a new temporary folder *root named after `prefix` ("vesk-bots"),
// on `address`, every port picked by the system and an empty packed data folder made.
// False when no folder could be made. The caller removes *root at the end.
bool BenchWorldOptions(const char* prefix, const std::string& address, world::WorldOptions* options,
                       std::string* root);

// Adds the game server to `world` and starts it all; the started game server, or null
// with the reason printed.
world::game::CGameServer* StartWithGame(world::CWorld& world);

// Makes the account `account` (password hash `hash`) with the character `name` of sex
// `sex` holding `record`, and its game sign-in message stamped `now` from `device`.
// False when the store refused either.
bool MakePlayer(world::CWorld& world, const std::string& account, const std::string& hash,
                const std::string& name, int sex, const Json::Value& record, uint32_t now,
                const char* device, Json::Value* auth);

}  // namespace vesk::bench
