// The host activity: speech, speech rate, the system screen reader, package installation,
// web pages, the hardware address and a few device extras. The game calls the wrappers
// below; an activity backend (recording for tests, desktop speech, a phone's activity)
// is installed by the executable. Any method of the backend may be missing, as on a host
// whose activity lacks it: the wrapper then skips the call. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The activity's methods, each of which a backend may lack.
enum class Method {
    kOnSpeaker,
    kSetSpeedRate,
    kInstPack,
    kOpenURL,
    kCloseTB,
    kEnableTalkBack,
    kDisableTalkBack,
    kGetLocalMacAddress,
    kVibrate,
    kVibratePattern,
    kCancelVibrate,
    kGetAndroidOSVersion,
    kIsWiFi,
    kMyNotify,
    kCount,
};

// The method's name on the activity ("onSpeaker", "cancelVibrate", ...).
const char* MethodName(Method m);

class Activity {
public:
    virtual ~Activity() = default;
    // Looked up before every call; a method that is missing is not called.
    virtual bool Has(Method m) const = 0;

    // mode 0 interrupts what is being said, 1 queues behind it.
    virtual int OnSpeaker(const std::string& text, int mode) = 0;
    virtual void SetSpeedRate(float rate) = 0;
    // Full path of a downloaded program package.
    virtual void InstPack(const std::string& path) = 0;
    // Only ever given http and https addresses.
    virtual void OpenURL(const std::string& url) = 0;
    virtual void CloseTB() = 0;
    virtual void EnableTalkBack() = 0;
    virtual void DisableTalkBack() = 0;
    // Possibly empty.
    virtual std::string GetLocalMacAddress() = 0;
    virtual void Vibrate(int64_t ms) = 0;
    virtual void VibratePattern(const int64_t pattern[4], bool repeat) = 0;
    virtual void CancelVibrate() = 0;
    virtual int GetAndroidOSVersion() = 0;
    virtual bool IsWiFi() = 0;
    virtual void MyNotify(const std::string& title, const std::string& text) = 0;
};

// Installs the activity (nullptr: none, every wrapper skips). The caller keeps it alive.
void SetActivity(Activity* activity);
Activity* GetActivity();

// The speech rate for a rate index of the settings; indexes outside 0..6 are clamped.
float SpeedRateForIndex(int index);

// True for an address the game may open: http or https with a host, and no spaces or
// control characters.
bool IsOpenableURL(const std::string& url);

}  // namespace host

// The wrappers, under the game's names.

// Speaks a text through the activity ("onSpeaker"); mode 0 interrupts, 1 queues. The
// game's SpeakMess calls this and also mirrors the text on the label.
void HostSpeak(const std::string& text, int mode);
void SetSpeedRate(int index);
void InstPack(const std::string& path);
// Opens a web page outside the game; false (and nothing opened) for anything but an
// http or https address.
bool OperURL(const std::string& url);
// Clean-up at program exit ("CloseTB").
void onDestory();
void enableTalkBack();
void disableTalkBack();
// The hardware address text for the device identity; empty when the host has none.
std::string GetLocalMacAddress();
void Vibrate(long long ms);
// A pattern of 4 durations in milliseconds.
void Vibrate(long long* pattern, bool repeat);
void CancelVibrate();
// 0 when the host cannot tell.
int GetAndroidOSVersion();
// True when the host cannot tell.
bool IsWiFi();
void myNotify(const char* title, const char* text);
