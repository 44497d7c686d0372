/*
 * Plays effects, one music track and queued speech through SDL2_mixer. Effects are loaded once per
 * file name, put on a free mixer channel and tracked by id so they can be stopped or have their
 * volume changed later. Speech arrives as raw samples, is converted to the device's format and
 * waits in a queue that Update drains as each sentence ends. Open must succeed before anything
 * sounds, but volumes set earlier are kept and applied later.
 */
#include "engine/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>

#include "engine/director.h"
#include "net/log.h"

namespace engine {

namespace {

constexpr int kVoiceChannel = 0;  // reserved: effects never take it
constexpr int kChannels = 16;

// Maps 0..1 to the mixer's integer scale of 0..128, rounding to nearest: 0.7 gives 89.6 + 0.5, cut
// to 90.
int MixVolume(float v) {
    return std::clamp(static_cast<int>(v * MIX_MAX_VOLUME + 0.5f), 0, MIX_MAX_VOLUME);
}

// With no director the path is empty, which callers treat like a missing file.
std::string Resolve(const std::string& file) {
    Director* d = Director::Get();
    return d ? d->Files().FullPathForFilename(file) : std::string();
}

}  // namespace

SdlAudio::~SdlAudio() {
    Close();
}

bool SdlAudio::Open() {
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        OutLogA(NetE::kNetLog, "no sound: %s", SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        OutLogA(NetE::kNetLog, "no sound device: %s", Mix_GetError());
        return false;
    }
    // The device may run at another rate or channel count than requested, so Convert works from
    // these values.
    Mix_QuerySpec(&mixRate_, &mixFormat_, &mixChannels_);
    Mix_AllocateChannels(kChannels);
    // Keeps channel 0 out of the search that Mix_PlayChannel(-1) makes for a free channel.
    Mix_ReserveChannels(1);
    open_ = true;
    return true;
}

void SdlAudio::Close() {
    if (!open_) return;
    // Playback stops first, then sounds are freed, and the mixer closes last. open_ stays true
    // until the end because ReleaseVoice halts its channel only while it is set.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    ReleaseVoice(voice_);
    for (Voice& v : voiceQueue_) ReleaseVoice(v);
    voiceQueue_.clear();
    for (auto& [name, chunk] : chunks_) {
        if (chunk) Mix_FreeChunk(chunk);
    }
    chunks_.clear();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    open_ = false;
}

// [SECTION] Effects

Mix_Chunk* SdlAudio::LoadChunk(const std::string& file) {
    // A null entry counts as found, so a file that failed to load returns null here without
    // touching the disk.
    auto it = chunks_.find(file);
    if (it != chunks_.end()) return it->second;
    const std::string path = Resolve(file);
    Mix_Chunk* chunk = path.empty() ? nullptr : Mix_LoadWAV(path.c_str());
    if (chunk == nullptr) OutLogA(NetE::kNetLog, "sound %s not playable", file.c_str());
    chunks_[file] = chunk;  // a missing sound is not looked for again every time
    return chunk;
}

// The master volume multiplies the effect's own gain: 0.5 and 0.5 give 32 of 128.
void SdlAudio::ApplyEffectVolume(int channel, float gain) {
    Mix_Volume(channel, MixVolume(effectsVolume_ * std::clamp(gain, 0.0f, 1.0f)));
}

unsigned SdlAudio::PlayEffect(const std::string& file, bool loop, float pitch, float pan,
                              float gain) {
    (void)pitch;  // the mixer plays at the recorded speed
    if (!open_) return 0;
    Mix_Chunk* chunk = LoadChunk(file);
    if (chunk == nullptr) return 0;
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    // With every unreserved channel busy the effect is dropped; 0 is never a valid id, since ids
    // start at 1.
    if (channel < 0) return 0;
    // A channel keeps its volume from the effect before, so it is set anew for each one.
    ApplyEffectVolume(channel, gain);
    const float p = std::clamp(pan, -1.0f, 1.0f);
    // Panning only lowers the far side: pan 0.5 gives left 127 and right 255, pan 0 leaves both at
    // 255.
    Mix_SetPanning(channel, static_cast<uint8_t>(255 * std::min(1.0f, 1 - p)),
                   static_cast<uint8_t>(255 * std::min(1.0f, 1 + p)));
    // A channel that was reused no longer belongs to the effect that had it.
    for (auto it = effects_.begin(); it != effects_.end();) {
        it = it->second.channel == channel ? effects_.erase(it) : std::next(it);
    }
    const unsigned id = nextId_++;
    effects_[id] = Playing{channel, gain};
    return id;
}

void SdlAudio::PreloadEffect(const std::string& file) {
    if (open_) LoadChunk(file);
}

void SdlAudio::StopEffect(unsigned id) {
    // An effect that ended by itself stays listed until its channel is reused, so halting it here
    // does no harm to a newer effect.
    auto it = effects_.find(id);
    if (it == effects_.end()) return;
    Mix_HaltChannel(it->second.channel);
    effects_.erase(it);
}

void SdlAudio::PauseAllEffects() {
    if (!open_) return;
    // Starts at 1 so that speech goes on while effects are paused.
    for (int c = 1; c < kChannels; ++c) Mix_Pause(c);
}

void SdlAudio::ResumeAllEffects() {
    if (!open_) return;
    for (int c = 1; c < kChannels; ++c) Mix_Resume(c);
}

void SdlAudio::StopAllEffects() {
    if (!open_) return;
    for (int c = 1; c < kChannels; ++c) Mix_HaltChannel(c);
    effects_.clear();
}

void SdlAudio::SetEffectsVolume(float volume) {
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
    if (!open_) return;
    for (const auto& [id, p] : effects_) ApplyEffectVolume(p.channel, p.gain);
}

// [SECTION] Music

void SdlAudio::PlayBackgroundMusic(const std::string& file, bool loop) {
    if (!open_) return;
    StopBackgroundMusic();
    const std::string path = Resolve(file);
    music_ = path.empty() ? nullptr : Mix_LoadMUS(path.c_str());
    if (music_ == nullptr) {
        OutLogA(NetE::kNetLog, "music %s not playable", file.c_str());
        return;
    }
    Mix_VolumeMusic(MixVolume(musicVolume_));
    // For music a count of 1 plays once, whereas Mix_PlayChannel counts extra repeats and takes 0
    // for that.
    Mix_PlayMusic(music_, loop ? -1 : 1);
    musicPaused_ = false;
}

void SdlAudio::PauseBackgroundMusic() {
    if (!open_ || music_ == nullptr) return;
    Mix_PauseMusic();
    musicPaused_ = true;
}

void SdlAudio::ResumeBackgroundMusic() {
    if (!open_ || music_ == nullptr) return;
    Mix_ResumeMusic();
    musicPaused_ = false;
}

void SdlAudio::StopBackgroundMusic() {
    if (!open_) return;
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
    musicPaused_ = false;
}

bool SdlAudio::IsBackgroundMusicPlaying() const {
    // The mixer still reports paused music as playing, hence the separate flag.
    return open_ && music_ != nullptr && !musicPaused_ && Mix_PlayingMusic() != 0;
}

void SdlAudio::SetBackgroundMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    if (open_) Mix_VolumeMusic(MixVolume(musicVolume_));
}

// [SECTION] Voice

bool SdlAudio::Convert(const std::vector<int16_t>& samples, int rate, std::vector<uint8_t>& out) {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, rate, mixFormat_,
                          static_cast<uint8_t>(mixChannels_), mixRate_) < 0) {
        return false;
    }
    const size_t inBytes = samples.size() * sizeof(int16_t);
    // SDL converts in place, so the buffer must hold the largest intermediate size, len_mult times
    // the input. The final resize trims it to the real length.
    out.assign(inBytes * static_cast<size_t>(cvt.len_mult), 0);
    std::memcpy(out.data(), samples.data(), inBytes);
    cvt.buf = out.data();
    cvt.len = static_cast<int>(inBytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return false;
    out.resize(cvt.needed ? static_cast<size_t>(cvt.len_cvt) : inBytes);
    return true;
}

void SdlAudio::PlayVoice(std::vector<int16_t> samples, int rate, bool interrupt) {
    if (!open_ || rate <= 0) return;
    if (interrupt) StopVoice();
    Voice v;
    if (samples.empty() || !Convert(samples, rate, v.bytes)) return;
    // A waiting queue also counts as busy: between the end of one sentence and the next Update, a
    // new one must not overtake those already waiting.
    if (IsVoicePlaying() || !voiceQueue_.empty()) {
        voiceQueue_.push_back(std::move(v));
        return;
    }
    StartVoice(std::move(v));
}

void SdlAudio::StartVoice(Voice v) {
    ReleaseVoice(voice_);
    voice_ = std::move(v);
    // The chunk borrows the bytes, which stay in voice_ until the sentence is released.
    voice_.chunk =
        Mix_QuickLoad_RAW(voice_.bytes.data(), static_cast<uint32_t>(voice_.bytes.size()));
    if (voice_.chunk == nullptr) return;
    Mix_Volume(kVoiceChannel, MixVolume(voiceVolume_));
    Mix_PlayChannel(kVoiceChannel, voice_.chunk, 0);
}

void SdlAudio::ReleaseVoice(Voice& v) {
    if (v.chunk != nullptr) {
        // The channel must stop reading before the chunk and its bytes go. Queued sentences have
        // no chunk yet, so dropping them leaves the playing one alone.
        if (open_) Mix_HaltChannel(kVoiceChannel);
        Mix_FreeChunk(v.chunk);
        v.chunk = nullptr;
    }
    v.bytes.clear();
}

void SdlAudio::StopVoice() {
    if (!open_) return;
    voiceQueue_.clear();
    ReleaseVoice(voice_);
}

void SdlAudio::SetVoiceVolume(float volume) {
    voiceVolume_ = std::clamp(volume, 0.0f, 1.0f);
    if (open_) Mix_Volume(kVoiceChannel, MixVolume(voiceVolume_));
}

bool SdlAudio::IsVoicePlaying() const {
    return open_ && voice_.chunk != nullptr && Mix_Playing(kVoiceChannel) != 0;
}

void SdlAudio::Update() {
    if (!open_ || IsVoicePlaying()) return;
    if (voice_.chunk != nullptr) ReleaseVoice(voice_);
    if (voiceQueue_.empty()) return;
    Voice next = std::move(voiceQueue_.front());
    voiceQueue_.pop_front();
    StartVoice(std::move(next));
}

}  // namespace engine
