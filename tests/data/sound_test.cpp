// The sound wrappers on the headless audio engine: the volume steps and the settings
// that switch music and effects off.
#include "data/sound.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/save.h"
#include "engine/headless/headless.h"
#include "tests/data/data_test_support.h"

namespace {

using engine::HeadlessAudio;

// The wrappers find the running engine by themselves, so a HeadlessEngine member is all they need.
// It records each audio call, and the tests read that record.
class SoundTest : public ::testing::Test {
protected:
    // Settings are static, so steps set by one test would otherwise carry over into the next.
    void SetUp() override { CSave::Reset(); }
    void TearDown() override { CSave::Reset(); }
    // Changes the settings in memory only. The wrappers read them from there, so no save is
    // needed.
    void SetSteps(int music, int effects) {
        CSave::get()["music"] = music;
        CSave::get()["soundEffect"] = effects;
    }
    // Reduces the recorded calls to their names, in call order, for tests that care about the
    // sequence rather than the arguments.
    std::vector<std::string> Ops() const {
        std::vector<std::string> ops;
        for (const auto& c : engine_.audio().Calls()) ops.push_back(c.op);
        return ops;
    }

    vesk_test::TempDataFolder folder_;
    engine::HeadlessEngine engine_;
};

TEST_F(SoundTest, StepsSelectTheirVolumes) {
    // The steps are not evenly spaced: 3 to 4 goes from 0.4 to 0.7, while 2 to 3 adds only 0.1.
    // The volume is looked up, not computed from the step.
    static const struct {
        int step;
        float volume;
    } kCases[] = {{0, 0.0f}, {1, 0.1f}, {2, 0.3f}, {3, 0.4f}, {4, 0.7f}, {5, 1.0f}};
    for (const auto& c : kCases) {
        EXPECT_FLOAT_EQ(VolumeForStep(c.step), c.volume) << "step " << c.step;
    }
    // A step from a damaged settings file stays inside the table.
    EXPECT_FLOAT_EQ(VolumeForStep(6), 1.0f);
    EXPECT_FLOAT_EQ(VolumeForStep(-3), 0.0f);
}

TEST_F(SoundTest, AnEffectPlaysOnceAtUnitPitchAndGainThenSetsTheEffectsVolume) {
    // Starts at 1 because with step 0 the effect is not played at all and there would be no calls
    // to inspect.
    for (int step = 1; step <= 5; ++step) {
        SetSteps(2, step);
        // Drops the calls of the previous step so that indexes 0 and 1 below belong to this one.
        engine_.audio().Clear();
        PlaySound("sound/onclick.ogg");
        const auto& calls = engine_.audio().Calls();
        // An ASSERT, since the lines below index the list and would read past its end if a call
        // were missing.
        ASSERT_EQ(calls.size(), 2u) << "step " << step;
        EXPECT_EQ(calls[0].op, "PlayEffect");
        EXPECT_EQ(calls[0].file, "sound/onclick.ogg");
        EXPECT_FALSE(calls[0].loop);
        EXPECT_FLOAT_EQ(calls[0].pitch, 1.0f);
        EXPECT_FLOAT_EQ(calls[0].pan, 0.0f);
        // The gain stays at 1 for every step; loudness comes only from the effects volume set in
        // the second call.
        EXPECT_FLOAT_EQ(calls[0].gain, 1.0f);
        EXPECT_EQ(calls[1].op, "SetEffectsVolume");
        EXPECT_FLOAT_EQ(calls[1].volume, VolumeForStep(step)) << "step " << step;
    }
}

TEST_F(SoundTest, MusicStartsLoopingAsAskedThenSetsTheMusicVolume) {
    // The two steps differ on purpose: music step 4 gives 0.7, whereas reading the effects setting
    // by mistake would give 0.3.
    SetSteps(4, 2);
    PlayMusic("sound/bkground3.ogg", true);
    EXPECT_EQ(engine_.audio().GetMusicState(), HeadlessAudio::MusicState::kPlaying);
    EXPECT_EQ(engine_.audio().GetMusicFile(), "sound/bkground3.ogg");
    EXPECT_TRUE(engine_.audio().IsMusicLooping());
    EXPECT_FLOAT_EQ(engine_.audio().GetBackgroundMusicVolume(), 0.7f);
    EXPECT_EQ(Ops(), (std::vector<std::string>{"PlayBackgroundMusic", "SetBackgroundMusicVolume"}));
}

// Which wrappers reach the audio engine for a setting on (step 3) or off (0).
TEST_F(SoundTest, EachWrapperActsOnlyUnderItsGuard) {
    // Two rows run against the rest: StopBackgroundMusic and PauseAllEffects act only while their
    // setting is off. Changing either guard to match the others would alter what happens when
    // music is switched off or the game goes to the background.
    static const struct {
        const char* name;
        std::function<void()> call;
        bool music;  // guarded by "music", else by "soundEffect"
        bool actsWhenOn;
        bool actsWhenOff;
    } kCases[] = {
        {"PlaySound", [] { PlaySound("sound/chose.ogg"); }, false, true, false},
        {"PlayMusic", [] { PlayMusic("sound/bkground3.ogg", true); }, true, true, false},
        {"PauseBackgroundMusic", [] { PauseBackgroundMusic(); }, true, true, false},
        {"ResumeBackgroundMusic", [] { ResumeBackgroundMusic(); }, true, true, false},
        {"StopBackgroundMusic", [] { StopBackgroundMusic(); }, true, false, true},
        {"PauseAllEffects", [] { PauseAllEffects(); }, false, false, true},
        {"ResumeAllEffects", [] { ResumeAllEffects(); }, false, true, false},
        {"StopAllEffects", [] { StopAllEffects(); }, false, true, false},
    };
    for (const auto& c : kCases) {
        for (bool on : {true, false}) {
            // Only the guarding setting changes; the other one is on.
            SetSteps(c.music ? (on ? 3 : 0) : 3, c.music ? 3 : (on ? 3 : 0));
            engine_.audio().Clear();
            c.call();
            // Any recorded call counts as acting, so this test shows whether a wrapper reached the
            // engine, not what it asked for.
            const bool acted = !engine_.audio().Calls().empty();
            EXPECT_EQ(acted, on ? c.actsWhenOn : c.actsWhenOff)
                << c.name << (on ? " with its setting on" : " with its setting off");
        }
    }
}

TEST_F(SoundTest, SwitchingMusicOffThenStoppingSilencesIt) {
    // The settings panel stores 0 first and then calls the stop.
    SetSteps(3, 3);
    PlayMusic("sound/bkground3.ogg", true);
    // With music at step 3 this stop is ignored and the track keeps playing.
    StopBackgroundMusic();
    EXPECT_EQ(engine_.audio().GetMusicState(), HeadlessAudio::MusicState::kPlaying);
    // The 0 has to be stored before the stop; in the other order the guard would swallow the call
    // and the music would go on.
    SetSteps(0, 3);
    StopBackgroundMusic();
    EXPECT_EQ(engine_.audio().GetMusicState(), HeadlessAudio::MusicState::kStopped);
}

TEST_F(SoundTest, GoingToTheBackgroundPausesMusicButLetsPlayingEffectsFinish) {
    SetSteps(3, 3);
    PlayMusic("sound/bkground3.ogg", true);
    PlaySound("sound/onclick.ogg");
    // With both settings on, the music pause goes through and the effects pause does nothing,
    // which lets a sound already started run to its end.
    PauseBackgroundMusic();
    PauseAllEffects();
    EXPECT_EQ(engine_.audio().GetMusicState(), HeadlessAudio::MusicState::kPaused);
    EXPECT_FALSE(engine_.audio().EffectsPaused());
    // The music must go from paused back to playing, so the resume has to pass the same guard as
    // the pause.
    ResumeBackgroundMusic();
    ResumeAllEffects();
    EXPECT_EQ(engine_.audio().GetMusicState(), HeadlessAudio::MusicState::kPlaying);
}

// A plain TEST, because the fixture would start an engine. The folder gives the settings somewhere
// to live, and the check is simply that the calls return.
TEST(SoundWithoutEngine, TheWrappersDoNothingWhenNoEngineRuns) {
    vesk_test::TempDataFolder folder;
    CSave::Reset();
    // Stops the test if an engine is still registered, since the calls below would then prove
    // nothing.
    ASSERT_EQ(engine::Director::Get(), nullptr);
    PlaySound("sound/onclick.ogg");
    PlayMusic("sound/bkground3.ogg", true);
    StopAllEffects();
    CSave::Reset();
}

}  // namespace
