// Speech Dispatcher, for players who prefer their screen reader's voice. Every text goes
// at the MESSAGE priority, which queues (the TEXT priority would keep only the newest).
// Owns the connection; main thread only.
#pragma once

#include <memory>
#include <string>

#include "host/desktop/speech_output.h"

namespace desk {

class SpeechdSpeech : public SpeechOutput {
public:
    SpeechdSpeech();
    ~SpeechdSpeech() override;
    SpeechdSpeech(const SpeechdSpeech&) = delete;
    SpeechdSpeech& operator=(const SpeechdSpeech&) = delete;

    bool Ready() const override { return conn_ != nullptr; }
    struct Connection;
    void Say(const std::string& text, bool interrupt) override;
    void Stop() override;
    void SetWordsPerMinute(int wpm) override;
    void SetVolume(float volume) override;

private:
    std::unique_ptr<Connection> conn_;
};

}  // namespace desk
