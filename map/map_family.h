// The map family: the map and battle panel, the automatic-play settings and the map's
// game-layer handlers, registered once at start. Main thread only.
#pragma once

namespace vesk {

void RegisterMapFamily();

}  // namespace vesk
