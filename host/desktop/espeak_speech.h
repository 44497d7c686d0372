// espeak-ng inside the process. With a sound sink it synthesises each text in
// synchronous mode and hands the samples to the sink (the desktop plays them on a mixer
// channel of their own); without one espeak-ng plays them itself. Owns the espeak-ng
// settings while it lives (espeak-ng itself is started once a process and stays);
// main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/desktop/speech_output.h"

namespace desk {

// Where synthesised speech goes: a channel that interrupts or queues sentences.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    // Mono signed 16-bit samples at `rate` Hz.
    virtual void PlayVoice(std::vector<int16_t> samples, int rate, bool interrupt) = 0;
    virtual void StopVoice() = 0;
    virtual void SetVoiceVolume(float volume) = 0;
};

class EspeakSpeech : public SpeechOutput {
public:
    // `sink` is borrowed and outlives this; nullptr lets espeak-ng play on its own.
    explicit EspeakSpeech(PcmSink* sink, const std::string& voice = std::string());
    ~EspeakSpeech() override;
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    bool Ready() const override { return rate_ > 0; }
    void Say(const std::string& text, bool interrupt) override;
    void Stop() override;
    void SetWordsPerMinute(int wpm) override;
    void SetVolume(float volume) override;
    // Synthesises the next waiting sentence of a long text.
    void Update() override;
    size_t WaitingSentences() const { return waiting_.size(); }

    // Synthesises `text` into samples without playing it (synchronous mode only).
    std::vector<int16_t> Synthesise(const std::string& text);
    int SampleRate() const { return rate_; }

private:
    PcmSink* sink_;
    int rate_ = 0;
    float volume_ = 1;
    // The sentences of a long text after the first: synthesised one a frame, so the first
    // is heard at once and frames keep running.
    std::deque<std::string> waiting_;
};

// A text cut after each sentence end (". ", "! ", "? ", a line break, and the
// full-width stops), so that speech can start after the first sentence.
std::vector<std::string> SplitSentences(const std::string& text);

}  // namespace desk
