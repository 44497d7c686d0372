/*
 * Turns finger contacts into list scrolling and gestures, and strong accelerometer samples into
 * shakes. A touch takes a record in TrackBegan, its moves scroll the shared offset through
 * TrackMoved, and TrackEnded marks it lifted. Nothing is decided while a record is still down;
 * after that the lifted records are judged together and return to idle. Moves and lifts work on a
 * record index, which FindDownRecord supplies from the touch id. ShakeDetector shares no state
 * with the finger code.
 */
#include "ui/gesture.h"

#include <cassert>
#include <cstdlib>

namespace vesk {

// A finger still on the screen loses its record here, so FindDownRecord answers -1 for it
// afterwards. The index is not checked against the count; the caller must pass one inside the
// list.
void ListTrack::Describe(int count, int index) {
    itemHeight = kItemHeight;
    itemCount = count;
    // The -1 keeps the lowest offset inside the last item: three items give 539, and 539 / 180 is
    // position 2, where 540 would give 3.
    listEnd = count * itemHeight - 1;
    // Panels pass their focus, which is -1 for an empty list; the offset never goes above 0.
    scrollOffset = index > 0 ? -index * itemHeight : 0;
    moveSpeed = GPoint{};
    moveSpace = GPoint{};
    SetAllIdle();
}

int ListTrack::Position() const {
    // Division truncates toward zero, so -359 is still position 1 and -360 is position 2.
    return std::abs(scrollOffset / itemHeight);
}

void ListTrack::SetAllIdle() {
    for (FingerRecord& f : fingers) f = FingerRecord{};
}

const char* GestureName(Gesture g) {
    switch (g) {
        case Gesture::kNone:
            return "none";
        case Gesture::kOneChick:
            return "OnOneChick";
        case Gesture::kOneLeftSlide:
            return "OnOneLeftSlide";
        case Gesture::kOneRightSlide:
            return "OnOneRightSlide";
        case Gesture::kOneUpSlide:
            return "OnOneUpSlide";
        case Gesture::kOneDownSlide:
            return "OnOneDownSlide";
        case Gesture::kTwoChick:
            return "OnTwoChick";
        case Gesture::kTwoRightSlide:
            return "OnTwoRightSlide";
        case Gesture::kTwoLeftSlide:
            return "OnTwoLeftSlide";
        case Gesture::kThreeChick:
            return "OnThreeChick";
        case Gesture::kThreeRightSlide:
            return "OnThreeRightSlide";
        case Gesture::kThreeLeftSlide:
            return "OnThreeLeftSlide";
    }
    return "?";
}

int TrackBegan(ListTrack& track, long touchId, GPoint pos, uint32_t now) {
    for (int i = 0; i < ListTrack::kFingers; ++i) {
        FingerRecord& f = track.fingers[i];
        // A lifted record is not idle until its gesture is decided, so a new finger cannot
        // overwrite it while another is still down.
        if (f.state != FingerRecord::kIdle) continue;
        f.state = FingerRecord::kDown;
        f.start = pos;
        f.last = pos;
        f.startTime = now;
        f.touchId = touchId;
        return i;
    }
    return -1;
}

int FindDownRecord(const ListTrack& track, long touchId) {
    for (int i = 0; i < ListTrack::kFingers; ++i) {
        const FingerRecord& f = track.fingers[i];
        // A lifted record keeps its touch id, so the state must match too.
        if (f.state == FingerRecord::kDown && f.touchId == touchId) return i;
    }
    return -1;
}

bool IsNewPosition(const ListTrack& track, int record, GPoint pos) {
    assert(record >= 0 && record < ListTrack::kFingers && "no finger record for the move");
    const GPoint& last = track.fingers[record].last;
    return pos.x != last.x || pos.y != last.y;
}

void TrackMoved(ListTrack& track, int record, GPoint pos) {
    assert(record >= 0 && record < ListTrack::kFingers && "no finger record for the move");
    FingerRecord& f = track.fingers[record];
    track.scrollOffset += static_cast<int>(pos.y - f.last.y);
    // The order of the clamps matters for an empty list: listEnd is -1, so this line yields 1 and
    // the next brings it back to 0.
    if (track.scrollOffset <= -track.listEnd) track.scrollOffset = -track.listEnd;
    if (track.scrollOffset > 0) track.scrollOffset = 0;
    f.last = pos;
}

namespace {

// The shared test of the two- and three-finger gestures: horizontal movement only.
Gesture DecideMany(const int* dxi, const uint32_t* dt, int n) {
    bool allStill = true, allQuick = true, allRight = true, allLeft = true, allShort = true;
    for (int i = 0; i < n; ++i) {
        // One finger outside a limit rules that gesture out for the whole group.
        if (!(std::abs(dxi[i]) < ListTrack::kTapSpan)) allStill = false;
        if (!(dt[i] < ListTrack::kTapMs)) allQuick = false;
        if (!(dt[i] < ListTrack::kSlideMs)) allShort = false;
        if (!(dxi[i] >= ListTrack::kSlideSpan)) allRight = false;
        if (!(dxi[i] <= -ListTrack::kSlideSpan)) allLeft = false;
    }
    const bool two = n == 2;
    if (allStill && allQuick) return two ? Gesture::kTwoChick : Gesture::kThreeChick;
    if (!allShort) return Gesture::kNone;
    if (allRight) return two ? Gesture::kTwoRightSlide : Gesture::kThreeRightSlide;
    if (allLeft) return two ? Gesture::kTwoLeftSlide : Gesture::kThreeLeftSlide;
    return Gesture::kNone;
}

Gesture DecideOne(int dxi, int dyi, uint32_t dt) {
    if (std::abs(dxi) < ListTrack::kTapSpan && std::abs(dyi) < ListTrack::kTapSpan &&
        dt < ListTrack::kTapMs) {
        return Gesture::kOneChick;
    }
    if (dt >= ListTrack::kSlideMs) return Gesture::kNone;  // exploring the list
    // The larger axis decides, and an exact diagonal such as 130 by 130 is no gesture.
    if (std::abs(dyi) < std::abs(dxi)) {
        if (dxi >= ListTrack::kSlideSpan) return Gesture::kOneRightSlide;
        if (dxi <= -ListTrack::kSlideSpan) return Gesture::kOneLeftSlide;
    } else if (std::abs(dyi) > std::abs(dxi)) {
        // Positive is up because y grows upward.
        if (dyi >= ListTrack::kSlideSpan) return Gesture::kOneUpSlide;
        if (dyi <= -ListTrack::kSlideSpan) return Gesture::kOneDownSlide;
    }
    return Gesture::kNone;
}

}  // namespace

EndDecision TrackEnded(ListTrack& track, int record, GPoint pos, uint32_t now, bool inputOpen) {
    EndDecision d;
    d.last = pos;
    if (record >= 0) {
        FingerRecord& f = track.fingers[record];
        f.last = pos;
        f.state = FingerRecord::kLifted;
    }
    int lifted[ListTrack::kFingers];
    int n = 0;
    for (int i = 0; i < ListTrack::kFingers; ++i) {
        // Returns with lifted still 0, leaving the earlier lifts stored for the final decision.
        if (track.fingers[i].state == FingerRecord::kDown) return d;  // decided at the last lift
        if (track.fingers[i].state == FingerRecord::kLifted) lifted[n++] = i;
    }
    d.lifted = n;
    if (n == 1) {
        // Copied by value because the next line resets the record.
        FingerRecord f = track.fingers[lifted[0]];
        track.fingers[lifted[0]] = FingerRecord{};
        d.last = f.last;
        // Leaves before the speed, the offset and the gesture are touched.
        if (inputOpen) return d;
        const float dx = f.last.x - f.start.x;
        const float dy = f.last.y - f.start.y;
        // Unsigned subtraction stays correct when the tick counter wraps once between touch and
        // lift.
        const uint32_t dt = now - f.startTime;
        track.moveSpace = GPoint{dx, dy};
        // A lift in the same millisecond as the touch would divide by zero; it counts
        // as one millisecond.
        const float ms = dt == 0 ? 1.0f : static_cast<float>(dt);
        track.moveSpeed = GPoint{dx / ms, dy / ms};
        const int h = track.itemHeight;
        const int q = track.scrollOffset / h;
        // Settles in the middle of the item so the next finger has about half an item of travel
        // either way before the position changes. For example -400 gives q = -2 and an offset of
        // -450, still position 2.
        track.scrollOffset = q >= 1 ? q * h + h / 2 : q * h - h / 2;
        d.oneFingerEnded = true;
        d.gesture = DecideOne(static_cast<int>(dx), static_cast<int>(dy), dt);
        d.index = track.Position();
        return d;
    }
    if (n == 2 || n == 3) {
        int dxi[3];
        uint32_t dt[3];
        for (int i = 0; i < n; ++i) {
            const FingerRecord& f = track.fingers[lifted[i]];
            dxi[i] = static_cast<int>(f.last.x - f.start.x);
            // Time runs to the last lift for every finger: one down at 0 and lifted at 100 counts
            // as 190 if its partner lifts at 190.
            dt[i] = now - f.startTime;
            track.fingers[lifted[i]] = FingerRecord{};
        }
        if (!inputOpen) d.gesture = DecideMany(dxi, dt, n);
        return d;
    }
    // Four or five fingers make no gesture, but their records must be freed for later touches.
    for (int i = 0; i < n; ++i) track.fingers[lifted[i]] = FingerRecord{};
    return d;
}

bool ShakeDetector::Sample(double x, double y, double z, uint32_t now) {
    // Runs before the strength test, so a sample arriving too late can itself open a new window.
    // Strong samples at 0, 500, 1000 and 2000 complete a shake; with the last at 2001 it becomes
    // the first of a new count.
    if (started_ && now - start_ > kWindowMs) {
        count_ = 0;
        started_ = false;
        start_ = 0;
    }
    // Each axis is tested alone, so 1.5 on two axes at once is not strong.
    const bool strong = x >= kStrongG || x <= -kStrongG || y >= kStrongG || y <= -kStrongG ||
                        z >= kStrongG || z <= -kStrongG;
    if (!strong) return false;
    if (!started_) {
        started_ = true;
        start_ = now;
    }
    if (count_ + 1 < kSamples) {
        ++count_;
        return false;
    }
    // Starting over makes the next shake need four fresh samples.
    count_ = 0;
    started_ = false;
    start_ = 0;
    return true;
}

}  // namespace vesk
