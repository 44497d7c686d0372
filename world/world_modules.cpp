#include <memory>

#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk::world {

// Every module of the world is added here, in start order.
void AddStandardModules(CWorld& world) {
    game::GameServerOptions game;
    game.seed = world.options().gameSeed;
    world.AddModule(std::make_unique<game::CGameServer>(game));
}

}  // namespace vesk::world
