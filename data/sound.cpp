/*
 * Plays, pauses and stops music and effects through the engine, subject to the volume steps in the
 * settings. Each wrapper first fetches the audio engine and then reads its step afresh, so a
 * changed setting counts from the next call. The play functions also turn the step into a volume.
 */
#include "data/sound.h"

#include "data/save.h"
#include "engine/director.h"
#include "net/json_safe.h"

namespace {

constexpr float kVolumes[] = {0.0f, 0.1f, 0.3f, 0.4f, 0.7f, 1.0f};
// Derived from the table, so the clamp in VolumeForStep follows when a step is added.
constexpr int kSteps = sizeof(kVolumes) / sizeof(kVolumes[0]);

int MusicStep() {
    return NetE::JInt(CSave::get(), "music");
}
int EffectStep() {
    return NetE::JInt(CSave::get(), "soundEffect");
}

engine::AudioEngine* AudioOrNull() {
    engine::Director* d = engine::Director::Get();
    return d != nullptr ? &d->Audio() : nullptr;
}

}  // namespace

float VolumeForStep(int step) {
    // The step comes from the settings file; it must not index past the table.
    if (step < 0) step = 0;
    // A stored 9 becomes 5 and gives 1.0; a stored -1 became 0 above and gives 0.0.
    if (step >= kSteps) step = kSteps - 1;
    return kVolumes[step];
}

void PlaySound(const char* file) {
    engine::AudioEngine* audio = AudioOrNull();
    if (audio == nullptr || file == nullptr) return;
    // Read once, so the off test and the volume below use the same step.
    const int step = EffectStep();
    if (step == 0) return;
    audio->PlayEffect(file, false, 1.0f, 0.0f, 1.0f);
    audio->SetEffectsVolume(VolumeForStep(step));
}

void PlayMusic(const char* file, bool loop) {
    engine::AudioEngine* audio = AudioOrNull();
    if (audio == nullptr || file == nullptr) return;
    const int step = MusicStep();
    if (step == 0) return;
    audio->PlayBackgroundMusic(file, loop);
    audio->SetBackgroundMusicVolume(VolumeForStep(step));
}

void PauseBackgroundMusic() {
    engine::AudioEngine* audio = AudioOrNull();
    // The null test comes first, so without an engine the settings are not even loaded.
    if (audio != nullptr && MusicStep() != 0) audio->PauseBackgroundMusic();
}

void ResumeBackgroundMusic() {
    engine::AudioEngine* audio = AudioOrNull();
    if (audio != nullptr && MusicStep() != 0) audio->ResumeBackgroundMusic();
}

void StopBackgroundMusic() {
    engine::AudioEngine* audio = AudioOrNull();
    if (audio != nullptr && MusicStep() == 0) audio->StopBackgroundMusic();
}

void PauseAllEffects() {
    engine::AudioEngine* audio = AudioOrNull();
    if (audio != nullptr && EffectStep() == 0) audio->PauseAllEffects();
}

void ResumeAllEffects() {
    engine::AudioEngine* audio = AudioOrNull();
    if (audio != nullptr && EffectStep() != 0) audio->ResumeAllEffects();
}

void StopAllEffects() {
    engine::AudioEngine* audio = AudioOrNull();
    if (audio != nullptr && EffectStep() != 0) audio->StopAllEffects();
}
