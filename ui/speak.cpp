#include "ui/speak.h"

#include "engine/node.h"
#include "host/host.h"

engine::Label* g_item = nullptr;

void SpeakMess(const std::string& text, int mode) {
    // A host without a speech method is skipped entirely, label included, so the label
    // never shows a text that was not spoken.
    host::Activity* activity = host::GetActivity();
    if (activity == nullptr || !activity->Has(host::Method::kOnSpeaker)) return;
    HostSpeak(text, mode);
    if (g_item != nullptr) g_item->SetString(text);
}

bool SpeakByResult(int result, std::initializer_list<const char*> keys) {
    if (result < 0 || static_cast<size_t>(result) >= keys.size()) return false;
    const char* key = keys.begin()[result];
    if (key == nullptr) return false;
    SpeakKey(key);
    return true;
}
