// A voice the desktop host speaks with: espeak-ng inside the process, or the player's
// Speech Dispatcher. Main thread only.
#pragma once

#include <string>

namespace desk {

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // False when the voice could not be started; the host then prints instead.
    virtual bool Ready() const = 0;
    // interrupt: stop what is being said at once; otherwise queue behind it.
    virtual void Say(const std::string& text, bool interrupt) = 0;
    virtual void Stop() = 0;
    virtual void SetWordsPerMinute(int wpm) = 0;
    // 0..1.
    virtual void SetVolume(float volume) = 0;
    // Called once a frame, to start queued sentences.
    virtual void Update() {}
};

// The words per minute for an activity speech rate (1 is the normal pace): 175 words a
// minute at 1, within espeak-ng's range of 80 to 450.
int WordsPerMinuteForRate(float rate);

}  // namespace desk
