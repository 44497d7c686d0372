// The game server's check of the authentication message ({"cmd": 4097, "accountId",
// "time", "sign", "playerId", ...}): the signature the account service issued must
// match, and the player must be that account's character. Any thread.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "world/world_store.h"

namespace vesk::world {

class CAuthSigner;

enum class GameAuthResult {
    kOk,
    kMalformed,     // a field is missing or of the wrong kind
    kBadSignature,  // forged, for another account or time, or too old
    kNoCharacter,   // the player does not exist or belongs to another account
};

// Checks `message` at Unix time `now`; on kOk *role holds the player's character.
GameAuthResult CheckGameAuth(const CAuthSigner& signer, CWorldStore& store,
                             const Json::Value& message, int64_t now, CharacterRow* role);

}  // namespace vesk::world
