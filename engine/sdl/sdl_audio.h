// The audio engine on SDL2_mixer: effects on the mixer's channels, the one music track,
// and a voice channel of its own for synthesised speech (a sentence can be cut off at
// once or queued behind the one that plays) with its own volume. Owns the loaded sounds;
// main thread only (the mixer's own thread never calls back into this).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

class SdlAudio : public AudioEngine {
public:
    SdlAudio() = default;
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the sound device; false (and every call a no-op) when there is none.
    bool Open();
    void Close();
    bool IsOpen() const { return open_; }

    unsigned PlayEffect(const std::string& file, bool loop, float pitch, float pan,
                        float gain) override;
    void PreloadEffect(const std::string& file) override;
    void StopEffect(unsigned id) override;
    void PauseAllEffects() override;
    void ResumeAllEffects() override;
    void StopAllEffects() override;
    void SetEffectsVolume(float volume) override;
    float GetEffectsVolume() const override { return effectsVolume_; }
    void PlayBackgroundMusic(const std::string& file, bool loop) override;
    void PauseBackgroundMusic() override;
    void ResumeBackgroundMusic() override;
    void StopBackgroundMusic() override;
    bool IsBackgroundMusicPlaying() const override;
    void SetBackgroundMusicVolume(float volume) override;
    float GetBackgroundMusicVolume() const override { return musicVolume_; }

    // The voice: mono 16-bit samples at `rate` Hz. interrupt stops the sentence that plays
    // and drops the queue; otherwise the sentence waits its turn.
    void PlayVoice(std::vector<int16_t> samples, int rate, bool interrupt);
    void StopVoice();
    void SetVoiceVolume(float volume);
    float GetVoiceVolume() const { return voiceVolume_; }
    bool IsVoicePlaying() const;
    size_t QueuedVoices() const { return voiceQueue_.size(); }
    // Starts the next queued sentence when the voice is free; called once a frame.
    void Update();

private:
    struct Voice {
        std::vector<uint8_t> bytes;  // in the mixer's format
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* LoadChunk(const std::string& file);
    bool Convert(const std::vector<int16_t>& samples, int rate, std::vector<uint8_t>& out);
    void StartVoice(Voice voice);
    void ReleaseVoice(Voice& voice);
    void ApplyEffectVolume(int channel, float gain);

    bool open_ = false;
    int mixRate_ = 0;
    uint16_t mixFormat_ = 0;
    int mixChannels_ = 0;
    std::map<std::string, Mix_Chunk*> chunks_;
    struct Playing {
        int channel = -1;
        float gain = 1;
    };
    std::map<unsigned, Playing> effects_;
    unsigned nextId_ = 1;
    Mix_Music* music_ = nullptr;
    bool musicPaused_ = false;
    float effectsVolume_ = 1;
    float musicVolume_ = 1;
    float voiceVolume_ = 1;
    Voice voice_;
    std::deque<Voice> voiceQueue_;
};

}  // namespace engine
