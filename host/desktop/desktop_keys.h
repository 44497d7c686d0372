// The desktop's own keys: which key (by its name on the keyboard, "F4", "Left", "Space")
// with Shift and Ctrl stands for a gesture, and which keys review speech, change its
// volume or speak the help. Plain functions; any thread.
#pragma once

#include <string>

namespace desk {

enum class HostAction {
    kNone,
    kHelp,
    kVolumeDown,
    kVolumeUp,
    kRepeatLast,
    kPrevious,
    kNext,
    kFirst,
    kLast,
    kCopy,
};

// The host action of a key without modifiers.
HostAction ActionForKey(const std::string& keyName);

// The gesture, as a command of the input language ("two slide up", "shake"), that a key
// stands for; "" when it stands for none. Shift: one finger, Ctrl: two, both: three.
std::string GestureForKey(const std::string& keyName, bool shift, bool ctrl);

// The spoken help: every key of the desktop game.
const char* DesktopKeysHelp();

}  // namespace desk
