// Speech Dispatcher, for players who prefer their screen reader's voice. Every text goes
// at the MESSAGE priority, which queues (the TEXT priority would keep only the newest).
// Owns the connection; main thread only.
#pragma once

#include <functional>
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

    // What Speech Dispatcher reports of each text: it began, it ended, it was cancelled.
    // The hook runs on the library's own thread; one connection in the process hears it.
    enum class Event { kBegin, kEnd, kCancel };
    using EventHook = std::function<void(Event, int messageId)>;
    void SetEventHook(EventHook hook);
    // The message number of the text said last (-1 when it was refused or none was).
    int LastMessageId() const { return lastMessageId_; }

private:
    std::unique_ptr<Connection> conn_;
    int lastMessageId_ = -1;
};

}  // namespace desk
