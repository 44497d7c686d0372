/*
 * Holds the current time source in one atomic pointer that each reading loads afresh, so a swapped
 * clock takes effect at the next call.
 */
#include "net/clock.h"

#include <sys/time.h>

#include <ctime>

namespace NetE {

namespace {

class RealClock : public TickSource {
public:
    uint32_t TickMs() override {
        timeval tv;
        gettimeofday(&tv, nullptr);
        // Multiplied in 64 bits, then cut, so the tick wraps to 0 about every 49.7 days.
        return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
    }
    int64_t UnixSeconds() override { return static_cast<int64_t>(time(nullptr)); }
};

RealClock g_realClock;
std::atomic<TickSource*> g_source{&g_realClock};

}  // namespace

void SetTickSource(TickSource* source) {
    g_source.store(source ? source : &g_realClock);
}
TickSource* GetTickSource() {
    return g_source.load();
}
int64_t EUnixTime() {
    return g_source.load()->UnixSeconds();
}

}  // namespace NetE

extern "C" uint32_t EGetTickCount() {
    return NetE::g_source.load()->TickMs();
}
