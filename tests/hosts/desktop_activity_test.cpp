/*
 * Drives the desktop activity with a fake voice and a printer that collects lines, then compares
 * what was spoken with what was printed. A sentence goes to the printer, the voice and a history
 * that the review calls walk through, while echoes of typed text stay out of that history. The web
 * page tests start real programs as openers, and the last of them runs frames by hand because an
 * opener's failure is only noticed in Update.
 */
#include "host/desktop/desktop_activity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A voice that remembers what it was asked to say.
class FakeVoice : public desk::SpeechOutput {
public:
    struct Said {
        std::string text;
        bool interrupt;
        // Lets whole vectors of sayings be compared in one expectation, text and interrupt flag
        // together.
        bool operator==(const Said&) const = default;
    };
    bool Ready() const override { return true; }
    void Say(const std::string& text, bool interrupt) override {
        said.push_back({text, interrupt});
    }
    void Stop() override { ++stops; }
    void SetWordsPerMinute(int w) override { wpm = w; }
    void SetVolume(float v) override { volume = v; }
    std::vector<Said> said;
    int stops = 0;
    int wpm = 0;
    // Starts outside the 0 to 1 range, so a volume that was never set cannot look like a valid
    // one.
    float volume = -1;
};

class DesktopActivityTest : public ::testing::Test {
protected:
    DesktopActivityTest() : activity(&voice) {
        activity.SetPrinter([this](const std::string& l) { printed.push_back(l); });
    }
    // Declared before the activity, which holds its address, so the voice is built first and
    // destroyed last.
    FakeVoice voice;
    desk::DesktopActivity activity;
    std::vector<std::string> printed;
};

TEST_F(DesktopActivityTest, ModeZeroInterruptsAndModeOneQueues) {
    activity.OnSpeaker("first", 0);
    activity.OnSpeaker("second", 1);
    EXPECT_EQ(voice.said, (std::vector<FakeVoice::Said>{{"first", true}, {"second", false}}));
    EXPECT_EQ(printed, (std::vector<std::string>{"first", "second"}));
}

TEST_F(DesktopActivityTest, APrintedTextIsOneLine) {
    // A newline and a carriage return each become one space, and the one at the end is kept, so
    // the expected line ends in a space.
    activity.OnSpeaker("two\nlines\r", 0);
    EXPECT_EQ(printed, (std::vector<std::string>{"two lines "}));
}

TEST_F(DesktopActivityTest, TheGamesVoicePausesWhileAFieldIsOpenButNothingIsLost) {
    activity.EnableTalkBack();
    // Opening the field stops the voice at once, cutting off a sentence that is still being
    // spoken.
    EXPECT_EQ(voice.stops, 1);
    activity.OnSpeaker("Enter your name", 0);
    activity.EchoTyped("A");
    // The game's sentence is absent here because the field is open, yet the echo of the typed
    // letter is spoken. The sentence went to the history only, where RepeatLast finds it below.
    EXPECT_EQ(voice.said, (std::vector<FakeVoice::Said>{{"A", true}}));
    activity.DisableTalkBack();
    activity.RepeatLast();  // the sentence said while the field was open can be heard
    EXPECT_EQ(voice.said.back(), (FakeVoice::Said{"Enter your name", true}));
}

TEST_F(DesktopActivityTest, ASecretFieldIsEchoedAsStarsAndNeverItsCharacters) {
    // Stars are counted by character, not by byte: the four bytes of the third row are two UTF-8
    // characters and give two stars.
    static const struct {
        const char* name;
        const char* typed;
        bool deleted;
        const char* said;
    } kCases[] = {
        {"one character", "w", false, "star"},
        {"pasted text", "wrong1", false, "star star star star star star"},
        {"two-byte characters count once", "\xC3\xA4\xC3\xB6", false, "star star"},
        {"a deletion", "1", true, "deleted star"},
    };
    activity.EnableTalkBack();
    for (const auto& c : kCases) {
        // All rows share the fixture's activity, so both records are emptied to leave just this
        // row's echo.
        voice.said.clear();
        printed.clear();
        // The second argument marks the field as secret; what is printed must be masked just like
        // what is spoken.
        c.deleted ? activity.EchoDeleted(c.typed, true) : activity.EchoTyped(c.typed, true);
        EXPECT_EQ(printed, (std::vector<std::string>{c.said})) << c.name;
        ASSERT_EQ(voice.said.size(), 1u) << c.name;
        EXPECT_EQ(voice.said[0].text, c.said) << c.name;
    }
    // Echoes are no sentences: the review history holds none of them.
    printed.clear();
    activity.RepeatLast();
    EXPECT_EQ(printed, (std::vector<std::string>{"No speech yet"}));
}

TEST_F(DesktopActivityTest, ReviewReadsTheHistoryWithoutAddingToIt) {
    activity.RepeatLast();
    EXPECT_EQ(voice.said.back().text, "No speech yet");
    activity.OnSpeaker("one", 0);
    activity.OnSpeaker("two", 0);
    activity.OnSpeaker("three", 0);
    // New sentences leave the place at the newest, "three". Two steps back reach "one", and the
    // third has nowhere to go and stays there.
    activity.ReviewPrevious();
    activity.ReviewPrevious();
    activity.ReviewPrevious();
    EXPECT_EQ(voice.said.back().text, "one");
    activity.ReviewLast();
    EXPECT_EQ(voice.said.back().text, "three");
    activity.ReviewFirst();
    activity.ReviewNext();
    EXPECT_EQ(voice.said.back().text, "two");
    // Review speaks sentences again without storing them, so the history still holds the three
    // that came through OnSpeaker.
    EXPECT_EQ(activity.History().Size(), 3u);
    std::string clip;
    activity.SetClipboard([&](const std::string& t) { clip = t; });
    // Copies the sentence at the review place, which ReviewFirst and ReviewNext moved to "two",
    // not the newest one.
    activity.CopyCurrent();
    EXPECT_EQ(clip, "two");
}

TEST_F(DesktopActivityTest, SpeechRatesBecomeWordsPerMinute) {
    static const struct {
        float rate;
        int wpm;
    } kCases[] = {{0.5f, 88}, {1.0f, 175}, {1.5f, 263}, {2.0f, 350}, {0.1f, 80}, {9.0f, 450}};
    for (const auto& c : kCases) {
        activity.SetSpeedRate(c.rate);
        EXPECT_EQ(voice.wpm, c.wpm) << c.rate;
    }
}

TEST_F(DesktopActivityTest, SpeechVolumeMovesInStepsWithinItsRange) {
    // From step 9 the first change reaches 10 and the second has no effect. Steps 0 and 10 are the
    // ends of the range and map to volumes 0.0 and 1.0.
    activity.SetVolumeStep(9);
    activity.ChangeVolume(+1);
    activity.ChangeVolume(+1);
    EXPECT_EQ(activity.VolumeStep(), 10);
    EXPECT_FLOAT_EQ(voice.volume, 1.0f);
    activity.SetVolumeStep(-4);
    EXPECT_EQ(activity.VolumeStep(), 0);
    EXPECT_FLOAT_EQ(voice.volume, 0.0f);
}

TEST_F(DesktopActivityTest, OnlyWebAddressesReachTheOpener) {
    activity.SetOpener("true");  // a program that starts and ends
    static const struct {
        const char* url;
        bool opened;
    } kCases[] = {
        {"https://example.org/news", true}, {"http://example.org", true},
        {"file:///etc/passwd", false},      {"https://example.org/a b", false},
        {"javascript:alert(1)", false},     {"--help", false},
    };
    for (const auto& c : kCases) {
        // A new activity for each row starts with no opened address, so one accepted earlier
        // cannot hide a refusal. It also has no voice, which the activity has to accept.
        desk::DesktopActivity a(nullptr);
        a.SetOpener("true");
        a.OpenURL(c.url);
        EXPECT_EQ(a.LastOpened() == c.url, c.opened) << c.url;
    }
}

TEST_F(DesktopActivityTest, AMissingOpenerIsSpokenNotIgnored) {
    activity.SetOpener("vesk-no-such-opener");
    activity.OpenURL("https://example.org");
    // The address itself is allowed, but it counts as opened only if the program could be started.
    EXPECT_EQ(activity.LastOpened(), "");
    EXPECT_EQ(printed.back(), "No program to open web pages was found");
}

// An opener script that notes where its output went and exits with `status`.
std::string WriteOpener(const std::string& dir, int status) {
    // The status is part of the script's name and of its note's name, so the two cases never read
    // each other's files.
    const std::string script = dir + "/opener-" + std::to_string(status);
    // The unnamed stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run.
    std::ofstream(script) << "#!/bin/sh\n"
                          // Read first: the shell may hold a redirection's target on its own fd.
                          << "where=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                          << "echo \"$where\" > " << dir << "/fds-" << status << "\n"
                          << "echo 'the opener talks' ; echo 'and complains' >&2\n"
                          << "exit " << status << "\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

TEST_F(DesktopActivityTest, AnOpenerThatFailsIsSpokenAndItsOutputStaysOffTheTerminal) {
    static const struct {
        const char* name;
        int status;
        bool failSpoken;
    } kCases[] = {
        {"the page opened", 0, false},
        {"no browser took the page", 3, true},
    };
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::string dir = ::testing::TempDir() + "/vesk-opener-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    for (const auto& c : kCases) {
        desk::DesktopActivity a(nullptr);
        std::vector<std::string> lines;
        a.SetPrinter([&](const std::string& l) { lines.push_back(l); });
        a.SetOpener(WriteOpener(dir, c.status));
        a.OpenURL("https://example.org/shop");
        // Already set when the program has started, even in the case where it later exits with 3;
        // the failure is reported separately.
        ASSERT_EQ(a.LastOpened(), "https://example.org/shop") << c.name;
        // The opener is reaped once a frame; frames come until it has written its note
        // and, when it fails, until that is said (a few frames more when it does not).
        const std::string fds = dir + "/fds-" + std::to_string(c.status);
        std::string where;
        int framesAfterNote = 0;
        // At 10 ms a frame the loop gives up after about five seconds, and the expectations below
        // then report what is missing.
        for (int frame = 0; frame < 500; ++frame) {
            a.Update();
            std::ifstream in(fds);
            std::stringstream note;
            note << in.rdbuf();
            where = note.str();
            // Three line ends mean the whole note is there, one line for each standard stream; a
            // file read too early has fewer.
            const bool noted = std::count(where.begin(), where.end(), '\n') == 3;
            // A failure ends the wait as soon as a line was printed. A success goes on for 21
            // frames after the note, about 200 ms, so that a wrong message has time to appear.
            if (noted && (c.failSpoken ? !lines.empty() : ++framesAfterNote > 20)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(where, "/dev/null\n/dev/null\n/dev/null\n") << c.name;
        if (c.failSpoken) {
            EXPECT_EQ(lines, (std::vector<std::string>{"The page could not be opened"})) << c.name;
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST_F(DesktopActivityTest, APackageIsReportedWhereItLies) {
    activity.InstPack("/home/p/.local/share/vesk/sdcard/vesk/update/vesk.apk");
    EXPECT_EQ(printed.back(),
              "The new version was downloaded to "
              "/home/p/.local/share/vesk/sdcard/vesk/update/vesk.apk");
}

}  // namespace
