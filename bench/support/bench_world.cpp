/*
 * Prepares a world in stages that depend on each other: options naming a fresh folder tree, a
 * start with the game server already added, then accounts and characters written directly to the
 * store. Failure is reported through the return value, and the folder is left for the caller even
 * when a later stage fails.
 */
#include "bench/support/bench_world.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "world/game/game_data.h"
#include "world/game/game_server.h"

namespace vesk::bench {

bool BenchWorldOptions(const char* prefix, const std::string& address, world::WorldOptions* options,
                       std::string* root) {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters inside the string's own buffer, so *root is assigned
    // only afterwards and stays untouched on failure.
    if (!mkdtemp(tmpl.data())) return false;
    *root = tmpl;
    options->dataDir = *root + "/data";
    options->packedDir = *root + "/packed";
    options->address = address;
    options->accountPort = 0;
    options->resourcePort = 0;
    options->gamePort = 0;
    std::error_code ec;
    std::filesystem::create_directories(options->packedDir, ec);
    return !ec;
}

world::game::CGameServer* StartWithGame(world::CWorld& world) {
    auto server = std::make_unique<world::game::CGameServer>();
    // The pointer is taken before ownership moves into the world, so it must not outlive the
    // world's module.
    world::game::CGameServer* game = server.get();
    world.AddModule(std::move(server));
    std::string error;
    if (!world.Start(&error)) {
        std::fprintf(stderr, "world: %s\n", error.c_str());
        return nullptr;
    }
    return game;
}

bool MakePlayer(world::CWorld& world, const std::string& account, const std::string& hash,
                const std::string& name, int sex, const Json::Value& record, uint32_t now,
                const char* device, Json::Value* auth) {
    world::AccountRow row;
    world::CharacterRow role;
    // The character needs row.id, so it is attempted only once the account exists; a refused
    // character leaves the account behind.
    if (world.store().CreateAccount(account, hash, false, &row) !=
            world::CWorldStore::Result::kOk ||
        world.store().CreateCharacter(row.id, name, sex, record, &role) !=
            world::CWorldStore::Result::kOk)
        return false;
    Json::Value a(Json::objectValue);
    a["cmd"] = world::game::CLI_AUTH;
    a["accountId"] = row.id;
    a["time"] = now;
    // The signature covers the same id and time that the message carries, so these must change
    // together.
    a["sign"] = world.signer().Sign(row.id, now);
    a["playerId"] = role.id;
    a["gameVer"] = 188;
    a["mcode"] = device;
    a["reconnect"] = 0;
    a["platform"] = 1;
    *auth = a;
    return true;
}

}  // namespace vesk::bench
