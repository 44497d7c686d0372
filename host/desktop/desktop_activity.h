// The host activity of the desktop and terminal hosts: speech through a voice (or none),
// every spoken text kept in the review history and handed to an optional line printer,
// the screen reader switch (the game's own voice pauses while a text field is open, and
// typed characters are echoed), packages reported instead of installed, web pages handed
// to xdg-open. Borrows the voice; main thread only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "host/desktop/speech_history.h"
#include "host/desktop/speech_output.h"
#include "host/host.h"

namespace desk {

class DesktopActivity : public host::Activity {
public:
    // `voice` may be nullptr (no voice: texts only go to the printer and the history).
    explicit DesktopActivity(SpeechOutput* voice);

    // Every text the game or the host speaks, as it is spoken.
    void SetPrinter(std::function<void(const std::string&)> printer) {
        printer_ = std::move(printer);
    }
    // Where "copy" puts the current text of the history.
    void SetClipboard(std::function<void(const std::string&)> clipboard) {
        clipboard_ = std::move(clipboard);
    }
    // The program that opens web pages (looked up on PATH).
    void SetOpener(std::string program) { opener_ = std::move(program); }

    // host::Activity
    bool Has(host::Method m) const override;
    int OnSpeaker(const std::string& text, int mode) override;
    void SetSpeedRate(float rate) override;
    void InstPack(const std::string& path) override;
    void OpenURL(const std::string& url) override;
    void CloseTB() override;
    void EnableTalkBack() override;
    void DisableTalkBack() override;
    std::string GetLocalMacAddress() override;
    void Vibrate(int64_t) override {}
    void VibratePattern(const int64_t[4], bool) override {}
    void CancelVibrate() override {}
    int GetAndroidOSVersion() override { return 0; }
    bool IsWiFi() override { return true; }
    void MyNotify(const std::string& title, const std::string& text) override;

    // The host's own words (help, review, echo): spoken at once, whatever the switch.
    void SayHost(const std::string& text);
    // Typing into an open field is echoed; a deleted character is named. A secret field
    // (a password) is echoed as one "star" per character, never its characters.
    void EchoTyped(const std::string& text, bool secret = false);
    void EchoDeleted(const std::string& text, bool secret = false);

    // Review keys: each speaks the text it moves to ("no speech yet" on an empty history).
    void RepeatLast();
    void ReviewPrevious();
    void ReviewNext();
    void ReviewFirst();
    void ReviewLast();
    void CopyCurrent();

    // Speech volume in ten steps, 0..10.
    void ChangeVolume(int delta);
    int VolumeStep() const { return volumeStep_; }
    void SetVolumeStep(int step);

    const SpeechHistory& History() const { return history_; }
    bool ScreenReaderOn() const { return screenReader_; }
    int WordsPerMinute() const { return wpm_; }
    // The last web page handed to the opener ("" when none was).
    const std::string& LastOpened() const { return lastOpened_; }
    // Called once a frame.
    void Update();

private:
    void Voice(const std::string& text, bool interrupt);
    void Print(const std::string& text);
    void SpeakReview(const std::string& text);
    void ReapOpeners();

    SpeechOutput* voice_;
    SpeechHistory history_;
    std::function<void(const std::string&)> printer_;
    std::function<void(const std::string&)> clipboard_;
    std::string opener_ = "xdg-open";
    std::string lastOpened_;
    std::vector<pid_t> openers_;  // started openers not yet reaped
    bool screenReader_ = false;
    int wpm_ = 175;
    int volumeStep_ = 8;
};

}  // namespace desk
