/*
 * Keeps a failure count, the tick of the last failure and the wait that runs from it for each key.
 * Failed sets the wait, Allowed compares the elapsed time with it, and Succeeded drops the entry,
 * so a key without one is not delayed. Allowed also runs the occasional sweep through Prune, which
 * relies on its caller holding mutex_.
 */
#include "world/login_throttle.h"

#include <algorithm>

namespace vesk::world {

namespace {
// Ticks are compared by subtraction: the difference of two readings is right across
// the wrap of the 32-bit tick.
uint32_t Since(uint32_t now, uint32_t then) {
    return now - then;
}
constexpr uint32_t kPruneEveryMs = 60'000;
}  // namespace

bool CLoginThrottle::Allowed(const std::string& key, uint32_t now, uint32_t* waitMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    Prune(now);
    auto it = states_.find(key);
    if (it == states_.end()) return true;
    const State& s = it->second;
    uint32_t since = Since(now, s.lastFailure);
    if (since >= s.waitMs) return true;
    if (waitMs) *waitMs = s.waitMs - since;
    return false;
}

bool CLoginThrottle::Failed(const std::string& key, uint32_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    State& s = states_[key];
    // The forget time runs from the end of the wait, not from the failure. Testing that the wait
    // is over first keeps the unsigned subtraction below from wrapping.
    if (s.failures > 0 && Since(now, s.lastFailure) >= s.waitMs &&
        Since(now, s.lastFailure) - s.waitMs >= limits_.forgetMs) {
        s = State();
    }
    ++s.failures;
    s.lastFailure = now;
    int past = s.failures - limits_.freeFailures;
    if (s.failures >= limits_.timeOutAfter) {
        s.waitMs = limits_.timeOutMs;
        // True only for the failure that reaches the limit; later ones renew the time-out and
        // return false.
        return s.failures == limits_.timeOutAfter;
    }
    if (past <= 0) {
        s.waitMs = 0;
    } else {
        // With the defaults, failure 6 gives past = 1 and 1000 ms, failure 8 gives 4000 ms, and
        // failure 12 gives 64000 ms, cut to 60000. The 64-bit operand and the shift cap of 30 rule
        // out overflow.
        uint64_t wait = static_cast<uint64_t>(limits_.firstDelayMs) << std::min(past - 1, 30);
        s.waitMs = static_cast<uint32_t>(std::min<uint64_t>(wait, limits_.maxDelayMs));
    }
    return false;
}

void CLoginThrottle::Succeeded(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_.erase(key);
}

size_t CLoginThrottle::Keys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_.size();
}

void CLoginThrottle::Prune(uint32_t now) {
    if (Since(now, lastPrune_) < kPruneEveryMs) return;
    lastPrune_ = now;
    for (auto it = states_.begin(); it != states_.end();) {
        const State& s = it->second;
        uint32_t since = Since(now, s.lastFailure);
        if (since >= s.waitMs && since - s.waitMs >= limits_.forgetMs) {
            it = states_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vesk::world
