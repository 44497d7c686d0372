// The one-line text field and the system keyboard: attach and detach, typing with its
// limit, the keyboard closing by itself, and the hit test.
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace {

using engine::HAlign;
using engine::TextFieldEvent;
using engine_test::EngineTest;

// A field that keeps its own attached flag, as the game's input field does: it takes the
// keyboard only when not attached and hears every release, also the keyboard's own.
class FlaggedField : public engine::TextField {
public:
    // The flag is changed only by the result of the base call, so a refused keyboard leaves it
    // false and a later call tries again.
    bool AttachWithIME() override {
        if (!attached) attached = TextField::AttachWithIME();
        return attached;
    }
    // The base is asked only while the flag is set, and every call is counted, including those
    // that find nothing to release. The result says whether the field is free now, so a field that
    // was never attached answers true, whereas the plain TextField answers false to a second
    // release.
    bool DetachWithIME() override {
        if (attached && TextField::DetachWithIME()) attached = false;
        ++releases;
        return !attached;
    }
    bool attached = false;
    int releases = 0;
};

class TextFieldTest : public EngineTest {
protected:
    // The field belongs to layer_ once added. Anchor and position at 0,0 make its box run from 0,0
    // to 640,480, which the hit test relies on.
    engine::TextField* MakeField(const std::string& prompt = "Type here") {
        // The lower half of the screen, as the game opens it.
        auto* f = engine::TextField::Create(prompt, {640, 480}, HAlign::kCenter,
                                            "fonts/wqy-microhei.ttc", 40);
        f->SetAnchorPoint({0, 0});
        f->SetPosition({0, 0});
        layer_->AddChild(f, 1);
        return f;
    }
};

TEST_F(TextFieldTest, ThePlaceholderShowsUntilTextIsTyped) {
    engine::TextField* f = MakeField("Your name");
    EXPECT_EQ(f->GetString(), "Your name");
    // GetString gives what is on display, which may be the placeholder or stars, while GetText
    // gives what was typed. Code that wants the input must use GetText.
    EXPECT_EQ(f->GetText(), "");
    ASSERT_TRUE(f->AttachWithIME());
    engine_.TypeText("Ann");
    EXPECT_EQ(f->GetString(), "Ann");
    engine_.TypeDelete();
    engine_.TypeDelete();
    engine_.TypeDelete();
    engine_.TypeDelete();  // nothing left to delete
    EXPECT_EQ(f->GetText(), "");
    EXPECT_EQ(f->GetString(), "Your name");
}

TEST_F(TextFieldTest, ASecretFieldShowsAStarPerCharacterAndKeepsTheText) {
    engine::TextField* f = MakeField("Password");
    f->SetSecret(true);
    EXPECT_EQ(f->GetString(), "Password");
    ASSERT_TRUE(f->AttachWithIME());
    // The bytes C3 A4 are one character in UTF-8. A star per byte would show five stars instead of
    // four.
    engine_.TypeText("p\xC3\xA4ss");  // four characters, five bytes
    EXPECT_EQ(f->GetString(), "****");
    EXPECT_EQ(f->GetText(), "p\xC3\xA4ss");
    engine_.TypeDelete();
    EXPECT_EQ(f->GetString(), "***");
    // Turned into a plain field, it shows what is there.
    f->SetSecret(false);
    EXPECT_EQ(f->GetString(), "p\xC3\xA4s");
}

TEST_F(TextFieldTest, AttachAndDetachMoveTheKeyboardAndAreRecorded) {
    engine::TextField* f = MakeField();
    EXPECT_FALSE(engine_.IsKeyboardOpen());
    ASSERT_TRUE(f->AttachWithIME());
    EXPECT_TRUE(engine_.IsKeyboardOpen());
    EXPECT_EQ(engine_.director().GetKeyboardField(), f);
    engine_.TypeText("hi");
    EXPECT_TRUE(f->DetachWithIME());
    EXPECT_FALSE(engine_.IsKeyboardOpen());
    EXPECT_EQ(engine_.director().GetKeyboardField(), nullptr);
    // A detached field does not hear typing, and releasing twice does nothing.
    engine_.TypeText("lost");
    EXPECT_FALSE(f->DetachWithIME());
    EXPECT_EQ(f->GetText(), "hi");
    std::vector<TextFieldEvent> events;
    for (const auto& c : engine_.FieldCalls()) events.push_back(c.event);
    // Three events and no more: neither the typing after the release nor the second release leaves
    // a record.
    EXPECT_EQ(events, (std::vector<TextFieldEvent>{TextFieldEvent::kAttach, TextFieldEvent::kInsert,
                                                   TextFieldEvent::kDetach}));
}

TEST_F(TextFieldTest, TheKeyboardsOwnDoneKeyReleasesTheFieldThroughItsOverride) {
    // Built with new and InitWithPlaceholder because Create would make a plain TextField without
    // the overrides.
    auto* f = new FlaggedField();
    f->InitWithPlaceholder("Chat", {640, 480}, HAlign::kCenter, "fonts/wqy-microhei.ttc", 40);
    layer_->AddChild(f);
    ASSERT_TRUE(f->AttachWithIME());
    EXPECT_TRUE(f->attached);
    // Attaching again does not ask the keyboard twice.
    EXPECT_TRUE(f->AttachWithIME());
    // The keyboard must close through the virtual DetachWithIME. If it went past the override,
    // attached would stay true and the next AttachWithIME would return true without opening the
    // keyboard.
    engine_.KeyboardDone();
    EXPECT_FALSE(f->attached);
    EXPECT_EQ(f->releases, 1);
    EXPECT_FALSE(engine_.IsKeyboardOpen());
}

TEST_F(TextFieldTest, TypingStopsAtTheLimitInCharactersNotBytes) {
    struct Case {
        const char* name;
        size_t limit;
        std::vector<std::string> typed;
        std::string expected;
    };
    // A limit of 0 means none. The last row types three characters in nine bytes; with a limit of
    // 2 the first six bytes stay, so the cut falls between characters and never inside one.
    static const Case kCases[] = {
        {"no limit", 0, {"abc", "def"}, "abcdef"},
        {"cut inside one insert", 4, {"abcdef"}, "abcd"},
        {"full field refuses more", 3, {"abc", "d"}, "abc"},
        {"three-byte characters count once",
         2,
         {"\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97"},
         "\xe4\xbd\xa0\xe5\xa5\xbd"},
    };
    for (const auto& c : kCases) {
        engine::TextField* f = MakeField();
        f->SetMaxLength(c.limit);
        ASSERT_TRUE(f->AttachWithIME()) << c.name;
        for (const auto& t : c.typed) engine_.TypeText(t);
        EXPECT_EQ(f->GetText(), c.expected) << c.name;
        // Takes the field out of the layer before the next row makes its own and attaches it.
        f->RemoveFromParent();
    }
}

TEST_F(TextFieldTest, DeletingRemovesAWholeCharacter) {
    engine::TextField* f = MakeField();
    ASSERT_TRUE(f->AttachWithIME());
    // The last character takes two bytes. Deleting a single byte would leave a broken UTF-8
    // sequence after the a.
    engine_.TypeText("a\xc3\xa9");
    engine_.TypeDelete();
    EXPECT_EQ(f->GetText(), "a");
}

TEST_F(TextFieldTest, TheDelegateMayRefuseInsertsAndDeletes) {
    // Returning false from either method vetoes the edit. Here just the exact text "!" is refused
    // on insert, and deletes are refused without exception.
    struct Refuser : engine::TextFieldDelegate {
        bool OnInsertText(engine::TextField&, const std::string& text) override {
            return text != "!";
        }
        bool OnDeleteBackward(engine::TextField&, const std::string&) override { return false; }
    } refuser;
    engine::TextField* f = MakeField();
    f->SetDelegate(&refuser);
    ASSERT_TRUE(f->AttachWithIME());
    engine_.TypeText("ok");
    engine_.TypeText("!");
    engine_.TypeDelete();
    // "ok" passed, "!" was refused, and the delete did not take the k away.
    EXPECT_EQ(f->GetText(), "ok");
}

TEST_F(TextFieldTest, TheHitTestCoversTheFieldsBoxOnly) {
    engine::TextField* f = MakeField();
    struct Case {
        const char* name;
        engine::Vec2 p;
        bool inside;
    };
    // The edges belong to the box: y 480 is inside and 481 is outside. Since y counts upwards, the
    // lower half of the screen is 0 to 480.
    static const Case kCases[] = {
        {"middle of the lower half", {320, 200}, true},
        {"lower left corner", {0, 0}, true},
        {"top edge", {320, 480}, true},
        {"just above", {320, 481}, false},
        {"upper half", {320, 800}, false},
    };
    for (const auto& c : kCases) EXPECT_EQ(f->HitTest(c.p), c.inside) << c.name;
}

TEST_F(TextFieldTest, AFieldDeletedWhileItHoldsTheKeyboardGivesItBack) {
    engine::TextField* f = MakeField();
    ASSERT_TRUE(f->AttachWithIME());
    f->RemoveFromParent();
    // The field is freed after the frame, and by then the director must have dropped its pointer
    // to it. The typing at the end would otherwise go to freed memory.
    engine_.AdvanceFrames(1);
    EXPECT_FALSE(engine_.IsKeyboardOpen());
    EXPECT_EQ(engine_.director().GetKeyboardField(), nullptr);
    engine_.TypeText("nobody listens");
}

}  // namespace
