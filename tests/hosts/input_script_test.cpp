/*
 * Checks the parser that turns one line of text into input steps, and the timeline that hands
 * those steps out by time. A parsed command carries its steps and a duration; the timeline places
 * commands one after another using that duration and releases the steps that are due. The tests
 * pass times in as plain numbers, so nothing here waits for a clock.
 */
#include "host/desktop/input_script.h"

#include <gtest/gtest.h>

namespace {

using desk::InputCommand;
using desk::InputStep;
using Kind = InputStep::Kind;

TEST(ParseInputLine, ReadsEveryWordOfTheLanguage) {
    // Step counts grow with the fingers: a tap is down and up, 2 steps a finger, and a slide is 6
    // a finger, so three fingers sliding make 18. A wait has a duration but no steps, while a
    // comment or an empty line has neither and still parses.
    static const struct {
        const char* name;
        const char* line;
        size_t steps;
        Kind first;
        int64_t duration;
    } kCases[] = {
        {"a key", "down", 1, Kind::kKey, 0},
        {"back", "back", 1, Kind::kKey, 0},
        {"tap at a point", "tap 320 480", 2, Kind::kTouchDown, 50},
        {"tap at the centre", "tap", 2, Kind::kTouchDown, 50},
        {"slide", "slide right", 6, Kind::kTouchDown, 100},
        {"two-finger tap", "two tap", 4, Kind::kTouchDown, 50},
        {"two-finger slide", "two slide up", 12, Kind::kTouchDown, 100},
        {"three-finger slide", "three slide left", 18, Kind::kTouchDown, 100},
        {"shake", "shake", 4, Kind::kShakeSample, 300},
        {"typing", "type hello world", 1, Kind::kType, 0},
        {"wait", "wait 1500", 0, Kind::kKey, 1500},
        {"quit", "quit", 1, Kind::kQuit, 0},
        {"extra spaces", "  two   tap  ", 4, Kind::kTouchDown, 50},
        {"comment", "# a note", 0, Kind::kKey, 0},
        {"empty", "", 0, Kind::kKey, 0},
    };
    for (const auto& c : kCases) {
        InputCommand cmd;
        std::string error;
        ASSERT_TRUE(desk::ParseInputLine(c.line, cmd, error)) << c.name << ": " << error;
        ASSERT_EQ(cmd.steps.size(), c.steps) << c.name;
        // Rows without steps carry a kind only to fill the column; there is no first step to
        // compare it with.
        if (c.steps > 0) {
            EXPECT_EQ(cmd.steps[0].kind, c.first) << c.name;
        }
        EXPECT_EQ(cmd.durationMs, c.duration) << c.name;
    }
}

TEST(ParseInputLine, RefusesWhatItDoesNotKnow) {
    // Words left over after a complete command are refused, not ignored, and numbers must be whole
    // words within range: "10ms" and 99999999999 both fail.
    static const struct {
        const char* name;
        const char* line;
    } kCases[] = {
        {"unknown word", "jump"},
        {"key with an argument", "down 3"},
        {"tap off the screen", "tap 700 100"},
        {"tap below zero", "tap -1 100"},
        {"tap with one number", "tap 100"},
        {"tap with words", "tap x y"},
        {"slide without direction", "slide"},
        {"slide sideways", "slide north"},
        {"four fingers", "four tap"},
        {"wait without time", "wait"},
        {"negative wait", "wait -5"},
        {"endless wait", "wait 99999999999"},
        {"wait with junk", "wait 10ms"},
        {"type without text", "type   "},
        {"quit with words", "quit now"},
    };
    for (const auto& c : kCases) {
        InputCommand cmd;
        std::string error;
        EXPECT_FALSE(desk::ParseInputLine(c.line, cmd, error)) << c.name;
        // Every refusal has to come with a message to show.
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(ParseInputLine, KeysAreTheCodesMenusReactTo) {
    static const struct {
        const char* line;
        engine::KeyCode code;
    } kCases[] = {
        {"down", engine::kKeyDownArrow}, {"up", engine::kKeyUpArrow},
        {"left", engine::kKeyLeftArrow}, {"right", engine::kKeyRightArrow},
        {"enter", engine::kKeyKpEnter},  {"back", engine::kKeyBack},
        {"home", engine::kKeyKpHome},    {"end", engine::kKeyEnd},
    };
    for (const auto& c : kCases) {
        InputCommand cmd;
        std::string error;
        ASSERT_TRUE(desk::ParseInputLine(c.line, cmd, error)) << c.line;
        // Reading with at() makes an empty command fail the test with an exception instead of
        // reading outside the list.
        EXPECT_EQ(cmd.steps.at(0).key, c.code) << c.line;
    }
}

TEST(ParseInputLine, TypingKeepsTheTextAsWritten) {
    InputCommand cmd;
    std::string error;
    // Spaces between the word and the text are dropped and so is the carriage return at the end,
    // but the two spaces inside the name stay.
    ASSERT_TRUE(desk::ParseInputLine("type  Anna  Bo\r", cmd, error));
    EXPECT_EQ(cmd.steps.at(0).text, "Anna  Bo");
}

TEST(ParseInputLine, OnlyAOneFingerTapWithoutAPlaceIsAimedAtTheFocus) {
    static const struct {
        const char* name;
        const char* line;
        bool atFocus;
    } kCases[] = {
        {"tap", "tap", true},
        {"one tap", "one tap", true},
        {"tap at a place", "tap 320 600", false},
        {"two-finger tap", "two tap", false},
        {"slide", "slide right", false},
    };
    for (const auto& c : kCases) {
        InputCommand cmd;
        std::string error;
        ASSERT_TRUE(desk::ParseInputLine(c.line, cmd, error)) << c.name;
        ASSERT_FALSE(cmd.steps.empty()) << c.name;
        // The mark has to be on each step, since a tap whose finger went down at the focus must
        // also lift there.
        for (const InputStep& s : cmd.steps) EXPECT_EQ(s.atFocus, c.atFocus) << c.name;
    }
}

TEST(ParseInputLine, ASlideCoversEnoughGroundToBeASlide) {
    InputCommand cmd;
    std::string error;
    ASSERT_TRUE(desk::ParseInputLine("two slide down", cmd, error));
    // Every finger ends 200 units below where it went down, fingers side by side.
    engine::Vec2 down[2], up[2];
    // Collects where each finger went down and where it lifted; the moves between are not looked
    // at.
    for (const InputStep& s : cmd.steps) {
        if (s.kind == Kind::kTouchDown) down[s.finger] = s.point;
        if (s.kind == Kind::kTouchUp) up[s.finger] = s.point;
        EXPECT_EQ(s.fingers, 2);
    }
    for (int i = 0; i < 2; ++i) {
        // The start is 200 above the end although the slide goes down, because y grows upwards in
        // these coordinates.
        EXPECT_FLOAT_EQ(down[i].y - up[i].y, 200) << i;
        EXPECT_FLOAT_EQ(down[i].x, up[i].x) << i;
    }
    // The second finger lies 100 units to the right of the first.
    EXPECT_FLOAT_EQ(down[1].x - down[0].x, 100);
}

TEST(InputTimeline, CommandsFollowOneAnotherAndWaitsHoldTheNext) {
    desk::InputTimeline t;
    InputCommand slide, wait, key;
    std::string error;
    ASSERT_TRUE(desk::ParseInputLine("slide left", slide, error));
    ASSERT_TRUE(desk::ParseInputLine("wait 1000", wait, error));
    ASSERT_TRUE(desk::ParseInputLine("enter", key, error));
    // All three are added at 500 and queue up: the slide lasts 100 ms and runs to 600, the wait
    // holds until 1600, and the key comes then.
    t.Add(slide, 500);
    t.Add(wait, 500);
    t.Add(key, 500);
    EXPECT_EQ(t.TakeDue(499).size(), 0u);
    // Steps are removed as they are handed out, so this one and the five below make up the slide's
    // six.
    EXPECT_EQ(t.TakeDue(500).size(), 1u);  // the finger goes down
    EXPECT_EQ(t.TakeDue(600).size(), 5u);  // moves and lift
    // One millisecond before the wait ends, the key must still be held back.
    EXPECT_TRUE(t.TakeDue(1599).empty());
    const auto due = t.TakeDue(1600);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].kind, Kind::kKey);
    EXPECT_TRUE(t.Empty());
}

TEST(InputTimeline, ACommandAddedLateStartsWhenAdded) {
    desk::InputTimeline t;
    InputCommand key;
    std::string error;
    ASSERT_TRUE(desk::ParseInputLine("down", key, error));
    t.Add(key, 0);
    // This empties the timeline, so the next command has nothing to queue behind.
    EXPECT_EQ(t.TakeDue(0).size(), 1u);
    t.Add(key, 5000);  // a player typing later does not get a burst of old time
    // The start is the time of adding when that is later than the end of the previous command, so
    // the key is not due before 5000.
    EXPECT_TRUE(t.TakeDue(4999).empty());
    EXPECT_EQ(t.TakeDue(5000).size(), 1u);
}

}  // namespace
