/*
 * Checks NetE::ETickReached, which decides from two 32-bit ticks whether a due time has come, with
 * now and due pairs around 2^31 and around the wrap to 0.
 */
#include "net/tick.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A due tick of 0 is unset and counts as reached. A plain signed difference would get that wrong
// from 2^31 on, because 0x90000000 minus 0 is negative as a signed number.
TEST(TickReached, IsRightForUnsetTicksOnEitherHalfOfTheClockAndAcrossTheWrap) {
    static const struct {
        const char* name;
        uint32_t now;
        uint32_t due;
        bool reached;
    } kCases[] = {
        {"not yet set, clock below 2^31", 1000, 0, true},
        {"not yet set, clock above 2^31", 0x9000'0000u, 0, true},
        {"not yet set, clock at 2^31", 0x8000'0000u, 0, true},
        {"due now above 2^31", 0xC000'0000u, 0xC000'0000u, true},
        {"a minute early above 2^31", 0xC000'0000u, 0xC000'0000u + 60000, false},
        {"a minute late above 2^31", 0xC000'0000u + 60000, 0xC000'0000u, true},
        {"due after the wrap, now before it", 0xFFFF'FF00u, 0x0000'EA00u, false},
        {"due after the wrap, now after it too", 0x0000'EA01u, 0x0000'EA00u, true},
        {"due before the wrap, now after it", 0x0000'0100u, 0xFFFF'F000u, true},
        {"due before the wrap, now just before it", 0xFFFF'EFFFu, 0xFFFF'F000u, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NetE::ETickReached(c.now, c.due), c.reached) << c.name;
    }
}

}  // namespace
