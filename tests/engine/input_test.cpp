// Touches, keys and accelerometer samples injected into the headless engine reach the
// listeners in order and only while their node runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace {

using engine::KeyCode;
using engine::Vec2;
using engine_test::EngineTest;

// Every callback appends a line to log_, and the tests compare the whole log, so a missing, extra
// or misplaced event fails just as a wrong position does.
class InputTest : public EngineTest {
protected:
    // Records every touch event of `node` as "<what> <id> x,y (from x,y)".
    void ListenToTouches(engine::Node* node, bool claim, const std::string& who) {
        engine::TouchListener l;
        // who is captured by value because the callbacks run long after this helper has returned.
        auto say = [this, who](const char* what, const engine::Touch& t) {
            log_.push_back(who + " " + what + " " + std::to_string(t.id) + " " + Xy(t.location) +
                           " from " + Xy(t.startLocation) + " prev " + Xy(t.previousLocation));
        };
        // The value returned here decides the fate of the touch: true claims it, and its moves and
        // its end then come to this listener; false lets it pass on.
        l.onBegan = [say, claim](const engine::Touch& t) {
            say("began", t);
            return claim;
        };
        l.onMoved = [say](const engine::Touch& t) { say("moved", t); };
        l.onEnded = [say](const engine::Touch& t) { say("ended", t); };
        l.onCancelled = [say](const engine::Touch& t) { say("cancelled", t); };
        engine_.director().AddTouchListener(node, l);
    }
    // The casts cut off fractions, so 100.9 would print as 100. The tests inject whole numbers to
    // keep the strings exact.
    static std::string Xy(Vec2 p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    std::vector<std::string> log_;
};

TEST_F(InputTest, OneFingerReachesItsListenerInOrderWithStartAndPreviousPositions) {
    ListenToTouches(layer_, true, "layer");
    engine_.TouchBegan(0, {100, 900});
    engine_.TouchMoved(0, {100, 700});
    engine_.TouchMoved(0, {100, 500});
    engine_.TouchEnded(0, {100, 450});
    // The start stays at 100,900 to the end, while the previous position is the location of the
    // event before: the second move reports 100,700 and the end reports 100,500.
    const std::vector<std::string> expected = {
        "layer began 0 100,900 from 100,900 prev 100,900",
        "layer moved 0 100,700 from 100,900 prev 100,900",
        "layer moved 0 100,500 from 100,900 prev 100,700",
        "layer ended 0 100,450 from 100,900 prev 100,500",
    };
    EXPECT_EQ(log_, expected);
}

TEST_F(InputTest, TwoFingersAreDeliveredOneTouchAtATime) {
    ListenToTouches(layer_, true, "layer");
    engine_.TouchBegan(0, {100, 100});
    engine_.TouchBegan(1, {300, 100});
    // The second finger lifts first. Its line must show 300,100 as start and previous position,
    // which proves that the positions are kept by touch id and not for the latest touch alone.
    engine_.TouchEnded(1, {450, 100});
    engine_.TouchCancelled(0, {110, 100});
    const std::vector<std::string> expected = {
        "layer began 0 100,100 from 100,100 prev 100,100",
        "layer began 1 300,100 from 300,100 prev 300,100",
        "layer ended 1 450,100 from 300,100 prev 300,100",
        "layer cancelled 0 110,100 from 100,100 prev 100,100",
    };
    EXPECT_EQ(log_, expected);
}

TEST_F(InputTest, TheFirstListenerThatClaimsATouchAloneHearsTheRestOfIt) {
    auto* other = new engine::Node();
    layer_->AddChild(other);
    ListenToTouches(other, false, "other");
    ListenToTouches(layer_, true, "layer");
    // other is offered the touch first and declines, so it goes on to layer, which claims it. That
    // is why the end appears once, for layer. The id 3 also shows that ids need not start at 0.
    engine_.TouchBegan(3, {1, 2});
    engine_.TouchEnded(3, {1, 2});
    const std::vector<std::string> expected = {
        "other began 3 1,2 from 1,2 prev 1,2",
        "layer began 3 1,2 from 1,2 prev 1,2",
        "layer ended 3 1,2 from 1,2 prev 1,2",
    };
    EXPECT_EQ(log_, expected);
}

TEST_F(InputTest, MovesAndEndsOfAnUnclaimedTouchGoNowhere) {
    ListenToTouches(layer_, false, "layer");
    engine_.TouchBegan(0, {5, 5});
    engine_.TouchMoved(0, {6, 6});
    engine_.TouchEnded(0, {6, 6});
    // The one entry is the began event, which has to be delivered before anybody can decline it.
    ASSERT_EQ(log_.size(), 1u);
}

TEST_F(InputTest, ANodeThatIsNotInTheRunningSceneHearsNothing) {
    auto* loose = new engine::Node();
    ListenToTouches(loose, true, "loose");
    engine::KeyListener keys;
    keys.onReleased = [this](KeyCode) { log_.push_back("key"); };
    engine_.director().AddKeyListener(loose, keys);
    engine_.TouchBegan(0, {5, 5});
    engine_.Key(engine::kKeyBack);
    EXPECT_TRUE(log_.empty());
    // No parent owns this node, so the test frees it. The events that follow would call into freed
    // memory if the director still held its listeners.
    delete loose;
    // The listeners went with their node.
    engine_.TouchBegan(0, {5, 5});
    engine_.Key(engine::kKeyBack);
    EXPECT_TRUE(log_.empty());
}

TEST_F(InputTest, KeysArriveAsPressThenReleaseWithTheEngineCodes) {
    engine::KeyListener l;
    l.onPressed = [this](KeyCode c) { log_.push_back("down " + std::to_string(c)); };
    l.onReleased = [this](KeyCode c) { log_.push_back("up " + std::to_string(c)); };
    engine_.director().AddKeyListener(layer_, l);
    engine_.Key(engine::kKeyBack);
    engine_.Key(engine::kKeyMenu);
    engine_.KeyPressed(engine::kKeyDownArrow);
    engine_.KeyReleased(engine::kKeyDownArrow);
    engine_.Key(engine::kKeyEnter);
    // Key sends a press and a release together, while KeyPressed and KeyReleased send one half
    // each; both ways must give the same pairs. In order, the codes are back 6, menu 18, down
    // arrow 29 and enter 164.
    const std::vector<std::string> expected = {"down 6",  "up 6",  "down 18",  "up 18",
                                               "down 29", "up 29", "down 164", "up 164"};
    EXPECT_EQ(log_, expected);
    // The two names share one code, so a listener cannot tell escape from back.
    EXPECT_EQ(engine::kKeyEscape, engine::kKeyBack);
}

TEST_F(InputTest, AccelerometerSamplesInGArriveOnlyWhileItIsOn) {
    std::vector<engine::Acceleration> samples;
    engine::AccelerationListener l;
    // samples is a local held by reference while the listener stays on layer_ beyond the test
    // body, so no sample may be injected after the body ends.
    l.onSample = [&](const engine::Acceleration& a) { samples.push_back(a); };
    engine_.director().AddAccelerationListener(layer_, l);
    // The listener is already in place here, so the switch alone holds the sample back. It is
    // dropped and not queued: the count at the end is 2, not 3.
    engine_.Accelerate(2.0, 0, 0);
    EXPECT_TRUE(samples.empty());
    engine_.director().SetAccelerometerEnabled(true);
    engine_.Accelerate(0.1, -1.9, 0.98);
    // Half a second on the manual clock must appear as a difference of 0.5, since the timestamps
    // count seconds.
    engine_.AdvanceMs(500);
    engine_.Accelerate(0, 0, 1.8);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_DOUBLE_EQ(samples[0].y, -1.9);
    EXPECT_DOUBLE_EQ(samples[1].z, 1.8);
    EXPECT_DOUBLE_EQ(samples[1].timestamp - samples[0].timestamp, 0.5);
}

TEST_F(InputTest, AListenerMayRemoveItsNodeWhileHandlingATouch) {
    // The node is detached at once and freed after the frame; the dispatch must not
    // touch freed memory (the address sanitizer stage checks this).
    auto* child = new engine::Node();
    layer_->AddChild(child, 0, 7);
    engine::TouchListener l;
    // The callback detaches the node whose listener is being called and still claims the touch, so
    // the dispatcher returns into a listener whose node has left the scene.
    l.onBegan = [child](const engine::Touch&) {
        child->RemoveFromParent();
        return true;
    };
    l.onEnded = [this](const engine::Touch&) { log_.push_back("ended"); };
    engine_.director().AddTouchListener(child, l);
    engine_.TouchBegan(0, {1, 1});
    EXPECT_EQ(layer_->GetChildByTag(7), nullptr);
    // The child claimed this touch but is no longer in the running scene, so the end is not
    // delivered to it and the log stays empty.
    engine_.TouchEnded(0, {1, 1});
    engine_.AdvanceFrames(1);
    EXPECT_TRUE(log_.empty());
}

TEST_F(InputTest, FramePixelsBecomeDesignUnitsWithYUpwards) {
    engine::HeadlessEngine::Options options;
    options.frameSize = {320, 480};
    // A second engine replaces the installed director for its lifetime.
    engine::HeadlessEngine small(options);
    small.director().SetDesignResolution({640, 960}, engine::ResolutionPolicy::kExactFit);
    // Both axes stretch by 2, as 640/320 and 960/480 show. The x of 160 becomes 320, and the top
    // edge, y 0 in frame pixels, becomes 960 because design units count upwards from the bottom.
    const Vec2 p = small.director().ConvertFrameToDesign({160, 0});
    EXPECT_FLOAT_EQ(p.x, 320);
    EXPECT_FLOAT_EQ(p.y, 960);
    EXPECT_EQ(small.director().GetVisibleSize(), (engine::Size{640, 960}));
}

}  // namespace
