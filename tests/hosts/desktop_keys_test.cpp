/*
 * Checks the tables that turn desktop keys into gestures and review actions. Gestures come out as
 * text in the input script language, so each one is also given to that language's parser, which
 * ties the two modules together: a word changed on one side alone fails here.
 */
#include "host/desktop/desktop_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "host/desktop/input_script.h"

namespace {

TEST(GestureForKey, EveryGestureHasAKeyThatTheLanguageReads) {
    // Shift stands for one finger, Control for two and both for three, with arrows sliding and
    // Space tapping. F12 needs neither, and a key without a gesture gives an empty string.
    static const struct {
        const char* key;
        bool shift, ctrl;
        const char* gesture;
    } kCases[] = {
        {"Right", true, false, "slide right"},
        {"Space", true, false, "tap"},
        {"Up", false, true, "two slide up"},
        {"Space", false, true, "two tap"},
        {"Left", true, true, "three slide left"},
        {"Space", true, true, "three tap"},
        {"Down", true, true, "three slide down"},
        {"F12", false, false, "shake"},
        {"Right", false, false, ""},
        {"A", true, false, ""},
        {"Space", false, false, ""},
    };
    for (const auto& c : kCases) {
        const std::string g = desk::GestureForKey(c.key, c.shift, c.ctrl);
        EXPECT_EQ(g, c.gesture) << c.key << c.shift << c.ctrl;
        // An empty answer is right for the last rows and has nothing to parse.
        if (g.empty()) continue;
        desk::InputCommand cmd;
        std::string error;
        EXPECT_TRUE(desk::ParseInputLine(g, cmd, error)) << g << ": " << error;
        // The parser also accepts lines that do nothing, such as a comment, so success alone would
        // not prove a gesture.
        EXPECT_FALSE(cmd.steps.empty()) << g;
    }
}

TEST(ActionForKey, TheReviewKeysAreTheFunctionKeys) {
    static const struct {
        const char* key;
        desk::HostAction action;
    } kCases[] = {
        {"F1", desk::HostAction::kHelp},     {"F4", desk::HostAction::kRepeatLast},
        {"F5", desk::HostAction::kPrevious}, {"F9", desk::HostAction::kCopy},
        {"F12", desk::HostAction::kNone},    {"Return", desk::HostAction::kNone},
    };
    for (const auto& c : kCases) EXPECT_EQ(desk::ActionForKey(c.key), c.action) << c.key;
}

TEST(DesktopKeysHelp, NamesEveryReviewAndGestureKey) {
    const std::string help = desk::DesktopKeysHelp();
    for (const char* key : {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F12", "Shift",
                            "Control", "Escape"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key;
    }
}

}  // namespace
