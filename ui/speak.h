// SpeakMess, the one way the game speaks: the text goes to the host activity's speech
// and is mirrored on the on-screen label g_item. Main thread only.
#pragma once

#include <initializer_list>
#include <string>

#include "data/format.h"

namespace engine {
class Label;
}

// The label that mirrors the last spoken text; null until the game layer creates it.
extern engine::Label* g_item;

// Speaks `text`: mode 0 interrupts what is being spoken, mode 1 queues behind it.
void SpeakMess(const std::string& text, int mode);

// Speaks the message `key` of the message table, formatted with `args` when it takes
// them: SpeakKey("goldNotEnough"), SpeakKey("linkOk", name). SpeakKeyQueued queues it.
template <typename... Args>
void SpeakKey(const char* key, const Args&... args) {
    SpeakMess(Mess(key, args...), 0);
}
// Speaks the key the table gives `result` (keys[result]); true when it spoke. A result
// outside the table, or a null entry, speaks nothing:
//   SpeakByResult(JInt(msg, "result"), {"taskOk", "taskFull", nullptr, "taskGone"});
bool SpeakByResult(int result, std::initializer_list<const char*> keys);

template <typename... Args>
void SpeakKeyQueued(const char* key, const Args&... args) {
    SpeakMess(Mess(key, args...), 1);
}
