// A part of the world that runs beside the web services (the game server is one):
// the world starts its modules after the store, the signer and the services are up,
// and stops them in reverse order before it closes the store. Start and Stop are
// called from the thread that starts and stops the world.
#pragma once

#include <atomic>
#include <string>

#include "config/settings.h"

namespace vesk::world {

class CWorldStore;
class CAuthSigner;
struct WorldOptions;

// What the world shares with its modules; everything outlives the modules.
struct WorldContext {
    const WorldOptions& options;
    const BuildSettings& settings;
    CWorldStore& store;         // accounts and characters; thread-safe
    const CAuthSigner& signer;  // checks the log-in signature (see CheckGameAuth)
    std::atomic<int>& online;   // players on the game server, shown in the server list
};

class CWorldModule {
public:
    virtual ~CWorldModule() = default;
    virtual const char* Name() const = 0;
    // False with a reason when the module cannot run; the world then does not start.
    virtual bool Start(WorldContext& context, std::string* error) = 0;
    virtual void Stop() = 0;
};

}  // namespace vesk::world
