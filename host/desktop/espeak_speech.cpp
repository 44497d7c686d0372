#include "host/desktop/espeak_speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cassert>

#include "net/log.h"

namespace desk {

namespace {

// espeak-ng calls back with each piece of sound; the text's buffer rides in user_data.
int CollectSamples(short* wav, int count, espeak_EVENT* events) {
    if (wav == nullptr || count <= 0 || events == nullptr) return 0;
    auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
    if (out != nullptr) out->insert(out->end(), wav, wav + count);
    return 0;
}

}  // namespace

int WordsPerMinuteForRate(float rate) {
    const int wpm = static_cast<int>(175 * rate + 0.5f);
    return std::clamp(wpm, 80, 450);
}

EspeakSpeech::EspeakSpeech(PcmSink* sink, const std::string& voice) : sink_(sink) {
    const espeak_AUDIO_OUTPUT mode = sink_ ? AUDIO_OUTPUT_SYNCHRONOUS : AUDIO_OUTPUT_PLAYBACK;
    rate_ = espeak_Initialize(mode, 200, nullptr, 0);
    if (rate_ <= 0) {
        OutLogA(NetE::kNetLog, "espeak-ng did not start (%d)", rate_);
        rate_ = 0;
        return;
    }
    if (sink_) espeak_SetSynthCallback(CollectSamples);
    const std::string name = voice.empty() ? "en" : voice;
    if (espeak_SetVoiceByName(name.c_str()) != EE_OK) espeak_SetVoiceByName("en");
}

EspeakSpeech::~EspeakSpeech() {
    if (rate_ > 0) {
        espeak_Cancel();
        espeak_Terminate();
    }
}

std::vector<int16_t> EspeakSpeech::Synthesise(const std::string& text) {
    std::vector<int16_t> samples;
    if (!Ready() || sink_ == nullptr || text.empty()) return samples;
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                 &samples);
    return samples;
}

void EspeakSpeech::Say(const std::string& text, bool interrupt) {
    if (!Ready()) return;
    if (sink_ == nullptr) {
        if (interrupt) espeak_Cancel();
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     nullptr);
        return;
    }
    std::vector<int16_t> samples = Synthesise(text);
    if (samples.empty()) {
        if (interrupt) sink_->StopVoice();
        return;
    }
    sink_->PlayVoice(std::move(samples), rate_, interrupt);
}

void EspeakSpeech::Stop() {
    if (!Ready()) return;
    if (sink_) {
        sink_->StopVoice();
    } else {
        espeak_Cancel();
    }
}

void EspeakSpeech::SetWordsPerMinute(int wpm) {
    if (Ready()) espeak_SetParameter(espeakRATE, std::clamp(wpm, 80, 450), 0);
}

void EspeakSpeech::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (!Ready()) return;
    if (sink_) {
        sink_->SetVoiceVolume(volume_);
    } else {
        espeak_SetParameter(espeakVOLUME, static_cast<int>(volume_ * 100), 0);
    }
}

}  // namespace desk
