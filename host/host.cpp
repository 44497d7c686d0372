/*
 * Forwards the game's free functions to whichever Activity is installed at the moment. Each
 * wrapper asks Find for the activity and gets null when none is installed or when it reports the
 * method absent; the wrapper then does nothing or returns its fallback value. Some arguments are
 * changed or checked on the way: a rate index becomes a rate, an address must pass IsOpenableURL,
 * null notification texts become empty ones. The one piece of shared state is g_activity, a bare
 * pointer used without a lock.
 */
#include "host/host.h"

#include <cassert>
#include <cctype>

namespace host {
namespace {

// Not owned: nothing here deletes it, so it must be replaced or cleared before the object it
// points to goes away.
Activity* g_activity = nullptr;

// Looked up on every call, as the activity may change between calls.
Activity* Find(Method m) {
    Activity* a = g_activity;
    return a != nullptr && a->Has(m) ? a : nullptr;
}

// Indexes 3 to 6 share the rate 2.0, so the upper settings are valid but no faster.
constexpr float kSpeedRates[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.0f, 2.0f, 2.0f};
constexpr int kSpeedRateCount = sizeof(kSpeedRates) / sizeof(kSpeedRates[0]);

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= s.size()) return false;
        // The cast matters because tolower is undefined for the negative values a plain char can
        // hold.
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// Both vibrate methods answer "Vibrate", so a name does not always identify one enumerator.
const char* MethodName(Method m) {
    switch (m) {
        case Method::kOnSpeaker:
            return "onSpeaker";
        case Method::kSetSpeedRate:
            return "SetSpeedRate";
        case Method::kInstPack:
            return "InstPack";
        case Method::kOpenURL:
            return "openURL";
        case Method::kCloseTB:
            return "CloseTB";
        case Method::kEnableTalkBack:
            return "enableTalkBack";
        case Method::kDisableTalkBack:
            return "disableTalkBack";
        case Method::kGetLocalMacAddress:
            return "getLocalMacAddress";
        case Method::kVibrate:
            return "Vibrate";
        case Method::kVibratePattern:
            return "Vibrate";
        case Method::kCancelVibrate:
            return "cancelVibrate";
        case Method::kGetAndroidOSVersion:
            return "getAndroidOSVersion";
        case Method::kIsWiFi:
            return "isWiFi";
        case Method::kMyNotify:
            return "myNotify";
        case Method::kCount:
            break;
    }
    assert(false && "not a host method");
    return "";
}

void SetActivity(Activity* activity) {
    g_activity = activity;
}
Activity* GetActivity() {
    return g_activity;
}

float SpeedRateForIndex(int index) {
    // The setting comes from a file; an index past the table must not read beyond it.
    if (index < 0) index = 0;
    // Index 9 becomes 6 and gives 2.0; index -3 has already become 0 and gives 0.5.
    if (index >= kSpeedRateCount) index = kSpeedRateCount - 1;
    return kSpeedRates[index];
}

bool IsOpenableURL(const std::string& url) {
    size_t schemeEnd = 0;
    if (StartsWithNoCase(url, "https://")) {
        schemeEnd = 8;
    } else if (StartsWithNoCase(url, "http://")) {
        schemeEnd = 7;
    } else {
        return false;
    }
    // A host must follow the scheme.
    if (schemeEnd >= url.size() || url[schemeEnd] == '/' || url[schemeEnd] == '?' ||
        url[schemeEnd] == '#') {
        return false;
    }
    // The bytes are read as unsigned so that those from 0x80 up, as in UTF-8 text, pass; as
    // negative values they would count as control characters.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace host

using host::Find;
using host::Method;

void HostSpeak(const std::string& text, int mode) {
    if (auto* a = Find(Method::kOnSpeaker)) a->OnSpeaker(text, mode);
}

void SetSpeedRate(int index) {
    if (auto* a = Find(Method::kSetSpeedRate)) a->SetSpeedRate(host::SpeedRateForIndex(index));
}

void InstPack(const std::string& path) {
    if (auto* a = Find(Method::kInstPack)) a->InstPack(path);
}

// The address is checked before the lookup, so a refused one never reaches the backend. True means
// that OpenURL was called, not that a page appeared.
bool OperURL(const std::string& url) {
    if (!host::IsOpenableURL(url)) return false;
    auto* a = Find(Method::kOpenURL);
    if (a == nullptr) return false;
    a->OpenURL(url);
    return true;
}

void onDestory() {
    if (auto* a = Find(Method::kCloseTB)) a->CloseTB();
}

void enableTalkBack() {
    if (auto* a = Find(Method::kEnableTalkBack)) a->EnableTalkBack();
}

void disableTalkBack() {
    if (auto* a = Find(Method::kDisableTalkBack)) a->DisableTalkBack();
}

std::string GetLocalMacAddress() {
    if (auto* a = Find(Method::kGetLocalMacAddress)) return a->GetLocalMacAddress();
    return "";
}

void Vibrate(long long ms) {
    if (auto* a = Find(Method::kVibrate)) a->Vibrate(ms);
}

void Vibrate(long long* pattern, bool repeat) {
    if (pattern == nullptr) return;
    if (auto* a = Find(Method::kVibratePattern)) {
        // The caller must supply at least four values. They are copied because long long and
        // int64_t can be different types, whose pointers do not convert.
        const int64_t p[4] = {pattern[0], pattern[1], pattern[2], pattern[3]};
        a->VibratePattern(p, repeat);
    }
}

void CancelVibrate() {
    if (auto* a = Find(Method::kCancelVibrate)) a->CancelVibrate();
}

int GetAndroidOSVersion() {
    if (auto* a = Find(Method::kGetAndroidOSVersion)) return a->GetAndroidOSVersion();
    return 0;
}

bool IsWiFi() {
    if (auto* a = Find(Method::kIsWiFi)) return a->IsWiFi();
    return true;
}

void myNotify(const char* title, const char* text) {
    // Building a std::string from a null pointer is undefined, hence the empty texts.
    if (auto* a = Find(Method::kMyNotify)) a->MyNotify(title ? title : "", text ? text : "");
}
