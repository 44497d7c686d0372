// The panel families of the game, each registering its panels and its game-layer
// handlers once. A new family adds its one row to the list in app/families.cpp.
#pragma once

namespace vesk {

// Registers every family (once per process; later calls do nothing). The game layer
// calls it when it is made; tests that walk the registry call it first.
void InstallFamilies();

}  // namespace vesk
