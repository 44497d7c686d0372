/*
 * Logs each activity call in calls_, and some also in a list, flag or counter of their own, while
 * queries answer from preset members. An installing object saves the current activity and puts it
 * back when destroyed, so nested ones should end in reverse order. Has only reports the missing_
 * flags: a method called directly is recorded even when marked missing.
 */
#include "host/recording.h"

#include <string>

namespace host {

RecordingActivity::RecordingActivity() : RecordingActivity(true) {}

RecordingActivity::RecordingActivity(bool install) : install_(install) {
    if (install_) {
        // Must be read before SetActivity, or previous_ would point to this object.
        previous_ = GetActivity();
        SetActivity(this);
    }
}

RecordingActivity::~RecordingActivity() {
    // If another activity has been installed since, it is left in place.
    if (install_ && GetActivity() == this) SetActivity(previous_);
}

void RecordingActivity::SetMissing(Method m, bool missing) {
    // m must be a real method, as the array has no slot for kCount.
    missing_[static_cast<size_t>(m)] = missing;
}

bool RecordingActivity::Has(Method m) const {
    return m != Method::kCount && !missing_[static_cast<size_t>(m)];
}

int RecordingActivity::OnSpeaker(const std::string& text, int mode) {
    calls_.push_back({Method::kOnSpeaker, text});
    spoken_.push_back({text, mode});
    return 0;
}

void RecordingActivity::SetSpeedRate(float rate) {
    // std::to_string writes six decimals, so 1.5 is recorded as "1.500000".
    calls_.push_back({Method::kSetSpeedRate, std::to_string(rate)});
    rate_ = rate;
}

void RecordingActivity::InstPack(const std::string& path) {
    calls_.push_back({Method::kInstPack, path});
    packages_.push_back(path);
}

void RecordingActivity::OpenURL(const std::string& url) {
    calls_.push_back({Method::kOpenURL, url});
    urls_.push_back(url);
}

void RecordingActivity::CloseTB() {
    calls_.push_back({Method::kCloseTB, ""});
    ++closes_;
}

void RecordingActivity::EnableTalkBack() {
    calls_.push_back({Method::kEnableTalkBack, ""});
    talkBack_ = true;
}

void RecordingActivity::DisableTalkBack() {
    calls_.push_back({Method::kDisableTalkBack, ""});
    talkBack_ = false;
}

std::string RecordingActivity::GetLocalMacAddress() {
    calls_.push_back({Method::kGetLocalMacAddress, ""});
    return mac_;
}

void RecordingActivity::Vibrate(int64_t ms) {
    calls_.push_back({Method::kVibrate, std::to_string(ms)});
}

void RecordingActivity::VibratePattern(const int64_t pattern[4], bool repeat) {
    std::string arg;
    // The pattern 0, 100, 50, 200 without repeat is recorded as "0,100,50,200,once".
    for (int i = 0; i < 4; ++i) arg += std::to_string(pattern[i]) + ",";
    arg += repeat ? "repeat" : "once";
    calls_.push_back({Method::kVibratePattern, arg});
}

void RecordingActivity::CancelVibrate() {
    calls_.push_back({Method::kCancelVibrate, ""});
}

int RecordingActivity::GetAndroidOSVersion() {
    calls_.push_back({Method::kGetAndroidOSVersion, ""});
    return osVersion_;
}

bool RecordingActivity::IsWiFi() {
    calls_.push_back({Method::kIsWiFi, ""});
    return wifi_;
}

void RecordingActivity::MyNotify(const std::string& title, const std::string& text) {
    calls_.push_back({Method::kMyNotify, title + "|" + text});
}

// Forgets the recorded calls only: the rate, the talkBack_ flag, the missing marks and the preset
// answers stay.
void RecordingActivity::Clear() {
    calls_.clear();
    spoken_.clear();
    packages_.clear();
    urls_.clear();
    closes_ = 0;
}

}  // namespace host
