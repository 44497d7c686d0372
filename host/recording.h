// The recording activity: does nothing a player could notice and records every call
// with its arguments, for tests. Methods can be marked missing to act as an older host.
// Main thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

class RecordingActivity : public Activity {
public:
    struct Speech {
        std::string text;
        int mode = 0;
    };
    struct Call {
        Method method;
        std::string arg;  // text, path, address or number as text
    };

    RecordingActivity();
    // Installs itself for its lifetime when `install` is set.
    explicit RecordingActivity(bool install);
    ~RecordingActivity() override;

    void SetMissing(Method m, bool missing = true);
    void SetMacAddress(const std::string& mac) { mac_ = mac; }
    void SetOSVersion(int v) { osVersion_ = v; }
    void SetWiFi(bool on) { wifi_ = on; }

    bool Has(Method m) const override;
    int OnSpeaker(const std::string& text, int mode) override;
    void SetSpeedRate(float rate) override;
    void InstPack(const std::string& path) override;
    void OpenURL(const std::string& url) override;
    void CloseTB() override;
    void EnableTalkBack() override;
    void DisableTalkBack() override;
    std::string GetLocalMacAddress() override;
    void Vibrate(int64_t ms) override;
    void VibratePattern(const int64_t pattern[4], bool repeat) override;
    void CancelVibrate() override;
    int GetAndroidOSVersion() override;
    bool IsWiFi() override;
    void MyNotify(const std::string& title, const std::string& text) override;

    // Every call in order.
    const std::vector<Call>& Calls() const { return calls_; }
    const std::vector<Speech>& Spoken() const { return spoken_; }
    // The last spoken text; empty when nothing was said.
    std::string LastSpoken() const { return spoken_.empty() ? "" : spoken_.back().text; }
    float Rate() const { return rate_; }
    bool TalkBackOn() const { return talkBack_; }
    const std::vector<std::string>& InstalledPackages() const { return packages_; }
    const std::vector<std::string>& OpenedURLs() const { return urls_; }
    int CloseCount() const { return closes_; }
    void Clear();

private:
    bool install_ = false;
    Activity* previous_ = nullptr;
    std::array<bool, static_cast<size_t>(Method::kCount)> missing_{};
    std::vector<Call> calls_;
    std::vector<Speech> spoken_;
    std::vector<std::string> packages_;
    std::vector<std::string> urls_;
    float rate_ = 1.0f;
    bool talkBack_ = false;
    int closes_ = 0;
    std::string mac_ = "02:00:00:00:00:01";
    int osVersion_ = 30;
    bool wifi_ = true;
};

}  // namespace host
