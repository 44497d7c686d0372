// The text field: opening it from a panel, typing, and the four ways it closes (Enter,
// the keyboard's own Done, a gesture outside it, Back or Reset), with what the panel
// hears and the screen reader switch.
#include <gtest/gtest.h>

#include "net/json_safe.h"
#include "tests/support/headless_game.h"
#include "tests/support/recording_panel.h"

namespace vesk_test {
namespace {

// Runs each case against its own headless game whose one file is a menu of two items. A case
// usually opens the field through OpenField, types, closes it in some way, then checks what was
// spoken, what the menu item got as its value, and whether the keyboard and the screen reader were
// given back.
class TextFieldTest : public ::testing::Test {
protected:
    // Files() has to be static: it runs while the members are still being built, before game
    // exists.
    TextFieldTest() : game(Files()) {}
    static HeadlessGame::Options Files() {
        HeadlessGame::Options o;
        o.files = {{"namecmd.json", R"([{"cmd": "Your name"}, {"cmd": "Your age"}])"}};
        return o;
    }
    // A menu whose first item opens the field; the field is open afterwards.
    CStaticUI* OpenField() {
        CStaticUI* p = game.PushMenu("namecmd.json", 30);
        p->OnItem(0, CStaticUI::AskInput());
        game.Key(engine::kKeyRightArrow);
        // Pushing the menu and opening the field can leave records of their own; emptying them
        // lets later exact comparisons see only what the test itself causes.
        game.ClearRecords();
        return p;
    }
    // Asks the game each time instead of keeping a pointer, because closing removes the field; the
    // result is null while none is open.
    engine::TextField* Field() { return game.game()->GetInput(); }
    HeadlessGame game;
};

TEST_F(TextFieldTest, OpeningTheFieldTakesTheKeyboardAndTheScreenReader) {
    OpenField();
    ASSERT_TRUE(game.game()->IsOpenInput());
    engine::TextField* f = Field();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetParent(), game.game());
    EXPECT_EQ(f->GetZOrder(), 1);
    EXPECT_EQ(f->GetPlaceholder(), game.Text("inputMess"));
    EXPECT_EQ(f->GetText(), "");
    // The box runs from (0, 0) to (640, 480); the tap and slide cases pick their points by it.
    EXPECT_EQ(f->GetDimensions(), (engine::Size{640, 480}));
    EXPECT_EQ(f->GetAnchorPoint(), (engine::Vec2{0, 0}));
    EXPECT_EQ(f->GetFontSize(), 40);
    EXPECT_TRUE(f->HasKeyboard());
    EXPECT_TRUE(game.engine().IsKeyboardOpen());
    EXPECT_TRUE(game.host().TalkBackOn());
    EXPECT_EQ(f->GetNumberOfRunningActions(), 1u) << "the field blinks";
    game.AdvanceMs(250);
    EXPECT_LT(f->GetOpacity(), 255) << "faded out after 0.25 s";
}

TEST_F(TextFieldTest, TheTextReachesThePanelWhenTheFieldCloses) {
    static const struct {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, so each way of closing
        // gets the game as an argument.
        void (*close)(HeadlessGame&);
    } kCases[] = {
        {"Enter", [](HeadlessGame& g) { g.Key(engine::kKeyEnter); }},
        {"keypad Enter", [](HeadlessGame& g) { g.Key(engine::kKeyKpEnter); }},
        {"the keyboard's Done, at the next update",
         [](HeadlessGame& g) {
             g.KeyboardDone();
             g.AdvanceMs(50);
         }},
        {"a tap outside the field",
         [](HeadlessGame& g) {
             g.Tap({320, 700});
         }},
        {"a slide ending outside the field",
         [](HeadlessGame& g) {
             // The slide starts inside at y 300 and ends outside at 600, so it is the end point
             // that decides.
             g.Slide({320, 300}, {320, 600}, 100);
         }},
    };
    // Each pass pushes a fresh menu and pops it at the end, so no field or value carries over; p
    // is read before the pop and not used after it.
    for (const auto& c : kCases) {
        CStaticUI* p = OpenField();
        game.Type("Mei");
        c.close(game);
        EXPECT_FALSE(game.game()->IsOpenInput()) << c.name;
        EXPECT_EQ(game.game()->GetInput(), nullptr) << c.name;
        EXPECT_FALSE(game.engine().IsKeyboardOpen()) << c.name;
        EXPECT_FALSE(game.host().TalkBackOn()) << c.name;
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"You typed Mei"})) << c.name;
        EXPECT_EQ(NetE::JString(p->m_jItems[0], "value"), "Mei") << c.name;
        game.game()->PopUI();
    }
}

TEST_F(TextFieldTest, AFieldClosedEmptySaysNothingWasTyped) {
    static const struct {
        const char* name;
        bool secret;
    } kCases[] = {{"plain field", false}, {"secret field", true}};
    for (const auto& c : kCases) {
        CStaticUI* p = game.PushMenu("namecmd.json", 30);
        p->OnItem(0, c.secret ? CStaticUI::AskSecret() : CStaticUI::AskInput());
        game.Key(engine::kKeyRightArrow);
        ASSERT_NE(Field(), nullptr) << c.name;
        game.ClearRecords();
        game.Key(engine::kKeyEnter);
        // An empty secret gives the same message as an empty plain field, not a count of 0.
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Mess("inputNothing")})) << c.name;
        // The next field of the same panel reads its text back again.
        p->OnItem(1, CStaticUI::AskInput());
        game.Key(engine::kKeyDownArrow);
        game.Key(engine::kKeyRightArrow);
        game.ClearRecords();
        game.Type("Mei");
        game.Key(engine::kKeyEnter);
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"You typed Mei"})) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(TextFieldTest, ASecretFieldTakesThePasswordWithoutReadingItBack) {
    CStaticUI* p = game.PushMenu("namecmd.json", 30);
    p->OnItem(0, CStaticUI::AskSecret());
    game.Key(engine::kKeyRightArrow);
    ASSERT_NE(Field(), nullptr);
    EXPECT_TRUE(Field()->IsSecret());
    game.ClearRecords();
    game.Type("wrong1");
    game.Key(engine::kKeyEnter);
    // The panel receives the password as typed, while the speech gets only its length: "wrong1"
    // has 6 characters, hence the 6 below.
    EXPECT_EQ(NetE::JString(p->m_jItems[0], "value"), "wrong1");
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Mess("inputSecretOk", 6)}));
    for (const std::string& text : game.SpokenTexts()) {
        EXPECT_EQ(text.find("wrong1"), std::string::npos) << text;
    }
    // The next, plain field reads its text back again.
    p->OnItem(1, CStaticUI::AskInput());
    game.Key(engine::kKeyDownArrow);
    game.Key(engine::kKeyRightArrow);
    game.ClearRecords();
    game.Type("Mei");
    game.Key(engine::kKeyEnter);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"You typed Mei"}));
}

TEST_F(TextFieldTest, ATapInsideTheFieldDoesNothing) {
    OpenField();
    game.Type("Mei");
    game.Tap({320, 200});
    // Both corners count as inside, so the box includes its edges.
    game.Tap({0, 0});      // its corner
    game.Tap({640, 480});  // and the opposite one
    EXPECT_TRUE(game.game()->IsOpenInput());
    EXPECT_TRUE(game.Spoken().empty());
    EXPECT_EQ(Field()->GetText(), "Mei");
}

TEST_F(TextFieldTest, BackClosesTheFieldDropsItsTextAndStillGoesBack) {
    PanelLog log = MakePanelLog();
    // The recording panel lies under the menu: it exits when the menu covers it and enters again
    // once Back has popped the menu.
    game.Push(new RecordingPanel("Below", log));
    OpenField();
    game.Type("Mei");
    game.Back();
    EXPECT_FALSE(game.host().TalkBackOn());
    EXPECT_FALSE(game.engine().IsKeyboardOpen());
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Back"})) << "no typed text";
    EXPECT_EQ(game.StackSize(), 1u) << "the panel's Back popped it";
    EXPECT_EQ(RecordingPanel::Decided(log), "Below.OnExit Below.OnEnter");
}

TEST_F(TextFieldTest, ResetClosesTheFieldWithoutItsText) {
    OpenField();
    game.Type("Mei");
    game.game()->Reset(2, 0);
    EXPECT_FALSE(game.game()->IsOpenInput());
    EXPECT_FALSE(game.host().TalkBackOn());
    // Unlike Enter, Reset speaks neither the text nor the message for an empty field.
    EXPECT_TRUE(game.Spoken().empty());
}

TEST_F(TextFieldTest, WhileTheFieldIsOpenFingersNeitherWalkNorGesture) {
    OpenField();
    game.Drag(-400);                  // ends inside the field's box: no delivery
    game.TwoFingerTap();              // two fingers are not recognised at all
    game.Key(engine::kKeyDownArrow);  // keys other than Enter do nothing
    EXPECT_TRUE(game.game()->IsOpenInput());
    EXPECT_TRUE(game.Spoken().empty());
    EXPECT_TRUE(game.Sounds().empty());
    // An offset still at 0 shows that the drag did not reach the menu underneath.
    EXPECT_EQ(game.game()->GetTopTrack()->scrollOffset, 0);
}

TEST_F(TextFieldTest, PoppingThePanelTakesItsFieldAlong) {
    OpenField();
    game.game()->PopUI();
    EXPECT_FALSE(game.engine().IsKeyboardOpen());
    EXPECT_FALSE(game.host().TalkBackOn());
    game.AdvanceMs(100);  // the layer's update must not reach a field that is gone
    // No expectation follows: the case passes when the update and the typing both run without
    // reaching the removed field.
    game.Type("late");
}

TEST_F(TextFieldTest, ASecondOpenWhileOneIsOpenIsIgnored) {
    OpenField();
    engine::TextField* first = Field();
    game.game()->OpenInput("again");
    EXPECT_EQ(Field(), first);
    // The address alone would not settle it, since a new field could be placed where the old one
    // was; the unchanged placeholder rules out one opened with "again".
    EXPECT_EQ(first->GetPlaceholder(), game.Text("inputMess"));
}

}  // namespace
}  // namespace vesk_test
