#include "host/desktop/desktop_activity.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "net/log.h"

extern char** environ;

namespace desk {

namespace {

constexpr int kVolumeSteps = 10;
constexpr const char kNoSpeech[] = "No speech yet";
constexpr const char kStar[] = "star";
constexpr const char kPageNotOpened[] = "The page could not be opened";

// One line on the terminal: line breaks inside a text become spaces.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// "star" once for every character of a secret text, so its length is heard and nothing else.
std::string Stars(const std::string& text) {
    std::string said;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte of the same character
        if (!said.empty()) said += ' ';
        said += kStar;
    }
    return said;
}

}  // namespace

DesktopActivity::DesktopActivity(SpeechOutput* voice) : voice_(voice) {
    if (voice_ != nullptr && !voice_->Ready()) voice_ = nullptr;
    SetVolumeStep(volumeStep_);
}

bool DesktopActivity::Has(host::Method m) const {
    switch (m) {
        case host::Method::kOnSpeaker:
        case host::Method::kSetSpeedRate:
        case host::Method::kInstPack:
        case host::Method::kOpenURL:
        case host::Method::kCloseTB:
        case host::Method::kEnableTalkBack:
        case host::Method::kDisableTalkBack:
        case host::Method::kGetLocalMacAddress:
        case host::Method::kMyNotify:
            return true;
        default:
            return false;  // no vibration, no OS version, no network kind on a desktop
    }
}

int DesktopActivity::OnSpeaker(const std::string& text, int mode) {
    history_.Add(text);
    Print(text);
    // With the field open the player hears the field (the echo), not the game.
    if (!screenReader_) Voice(text, mode == 0);
    return 0;
}

void DesktopActivity::SetSpeedRate(float rate) {
    wpm_ = WordsPerMinuteForRate(rate);
    if (voice_) voice_->SetWordsPerMinute(wpm_);
}

void DesktopActivity::InstPack(const std::string& path) {
    // A desktop has no package installer to hand this to: the player is told where it is.
    SayHost("The new version was downloaded to " + path);
}

void DesktopActivity::OpenURL(const std::string& url) {
    if (!host::IsOpenableURL(url)) return;
    // An argument vector, no shell: the address cannot become a command.
    std::vector<char*> argv{opener_.data(), const_cast<char*>(url.c_str()), nullptr};
    // What the opener and the browser print stays off the game's terminal, and they read
    // nothing of the player's typing.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, opener_.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) {
        OutLogA(NetE::kNetLog, "cannot start the web page opener (%d)", rc);
        SayHost("No program to open web pages was found");
        return;
    }
    lastOpened_ = url;
    // The opener may wait for the browser; it is reaped once a frame, never waited for.
    openers_.push_back(pid);
}

void DesktopActivity::ReapOpeners() {
    for (auto it = openers_.begin(); it != openers_.end();) {
        int status = 0;
        const pid_t r = waitpid(*it, &status, WNOHANG);
        if (r == *it && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            // The opener started but found no browser to take the page.
            SayHost(kPageNotOpened);
        }
        it = (r == *it || r < 0) ? openers_.erase(it) : std::next(it);
    }
}

void DesktopActivity::CloseTB() {
    if (voice_) voice_->Stop();
}

void DesktopActivity::EnableTalkBack() {
    screenReader_ = true;
    if (voice_) voice_->Stop();
}

void DesktopActivity::DisableTalkBack() {
    screenReader_ = false;
}

std::string DesktopActivity::GetLocalMacAddress() {
    // The first network card that is not the loopback one, in name order so the identity
    // stays the same from one start to the next.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/net", ec)) {
        const std::string name = e.path().filename().string();
        if (name != "lo") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::ifstream in("/sys/class/net/" + n + "/address");
        std::string mac;
        if (std::getline(in, mac) && !mac.empty() && mac != "00:00:00:00:00:00") return mac;
    }
    return std::string();
}

void DesktopActivity::MyNotify(const std::string& title, const std::string& text) {
    SayHost(title.empty() ? text : title + ": " + text);
}

void DesktopActivity::SayHost(const std::string& text) {
    history_.Add(text);
    Print(text);
    Voice(text, true);
}

void DesktopActivity::EchoTyped(const std::string& text, bool secret) {
    // Characters are heard as they are typed and are no sentences worth keeping.
    const std::string said = secret ? Stars(text) : text;
    if (said.empty()) return;
    Print(said);
    Voice(said, true);
}

void DesktopActivity::EchoDeleted(const std::string& text, bool secret) {
    const std::string said = "deleted " + (secret ? Stars(text) : text);
    Print(said);
    Voice(said, true);
}

void DesktopActivity::SpeakReview(const std::string& text) {
    // Reading the history adds nothing to it.
    const std::string said = text.empty() ? kNoSpeech : text;
    Print(said);
    Voice(said, true);
}

void DesktopActivity::RepeatLast() {
    SpeakReview(history_.Last());
}
void DesktopActivity::ReviewPrevious() {
    SpeakReview(history_.Previous());
}
void DesktopActivity::ReviewNext() {
    SpeakReview(history_.Next());
}
void DesktopActivity::ReviewFirst() {
    SpeakReview(history_.First());
}
void DesktopActivity::ReviewLast() {
    SpeakReview(history_.Last());
}

void DesktopActivity::CopyCurrent() {
    const std::string text = history_.Current();
    if (text.empty()) {
        SpeakReview(text);
        return;
    }
    if (clipboard_) clipboard_(text);
    const std::string said = "Copied";
    Print(said);
    Voice(said, true);
}

void DesktopActivity::SetVolumeStep(int step) {
    volumeStep_ = std::clamp(step, 0, kVolumeSteps);
    if (voice_) voice_->SetVolume(static_cast<float>(volumeStep_) / kVolumeSteps);
}

void DesktopActivity::ChangeVolume(int delta) {
    SetVolumeStep(volumeStep_ + delta);
    const std::string said = "Speech volume " + std::to_string(volumeStep_);
    Print(said);
    Voice(said, true);
}

void DesktopActivity::Update() {
    if (voice_) voice_->Update();
    if (!openers_.empty()) ReapOpeners();
}

void DesktopActivity::Voice(const std::string& text, bool interrupt) {
    if (voice_) voice_->Say(text, interrupt);
}

void DesktopActivity::Print(const std::string& text) {
    if (printer_) printer_(OneLine(text));
}

}  // namespace desk
