/*
 * Checks the random helpers and the clock helpers. Random results are judged by range and by
 * repeated draws, as no fixed sequence is expected, and times by the system clock or by pairs with
 * known differences.
 */
#include "net/rand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <set>

namespace {

TEST(MyRand, StaysInsideTheRangeWhicheverWayItIsGiven) {
    static const struct {
        const char* name;
        int a, b;
    } kCases[] = {
        {"reversed", 5, 3},   {"ordered", 3, 5},      {"one value", 7, 7},
        {"negative", -2, -4}, {"across zero", -1, 1}, {"widest", INT_MIN, INT_MAX},
    };
    for (const auto& c : kCases) {
        // The bounds may come in either order and both belong to the range: (5, 3) means 3, 4 or
        // 5.
        int lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        for (int i = 0; i < 200; ++i) {
            int r = MyRand(c.a, c.b);
            ASSERT_GE(r, lo) << c.name;
            ASSERT_LE(r, hi) << c.name;
        }
    }
}

TEST(MyRand, ReachesBothEndsOfTheRange) {
    std::set<int> seen;
    for (int i = 0; i < 1000 && seen.size() < 3; ++i) seen.insert(MyRand(5, 3));
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5}));
}

TEST(MyBigRand, GivesTheMinimalStandardRange) {
    uint32_t first = MyBigRand();
    bool changed = false;
    for (int i = 0; i < 1000; ++i) {
        uint32_t r = MyBigRand();
        ASSERT_GE(r, 1u);
        // The bound is 2^31 - 2. The minimal standard generator works modulo 2^31 - 1, where a
        // state of 0 would repeat for ever.
        ASSERT_LE(r, 2147483646u);
        changed |= r != first;
    }
    EXPECT_TRUE(changed);
}

TEST(RandRate, StaysBelowOne) {
    init_srand();
    for (int i = 0; i < 10000; ++i) {
        float r = RandRate();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
}

TEST(GetSystemTime, CountsHundredNanosecondsSince1582) {
    uint32_t words[2] = {};
    uint64_t t = get_system_time(words);
    EXPECT_EQ(words[0], static_cast<uint32_t>(t));
    EXPECT_EQ(words[1], static_cast<uint32_t>(t >> 32));
    // Back to Unix seconds: 12219292800 seconds lie between the two epochs.
    int64_t unix = static_cast<int64_t>(t / 10000000ULL) - 12219292800LL;
    // The two clocks are read one after the other, so a second border may fall between them.
    EXPECT_LE(std::llabs(unix - static_cast<int64_t>(time(nullptr))), 2);
    EXPECT_GE(get_system_time(nullptr), t);
}

TEST(DiffTimespec, AnswersMicrosecondsAcrossSecondBorders) {
    static const struct {
        const char* name;
        timespec a, b;
        // The result is b minus a. In the borrow row, one second is 1000000 microseconds and the
        // nanosecond parts differ by -999998, which leaves 2.
        double micros;
    } kCases[] = {
        {"same second", {10, 1000}, {10, 6000}, 5.0},
        {"borrow a second", {10, 999999000}, {11, 1000}, 2.0},
        {"whole seconds", {3, 0}, {5, 0}, 2e6},
        {"backwards", {5, 0}, {4, 500000000}, -5e5},
    };
    for (const auto& c : kCases) EXPECT_DOUBLE_EQ(DiffTimespec(&c.a, &c.b), c.micros) << c.name;
}

TEST(Clocks, MonotonicReadingsNeverGoBackAndCpusAreCounted) {
    timespec a, b;
    GetTimespec(&a);
    GetTimespec(&b);
    EXPECT_GE(DiffTimespec(&a, &b), 0.0);
    EXPECT_GE(GetCPUNum(), 1);
}

}  // namespace
