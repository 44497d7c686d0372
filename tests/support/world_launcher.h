// A local world for one test: its own loopback address (127.a.b.127, derived from the
// running test and the process) and its own temporary data folder, run inside this
// process or as a child vesk-world process, stopped and cleaned up by the launcher.
// Use from the test's thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "config/settings.h"

namespace vesk::world {
class CWorld;
}

namespace vesk::testing {

class WorldLauncher {
public:
    enum class Mode { kInProcess, kChildProcess };
    struct Options {
        Mode mode = Mode::kInProcess;
        std::string packedDir;  // empty: the build's packed data
        std::string dataDir;    // empty: a temporary folder, removed by the destructor
        uint32_t gameSeed = 0;  // the battles' dice; 0: random
    };

    WorldLauncher();
    explicit WorldLauncher(Options options);
    ~WorldLauncher();
    WorldLauncher(const WorldLauncher&) = delete;
    WorldLauncher& operator=(const WorldLauncher&) = delete;

    // Starts the world and waits until it listens. When the address is taken by
    // someone else the launcher moves to another one. False with a reason.
    bool Start(std::string* error = nullptr);
    // Stops the world (SIGTERM for a child, waiting for it); the data folder stays.
    void Stop();
    // Stop and Start on the same data folder and address: accounts must survive.
    bool Restart(std::string* error = nullptr);

    bool running() const;
    const std::string& address() const { return address_; }
    const std::string& dataDir() const { return dataDir_; }
    const std::string& clientSettingsPath() const { return clientSettings_; }
    // The client settings the world wrote (hosts pointing at it, its CA file).
    const BuildSettings& clientSettings() const { return settings_; }
    const std::string& caFile() const { return settings_.caFile; }
    // The in-process world, or null for a child process.
    world::CWorld* world() { return world_.get(); }
    pid_t pid() const { return pid_; }

    // Makes the world's client settings the settings in force (vesk::LoadSettings), so
    // that client code under test talks to this world. Call before other threads run.
    bool UseClientSettings(std::string* error = nullptr);

private:
    bool StartOnce(std::string* error);
    bool StartChild(std::string* error);
    void StopChild();

    Options options_;
    std::string dataDir_;
    std::string clientSettings_;
    std::string address_;
    bool ownsDataDir_ = false;
    BuildSettings settings_;
    std::unique_ptr<world::CWorld> world_;
    pid_t pid_ = -1;
};

}  // namespace vesk::testing
