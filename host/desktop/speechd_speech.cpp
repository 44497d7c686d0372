#include "host/desktop/speechd_speech.h"

#include <speech-dispatcher/libspeechd.h>

#include <algorithm>

#include "net/log.h"

namespace desk {

// The library's connection type has no name to declare ahead.
struct SpeechdSpeech::Connection {
    SPDConnection* spd = nullptr;
};

SpeechdSpeech::SpeechdSpeech() {
    SPDConnection* spd = spd_open("vesk", "main", nullptr, SPD_MODE_THREADED);
    if (spd != nullptr) conn_ = std::make_unique<Connection>(Connection{spd});
    if (spd == nullptr) OutLogA(NetE::kNetLog, "Speech Dispatcher is not reachable");
}

SpeechdSpeech::~SpeechdSpeech() {
    if (conn_ != nullptr) spd_close(conn_->spd);
}

void SpeechdSpeech::Say(const std::string& text, bool interrupt) {
    if (conn_ == nullptr) return;
    if (interrupt) spd_cancel(conn_->spd);
    if (!text.empty()) spd_say(conn_->spd, SPD_MESSAGE, text.c_str());
}

void SpeechdSpeech::Stop() {
    if (conn_ != nullptr) spd_cancel(conn_->spd);
}

void SpeechdSpeech::SetWordsPerMinute(int wpm) {
    // Speech Dispatcher's rate is -100..100 around its normal pace; 175 words a minute
    // is that pace and 350 its fastest.
    if (conn_ == nullptr) return;
    spd_set_voice_rate(conn_->spd, std::clamp((wpm - 175) * 100 / 175, -100, 100));
}

void SpeechdSpeech::SetVolume(float volume) {
    if (conn_ == nullptr) return;
    spd_set_volume(conn_->spd, std::clamp(static_cast<int>(volume * 200 - 100), -100, 100));
}

}  // namespace desk
