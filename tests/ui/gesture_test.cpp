// The gesture thresholds, driven like a finger on the headless engine: every case is a
// short script of touches, waits and accelerometer samples on a five-item panel, and
// the gestures the panel heard.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/support/headless_game.h"
#include "tests/support/recording_panel.h"

namespace vesk_test {
namespace {

struct Step {
    char op;  // 'd' down, 'm' move, 'u' up, 'c' cancel (finger at x,y); 'w' wait ms;
              // 'a' accelerometer sample of g on the axis `finger` (0 x, 1 y, 2 z)
    int finger;
    float x;
    float y;
    uint64_t ms;
    double g = 0;
};

constexpr int kAnyScroll = INT_MIN;
constexpr float X = 320, Y = 600;  // where the finger starts

Step D(float x = X, float y = Y, int f = 0) {
    return {'d', f, x, y, 0};
}
Step M(float x, float y, int f = 0) {
    return {'m', f, x, y, 0};
}
Step U(float x, float y, int f = 0) {
    return {'u', f, x, y, 0};
}
Step W(uint64_t ms) {
    return {'w', 0, 0, 0, ms};
}
Step A(double g, int axis = 0) {
    return {'a', axis, 0, 0, 0, g};
}

// One finger from the start point by (dx, dy), lifted `ms` after it touched.
std::vector<Step> One(float dx, float dy, uint64_t ms) {
    std::vector<Step> s{D(), W(ms)};
    if (dx != 0 || dy != 0) s.push_back(M(X + dx, Y + dy));
    s.push_back(U(X + dx, Y + dy));
    return s;
}

// Fingers 0 and 1 (and 2) moving by their own dx, lifted together after `ms`.
std::vector<Step> Many(std::vector<float> dx, uint64_t ms) {
    std::vector<Step> s;
    for (size_t i = 0; i < dx.size(); ++i) s.push_back(D(100.0f + 150 * i, Y, int(i)));
    s.push_back(W(ms));
    for (size_t i = 0; i < dx.size(); ++i) {
        if (dx[i] != 0) s.push_back(M(100.0f + 150 * i + dx[i], Y, int(i)));
    }
    for (size_t i = 0; i < dx.size(); ++i) s.push_back(U(100.0f + 150 * i + dx[i], Y, int(i)));
    return s;
}

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
    std::vector<Step> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<Step> Samples(int n, uint64_t gapMs, double g = 2.0, int axis = 0) {
    std::vector<Step> s;
    for (int i = 0; i < n; ++i) {
        if (i > 0) s.push_back(W(gapMs));
        s.push_back(A(g, axis));
    }
    return s;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* heard;  // the decided gestures, in order
    int scroll;         // the list's scroll offset afterwards, or kAnyScroll
};

TEST_F(GameTest, GesturesFollowTheirThresholdsToTheUnitAndTheMillisecond) {
    const Case kCases[] = {
        // Taps: under 10 units and under 200 ms.
        {"9 units in 150 ms is a tap", One(9, 0, 150), "P.OnOneChick(0)", -90},
        {"9.9 units count as 9", One(9.9f, 0, 150), "P.OnOneChick(0)", kAnyScroll},
        {"10 units is no tap", One(10, 0, 150), "", kAnyScroll},
        {"9 units up is a tap", One(0, 9, 150), "P.OnOneChick(0)", kAnyScroll},
        {"-10 units down is no tap", One(0, -10, 150), "", kAnyScroll},
        {"a still finger for 199 ms is a tap", One(0, 0, 199), "P.OnOneChick(0)", kAnyScroll},
        {"a still finger for 200 ms is no tap", One(0, 0, 200), "", kAnyScroll},
        // Slides: 121 units or more within 599 ms.
        {"121 right in 599 ms", One(121, 0, 599), "P.OnOneRightSlide", kAnyScroll},
        {"120 right is no slide", One(120, 0, 599), "", kAnyScroll},
        {"121 right in 600 ms is no slide", One(121, 0, 600), "", kAnyScroll},
        {"121 left", One(-121, 0, 300), "P.OnOneLeftSlide", kAnyScroll},
        {"120 left is no slide", One(-120, 0, 300), "", kAnyScroll},
        {"121 up", One(0, 121, 300), "P.OnOneUpSlide", kAnyScroll},
        {"121 down", One(0, -121, 300), "P.OnOneDownSlide", kAnyScroll},
        {"mostly right counts as right", One(150, 100, 300), "P.OnOneRightSlide", kAnyScroll},
        {"mostly down counts as down", One(-100, -150, 300), "P.OnOneDownSlide", kAnyScroll},
        {"the diagonal |dx| = |dy| is no slide", One(150, 150, 300), "", kAnyScroll},
        {"the other diagonal is no slide", One(-150, -150, 300), "", kAnyScroll},
        // Walking the list and the snap at the lift.
        {"dragging up past the first item stays at the first", One(0, 400, 700), "", -90},
        {"dragging down past the last item stays at the last", One(0, -2000, 700), "", -810},
        {"a lift at -200 snaps to the middle of item 1 (-270)", One(0, -200, 700), "", -270},
        {"a tap after walking acts on the item under the finger",
         Join({One(0, -400, 700), One(0, 0, 50)}), "P.OnOneChick(2)", -450},
        // Two and three fingers: decided when the last one lifts.
        {"two fingers tap", Many({0, 0}, 50), "P.OnTwoChick", kAnyScroll},
        {"two fingers wait for the second lift",
         {D(100, Y, 0), D(300, Y, 1), W(50), U(100, Y, 0), W(1000), U(300, Y, 1)},
         "",
         kAnyScroll},
        {"two fingers slide right", Many({121, 130}, 300), "P.OnTwoRightSlide", kAnyScroll},
        {"two fingers, one of them 120, is no slide", Many({121, 120}, 300), "", kAnyScroll},
        {"two fingers slide left", Many({-121, -200}, 300), "P.OnTwoLeftSlide", kAnyScroll},
        {"two fingers at 600 ms is no slide", Many({200, 200}, 600), "", kAnyScroll},
        {"three fingers tap", Many({0, 0, 0}, 50), "P.OnThreeChick", kAnyScroll},
        {"three fingers slide right", Many({150, 150, 150}, 300), "P.OnThreeRightSlide",
         kAnyScroll},
        {"three fingers slide left", Many({-150, -150, -150}, 300), "P.OnThreeLeftSlide",
         kAnyScroll},
        // The shake: the fourth strong sample within 2 s of the first.
        {"three strong samples are no shake", Samples(3, 100), "", kAnyScroll},
        {"the fourth strong sample 2000 ms after the first is a shake",
         {A(2), W(1000), A(2), W(500), A(2), W(500), A(2)},
         "P.OnRock(0)",
         kAnyScroll},
        {"the fourth 2001 ms after the first starts over",
         {A(2), W(1000), A(2), W(500), A(2), W(501), A(2)},
         "",
         kAnyScroll},
        {"the count starts over after the window",
         Join({Samples(3, 100), {W(2001)}, Samples(4, 100)}), "P.OnRock(0)", kAnyScroll},
        {"1.79 g is not strong", Samples(4, 100, 1.79), "", kAnyScroll},
        {"-1.8 g on z is strong", Samples(4, 100, -1.8, 2), "P.OnRock(0)", kAnyScroll},
        {"a shake with a finger down says so", Join({{D()}, Samples(4, 100, 2.0, 1)}),
         "P.OnRock(1)", kAnyScroll},
    };
    for (const Case& c : kCases) {
        PanelLog log = MakePanelLog();
        game.Push(new RecordingPanel("P", log));
        for (const Step& s : c.steps) {
            switch (s.op) {
                case 'd':
                    game.Down(s.finger, {s.x, s.y});
                    break;
                case 'm':
                    game.Move(s.finger, {s.x, s.y});
                    break;
                case 'u':
                    game.Up(s.finger, {s.x, s.y});
                    break;
                case 'c':
                    game.Cancel(s.finger, {s.x, s.y});
                    break;
                case 'w':
                    game.AdvanceMs(s.ms);
                    break;
                case 'a':
                    game.Accelerate(s.finger == 0 ? s.g : 0, s.finger == 1 ? s.g : 0,
                                    s.finger == 2 ? s.g : 0);
                    break;
            }
        }
        EXPECT_EQ(RecordingPanel::Decided(log), c.heard) << c.name;
        if (c.scroll != kAnyScroll) {
            ASSERT_NE(game.game()->GetTopTrack(), nullptr) << c.name;
            EXPECT_EQ(game.game()->GetTopTrack()->scrollOffset, c.scroll) << c.name;
        }
        // Lift whatever is still down and start the next case on a fresh panel.
        for (int f = 0; f < 3; ++f) game.Up(f, {X, Y});
        game.game()->PopUI();
        game.AdvanceMs(2100);  // lets a pending shake window run out
    }
}

}  // namespace
}  // namespace vesk_test
