/*
 * Runs a game world for a test, either as an object in this process or as a vesk-world child
 * process, behind the same Start and Stop. Start picks a loopback address, tries others if the
 * world does not come up, and then parses the client settings file whose path the world was given.
 * Stop ends whichever kind is running but keeps the address and the data folder, so Restart can
 * bring the world up on both again. The destructor stops the world and removes the folder if it
 * was made here.
 */
#include "tests/support/world_launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/support/spawn.h"
#include "world/world.h"

#ifndef VESK_BINARY_DIR
#define VESK_BINARY_DIR "."
#endif

namespace vesk::testing {

namespace {

constexpr int kAddressTries = 8;
constexpr int kReadyTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 10000;

// 127.a.b.127 from the running test, the process and a per-process counter, so that
// tests started side by side by ctest rarely pick the same one.
std::string PickAddress() {
    // Gives each call in this process another key, so a retry in the same test hashes to a new
    // address.
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string key = std::string(info ? info->test_suite_name() : "-") + "." +
                      (info ? info->name() : "-") + "/" + std::to_string(::getpid()) + "/" +
                      std::to_string(counter++);
    size_t h = std::hash<std::string>()(key);
    // Both parts stay within 1 to 254. A hash of 1000 gives a = 1 + 238 and b = 1 + 3, hence
    // 127.239.4.127.
    int a = 1 + static_cast<int>(h % 254);
    int b = 1 + static_cast<int>((h / 254) % 254);
    return "127." + std::to_string(a) + "." + std::to_string(b) + ".127";
}

// The steady clock keeps the deadlines right when the system time is changed.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

WorldLauncher::WorldLauncher() : WorldLauncher(Options()) {}

WorldLauncher::WorldLauncher(Options options) : options_(std::move(options)) {
    dataDir_ = options_.dataDir;
    if (dataDir_.empty()) {
        // mkdtemp replaces the X's in place, so this must be a writable array. If it fails,
        // dataDir_ stays empty and Start reports it.
        char tmpl[] = "/tmp/vesk-world-XXXXXX";
        if (::mkdtemp(tmpl)) {
            dataDir_ = tmpl;
            ownsDataDir_ = true;
        }
    }
    clientSettings_ = dataDir_ + "/client-settings.json";
}

WorldLauncher::~WorldLauncher() {
    // The world has to end before its data folder is removed.
    Stop();
    if (ownsDataDir_) {
        // With an error code remove_all reports file system errors without throwing, which a
        // destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
}

// A child counts as running until StopChild has reaped it, even if it has already exited by
// itself.
bool WorldLauncher::running() const {
    return world_ != nullptr || pid_ > 0;
}

bool WorldLauncher::Start(std::string* error) {
    if (running()) return true;
    if (dataDir_.empty()) {
        if (error) *error = "no temporary folder";
        return false;
    }
    std::string why;
    for (int attempt = 0; attempt < kAddressTries; ++attempt) {
        // The first attempt reuses the address of an earlier start; later ones pick a new one,
        // since the old one may be taken.
        if (address_.empty() || attempt > 0) address_ = PickAddress();
        if (StartOnce(&why)) {
            std::string parseError;
            // Unreadable settings end the start at once; another address is not tried.
            if (!ParseSettingsFile(clientSettings_, &settings_, &parseError)) {
                Stop();
                if (error) *error = "client settings: " + parseError;
                return false;
            }
            return true;
        }
    }
    if (error) *error = why;
    return false;
}

bool WorldLauncher::StartOnce(std::string* error) {
    if (options_.mode == Mode::kChildProcess) return StartChild(error);
    world::WorldOptions options;
    options.dataDir = dataDir_;
    options.address = address_;
    options.packedDir = options_.packedDir;
    options.clientSettingsPath = clientSettings_;
    options.gameSeed = options_.gameSeed;
    world_ = std::make_unique<world::CWorld>(options);
    if (world_->Start(error)) return true;
    // Dropped so that running() stays false and the next attempt builds a new world.
    world_.reset();
    return false;
}

bool WorldLauncher::StartChild(std::string* error) {
    std::string program = std::string(VESK_BINARY_DIR) + "/world/vesk-world";
    std::vector<std::string> args = {program,         "--data", dataDir_,
                                     "--address",     address_, "--client-settings",
                                     clientSettings_, "--quiet"};
    if (!options_.packedDir.empty()) {
        args.push_back("--packed");
        args.push_back(options_.packedDir);
    }
    if (options_.gameSeed != 0) {
        args.push_back("--seed");
        args.push_back(std::to_string(options_.gameSeed));
    }
    ChildStdio stdio;
    stdio.pipeOut = true;
    const SpawnedChild child = SpawnChild(args, {}, stdio);
    if (child.pid <= 0) {
        if (error) *error = "cannot start " + program;
        return false;
    }
    // Stored before the wait, so that StopChild can end the child if it never gets ready.
    pid_ = child.pid;
    const int fromChild = child.out;

    // Wait for the "ready" line, bounded; a child that exits first did not start.
    std::string seen;
    int64_t deadline = NowMs() + kReadyTimeoutMs;
    bool ready = false;
    while (!ready) {
        int64_t left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{fromChild, POLLIN, 0};
        // Each poll gets only the time left, so output without the ready line cannot extend the
        // deadline.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[256];
        ssize_t n = ::read(fromChild, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
        // Searches everything read so far, because the line may arrive split, such as "rea" and
        // then "dy\n".
        ready = seen.find("ready\n") != std::string::npos;
    }
    ::close(fromChild);
    if (ready) return true;
    StopChild();
    if (error) *error = "vesk-world did not report ready on " + address_;
    return false;
}

void WorldLauncher::StopChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int64_t deadline = NowMs() + kStopTimeoutMs;
    int status = 0;
    // waitpid gives 0 while the child still runs; its pid or an error ends the loop.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (NowMs() > deadline) {
            ADD_FAILURE() << "vesk-world " << pid_ << " did not stop on SIGTERM";
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 5);  // a bounded wait for the child to finish its shutdown
    }
    pid_ = -1;
}

// Handles both modes without asking which was chosen; with nothing running it does nothing.
void WorldLauncher::Stop() {
    if (world_) {
        world_->Stop();
        world_.reset();
    }
    StopChild();
}

// Makes a single attempt on the same address, unlike Start, and leaves settings_ as Start parsed
// them.
bool WorldLauncher::Restart(std::string* error) {
    Stop();
    std::string why;
    if (StartOnce(&why)) return true;
    if (error) *error = "restart on " + address_ + ": " + why;
    return false;
}

bool WorldLauncher::UseClientSettings(std::string* error) {
    return LoadSettings(clientSettings_, error);
}

}  // namespace vesk::testing
