// The gesture recogniser: pure logic that turns one panel entry's finger records,
// positions (design units, origin lower-left, y up) and millisecond ticks into the
// game's gesture vocabulary, and the shake detector over accelerometer samples.
// It owns no panel and calls nothing; CListTouch feeds it and acts on its answers.
// Main thread only, like everything that touches a panel entry.
#pragma once

#include <cstdint>

#include "engine/types.h"

namespace vesk {

using GPoint = engine::Vec2;

// One finger's track while it is down and until its gesture is decided.
struct FingerRecord {
    enum State { kIdle = 0, kDown = 1, kLifted = 2 };
    int state = kIdle;
    GPoint start;
    GPoint last;
    uint32_t startTime = 0;
    long touchId = -1;  // which engine touch owns the record while it is not idle
};

// The finger list of one panel entry: the scroll position that walks the items and the
// records of the fingers on the screen.
struct ListTrack {
    static constexpr int kFingers = 5;
    static constexpr int kItemHeight = 180;
    // Slides must cover more than this many units; taps must stay below kTapSpan units
    // and kTapMs milliseconds; anything held kSlideMs or longer is exploring, not a slide.
    static constexpr int kSlideSpan = 121;
    static constexpr int kTapSpan = 10;
    static constexpr uint32_t kTapMs = 200;
    static constexpr uint32_t kSlideMs = 600;

    FingerRecord fingers[kFingers];
    int itemHeight = kItemHeight;
    int itemCount = 0;
    int listEnd = -1;      // itemCount * itemHeight - 1
    int scrollOffset = 0;  // from 0 down to -listEnd
    GPoint moveSpeed;      // units per millisecond of the last one-finger gesture
    GPoint moveSpace;      // displacement of the last one-finger gesture

    // Re-describes the list: `count` positions, `index` under the finger, all records idle.
    void Describe(int count, int index);
    // The list position under the finger.
    int Position() const;
    void SetAllIdle();
};

enum class Gesture {
    kNone,
    kOneChick,
    kOneLeftSlide,
    kOneRightSlide,
    kOneUpSlide,
    kOneDownSlide,
    kTwoChick,
    kTwoRightSlide,
    kTwoLeftSlide,
    kThreeChick,
    kThreeRightSlide,
    kThreeLeftSlide,
};

const char* GestureName(Gesture g);

// A finger touched the screen: the first idle record takes it. Answers the record's
// index, or -1 when all five are taken (the finger is then ignored).
int TrackBegan(ListTrack& track, long touchId, GPoint pos, uint32_t now);

// The record of a finger that is down, or -1.
int FindDownRecord(const ListTrack& track, long touchId);

// True when `pos` differs from the record's last position (only then is it a move).
bool IsNewPosition(const ListTrack& track, int record, GPoint pos);

// A finger that is down moved to a new position: scrolls the list by the vertical
// movement (truncated toward zero), clamps it to its ends and remembers the position.
void TrackMoved(ListTrack& track, int record, GPoint pos);

// What the lift of a finger decided.
struct EndDecision {
    // Lifted records decided together: 0 while another finger is still down.
    int lifted = 0;
    // One finger with no text field open: the gesture layer calls OnEnded first.
    bool oneFingerEnded = false;
    GPoint last;  // the lifted finger's last position (the field box test, OnEnded)
    Gesture gesture = Gesture::kNone;
    int index = 0;  // the list position of a one-finger tap
};

// A finger lifted (`record` may be -1 for a touch that has no record). With
// `inputOpen` the records are settled but no gesture is recognised.
EndDecision TrackEnded(ListTrack& track, int record, GPoint pos, uint32_t now, bool inputOpen);

// Counts strong accelerometer samples: the fourth within 2 s of the first is a shake.
class ShakeDetector {
public:
    static constexpr double kStrongG = 1.8;
    static constexpr uint32_t kWindowMs = 2000;
    static constexpr int kSamples = 4;

    // True when this sample completes a shake.
    bool Sample(double x, double y, double z, uint32_t now);
    int count() const { return count_; }

private:
    int count_ = 0;
    bool started_ = false;  // a tick of 0 is a valid time, so the start has its own flag
    uint32_t start_ = 0;
};

}  // namespace vesk
