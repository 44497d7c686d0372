// The panel stack of the gesture layer: ownership, the order of OnExit, deletion and
// OnEnter, re-describing the finger list, and an empty stack.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/headless_game.h"
#include "tests/support/recording_panel.h"

namespace vesk_test {
namespace {

// An empty log gives an empty string. Comparing the whole line checks the order of the calls and
// also that no others came between them.
std::string Joined(const PanelLog& log) {
    std::string out;
    for (const std::string& e : *log) out += (out.empty() ? "" : " ") + e;
    return out;
}

TEST_F(GameTest, PushAndPopCallOnExitThenDeleteBeforeOnEnter) {
    PanelLog log = MakePanelLog();
    // The numbers are the item count and the type that TopType reports. The expected log shows
    // that a push calls OnExit on the panel below, and that a popped panel is deleted without an
    // OnExit of its own.
    game.Push(new RecordingPanel("A", log, 3, 7));
    game.Push(new RecordingPanel("B", log, 2, 8));
    EXPECT_EQ(game.TopType(), 8);
    game.game()->PopUI();
    EXPECT_EQ(Joined(log), "A.OnExit B.~ A.OnEnter");
    EXPECT_EQ(game.TopType(), 7);
    game.game()->PopUI();
    EXPECT_EQ(Joined(log), "A.OnExit B.~ A.OnEnter A.~");
    EXPECT_EQ(game.StackSize(), 0u);
}

TEST_F(GameTest, APushedPanelStartsAtTheTopOfItsList) {
    PanelLog log = MakePanelLog();
    game.Push(new RecordingPanel("A", log, 4));
    const vesk::ListTrack* t = game.game()->GetTopTrack();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->itemHeight, 180);
    EXPECT_EQ(t->itemCount, 4);
    // listEnd is the last pixel that belongs to the list, not the one after it: 4 * 180 - 1 = 719.
    EXPECT_EQ(t->listEnd, 4 * 180 - 1);
    EXPECT_EQ(t->scrollOffset, 0);
}

TEST_F(GameTest, ResetRedescribesTheListAtTheGivenPosition) {
    PanelLog log = MakePanelLog();
    game.Push(new RecordingPanel("A", log, 1));
    game.Slide(HeadlessGame::kCentre, {320, 800}, 100);  // a slide leaves speed and space
    log->clear();
    game.Down(0, {320, 600});  // a finger that is down when the list changes
    // Position 2 gives the offset -2 * 180 = -360, and five items end at 5 * 180 - 1 = 899.
    // Everything the old gesture left has to go, or the finger still down would act on the new
    // list when it lifts.
    game.game()->Reset(5, 2);
    const vesk::ListTrack* t = game.game()->GetTopTrack();
    EXPECT_EQ(t->itemCount, 5);
    EXPECT_EQ(t->listEnd, 899);
    EXPECT_EQ(t->scrollOffset, -360);
    EXPECT_EQ(t->Position(), 2);
    EXPECT_EQ(game.game()->GetMoveSpace(), (engine::Vec2{0, 0}));
    EXPECT_EQ(game.game()->GetMoveSpeed(), (engine::Vec2{0, 0}));
    for (const vesk::FingerRecord& f : t->fingers) EXPECT_EQ(f.state, vesk::FingerRecord::kIdle);
    game.Up(0, {320, 600});
    EXPECT_EQ(RecordingPanel::Decided(log), "") << "the lifted finger had no record left";
    // The list now walks from position 2: one item down is 3.
    log->clear();
    game.Drag(-180);
    EXPECT_NE(std::find(log->begin(), log->end(), "A.OnOneSlide(3)"), log->end());
    EXPECT_EQ(game.game()->GetTopTrack()->Position(), 3);
}

TEST_F(GameTest, ResettingAnEmptyListWithItsFocusOfMinusOneKeepsItAtTheTop) {
    PanelLog log = MakePanelLog();
    game.Push(new RecordingPanel("A", log, 3));
    // Taken literally, position -1 would give an offset of +180, above the first item. It is held
    // at 0, so the tap below reports item 0.
    game.game()->Reset(0, -1);
    EXPECT_EQ(game.game()->GetTopTrack()->scrollOffset, 0);
    game.Tap();
    EXPECT_EQ(RecordingPanel::Decided(log), "A.OnOneChick(0)");
}

TEST_F(GameTest, ASlideLeavesItsSpeedAndSpace) {
    PanelLog log = MakePanelLog();
    game.Push(new RecordingPanel("A", log, 3));
    // The space is the end minus the start, (200, 50). The speed is that space over 100 ms, so (2,
    // 0.5) pixels per millisecond.
    game.Slide({100, 600}, {300, 650}, 100);
    EXPECT_EQ(game.game()->GetMoveSpace(), (engine::Vec2{200, 50}));
    EXPECT_EQ(game.game()->GetMoveSpeed(), (engine::Vec2{2.0f, 0.5f}));
}

TEST(GameTeardown, PanelsAreDeletedTopFirstWhileTheGameLayerStillStands) {
    // A panel that opened a field calls Reset on GM from its destructor; when the game
    // ends with it on the stack, GM must still be there and Reset must reach its own
    // entry, not the one below.
    struct Resetting : RecordingPanel {
        using RecordingPanel::RecordingPanel;
        // This destructor runs before that of RecordingPanel, which writes "B.~", so Reset is
        // called while the panel is still being taken down.
        ~Resetting() override {
            if (GM == nullptr) {
                ADD_FAILURE() << "GM is gone before the panels";
                return;
            }
            GM->Reset(0, 0);
        }
    };
    PanelLog log = MakePanelLog();
    {
        // The inner block ends the game before the log is read. The log is declared outside it, so
        // the panels can write to it to the last.
        HeadlessGame game;
        game.Push(new RecordingPanel("A", log));
        game.Push(new Resetting("B", log));
        game.game()->OpenInput("name");
    }
    // The one OnExit comes from pushing B. At the end A is deleted right after B and is not
    // entered again, unlike after a PopUI.
    EXPECT_EQ(RecordingPanel::Decided(log), "A.OnExit B.~ A.~") << "no OnEnter at the end";
}

TEST_F(GameTest, AnEmptyStackIgnoresEveryOperation) {
    // None of these calls may rely on a top panel. The queries answer with null, 0, false or a
    // zero vector.
    CGame* g = game.game();
    g->PopUI();
    g->Reset(5, 2);
    g->OpenInput("prompt");
    EXPECT_EQ(g->GetCurrUI(), nullptr);
    EXPECT_EQ(g->GetCurrUIType(), 0);
    EXPECT_FALSE(g->IsOpenInput());
    EXPECT_EQ(g->GetMoveSpace(), (engine::Vec2{0, 0}));
    EXPECT_EQ(g->GetTopTrack(), nullptr);
    game.Tap();
    game.SlideRight();
    game.Key(engine::kKeyDownArrow);
    Json::Value msg;
    msg["cmd"] = 1;
    g->AnalyPackToUI(msg);
    EXPECT_TRUE(game.Spoken().empty());
}

TEST_F(GameTest, ServerMessagesReachEveryPanelFromTheBottomUp) {
    PanelLog log = MakePanelLog();
    game.Push(new RecordingPanel("A", log));
    game.Push(new RecordingPanel("B", log));
    // Drops the OnExit that A logged when B was pushed.
    log->clear();
    Json::Value msg;
    msg["cmd"] = 4107;
    // A covered panel gets the message too, unlike keys, which go to the top panel only.
    game.game()->AnalyPackToUI(msg);
    EXPECT_EQ(Joined(log), "A.AnalyPack(4107) B.AnalyPack(4107)");
}

TEST_F(GameTest, KeysReachTheTopPanelOnRelease) {
    PanelLog log = MakePanelLog();
    game.Push(new RecordingPanel("A", log));
    log->clear();
    game.engine().KeyPressed(engine::kKeyDownArrow);
    EXPECT_TRUE(log->empty()) << "a key press does nothing";
    game.engine().KeyReleased(engine::kKeyDownArrow);
    game.Key(engine::kKeyMenu);
    game.Key(engine::kKeyBack);
    // Menu and Back have callbacks of their own and do not arrive as ordinary key events.
    EXPECT_EQ(RecordingPanel::Decided(log),
              "A.OnWin32KeyEvent(257,29,0) A.OnMenuClicked A.OnBackClicked");
}

TEST_F(GameTest, ACancelledTouchEndsTheGestureAndReturnsTheListToTheTop) {
    PanelLog log = MakePanelLog();
    game.Push(new RecordingPanel("A", log, 5));
    game.Down(0, {320, 600});
    // The finger is held and then moved 400 up, so there is both a long press and a scrolled list
    // to undo. The cancel reports no gesture to the panel and sets the offset back to 0.
    game.AdvanceMs(700);
    game.Move(0, {320, 200});
    game.Cancel(0, {320, 200});
    EXPECT_EQ(game.game()->GetTopTrack()->scrollOffset, 0);
    EXPECT_EQ(RecordingPanel::Decided(log), "");
}

TEST_F(GameTest, APanelThatPopsItselfFromAGestureIsNotTouchedAgain) {
    // A panel whose right slide pops it: the layer must not reach the deleted panel or
    // its entry afterwards (ASan watches this).
    struct SelfPopping : CUIBase {
        // PopUI deletes the panel whose method is still running, so nothing may use a member after
        // this call.
        void OnOneRightSlide() override { GM->PopUI(); }
        void OnEnded(const engine::Vec2&) override {}
    };
    PanelLog log = MakePanelLog();
    game.Push(new RecordingPanel("A", log));
    game.Push(new SelfPopping());
    game.SlideRight();
    // Only A is left, and its OnEnter shows that the pop ran to its end in the middle of the
    // gesture.
    EXPECT_EQ(game.StackSize(), 1u);
    EXPECT_NE(std::find(log->begin(), log->end(), "A.OnEnter"), log->end());
}

}  // namespace
}  // namespace vesk_test
