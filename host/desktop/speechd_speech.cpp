#include "host/desktop/speechd_speech.h"

#include <speech-dispatcher/libspeechd.h>

#include <algorithm>
#include <mutex>

#include "net/log.h"

namespace desk {

// The library's connection type has no name to declare ahead.
struct SpeechdSpeech::Connection {
    SPDConnection* spd = nullptr;
};

namespace {

// The library's callbacks carry no pointer of ours, so the hook is the process's one.
std::mutex g_hookMutex;
SpeechdSpeech::EventHook g_hook;  // guarded by g_hookMutex

void Report(SpeechdSpeech::Event e, size_t messageId) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_hook) g_hook(e, static_cast<int>(messageId));
}
void OnBegin(size_t id, size_t, SPDNotificationType) {
    Report(SpeechdSpeech::Event::kBegin, id);
}
void OnEnd(size_t id, size_t, SPDNotificationType) {
    Report(SpeechdSpeech::Event::kEnd, id);
}
void OnCancel(size_t id, size_t, SPDNotificationType) {
    Report(SpeechdSpeech::Event::kCancel, id);
}

}  // namespace

void SpeechdSpeech::SetEventHook(EventHook hook) {
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        g_hook = std::move(hook);
    }
    if (conn_ == nullptr) return;
    conn_->spd->callback_begin = OnBegin;
    conn_->spd->callback_end = OnEnd;
    conn_->spd->callback_cancel = OnCancel;
    spd_set_notification_on(conn_->spd, SPD_BEGIN);
    spd_set_notification_on(conn_->spd, SPD_END);
    spd_set_notification_on(conn_->spd, SPD_CANCEL);
}

SpeechdSpeech::SpeechdSpeech() {
    SPDConnection* spd = spd_open("vesk", "main", nullptr, SPD_MODE_THREADED);
    if (spd != nullptr) conn_ = std::make_unique<Connection>(Connection{spd});
    if (spd == nullptr) OutLogA(NetE::kNetLog, "Speech Dispatcher is not reachable");
}

SpeechdSpeech::~SpeechdSpeech() {
    if (conn_ != nullptr) spd_close(conn_->spd);
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = nullptr;
}

void SpeechdSpeech::Say(const std::string& text, bool interrupt) {
    if (conn_ == nullptr) return;
    if (interrupt) spd_cancel(conn_->spd);
    lastMessageId_ = text.empty() ? -1 : spd_say(conn_->spd, SPD_MESSAGE, text.c_str());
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
