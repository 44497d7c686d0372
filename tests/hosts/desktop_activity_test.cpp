#include "host/desktop/desktop_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A voice that remembers what it was asked to say.
class FakeVoice : public desk::SpeechOutput {
public:
    struct Said {
        std::string text;
        bool interrupt;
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
    float volume = -1;
};

class DesktopActivityTest : public ::testing::Test {
protected:
    DesktopActivityTest() : activity(&voice) {
        activity.SetPrinter([this](const std::string& l) { printed.push_back(l); });
    }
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
    activity.OnSpeaker("two\nlines\r", 0);
    EXPECT_EQ(printed, (std::vector<std::string>{"two lines "}));
}

TEST_F(DesktopActivityTest, TheGamesVoicePausesWhileAFieldIsOpenButNothingIsLost) {
    activity.EnableTalkBack();
    EXPECT_EQ(voice.stops, 1);
    activity.OnSpeaker("Enter your name", 0);
    activity.EchoTyped("A");
    EXPECT_EQ(voice.said, (std::vector<FakeVoice::Said>{{"A", true}}));
    activity.DisableTalkBack();
    activity.RepeatLast();  // the sentence said while the field was open can be heard
    EXPECT_EQ(voice.said.back(), (FakeVoice::Said{"Enter your name", true}));
}

TEST_F(DesktopActivityTest, ASecretFieldIsEchoedAsStarsAndNeverItsCharacters) {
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
        voice.said.clear();
        printed.clear();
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
    activity.ReviewPrevious();
    activity.ReviewPrevious();
    activity.ReviewPrevious();
    EXPECT_EQ(voice.said.back().text, "one");
    activity.ReviewLast();
    EXPECT_EQ(voice.said.back().text, "three");
    activity.ReviewFirst();
    activity.ReviewNext();
    EXPECT_EQ(voice.said.back().text, "two");
    EXPECT_EQ(activity.History().Size(), 3u);
    std::string clip;
    activity.SetClipboard([&](const std::string& t) { clip = t; });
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
        desk::DesktopActivity a(nullptr);
        a.SetOpener("true");
        a.OpenURL(c.url);
        EXPECT_EQ(a.LastOpened() == c.url, c.opened) << c.url;
    }
}

TEST_F(DesktopActivityTest, AMissingOpenerIsSpokenNotIgnored) {
    activity.SetOpener("vesk-no-such-opener");
    activity.OpenURL("https://example.org");
    EXPECT_EQ(activity.LastOpened(), "");
    EXPECT_EQ(printed.back(), "No program to open web pages was found");
}

TEST_F(DesktopActivityTest, APackageIsReportedWhereItLies) {
    activity.InstPack("/home/p/.local/share/vesk/sdcard/vesk/update/vesk.apk");
    EXPECT_EQ(printed.back(),
              "The new version was downloaded to "
              "/home/p/.local/share/vesk/sdcard/vesk/update/vesk.apk");
}

}  // namespace
