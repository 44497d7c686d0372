/*
 * Keeps the last texts spoken in a queue with an index into it. Given a capacity above 0, pos_
 * stays below the size, or at 0 when there are no texts, and Current relies on that to index.
 */
#include "host/desktop/speech_history.h"

#include <cassert>

namespace desk {

SpeechHistory::SpeechHistory(size_t capacity) : capacity_(capacity) {
    assert(capacity_ > 0 && "a history that keeps nothing");
}

void SpeechHistory::Add(const std::string& text) {
    if (text.empty()) return;
    texts_.push_back(text);
    if (texts_.size() > capacity_) texts_.pop_front();
    // Set after the oldest text may have gone, so the index fits the queue at its final size.
    pos_ = texts_.size() - 1;
}

std::string SpeechHistory::Current() const {
    return texts_.empty() ? std::string() : texts_[pos_];
}

std::string SpeechHistory::Previous() {
    if (pos_ > 0) --pos_;
    return Current();
}

std::string SpeechHistory::Next() {
    if (pos_ + 1 < texts_.size()) ++pos_;
    return Current();
}

std::string SpeechHistory::First() {
    pos_ = 0;
    return Current();
}

std::string SpeechHistory::Last() {
    pos_ = texts_.empty() ? 0 : texts_.size() - 1;
    return Current();
}

}  // namespace desk
