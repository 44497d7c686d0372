/*
 * Speaks text through espeak-ng in one of two ways, fixed by whether a sink was given. With a
 * sink, Say cuts the text into sentences, synthesises the first at once and leaves the rest in
 * waiting_, from which each Update call takes one more; the samples gather in a local buffer
 * through CollectSamples and go to the sink. Without a sink the whole text goes to espeak-ng,
 * which plays it, and waiting_ stays empty. The engine and its mode belong to the process, so a
 * voice that asks for the other mode gets rate 0 and is not Ready.
 */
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
    // Returning 0 lets the synthesis carry on; 1 would stop it.
    return 0;
}

// espeak-ng starts once a process and stays: started again after it was ended, its event
// thread waits for ever. The first voice chooses the mode (synchronous or playing).
int StartEspeakOnce(bool synchronous) {
    // While this is -1 the next call starts espeak-ng; a positive value is the sample rate in Hz,
    // which later voices reuse.
    static int rate = -1;
    static bool startedSynchronous = false;
    if (rate == -1) {
        startedSynchronous = synchronous;
        rate = espeak_Initialize(synchronous ? AUDIO_OUTPUT_SYNCHRONOUS : AUDIO_OUTPUT_PLAYBACK,
                                 200, nullptr, 0);
        if (rate <= 0) OutLogA(NetE::kNetLog, "espeak-ng did not start (%d)", rate);
    }
    if (startedSynchronous != synchronous) {
        OutLogA(NetE::kNetLog, "espeak-ng runs in the other mode already");
        return 0;
    }
    return rate > 0 ? rate : 0;
}

}  // namespace

std::vector<std::string> SplitSentences(const std::string& text) {
    static const char* const kEnds[] = {". ",           "! ",           "? ",          "\n",
                                        "\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F"};
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = 0;
        for (const char* end : kEnds) {
            const size_t n = std::char_traits<char>::length(end);
            // compare shortens the range at the end of the text, so a mark cut off there does not
            // match. "3.5" is not cut, as its point has no space after it.
            if (text.compare(i, n, end) == 0) {
                len = n;
                break;
            }
        }
        if (len == 0) {
            ++i;
            continue;
        }
        // The mark stays with the sentence before it: "Hi. Go" gives "Hi. ", and then "Go" as the
        // tail after the loop.
        i += len;
        const std::string piece = text.substr(start, i - start);
        if (piece.find_first_not_of(" \n") != std::string::npos) out.push_back(piece);
        start = i;
    }
    if (start < text.size() && text.find_first_not_of(" \n", start) != std::string::npos) {
        out.push_back(text.substr(start));
    }
    return out;
}

int WordsPerMinuteForRate(float rate) {
    // Adding 0.5 rounds to the nearest whole number: a rate of 1.5 gives 262.5 and so 263, while 3
    // gives 525 and is held to 450.
    const int wpm = static_cast<int>(175 * rate + 0.5f);
    return std::clamp(wpm, 80, 450);
}

EspeakSpeech::EspeakSpeech(PcmSink* sink, const std::string& voice) : sink_(sink) {
    rate_ = StartEspeakOnce(sink_ != nullptr);
    if (rate_ <= 0) return;
    if (sink_) espeak_SetSynthCallback(CollectSamples);
    const std::string name = voice.empty() ? "en" : voice;
    if (espeak_SetVoiceByName(name.c_str()) != EE_OK) espeak_SetVoiceByName("en");
    // A new voice starts at the normal pace, whatever the one before it was set to.
    SetWordsPerMinute(WordsPerMinuteForRate(1.0f));
}

EspeakSpeech::~EspeakSpeech() {
    // Speech in flight stops with its voice; espeak-ng itself stays for the next one.
    if (rate_ > 0 && sink_ == nullptr) espeak_Cancel();
}

std::vector<int16_t> EspeakSpeech::Synthesise(const std::string& text) {
    std::vector<int16_t> samples;
    if (!Ready() || sink_ == nullptr || text.empty()) return samples;
    // The address of a local vector is good here because synchronous mode returns only after the
    // last callback. The size counts the closing zero byte.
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
    // An interrupting text drops the old backlog first, so it passes the check for waiting
    // sentences below and is synthesised at once.
    if (interrupt) waiting_.clear();
    std::vector<std::string> sentences = SplitSentences(text);
    if (sentences.empty()) {
        if (interrupt) sink_->StopVoice();
        return;
    }
    if (!waiting_.empty()) {
        // Earlier sentences still wait: this text goes behind them.
        waiting_.insert(waiting_.end(), sentences.begin(), sentences.end());
        return;
    }
    std::vector<int16_t> samples = Synthesise(sentences[0]);
    // Without samples there is no PlayVoice call to cut the old speech, so an interruption has to
    // stop it here.
    if (samples.empty()) {
        if (interrupt) sink_->StopVoice();
    } else {
        sink_->PlayVoice(std::move(samples), rate_, interrupt);
    }
    waiting_.insert(waiting_.end(), sentences.begin() + 1, sentences.end());
}

void EspeakSpeech::Update() {
    if (waiting_.empty() || sink_ == nullptr) return;
    const std::string next = std::move(waiting_.front());
    waiting_.pop_front();
    std::vector<int16_t> samples = Synthesise(next);
    // A sentence that gives no sound is dropped, and the one after it waits for the next call.
    if (!samples.empty()) sink_->PlayVoice(std::move(samples), rate_, false);
}

void EspeakSpeech::Stop() {
    if (!Ready()) return;
    waiting_.clear();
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
