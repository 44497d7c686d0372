// A second player for tests of the game against a local world: an account and a character
// made in the world's store, signed in on its game server by a plain game client as the
// client's authentication does. Test thread only.
#pragma once

#include <json/json.h>

#include <string>

#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/world/game_test_client.h"
#include "world/world.h"
#include "world/world_store.h"

namespace vesk::testing {

// Makes account `account` with the character `role` holding `record`, connects `client`
// to the game server at `address`:`port` and authenticates; the player id, 0 on failure.
inline int SignInStoredPlayer(world::CWorld& w, const std::string& address, int port,
                              world::testing::GameTestClient* client, const std::string& account,
                              const std::string& role, const Json::Value& record) {
    world::AccountRow row;
    if (w.store().CreateAccount(account, "", true, &row) != world::CWorldStore::Result::kOk)
        return 0;
    world::CharacterRow character;
    if (w.store().CreateCharacter(row.id, role, 1, record, &character) !=
        world::CWorldStore::Result::kOk) {
        return 0;
    }
    if (!client->Connect(address, port)) return 0;
    const uint32_t now = static_cast<uint32_t>(NetE::EUnixTime());
    Json::Value auth(Json::objectValue);
    auth["cmd"] = cmd::CLI_AUTH;
    auth["accountId"] = row.id;
    auth["time"] = now;
    auth["sign"] = w.signer().Sign(row.id, now);
    auth["playerId"] = character.id;
    auth["gameVer"] = 188;
    auth["mcode"] = "test-device-" + account;
    auth["reconnect"] = 0;
    auth["platform"] = 1;
    client->Send(auth);
    Json::Value answer;
    if (!client->WaitFor(cmd::CLI_AUTH, &answer) || NetE::JInt(answer, "result") != 0) return 0;
    return character.id;
}

}  // namespace vesk::testing
