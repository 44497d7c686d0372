// The 2D engine interface the game codes against: scene graph, actions, input, audio,
// files and the director. The backend (headless for tests, SDL for the desktop) is
// chosen by the executable.
#pragma once

#include "engine/action.h"
#include "engine/audio.h"
#include "engine/backend.h"
#include "engine/director.h"
#include "engine/events.h"
#include "engine/files.h"
#include "engine/node.h"
#include "engine/types.h"
