// The scene graph: tags, z-order, deferred removal, labels, pictures and what the
// headless backend records of them.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/engine_fixture.h"

namespace {

using engine::HAlign;
using engine::HeadlessEngine;
using engine::NodeKind;
using engine::VAlign;
using engine_test::EngineTest;

class NodeTest : public EngineTest {};

TEST_F(NodeTest, ChildrenAreFoundByTagAndDrawnByZOrderKeepingTheOrderOfAdding) {
    auto* a = new engine::Node();
    auto* b = new engine::Node();
    auto* c = new engine::Node();
    auto* d = new engine::Node();
    layer_->AddChild(a, 10, 100);
    layer_->AddChild(b, 0, 99);
    layer_->AddChild(c, 10, 5);
    layer_->AddChild(d, 1, 6);
    EXPECT_EQ(layer_->GetChildByTag(99), b);
    EXPECT_EQ(layer_->GetChildByTag(5), c);
    EXPECT_EQ(layer_->GetChildByTag(1234), nullptr);
    // b has z 0 and d has z 1. a and c share z 10, so they stay in the order in which they were
    // added, and the tags play no part in the order.
    const std::vector<engine::Node*> expected = {b, d, a, c};
    EXPECT_EQ(layer_->GetChildren(), expected);
}

TEST_F(NodeTest, RemovingByTagDetachesAtOnceAndRecordsTheRemoval) {
    layer_->AddChild(engine::Sprite::Create("logo.jpg"), 0, 99);
    EXPECT_TRUE(layer_->GetChildByTag(99)->IsRunning());
    layer_->RemoveChildByTag(99);
    EXPECT_EQ(layer_->GetChildByTag(99), nullptr);
    // Removing a tag that is not there is harmless.
    layer_->RemoveChildByTag(99);
    // The fixture clears the records after building its scene, so the two events are this test's
    // own: one addition and one removal. The second removal of tag 99 found nothing and left no
    // event.
    ASSERT_EQ(engine_.NodeEvents().size(), 2u);
    const auto& added = engine_.NodeEvents()[0];
    const auto& removed = engine_.NodeEvents()[1];
    EXPECT_TRUE(added.added);
    EXPECT_EQ(added.kind, NodeKind::kSprite);
    EXPECT_EQ(added.name, "logo.jpg");
    // 1 is the tag the fixture gave layer_ when it added it to the scene.
    EXPECT_EQ(added.parentTag, 1);
    EXPECT_FALSE(removed.added);
    EXPECT_EQ(removed.tag, 99);
}

TEST_F(NodeTest, ANodeMayRemoveItsParentFromItsOwnSchedule) {
    auto* parent = new engine::Node();
    auto* child = new engine::Node();
    parent->AddChild(child);
    layer_->AddChild(parent, 0, 3);
    int calls = 0;
    // The callback detaches the branch that holds the node being called, so both nodes must stay
    // alive until it returns. With the branch out of the scene, the second and third frames make
    // no call.
    child->ScheduleEveryFrame("tick", [&](float) {
        ++calls;
        parent->RemoveFromParent();
    });
    engine_.AdvanceFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(layer_->GetChildByTag(3), nullptr);
}

TEST_F(NodeTest, TheWorldBoxFollowsPositionAnchorScaleAndParents) {
    auto* parent = new engine::Node();
    parent->SetAnchorPoint({0, 0});
    parent->SetPosition({100, 200});
    layer_->AddChild(parent);
    auto* box = new engine::Node();
    box->SetContentSize({50, 20});
    box->SetAnchorPoint({0.5f, 0.5f});
    box->SetPosition({10, 10});
    box->SetScale(2);
    parent->AddChild(box);
    // Scale 2 turns 50 by 20 into 100 by 40. The anchor point lies at 100+10, 200+10 in the world,
    // and half the scaled size is taken off: 110-50 is 60 and 210-20 is 190.
    const engine::Rect r = box->GetWorldBoundingBox();
    EXPECT_FLOAT_EQ(r.origin.x, 60);
    EXPECT_FLOAT_EQ(r.origin.y, 190);
    EXPECT_FLOAT_EQ(r.size.width, 100);
    EXPECT_FLOAT_EQ(r.size.height, 40);
}

TEST_F(NodeTest, ALabelKeepsItsFontBoxAlignmentAndOutlineAndRecordsEveryText) {
    auto* label = engine::Label::Create("Waiting...", "fonts/wqy-microhei.ttc", 36, {390, 390},
                                        HAlign::kCenter, VAlign::kTop);
    label->EnableOutline({0, 0, 0}, 2);
    layer_->AddChild(label, 10, 100);
    label->SetString("Server one");
    EXPECT_EQ(label->GetFontFile(), "fonts/wqy-microhei.ttc");
    EXPECT_EQ(label->GetContentSize(), (engine::Size{390, 390}));
    EXPECT_EQ(label->GetHAlign(), HAlign::kCenter);
    EXPECT_EQ(label->GetOutlineWidth(), 2);
    // The text given to Create counts as a record as well, though the label had no parent at that
    // time.
    std::vector<std::string> texts;
    for (const auto& t : engine_.LabelTexts()) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Waiting...", "Server one"}));
    // The text was changed after AddChild had given the label tag 100, so the last record carries
    // that tag.
    EXPECT_EQ(engine_.LabelTexts().back().tag, 100);
}

TEST_F(NodeTest, APictureScaledToTheWindowFillsItExactly) {
    // The four bytes hold no picture dimensions, so SetPictureSize supplies them. The file, the
    // search path and the size are all in place before Create looks for the picture.
    std::ofstream(engine_.DataRoot() + "/main.jpg") << "jpeg";
    engine_.files().AddSearchPath(engine_.DataRoot());
    engine_.SetPictureSize("main.jpg", {1280, 720});
    auto* sprite = engine::Sprite::Create("main.jpg");
    ASSERT_TRUE(sprite->HasPicture());
    sprite->ScaleToFill(engine_.director().GetWinSize());
    sprite->SetAnchorPoint({0, 0});
    layer_->AddChild(sprite, 0, 101);
    // The two axes scale independently: 640/1280 is 0.5 and 960/720 is about 1.33. The picture
    // fills the window even though its proportions change.
    EXPECT_FLOAT_EQ(sprite->GetScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(sprite->GetScaleY(), 960.0f / 720);
    const engine::Rect r = sprite->GetWorldBoundingBox();
    EXPECT_FLOAT_EQ(r.size.width, 640);
    EXPECT_FLOAT_EQ(r.size.height, 960);
}

TEST_F(NodeTest, AMissingPictureGivesAnEmptySpriteThatCanStillBeAddedAndScaled) {
    auto* sprite = engine::Sprite::Create("image/nowhere.jpg");
    EXPECT_FALSE(sprite->HasPicture());
    // Without a picture there is no size to divide by, so the scale has to stay at 1.
    sprite->ScaleToFill({640, 960});
    EXPECT_FLOAT_EQ(sprite->GetScaleX(), 1);
    layer_->AddChild(sprite, 0, 101);
    EXPECT_EQ(layer_->GetChildByTag(101), sprite);
}

TEST_F(NodeTest, ASheetTheBackendCannotReadRegistersNoFrames) {
    engine::SpriteFrameCache::AddSpriteFramesWithFile("cards.plist");
    EXPECT_FALSE(engine::SpriteFrameCache::HasSpriteFrame("card1.png"));
    auto* sprite = engine::Sprite::CreateWithSpriteFrameName("card1.png");
    EXPECT_FALSE(sprite->HasPicture());
    // The sprite was never added to a parent, so nobody else frees it.
    delete sprite;
}

TEST_F(NodeTest, MessageBoxesAreRecordedWithTheirTitles) {
    engine_.director().MessageBox("init network is error", "error");
    ASSERT_EQ(engine_.MessageBoxes().size(), 1u);
    EXPECT_EQ(engine_.MessageBoxes()[0].text, "init network is error");
    EXPECT_EQ(engine_.MessageBoxes()[0].title, "error");
}

TEST(HeadlessEngine, TearingDownWithAScenePendingReplacementFreesBoth) {
    // The address sanitizer stage turns a leak or a double free here into a failure.
    HeadlessEngine engine;
    engine.director().RunWithScene(new engine::Scene());
    // No frame runs between these calls, so neither replacement takes over. At teardown there are
    // the running scene, a pending scene that was itself replaced, and the last pending one, and
    // each must be freed exactly once.
    engine.director().ReplaceScene(new engine::Scene());
    engine.director().ReplaceScene(new engine::Scene());
}

// Notes the order in which the engine calls the application. The true from the launch call is what
// Launch hands back to its caller.
struct LifecycleApp : engine::Application {
    std::vector<std::string> calls;
    bool ApplicationDidFinishLaunching() override {
        calls.push_back("launched");
        return true;
    }
    void ApplicationDidEnterBackground() override { calls.push_back("background"); }
    void ApplicationWillEnterForeground() override { calls.push_back("foreground"); }
};

TEST(HeadlessEngine, RunsTheApplicationThroughLaunchBackgroundAndForeground) {
    HeadlessEngine engine;
    LifecycleApp app;
    EXPECT_TRUE(engine.Launch(app));
    engine.EnterBackground();
    engine.EnterForeground();
    EXPECT_EQ(app.calls, (std::vector<std::string>{"launched", "background", "foreground"}));
}

}  // namespace

namespace {

TEST_F(NodeTest, ANodeRemovedAndAddedAgainInTheSameFrameStaysAlive) {
    auto* label = engine::Label::Create("moved", "fonts/wqy-microhei.ttc", 20);
    layer_->AddChild(label, 0, 5);
    auto* other = new engine::Node();
    layer_->AddChild(other, 0, 6);
    // Removal marks the label to be freed after the frame. Adding it to another parent before then
    // must cancel that, or the new parent would keep a pointer to freed memory.
    layer_->RemoveChild(label);
    other->AddChild(label, 0, 5);
    // The frames give the deferred freeing its chance to run; without them the test would pass
    // even if the label were still marked.
    engine_.AdvanceFrames(2);
    ASSERT_EQ(other->GetChildByTag(5), label);
    EXPECT_EQ(label->GetString(), "moved");
}

TEST_F(NodeTest, ANodeDeletedWhileAttachedLeavesItsParent) {
    auto* child = new engine::Node();
    layer_->AddChild(child, 0, 8);
    // The destructor must take the node out of its parent's list. Otherwise the lookup below and
    // the frame after it would follow a dangling pointer.
    delete child;
    EXPECT_EQ(layer_->GetChildByTag(8), nullptr);
    engine_.AdvanceFrames(1);
}

}  // namespace
