/*
 * Turns key names into what the host does with them, by two separate table lookups. ActionForKey
 * takes no modifiers and answers an enum value; GestureForKey answers a line of text that
 * ParseInputLine in input_script.cpp can parse, so the words built here have to stay words of that
 * language. Both compare names exactly, case included, and answer kNone or an empty string for a
 * key they do not know.
 */
#include "host/desktop/desktop_keys.h"

namespace desk {

namespace {

struct ActionKey {
    const char* key;
    HostAction action;
};
constexpr ActionKey kActions[] = {
    {"F1", HostAction::kHelp},       {"F2", HostAction::kVolumeDown}, {"F3", HostAction::kVolumeUp},
    {"F4", HostAction::kRepeatLast}, {"F5", HostAction::kPrevious},   {"F6", HostAction::kNext},
    {"F7", HostAction::kFirst},      {"F8", HostAction::kLast},       {"F9", HostAction::kCopy},
};

struct Direction {
    const char* key;
    const char* word;
};
constexpr Direction kDirections[] = {
    {"Left", "left"}, {"Right", "right"}, {"Up", "up"}, {"Down", "down"}};

}  // namespace

HostAction ActionForKey(const std::string& keyName) {
    for (const ActionKey& a : kActions) {
        if (keyName == a.key) return a.action;
    }
    return HostAction::kNone;
}

std::string GestureForKey(const std::string& keyName, bool shift, bool ctrl) {
    // Tested before the modifiers, so F12 shakes with or without Shift and Ctrl.
    if (keyName == "F12") return "shake";
    if (!shift && !ctrl) return "";
    // The prefix carries its own trailing space: Ctrl and Shift with Left gives "three slide
    // left", while Shift alone with Space gives plain "tap".
    const std::string fingers = ctrl && shift ? "three " : ctrl ? "two " : "";
    if (keyName == "Space") return fingers + "tap";
    for (const Direction& d : kDirections) {
        if (keyName == d.key) return fingers + "slide " + d.word;
    }
    return "";
}

const char* DesktopKeysHelp() {
    return "Keys. Arrows: move through a menu. Enter: choose. Escape or Backspace: back. "
           "Home and End: first and last item. "
           "Shift with an arrow: a one-finger slide. Shift Space: a one-finger tap. "
           "Control with an arrow: a two-finger slide. Control Space: a two-finger tap. "
           "Control Shift with an arrow: a three-finger slide. Control Shift Space: a "
           "three-finger tap. F12: shake. "
           "F4: repeat the last sentence. F5 and F6: previous and next sentence. "
           "F7 and F8: first and last sentence. F9: copy the sentence to the clipboard. "
           "F2 and F3: speech quieter and louder. F1: this help. "
           "The mouse is one finger; with Shift two fingers, with Control three.";
}

}  // namespace desk
