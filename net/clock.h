// The one clock every tick and timeout of the program reads. The real clock is
// the default; tests install a ManualClock and drive time by hand.
#pragma once

#include <atomic>
#include <cstdint>

namespace NetE {

class TickSource {
public:
    virtual ~TickSource() = default;
    // Milliseconds since 1970, cut to 32 bits (see EGetTickCount).
    virtual uint32_t TickMs() = 0;
    // Seconds since 1970 (ban, VIP and sale ends).
    virtual int64_t UnixSeconds() = 0;
};

// A clock that moves only when told to. Safe to read from any thread.
class ManualClock : public TickSource {
public:
    explicit ManualClock(uint64_t startMs = 1'700'000'000'000ULL) : ms_(startMs) {}
    uint32_t TickMs() override { return static_cast<uint32_t>(ms_.load()); }
    int64_t UnixSeconds() override { return static_cast<int64_t>(ms_.load() / 1000); }
    void Advance(uint64_t ms) { ms_ += ms; }
    void SetMs(uint64_t ms) { ms_ = ms; }
    uint64_t NowMs() const { return ms_.load(); }

private:
    std::atomic<uint64_t> ms_;
};

// Installs `source` as the program's clock (nullptr: back to the real clock).
// The caller keeps ownership and must keep it alive while installed.
void SetTickSource(TickSource* source);
TickSource* GetTickSource();

// Installs a ManualClock for the lifetime of the object (tests).
class ScopedManualClock {
public:
    explicit ScopedManualClock(uint64_t startMs = 1'700'000'000'000ULL) : clock_(startMs) {
        previous_ = GetTickSource();
        SetTickSource(&clock_);
    }
    ~ScopedManualClock() { SetTickSource(previous_); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;
    ManualClock& clock() { return clock_; }
    void Advance(uint64_t ms) { clock_.Advance(ms); }

private:
    ManualClock clock_;
    TickSource* previous_;
};

// Seconds since 1970 from the installed clock (time(nullptr) on the real one).
int64_t EUnixTime();

}  // namespace NetE

extern "C" {
// Milliseconds since 1970 (seconds * 1000 + microseconds / 1000), cut to 32 bits.
// Compare two readings by subtraction.
uint32_t EGetTickCount();
}
