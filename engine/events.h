// Input events as the engine delivers them: one touch at a time, keys with the engine's
// key codes, accelerometer samples in g. Listeners belong to a node and hear events only
// while that node is running; they are dropped with the node. Main thread only.
#pragma once

#include <functional>

#include "engine/types.h"

namespace engine {

class Node;

// One finger. Positions in design units; id tells fingers apart while they are down.
struct Touch {
    int id = 0;
    Vec2 location;
    Vec2 previousLocation;
    Vec2 startLocation;
};

struct Acceleration {
    double x = 0;  // in g
    double y = 0;
    double z = 0;
    double timestamp = 0;  // seconds
};

// Touches are offered to listeners in the order they were added; the first whose
// onBegan answers true owns the touch and alone hears its moves and its end.
struct TouchListener {
    std::function<bool(const Touch&)> onBegan;
    std::function<void(const Touch&)> onMoved;
    std::function<void(const Touch&)> onEnded;
    std::function<void(const Touch&)> onCancelled;
};

struct KeyListener {
    std::function<void(KeyCode)> onPressed;
    std::function<void(KeyCode)> onReleased;
};

struct AccelerationListener {
    std::function<void(const Acceleration&)> onSample;
};

using ListenerId = int;

}  // namespace engine
