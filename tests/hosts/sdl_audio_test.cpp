#include "engine/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/headless/headless.h"

namespace {

// The mixer on SDL's dummy sound driver: the voice channel's queue without a sound card.
class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!audio.Open()) GTEST_SKIP() << "no SDL audio";
    }
    // A second of a quiet tone: long enough to still play when the next one comes.
    static std::vector<int16_t> Sentence() { return std::vector<int16_t>(22050, 100); }
    engine::HeadlessEngine engine;  // the director resolves file names
    engine::SdlAudio audio;
};

TEST_F(SdlAudioTest, AQueuedSentenceWaitsAndAnInterruptingOneDropsTheQueue) {
    audio.PlayVoice(Sentence(), 22050, true);
    EXPECT_TRUE(audio.IsVoicePlaying());
    audio.PlayVoice(Sentence(), 22050, false);
    audio.PlayVoice(Sentence(), 22050, false);
    EXPECT_EQ(audio.QueuedVoices(), 2u);
    audio.Update();  // the first still plays: nothing moves on
    EXPECT_EQ(audio.QueuedVoices(), 2u);
    audio.PlayVoice(Sentence(), 22050, true);
    EXPECT_EQ(audio.QueuedVoices(), 0u);
    EXPECT_TRUE(audio.IsVoicePlaying());
    audio.StopVoice();
    EXPECT_FALSE(audio.IsVoicePlaying());
}

TEST_F(SdlAudioTest, MissingSoundsAreSkippedAndVolumesAreClamped) {
    EXPECT_EQ(audio.PlayEffect("sound/none.ogg", false, 1, 0, 1), 0u);
    audio.PlayBackgroundMusic("sound/none.ogg", true);
    EXPECT_FALSE(audio.IsBackgroundMusicPlaying());
    audio.SetEffectsVolume(3);
    audio.SetBackgroundMusicVolume(-1);
    audio.SetVoiceVolume(0.5f);
    EXPECT_FLOAT_EQ(audio.GetEffectsVolume(), 1);
    EXPECT_FLOAT_EQ(audio.GetBackgroundMusicVolume(), 0);
    EXPECT_FLOAT_EQ(audio.GetVoiceVolume(), 0.5f);
}

}  // namespace
