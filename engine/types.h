// Small value types shared by the engine interface: points and sizes in design units,
// colours, text alignment and the engine's key codes. Plain values; any thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// A point in design units (640 x 960, origin at the lower left, y upwards).
struct Vec2 {
    float x = 0;
    float y = 0;
    bool operator==(const Vec2&) const = default;
};

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Vec2 origin;
    Size size;
    // Edges included, as a finger on the border of a box is inside it.
    bool Contains(Vec2 p) const {
        return p.x >= origin.x && p.x <= origin.x + size.width && p.y >= origin.y &&
               p.y <= origin.y + size.height;
    }
};

struct Color3 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Color3&) const = default;
};

enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };

// The engine's key codes as the game compares them. Back and Escape share one code.
// Backends map their native keys onto these; keys with no code here are not delivered.
// Menus react to kKeyKpHome and kKeyKpEnter, text fields to kKeyEnter and kKeyKpEnter, so a
// desktop backend may deliver its Home and Return keys as the keypad codes.
enum KeyCode : int {
    kKeyNone = 0,
    kKeyBack = 6,
    kKeyEscape = 6,
    kKeyMenu = 18,
    kKeyDelete = 23,
    kKeyEnd = 24,
    kKeyLeftArrow = 26,
    kKeyRightArrow = 27,
    kKeyUpArrow = 28,
    kKeyDownArrow = 29,
    kKeyKpEnter = 35,
    kKeyKpHome = 36,
    kKeyHome = 40,
    kKeyPageUp = 41,
    kKeyPageDown = 42,
    kKeyInsert = 43,
    kKeyBackspace = 44,
    kKeyTab = 45,
    kKeyF1 = 60,  // F1 .. F12 follow one another.
    kKeyF12 = 71,
    kKeySpace = 72,
    kKey0 = 80,  // '0' .. '9' follow one another.
    kKey9 = 89,
    kKeyA = 100,  // 'A' .. 'Z' follow one another; letter keys carry no case.
    kKeyZ = 125,
    kKeyEnter = 164,
};

// Seconds as whole microseconds in nanoseconds: a float such as 0.05f is a hair above
// 0.05, and counted in nanoseconds it would slip a frame now and then.
inline int64_t SecondsToNs(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * 1e6)) * 1000;
}

}  // namespace engine
