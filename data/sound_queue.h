// The sound queue: sequences of sound and speech steps, each lasting its delay, played
// step by step from the game layer's per-frame update. Every sequence in the queue
// advances at the same time. The queue owns copies of what was pushed; it plays
// through the sink it is given, so it can run without an engine. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct _tagSoundNode {
    struct _CARD {
        std::string name;  // a sound file path (type 0) or a text to speak
        float delay = 0;   // seconds the step lasts
        int type = 0;      // 0 plays the name as an effect; anything else speaks it
        bool started = false;
    };

    void push(std::string name, float delay, int type) {
        cards.push_back(_CARD{std::move(name), delay, type, false});
    }

    std::vector<_CARD> cards;
};

namespace vesk {

// Where a started step goes: an effect or a spoken text (mode 0).
struct SoundSink {
    std::function<void(const std::string& file)> playSound;
    std::function<void(const std::string& text)> speak;
};

class CSoundQueue {
public:
    // A queue `inOrder` plays its sequences one after another, each once the one before
    // it has ended (speech that must be heard in the order of events); otherwise every
    // sequence advances at once.
    explicit CSoundQueue(bool inOrder = false) : inOrder_(inOrder) {}

    // Appends a copy of the sequence; an empty sequence is ignored.
    void Push(const _tagSoundNode& node);
    // Advances every sequence by `dt` seconds: an emptied sequence leaves, a pending
    // first step starts, a started one loses `dt` and is removed once it ran out.
    void Update(float dt, const SoundSink& sink);

    // Forgets every sequence, playing nothing more of them.
    void Clear() { queue_.clear(); }

    size_t size() const { return queue_.size(); }
    bool empty() const { return queue_.empty(); }
    const std::vector<_tagSoundNode>& sequences() const { return queue_; }

private:
    bool inOrder_ = false;
    std::vector<_tagSoundNode> queue_;
};

}  // namespace vesk
