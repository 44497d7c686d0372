/*
 * Checks the list of heard texts a player steps through: Add puts a text at the newest end and
 * moves the reading position there, and the four moves return the text they land on.
 */
#include "host/desktop/speech_history.h"

#include <gtest/gtest.h>

namespace {

TEST(SpeechHistory, WalksBackAndForthAndStopsAtTheEnds) {
    desk::SpeechHistory h;
    EXPECT_EQ(h.Current(), "");
    EXPECT_EQ(h.Previous(), "");
    h.Add("one");
    h.Add("two");
    h.Add("three");
    EXPECT_EQ(h.Current(), "three");
    EXPECT_EQ(h.Next(), "three");
    EXPECT_EQ(h.Previous(), "two");
    EXPECT_EQ(h.Previous(), "one");
    EXPECT_EQ(h.Previous(), "one");
    EXPECT_EQ(h.Last(), "three");
    EXPECT_EQ(h.First(), "one");
    // First moved the reading position too, so one step forward from "one" gives "two".
    EXPECT_EQ(h.Next(), "two");
    // Something new is heard: the reading position jumps to it.
    h.Add("four");
    EXPECT_EQ(h.Current(), "four");
    EXPECT_EQ(h.Previous(), "three");
}

TEST(SpeechHistory, KeepsOnlyTheNewestTexts) {
    desk::SpeechHistory h;
    for (int i = 0; i < 600; ++i) h.Add("line " + std::to_string(i));
    EXPECT_EQ(h.Size(), desk::SpeechHistory::kDefaultCapacity);
    EXPECT_EQ(h.First(), "line 100");
    EXPECT_EQ(h.Last(), "line 599");
}

TEST(SpeechHistory, SkipsEmptyTexts) {
    desk::SpeechHistory h(3);
    h.Add("a");
    h.Add("");
    EXPECT_EQ(h.Size(), 1u);
    EXPECT_EQ(h.Current(), "a");
}

}  // namespace
