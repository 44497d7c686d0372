#include "world/world.h"

namespace vesk::world {

// Every module of the world is added here, in start order; the game server joins as
// a CWorldModule of its own.
void AddStandardModules(CWorld& /*world*/) {}

}  // namespace vesk::world
