// Slows down password guessing on the account service: failed log-ins are counted per
// key (a peer address, an account name); past a few free failures each further try
// must wait a delay that doubles with every failure, and past a limit the key is shut
// out for a time-out. Keys nobody failed for a while are forgotten. Any thread; the
// table is guarded by mutex_. Times are EGetTickCount readings.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace vesk::world {

struct ThrottleLimits {
    int freeFailures = 5;         // failures answered without any delay
    uint32_t firstDelayMs = 1000;  // the wait after the first failure past the free ones
    uint32_t maxDelayMs = 60'000;
    int timeOutAfter = 20;               // failures that shut the key out
    uint32_t timeOutMs = 15 * 60'000;    // for this long
    uint32_t forgetMs = 15 * 60'000;     // a key without failures for this long starts anew
};

class CLoginThrottle {
public:
    explicit CLoginThrottle(ThrottleLimits limits) : limits_(limits) {}
    CLoginThrottle(const CLoginThrottle&) = delete;
    CLoginThrottle& operator=(const CLoginThrottle&) = delete;

    // True when a log-in for `key` may be checked at `now`; otherwise *waitMs is how
    // long it must still wait. A try refused here counts as no failure.
    bool Allowed(const std::string& key, uint32_t now, uint32_t* waitMs = nullptr);
    // Counts a failure; true when this one shut the key out.
    bool Failed(const std::string& key, uint32_t now);
    void Succeeded(const std::string& key);

    size_t Keys();

private:
    struct State {
        int failures = 0;
        uint32_t lastFailure = 0;
        uint32_t waitMs = 0;  // from lastFailure
    };
    void Prune(uint32_t now);  // with mutex_ held

    const ThrottleLimits limits_;
    std::mutex mutex_;
    std::map<std::string, State> states_;  // guarded by mutex_
    uint32_t lastPrune_ = 0;               // guarded by mutex_
};

}  // namespace vesk::world
