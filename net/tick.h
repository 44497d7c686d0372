// Comparisons of 32-bit ticks (EGetTickCount readings), which wrap about every 49.7
// days. Pure functions; any thread.
#pragma once

#include <cstdint>

namespace NetE {

// True once the tick `due` has been reached at `now`. A `due` of 0 means "not yet
// set" and is always reached. Otherwise the two are compared by their difference,
// which is right across the wrap as long as they lie within 24.8 days of each other;
// comparing the raw values, or the difference against a `due` of 0, is not.
constexpr bool ETickReached(uint32_t now, uint32_t due) {
    return due == 0 || static_cast<int32_t>(now - due) >= 0;
}

}  // namespace NetE
