// The little input language of the hosts: one command a line ("down", "tap 320 480",
// "two slide up", "type hello", "wait 1500", "quit" ...), turned into timed input steps
// (fingers, keys, accelerometer samples, typing) that a host plays on its own clock.
// Plain values and a single-threaded timeline; the owner's thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/types.h"

namespace desk {

struct InputStep {
    enum class Kind { kTouchDown, kTouchMove, kTouchUp, kKey, kShakeSample, kType, kHelp, kQuit };
    Kind kind = Kind::kKey;
    int64_t atMs = 0;  // from the start of its command (absolute once in a timeline)
    int finger = 0;
    int fingers = 1;     // how many fingers the gesture of this step has
    // A one-finger tap given without a place: the host aims it at the focused item, so it
    // acts on the item the player heard last.
    bool atFocus = false;
    engine::Vec2 point;  // design units, origin lower left
    engine::KeyCode key = engine::kKeyNone;
    std::string text;
};

// One parsed command: its steps and how long it lasts.
struct InputCommand {
    std::vector<InputStep> steps;
    int64_t durationMs = 0;
};

// Parses a line. Empty lines and '#' comments give a command without steps. False, with
// a short reason in `error`, for anything else the language does not know.
bool ParseInputLine(const std::string& line, InputCommand& out, std::string& error);

// The language, one command a line, as the help and the documentation show it.
const char* InputLanguageHelp();

// The centre of the design area, where taps and slides without a point start.
inline constexpr engine::Vec2 kScreenCentre{320, 600};

// Commands queued one after another on a clock in milliseconds: each starts when the
// one before it has finished (and not before it was added).
class InputTimeline {
public:
    void Add(const InputCommand& command, int64_t nowMs);
    // Removes and answers the steps that are due at `nowMs`, in order.
    std::vector<InputStep> TakeDue(int64_t nowMs);
    bool Empty() const { return steps_.empty(); }
    // When the last queued command ends.
    int64_t EndMs() const { return cursorMs_; }

private:
    std::deque<InputStep> steps_;
    int64_t cursorMs_ = 0;
};

}  // namespace desk
