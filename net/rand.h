// Random numbers and clock helpers of the network library. The generators keep
// shared state without locking: call them from the main thread only.
#pragma once

#include <cstdint>
#include <ctime>

extern "C" {
// Float in [0, 1): lrand48() / 2^31.
float RandRate();
// Uniform integer in [min(a, b), max(a, b)], both ends included.
int MyRand(int a, int b);
// Next raw value (1 to 2^31 - 2) of a second minimal-standard generator.
uint32_t MyBigRand();
// Seeds lrand48 from get_system_time (the reactor calls it once at start).
void init_srand();
// 100-nanosecond intervals since 1582-10-15, also stored as low and high words in out[2].
uint64_t get_system_time(uint32_t* out);
void ESleep(uint32_t ms);
// Online processors, at least 1.
int GetCPUNum();
// Monotonic clock reading, and b - a in microseconds.
void GetTimespec(timespec* ts);
double DiffTimespec(const timespec* a, const timespec* b);
}
