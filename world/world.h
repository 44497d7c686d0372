// The local world: one data folder (store, signing key, certificates, client
// settings), the account service on port 8093 and the resource service on 8094 of
// one loopback address, and the modules that run beside them (the game server).
// Owns everything it starts. Start and Stop from one thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "world/auth_signer.h"
#include "world/https_guard.h"
#include "world/word_filter.h"
#include "world/world_module.h"
#include "world/world_store.h"
#include "world/world_tls.h"

namespace vesk::world {

class CAccountService;
class CResourceService;
class CHttpsListener;

struct WorldOptions {
    std::string dataDir;                  // required; made when missing
    std::string address = "127.0.0.127";  // 127.a.b.127: the client's octet exchange keeps it
    std::string packedDir;                // the packed data set; empty: the build's
    std::string programDir;               // program manifest and packages; empty: dataDir/program
    std::string clientSettingsPath;       // empty: dataDir/client-settings.json
    std::string settingsSource;           // build settings to copy; empty: vesk::SettingsPath()
    int accountPort = 8093;               // 0: any free port (tests of the services alone)
    int resourcePort = 8094;
    int gamePort = -1;  // -1: the game port of the build settings
    uint32_t gameSeed = 0;  // seed of the battles' dice; 0: a random one
    HttpsLimits httpsLimits;  // of both HTTPS services
};

class CWorld {
public:
    explicit CWorld(WorldOptions options);
    ~CWorld();
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    // Before Start: adds a module, started after the services.
    void AddModule(std::unique_ptr<CWorldModule> module);

    // Makes the data folder, opens the store, the signing key and the certificates,
    // writes the client settings, starts both services and the modules. False with a
    // reason; whatever had started is stopped again.
    bool Start(std::string* error);
    void Stop();
    bool running() const { return running_; }

    const WorldOptions& options() const { return options_; }
    const BuildSettings& settings() const { return settings_; }
    const WorldCertificates& certificates() const { return certs_; }
    const std::string& clientSettingsPath() const { return options_.clientSettingsPath; }
    int accountPort() const;
    int resourcePort() const;
    CWorldStore& store() { return store_; }
    const CAuthSigner& signer() const { return signer_; }

    // True when `address` is a loopback address of the form 127.a.b.127.
    static bool IsWorldAddress(const std::string& address);

private:
    WorldOptions options_;
    BuildSettings settings_;
    WorldCertificates certs_;
    CWorldStore store_;
    CAuthSigner signer_;
    CWorldWords words_;  // the account service's word filter
    std::atomic<int> online_{0};
    std::unique_ptr<CAccountService> account_;
    std::unique_ptr<CResourceService> resource_;
    std::unique_ptr<CHttpsListener> accountListener_;
    std::unique_ptr<CHttpsListener> resourceListener_;
    std::vector<std::unique_ptr<CWorldModule>> modules_;
    size_t modulesStarted_ = 0;
    std::unique_ptr<WorldContext> context_;
    bool running_ = false;
};

// Adds the modules every vesk-world runs (the game server, once it exists).
void AddStandardModules(CWorld& world);

}  // namespace vesk::world
