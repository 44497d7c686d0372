/*
 * Checks how desktop speech becomes sound and how SDL keys become engine keys. Say cuts a text
 * into sentences, hands the first to a PcmSink at once and keeps the rest waiting for Update. A
 * recording sink stands where the sound device would, so the two speech tests can read the length,
 * rate and interrupt flag of what was made.
 */
#include <gtest/gtest.h>

#include "engine/sdl/sdl_engine.h"
#include "host/desktop/espeak_speech.h"

namespace {

// A sink that keeps what espeak-ng made.
class CaptureSink : public desk::PcmSink {
public:
    void PlayVoice(std::vector<int16_t> samples, int rate, bool interrupt) override {
        played.push_back({samples.size(), rate, interrupt});
    }
    void StopVoice() override { ++stops; }
    void SetVoiceVolume(float v) override { volume = v; }
    struct Played {
        size_t samples;
        int rate;
        bool interrupt;
    };
    std::vector<Played> played;
    int stops = 0;
    float volume = -1;
};

TEST(EspeakSpeech, SynthesisesInTheProcessAndPassesTheModeOn) {
    CaptureSink sink;
    desk::EspeakSpeech speech(&sink);
    if (!speech.Ready()) GTEST_SKIP() << "espeak-ng has no voice data here";
    speech.Say("Welcome to the lobby", true);
    speech.Say("Three players are here", false);
    ASSERT_EQ(sink.played.size(), 2u);
    // More than a quarter of a second of sound: an empty or badly cut synthesis would fall short.
    EXPECT_GT(sink.played[0].samples, static_cast<size_t>(speech.SampleRate() / 4));
    EXPECT_EQ(sink.played[0].rate, speech.SampleRate());
    EXPECT_TRUE(sink.played[0].interrupt);
    EXPECT_FALSE(sink.played[1].interrupt);
    // A faster rate says the same in fewer samples.
    speech.SetWordsPerMinute(350);
    const size_t fast = speech.Synthesise("Welcome to the lobby").size();
    EXPECT_LT(fast, sink.played[0].samples);
    // Nothing to say still stops the sentence that was playing when it interrupts.
    speech.Say("", true);
    // One stop in all: the interrupting Say at the top reached the sink through PlayVoice's flag,
    // without a StopVoice.
    EXPECT_EQ(sink.stops, 1);
}

TEST(EspeakSpeech, ALongTextStartsAfterItsFirstSentenceAndAnInterruptDropsTheRest) {
    CaptureSink sink;
    desk::EspeakSpeech speech(&sink);
    if (!speech.Ready()) GTEST_SKIP() << "espeak-ng has no voice data here";
    speech.Say("You won. The wolf runs away. You gain ten gold.", true);
    ASSERT_EQ(sink.played.size(), 1u);
    // Three sentences in the text: the first is already in the sink, two wait.
    EXPECT_EQ(speech.WaitingSentences(), 2u);
    speech.Say("Your turn.", false);  // queued behind the waiting sentences
    EXPECT_EQ(speech.WaitingSentences(), 3u);
    // One Update hands over one sentence. It must not interrupt, though its text came with an
    // interrupting Say, or it would cut off the sentence before it.
    speech.Update();
    ASSERT_EQ(sink.played.size(), 2u);
    EXPECT_FALSE(sink.played[1].interrupt);
    speech.Say("Menu", true);
    EXPECT_EQ(speech.WaitingSentences(), 0u);
    EXPECT_TRUE(sink.played.back().interrupt);
}

TEST(SplitSentences, CutsAfterSentenceEnds) {
    static const struct {
        const char* name;
        const char* text;
        std::vector<std::string> pieces;
    } kCases[] = {
        {"one", "Hello", {"Hello"}},
        {"two", "Hi. Go on", {"Hi. ", "Go on"}},
        {"question and cry", "Ready? Go! Now", {"Ready? ", "Go! ", "Now"}},
        {"no space after the stop", "3.5 gold", {"3.5 gold"}},
        {"line break", "a\nb", {"a\n", "b"}},
        {"full-width stop",
         "\xE4\xBD\xA0\xE3\x80\x82\xE5\xA5\xBD",
         {"\xE4\xBD\xA0\xE3\x80\x82", "\xE5\xA5\xBD"}},
        {"only spaces", "   ", {}},
        {"trailing stop", "End. ", {"End. "}},
    };
    // A piece keeps its stop and the space or line break after it, so nothing is lost at a cut.
    // The stop in "3.5" has no space after it and does not cut; the full-width stop cuts without
    // one.
    for (const auto& c : kCases) EXPECT_EQ(desk::SplitSentences(c.text), c.pieces) << c.name;
}

// Two keys may share one code: Escape and Backspace both become Back. Caps Lock gives kKeyNone.
TEST(MapSdlKey, GivesTheEngineCodesMenusAndFieldsReactTo) {
    static const struct {
        SDL_Keycode sdl;
        engine::KeyCode code;
    } kCases[] = {
        {SDLK_DOWN, engine::kKeyDownArrow},
        {SDLK_RETURN, engine::kKeyKpEnter},
        {SDLK_HOME, engine::kKeyKpHome},
        {SDLK_ESCAPE, engine::kKeyBack},
        {SDLK_BACKSPACE, engine::kKeyBack},
        {SDLK_END, engine::kKeyEnd},
        {SDLK_a, engine::kKeyA},
        {SDLK_z, engine::kKeyZ},
        {SDLK_9, engine::kKey9},
        {SDLK_F12, engine::kKeyF12},
        {SDLK_CAPSLOCK, engine::kKeyNone},
    };
    for (const auto& c : kCases) EXPECT_EQ(engine::MapSdlKey(c.sdl), c.code) << c.sdl;
}

}  // namespace
