/*
 * Checks how raw terminal bytes become events. Feed takes bytes in pieces and returns the keys and
 * finished lines they complete, keeping an unfinished line or escape sequence for the next call.
 * Flush ends the wait after a lone Escape, and TakeEcho hands out the text to show for what was
 * typed since it was last called.
 */
#include "host/desktop/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using desk::TerminalEvent;
using desk::TerminalKeys;
using Kind = TerminalEvent::Kind;

TerminalEvent K(engine::KeyCode k) {
    TerminalEvent e;
    e.kind = Kind::kKey;
    e.key = k;
    return e;
}
TerminalEvent L(const std::string& line) {
    TerminalEvent e;
    e.kind = Kind::kLine;
    e.line = line;
    return e;
}
// For events that carry neither a key nor a line: Backspace on an empty line, and the end of
// input.
TerminalEvent Of(Kind kind) {
    TerminalEvent e;
    e.kind = kind;
    return e;
}

TEST(TerminalKeys, TheTerminalsKeysBecomeTheKeysTheyAre) {
    static const struct {
        const char* name;
        const char* bytes;
        std::vector<TerminalEvent> events;
    } kCases[] = {
        {"up", "\x1b[A", {K(engine::kKeyUpArrow)}},
        {"down, application mode", "\x1bOB", {K(engine::kKeyDownArrow)}},
        {"right and left", "\x1b[C\x1b[D", {K(engine::kKeyRightArrow), K(engine::kKeyLeftArrow)}},
        {"Home, xterm", "\x1b[H", {K(engine::kKeyKpHome)}},
        {"Home, VT220", "\x1b[1~", {K(engine::kKeyKpHome)}},
        {"End, xterm", "\x1b[F", {K(engine::kKeyEnd)}},
        {"End, VT220", "\x1b[4~", {K(engine::kKeyEnd)}},
        {"Enter on an empty line", "\r", {K(engine::kKeyKpEnter)}},
        {"Enter as a line feed", "\n", {K(engine::kKeyKpEnter)}},
        {"Backspace on an empty line", "\x7f", {Of(Kind::kBackspace)}},
        {"Control H", "\x08", {Of(Kind::kBackspace)}},
        {"Control D", "\x04", {Of(Kind::kEnd)}},
        {"a command line", "tap 10 20\r", {L("tap 10 20")}},
        {"an arrow while typing keeps the line", "ta\x1b[Bp\r", {K(engine::kKeyDownArrow), L("tap")}},
        {"Backspace while typing edits the line", "tapx\x7f\r", {L("tap")}},
        {"a whole character goes", "h\xC3\xA4\x7f\r", {L("h")}},
        {"an unknown sequence is dropped", "\x1b[15~\x1b[2~", {}},
        {"Escape then a letter", "\x1bq\r", {K(engine::kKeyBack), L("q")}},
    };
    for (const auto& c : kCases) {
        TerminalKeys keys;
        EXPECT_EQ(keys.Feed(c.bytes), c.events) << c.name;
        // An empty Flush shows that no Escape is still pending: in the last case the q after it
        // had already settled it as Back.
        EXPECT_TRUE(keys.Flush().empty()) << c.name;
    }
}

TEST(TerminalKeys, ASequenceCutBetweenReadsIsStillOneKeyAndALoneEscapeIsBack) {
    TerminalKeys keys;
    EXPECT_TRUE(keys.Feed("\x1b").empty());
    EXPECT_TRUE(keys.Feed("[").empty());
    EXPECT_EQ(keys.Feed("A"), (std::vector<TerminalEvent>{K(engine::kKeyUpArrow)}));
    EXPECT_TRUE(keys.Feed("\x1b").empty());
    // No byte followed the Escape, so Flush decides it was the key alone. The second Flush is
    // empty because the first used it up.
    EXPECT_EQ(keys.Flush(), (std::vector<TerminalEvent>{K(engine::kKeyBack)}));
    EXPECT_TRUE(keys.Flush().empty());
}

TEST(TerminalKeys, TypingIsEchoedAndASecretFieldShowsStarsAfterTheTypeWord) {
    TerminalKeys keys;
    keys.Feed("down");
    EXPECT_EQ(keys.TakeEcho(), "down");
    keys.Feed("\x7f\x7f\x7f\x7f");
    // To erase one character the echo steps back, writes a space over it and steps back again:
    // four times here.
    EXPECT_EQ(keys.TakeEcho(), "\b \b\b \b\b \b\b \b");

    keys.SetSecret(true);
    keys.Feed("type w\xC3\xA4ong1");
    const std::string echo = keys.TakeEcho();
    // Six stars for the seven bytes after "type ": the two bytes \xC3\xA4 are one character and
    // get one star.
    EXPECT_EQ(echo, "type ******");
    EXPECT_EQ(keys.Shown(), "type ******");
    EXPECT_EQ(echo.find('w'), std::string::npos);
    // The line itself keeps what was typed: it goes into the field.
    EXPECT_EQ(keys.Feed("\r"), (std::vector<TerminalEvent>{L("type w\xC3\xA4ong1")}));
    EXPECT_EQ(keys.TakeEcho(), "\n");
    // Other commands stay readable while the field is secret.
    keys.Feed("help");
    EXPECT_EQ(keys.TakeEcho(), "help");
}

}  // namespace
