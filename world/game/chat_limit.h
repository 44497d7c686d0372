// The world's own check of one player's chat: the pause the client keeps between
// public and private lines, and a rate over every chat channel, so a client that
// ignores its pause cannot flood the others. Game state: under the game lock.
#pragma once

#include <array>
#include <cstdint>

namespace vesk::world::game {

class CChatLimit {
public:
    // The client waits 3000 ms after a public or private line; a little is allowed for
    // a line that was held up on the way while the next one was not.
    static constexpr uint32_t kPauseMs = 2500;
    // At most this many lines of any channel within kWindowMs.
    static constexpr int kLinesPerWindow = 8;
    static constexpr uint32_t kWindowMs = 10000;

    // The channels the client pauses on, each panel with its own pause.
    enum Channel { kPublic = 0, kPrivate = 1, kUnpaused = 2 };

    // True when a line of `channel` may go out at `now`; a line that may is counted.
    bool Allow(uint32_t now, Channel channel) {
        auto before = [now](uint32_t then, uint32_t ms) {
            return static_cast<int32_t>(now - then) < static_cast<int32_t>(ms);
        };
        uint32_t* last = channel == kUnpaused ? nullptr : &lastPaused_[channel];
        if (last && *last != 0 && before(*last, kPauseMs)) return false;
        // The oldest of the last kLinesPerWindow lines must lie outside the window.
        if (count_ == kLinesPerWindow && before(lines_[next_], kWindowMs)) return false;
        lines_[next_] = now;
        next_ = (next_ + 1) % kLinesPerWindow;
        if (count_ < kLinesPerWindow) ++count_;
        if (last) *last = now == 0 ? 1 : now;
        return true;
    }

private:
    std::array<uint32_t, kLinesPerWindow> lines_{};  // ring of the last lines' ticks
    int next_ = 0;
    int count_ = 0;
    uint32_t lastPaused_[2] = {0, 0};  // per paused channel; 0: none yet
};

}  // namespace vesk::world::game
