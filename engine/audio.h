// The audio engine: short sound effects that may overlap, and one background music track.
// Volumes are 0..1, one for all effects and one for the music. Main thread only.
#pragma once

#include <string>

namespace engine {

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // Plays an effect and answers its id (0 when it could not be played).
    // pitch 1 is the recorded speed, pan -1..1 (0 centre), gain 0..1.
    virtual unsigned PlayEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                                float pan = 0.0f, float gain = 1.0f) = 0;
    virtual void PreloadEffect(const std::string& file) = 0;
    virtual void StopEffect(unsigned id) = 0;
    virtual void PauseAllEffects() = 0;
    virtual void ResumeAllEffects() = 0;
    virtual void StopAllEffects() = 0;
    virtual void SetEffectsVolume(float volume) = 0;
    virtual float GetEffectsVolume() const = 0;

    // Starting music replaces the track that plays.
    virtual void PlayBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void PauseBackgroundMusic() = 0;
    virtual void ResumeBackgroundMusic() = 0;
    virtual void StopBackgroundMusic() = 0;
    virtual bool IsBackgroundMusicPlaying() const = 0;
    virtual void SetBackgroundMusicVolume(float volume) = 0;
    virtual float GetBackgroundMusicVolume() const = 0;
};

}  // namespace engine
