// Fades, moves, sequences and endless repeats end at their times on the driven clock.
#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/engine_fixture.h"

namespace {

using engine::FadeIn;
using engine::FadeOut;
using engine::MoveTo;
using engine::Sequence;
using engine_test::EngineTest;

// Gives each test a node with tag 42 under the fixture's layer, so that it can also be looked up
// from the layer once node_ must no longer be used.
class ActionTest : public EngineTest {
protected:
    ActionTest() {
        node_ = new engine::Node();
        layer_->AddChild(node_, 0, 42);
    }
    engine::Node* node_;
};

struct FadeCase {
    const char* name;
    // Time since the start of the test, not since the previous row.
    uint64_t atMs;
    int opacity;
    size_t running;
};

TEST_F(ActionTest, AFadeOutEndsExactlyAtItsDuration) {
    node_->RunAction(std::make_unique<FadeOut>(0.25f));
    // Only whole frames count. The eighth frame falls at 133.3 ms, so 133 ms still shows the
    // seventh; 250 ms is exactly fifteen frames.
    static const FadeCase kCases[] = {
        // At 133 ms seven frames (116.7 ms) have run: 255 * (1 - 0.467).
        {"half way", 133, 136, 1},
        // At 233 ms thirteen frames (216.7 ms): one frame before the end.
        {"one frame before the end", 233, 34, 1},
        {"at the end", 250, 0, 0},
        {"after the end", 500, 0, 0},
    };
    uint64_t now = 0;
    for (const auto& c : kCases) {
        // Turns the absolute times into steps, here 133, 100, 17 and 250. Rows must be in
        // ascending order, as the unsigned difference would wrap.
        engine_.AdvanceMs(c.atMs - now);
        now = c.atMs;
        EXPECT_EQ(node_->GetOpacity(), c.opacity) << c.name;
        EXPECT_EQ(node_->GetNumberOfRunningActions(), c.running) << c.name;
    }
}

TEST_F(ActionTest, ABlinkRepeatsFadeOutAndFadeInForEver) {
    auto* blink = node_->RunAction(std::make_unique<engine::RepeatForever>(
        Sequence::Of(std::make_unique<FadeOut>(0.25f), std::make_unique<FadeIn>(0.25f))));
    // One round takes 500 ms, so odd multiples of 250 ms end a fade out and multiples of 500 ms
    // end a fade in. The running count stays 1 because the whole nest counts as one action.
    static const FadeCase kCases[] = {
        {"faded out after a quarter second", 250, 0, 1},
        {"back in after half a second", 500, 255, 1},
        {"out again", 750, 0, 1},
        {"still going after ten seconds", 10'000, 255, 1},
    };
    uint64_t now = 0;
    for (const auto& c : kCases) {
        engine_.AdvanceMs(c.atMs - now);
        now = c.atMs;
        EXPECT_EQ(node_->GetOpacity(), c.opacity) << c.name;
        EXPECT_EQ(node_->GetNumberOfRunningActions(), c.running) << c.name;
    }
    // 10,000 ms at 500 ms a round. The count is read before StopAllActions, while the node still
    // holds the action.
    EXPECT_EQ(static_cast<engine::RepeatForever*>(blink)->Rounds(), 20);
    node_->StopAllActions();
    // Were the blink still running, 100 ms into the next fade out would give 255 * (1 - 0.4) =
    // 153.
    node_->SetOpacity(255);
    engine_.AdvanceMs(100);
    EXPECT_EQ(node_->GetOpacity(), 255);
}

TEST_F(ActionTest, ASequenceHandsTheTimeLeftOverToTheNextAction) {
    node_->SetPosition({0, 0});
    // No frame has this number, so a call that never ran fails the check below.
    int calledAtFrame = -1;
    node_->RunAction(Sequence::Of(std::make_unique<MoveTo>(0.1f, engine::Vec2{100, 0}),
                                  std::make_unique<engine::MoveBy>(0.1f, engine::Vec2{0, 50}),
                                  std::make_unique<engine::CallFunc>([&] {
                                      calledAtFrame =
                                          static_cast<int>(engine_.director().GetTotalFrames());
                                  })));
    // Six frames finish the MoveTo exactly; y still at 0 shows that the MoveBy has not moved the
    // node yet.
    engine_.AdvanceMs(100);
    EXPECT_FLOAT_EQ(node_->GetPosition().x, 100);
    EXPECT_FLOAT_EQ(node_->GetPosition().y, 0);
    engine_.AdvanceMs(100);
    EXPECT_FLOAT_EQ(node_->GetPosition().y, 50);
    // 0.2 s at 60 frames a second is frame 12: the call runs in the frame the move ends.
    EXPECT_EQ(calledAtFrame, 12);
    EXPECT_EQ(node_->GetNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ActionsHoldWhileTheNodeIsNotRunning) {
    auto* loose = new engine::Node();
    loose->RunAction(std::make_unique<FadeOut>(0.25f));
    // Four times the fade's length passes while the node is outside the tree, and none of it
    // counts: after AddChild the fade still needs its own 250 ms.
    engine_.AdvanceMs(1000);
    EXPECT_EQ(loose->GetOpacity(), 255);
    layer_->AddChild(loose);
    engine_.AdvanceMs(250);
    EXPECT_EQ(loose->GetOpacity(), 0);
}

// The callback stops the very sequence that is calling it, then takes the node out of the tree.
// The delay ends after three frames, so the rest of the 100 ms also covers the frames after the
// removal.
TEST_F(ActionTest, ACallFuncMayRemoveItsOwnNode) {
    node_->RunAction(Sequence::Of(std::make_unique<engine::DelayTime>(0.05f),
                                  std::make_unique<engine::CallFunc>([this] {
                                      node_->StopAllActions();
                                      node_->RemoveFromParent();
                                  })));
    engine_.AdvanceMs(100);
    EXPECT_EQ(layer_->GetChildByTag(42), nullptr);
}

TEST_F(ActionTest, EveryStartedActionIsRecordedWithItsNode) {
    node_->RunAction(std::make_unique<engine::RepeatForever>(
        Sequence::Of(std::make_unique<FadeOut>(0.25f), std::make_unique<FadeIn>(0.25f))));
    // The record is made by RunAction itself, without any clock advance, and holds one entry for
    // the outer action, with the nested ones only in its text. The assert stops the test before
    // [0] is read from an empty list.
    ASSERT_EQ(engine_.ActionsStarted().size(), 1u);
    EXPECT_EQ(engine_.ActionsStarted()[0].tag, 42);
    EXPECT_EQ(engine_.ActionsStarted()[0].action,
              "RepeatForever(Sequence(FadeOut 0.25, FadeIn 0.25))");
}

}  // namespace
