/*
 * Checks the millisecond tick and the Unix seconds against the system's time, then against clocks
 * set by hand. The tick source is shared by the whole process, so each test that replaces it must
 * put the real one back before its own clock goes out of scope.
 */
#include "net/clock.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>

namespace {

TEST(EGetTickCount, ReadsTheRealClockByDefault) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t want =
        static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
    uint32_t got = EGetTickCount();
    // Compared by subtraction, as every caller does, so the 32-bit wrap does not matter.
    EXPECT_LT(static_cast<uint32_t>(got - want), 2000u);
    // Two seconds of slack, since the whole second may turn between the two readings.
    EXPECT_LE(std::llabs(NetE::EUnixTime() - static_cast<int64_t>(tv.tv_sec)), 2);
}

TEST(ScopedManualClock, DrivesTheTickAndPutsTheRealClockBack) {
    NetE::TickSource* real = NetE::GetTickSource();
    {
        NetE::ScopedManualClock clock(5000);
        EXPECT_EQ(EGetTickCount(), 5000u);
        EXPECT_EQ(NetE::EUnixTime(), 5);
        clock.Advance(1500);
        EXPECT_EQ(EGetTickCount(), 6500u);
        // Part seconds are dropped: 6500 ms reads as 6.
        EXPECT_EQ(NetE::EUnixTime(), 6);
        {
            NetE::ScopedManualClock inner(100);
            EXPECT_EQ(EGetTickCount(), 100u);
        }
        EXPECT_EQ(EGetTickCount(), 6500u);  // the outer clock is back
    }
    EXPECT_EQ(NetE::GetTickSource(), real);
}

TEST(ManualClock, TicksWrapAt32BitsAndSubtractionStillMeasures) {
    NetE::ScopedManualClock clock(0xFFFFFF00ULL);
    uint32_t before = EGetTickCount();
    // The full count becomes 0x100000100, whose low 32 bits are 0x100; 0x100 - 0xFFFFFF00 wraps
    // modulo 2^32 to 0x200.
    clock.Advance(0x200);
    uint32_t after = EGetTickCount();
    EXPECT_LT(after, before);
    EXPECT_EQ(after - before, 0x200u);
    EXPECT_EQ(clock.clock().NowMs(), 0x100000100ULL);
}

TEST(SetTickSource, NullMeansTheRealClock) {
    NetE::ManualClock manual(42);
    NetE::SetTickSource(&manual);
    EXPECT_EQ(EGetTickCount(), 42u);
    NetE::SetTickSource(nullptr);
    EXPECT_NE(NetE::GetTickSource(), &manual);
    EXPECT_NE(EGetTickCount(), 42u);
}

}  // namespace
