// The client settings a world hands out: a copy of the build settings whose hosts
// table points the service names at the world's address and whose "caFile" is the
// world's CA. Free functions; call from one thread at start-up.
#pragma once

#include <string>
#include <vector>

#include "config/settings.h"

namespace vesk::world {

// The names the world answers for: the account host, the resource host and the
// numbered series 0 to 5.
std::vector<std::string> ServiceHostNames(const BuildSettings& settings);

// Reads the settings file `source`, points every name of `names` at `address`, sets
// "caFile" to `caFile` and writes the result to `dest` (through a temporary file).
// Entries of the hosts table for other names stay as they are.
bool WriteClientSettings(const std::string& source, const std::string& dest,
                         const std::string& address, const std::vector<std::string>& names,
                         const std::string& caFile, std::string* error);

}  // namespace vesk::world
