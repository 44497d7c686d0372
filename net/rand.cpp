/*
 * Supplies pseudo-random numbers and thin wrappers for clocks, sleeping and the processor count.
 * RandRate draws from the lrand48 state that init_srand seeds with get_system_time, while MyRand
 * and MyBigRand each keep a generator of their own, seeded on first use.
 */
#include "net/rand.h"

#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

// The minimal standard generator, seeded from the clock in seconds.
std::minstd_rand& SeededGenerator(std::minstd_rand& gen, bool& seeded) {
    if (!seeded) {
        // Two generators first used within the same second get the same seed.
        uint32_t seed = static_cast<uint32_t>(time(nullptr) % 2147483647);
        gen.seed(seed == 0 ? 1 : seed);
        seeded = true;
    }
    return gen;
}

}  // namespace

extern "C" {

float RandRate() {
    float r = static_cast<float>(static_cast<double>(lrand48()) / 2147483648.0);
    return r < 1.0f ? r : 0.99999994f;  // rounding to float must not reach 1
}

int MyRand(int a, int b) {
    static std::minstd_rand gen;
    static bool seeded = false;
    // The distribution requires its lower bound first, so the arguments may come in either order.
    int lo = a < b ? a : b, hi = a < b ? b : a;
    std::uniform_int_distribution<int> dist(lo, hi);
    return dist(SeededGenerator(gen, seeded));
}

uint32_t MyBigRand() {
    static std::minstd_rand gen;
    static bool seeded = false;
    return static_cast<uint32_t>(SeededGenerator(gen, seeded)());
}

uint64_t get_system_time(uint32_t* out) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Offset of 1970-01-01 from 1582-10-15 in 100 ns units.
    const uint64_t kGregorianOffset = 0x01B21DD213814000ULL;
    uint64_t t = static_cast<uint64_t>(tv.tv_sec) * 10000000ULL +
                 static_cast<uint64_t>(tv.tv_usec) * 10ULL + kGregorianOffset;
    if (out) {
        out[0] = static_cast<uint32_t>(t);
        out[1] = static_cast<uint32_t>(t >> 32);
    }
    return t;
}

void init_srand() {
    // Dropping ten bits leaves steps of 102.4 microseconds; the XOR below folds the high word into
    // the 32 bits srand48 uses.
    uint64_t t = get_system_time(nullptr) >> 10;
    srand48(static_cast<long>(static_cast<uint32_t>(t) ^ static_cast<uint32_t>(t >> 32)));
}

void ESleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int GetCPUNum() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure, which becomes 1 here.
    return n < 1 ? 1 : static_cast<int>(n);
}

void GetTimespec(timespec* ts) {
    clock_gettime(CLOCK_MONOTONIC, ts);
}

double DiffTimespec(const timespec* a, const timespec* b) {
    // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000000 - 800000 = 200000.
    return static_cast<double>(b->tv_sec - a->tv_sec) * 1e6 +
           static_cast<double>(b->tv_nsec - a->tv_nsec) / 1e3;
}

}  // extern "C"
