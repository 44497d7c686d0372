// Building sound sequences for the map and the battles: a step named after a sound
// table entry plays its file for its length; a text step is spoken and held.
#pragma once

#include <string>

#include "data/mapinfo.h"
#include "data/sound_queue.h"

namespace vesk {

// Appends the sound table entry `name` (nothing when the table lacks it).
inline void PushTableSound(_tagSoundNode& node, const std::string& name) {
    std::string file = CRpgSound::File(name.c_str());
    if (file.empty()) return;
    node.push(file, static_cast<float>(CRpgSound::Length(name.c_str())), 0);
}

// Appends a spoken text held for `seconds`.
inline void PushText(_tagSoundNode& node, const std::string& text, float seconds) {
    node.push(text, seconds, 1);
}

}  // namespace vesk
