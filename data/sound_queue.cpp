#include "data/sound_queue.h"

#include <algorithm>

namespace vesk {

void CSoundQueue::Push(const _tagSoundNode& node) {
    if (node.cards.empty()) return;
    queue_.push_back(node);
}

void CSoundQueue::Update(float dt, const SoundSink& sink) {
    // The walk uses an index because a started step may push a new sequence through the
    // sink (speech that queues sound); such a sequence waits for the next update.
    const size_t walked = inOrder_ ? std::min<size_t>(queue_.size(), 1) : queue_.size();
    size_t i = 0;
    for (size_t seen = 0; seen < walked && i < queue_.size(); ++seen) {
        _tagSoundNode& node = queue_[i];
        if (node.cards.empty()) {
            queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        _tagSoundNode::_CARD& card = node.cards.front();
        if (!card.started) {
            card.started = true;
            // Copy the name: the sink may push onto the queue and move its storage.
            const std::string name = card.name;
            const bool sound = card.type == 0;
            if (sound) {
                if (sink.playSound) sink.playSound(name);
            } else if (sink.speak) {
                sink.speak(name);
            }
        } else {
            card.delay -= dt;
            if (card.delay <= 0) node.cards.erase(node.cards.begin());
        }
        ++i;
    }
}

}  // namespace vesk
