// The Speech Dispatcher voice against a real speech-dispatcher of its own: started by
// the test in single mode on a private socket, with the dummy output module (whose
// sound player is a stand-in that takes as long as the test says) and no sound card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop/speechd_speech.h"
#include "tests/hosts/child_process.h"

namespace {

using desk::SpeechdSpeech;
using Event = SpeechdSpeech::Event;

constexpr const char kModuleDir[] = "/usr/lib/speech-dispatcher-modules";
constexpr int kLimitMs = 10000;  // only a hung server comes near this

struct Heard {
    Event event;
    int id;
    bool operator==(const Heard&) const = default;
};

std::string Describe(const std::vector<Heard>& heard) {
    std::string out;
    for (const Heard& h : heard) {
        out += (h.event == Event::kBegin ? "begin " : h.event == Event::kEnd ? "end " : "cancel ") +
               std::to_string(h.id) + "; ";
    }
    return out;
}

class SpeechdTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v speech-dispatcher >/dev/null 2>&1") != 0 ||
            !std::filesystem::exists(std::string(kModuleDir) + "/sd_dummy")) {
            GTEST_SKIP() << "no speech-dispatcher with its dummy module";
        }
        // A server and folder for each test: ctest runs tests side by side.
        folder_ = std::string(VESK_BINARY_DIR) + "/tests/hosts_output/speechd-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        for (const char* sub : {"/conf", "/log", "/bin", "/home"})
            std::filesystem::create_directories(folder_ + sub, ec);
        Write("/conf/speechd.conf",
              "LogLevel 3\nAddModule \"dummy\" \"sd_dummy\" \"\"\nDefaultModule dummy\n"
              "AudioOutputMethod \"libao\"\n");
        // No sound card: libao writes nowhere, and the dummy module's player just waits for
        // as long as the file "seconds" says.
        Write("/seconds", "0.3");
        Write("/home/.libao", "default_driver=null\n");
        for (const char* player : {"/bin/play", "/bin/aplay", "/bin/paplay"}) {
            Write(player, "#!/bin/sh\nexec sleep \"$(cat '" + folder_ + "/seconds')\"\n");
            std::filesystem::permissions(folder_ + player, std::filesystem::perms::owner_all, ec);
        }
        // A socket's path is limited to about a hundred bytes: it goes in a short folder.
        char shortFolder[] = "/tmp/vesk-spd-XXXXXX";
        ASSERT_NE(mkdtemp(shortFolder), nullptr);
        socketFolder_ = shortFolder;
        socket_ = socketFolder_ + "/sock";
        server_ = std::make_unique<hosts_test::ChildProcess>(
            std::vector<std::string>{"env", "HOME=" + folder_ + "/home",
                                     "PATH=" + folder_ + "/bin:" + std::getenv("PATH"),
                                     "speech-dispatcher", "-s", "-c", "unix_socket", "-S", socket_,
                                     "-C", folder_ + "/conf", "-L", folder_ + "/log", "-m",
                                     kModuleDir, "-t", "30"},
            std::vector<std::string>{}, folder_);
        ASSERT_TRUE(server_->Started());
        for (int i = 0; i < 500 && !std::filesystem::exists(socket_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(std::filesystem::exists(socket_)) << server_->Errors();
        setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket_).c_str(), 1);
        voice_ = std::make_unique<SpeechdSpeech>();
        ASSERT_TRUE(voice_->Ready());
        voice_->SetEventHook([this](Event e, int id) {
            std::lock_guard<std::mutex> lock(mutex_);
            heard_.push_back({e, id});
            changed_.notify_all();
        });
    }

    void TearDown() override {
        voice_.reset();
        unsetenv("SPEECHD_ADDRESS");
        server_.reset();  // killed and reaped
        std::error_code ec;
        if (!socketFolder_.empty()) std::filesystem::remove_all(socketFolder_, ec);
    }

    void Write(const std::string& relative, const std::string& text) {
        std::ofstream(folder_ + relative) << text;
    }

    // Waits until `e` was heard for message `id`.
    bool WaitFor(Event e, int id) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] {
            for (const Heard& h : heard_)
                if (h == Heard{e, id}) return true;
            return false;
        });
    }
    std::vector<Heard> HeardSoFar() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }

    std::string folder_;
    std::string socketFolder_;
    std::string socket_;
    std::unique_ptr<hosts_test::ChildProcess> server_;
    std::unique_ptr<SpeechdSpeech> voice_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Heard> heard_;  // guarded by mutex_
};

TEST_F(SpeechdTest, ModeOneQueuesBehindTheTextBeingSpoken) {
    voice_->Say("Town square", false);
    const int first = voice_->LastMessageId();
    voice_->Say("Here: Town guide", false);
    const int second = voice_->LastMessageId();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    ASSERT_TRUE(WaitFor(Event::kEnd, second)) << server_->Errors();
    EXPECT_EQ(HeardSoFar(), (std::vector<Heard>{{Event::kBegin, first},
                                                {Event::kEnd, first},
                                                {Event::kBegin, second},
                                                {Event::kEnd, second}}));
}

// The dummy module stops only in name: its player runs on, and the next text waits for
// it. What the server reports still shows the interrupt: the queued text is cancelled
// and never begins, the interrupting one is spoken next.
TEST_F(SpeechdTest, ModeZeroCancelsEverythingQueuedAndIsSpokenNext) {
    // Long enough that the interrupt comes while the first text is spoken, on a loaded
    // machine too.
    Write("/seconds", "3");
    voice_->Say("Victory, 10 gold", false);
    const int speaking = voice_->LastMessageId();
    voice_->Say("Items: Rat tail", false);
    const int queued = voice_->LastMessageId();
    ASSERT_TRUE(WaitFor(Event::kBegin, speaking)) << server_->Errors();
    voice_->Say("You left the map", true);
    const int now = voice_->LastMessageId();
    ASSERT_TRUE(WaitFor(Event::kEnd, now)) << Describe(HeardSoFar());
    EXPECT_TRUE(WaitFor(Event::kCancel, queued)) << Describe(HeardSoFar());
    const std::vector<Heard> heard = HeardSoFar();
    int beginNow = -1, beginQueued = -1;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (heard[i] == Heard{Event::kBegin, now}) beginNow = static_cast<int>(i);
        if (heard[i] == Heard{Event::kBegin, queued}) beginQueued = static_cast<int>(i);
    }
    EXPECT_EQ(beginQueued, -1) << "a queued text outlived the interrupt: " << Describe(heard);
    ASSERT_GE(beginNow, 0) << Describe(heard);
    // The text begun last before it is the one interrupted; the server may report the
    // queued text's cancel on either side of that text's end.
    int beganBefore = -1;
    for (int i = 0; i < beginNow; ++i) {
        if (heard[i].event == Event::kBegin) beganBefore = heard[i].id;
    }
    EXPECT_EQ(beganBefore, speaking) << "the interrupting text came next: " << Describe(heard);
}

}  // namespace
