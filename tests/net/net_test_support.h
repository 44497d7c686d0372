// Helpers for the network tests.
#pragma once

#include <chrono>
#include <thread>

namespace vesk_test {

// Waits, bounded, until `pred` holds (another thread is expected to make it true);
// false when the limit passed first.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace vesk_test
