#include <memory>

#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk::world {

// Every module of the world is added here, in start order.
void AddStandardModules(CWorld& world) {
    world.AddModule(std::make_unique<game::CGameServer>());
}

}  // namespace vesk::world
