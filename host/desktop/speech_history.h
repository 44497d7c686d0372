// The review of speech: the last texts spoken, with a reading position a player moves
// through (repeat, previous, next, first, last) when a sentence went by unheard.
// Owns its texts; main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace desk {

class SpeechHistory {
public:
    static constexpr size_t kDefaultCapacity = 500;
    explicit SpeechHistory(size_t capacity = kDefaultCapacity);

    // A new text; the reading position moves to it. Empty texts are not kept.
    void Add(const std::string& text);

    // Each answers the text at the new position; empty when the history is empty. At the
    // ends the position stays where it is.
    std::string Current() const;
    std::string Previous();
    std::string Next();
    std::string First();
    std::string Last();
    bool AtFirst() const { return pos_ == 0; }
    bool AtLast() const { return texts_.empty() || pos_ + 1 == texts_.size(); }

    size_t Size() const { return texts_.size(); }
    size_t Position() const { return pos_; }

private:
    size_t capacity_;
    std::deque<std::string> texts_;
    size_t pos_ = 0;
};

}  // namespace desk
