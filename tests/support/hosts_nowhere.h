// Build settings for tests whose hosts table answers every service host name with a
// loopback address no server listens on, so that the game's start-up look-ups fail at
// once on this machine instead of waiting on the system resolver. Test thread only.
#pragma once

#include <json/json.h>

#include <string>

namespace vesk::testing {

// The build's settings file with the account and resource hosts, the server series
// and the hosts of the web pages (the what-is-my-address page's too) answered by
// `nowhere`; without the what-is-my-address page unless `keepLanIpPage`. Null when the
// file does not parse.
Json::Value SettingsWithHostsNowhere(const std::string& nowhere, bool keepLanIpPage = false);

// Puts `settings` in force through a file of this process, removed again at once.
// False, with a test failure naming the reason, when that fails.
bool LoadSettingsValue(const Json::Value& settings);

}  // namespace vesk::testing
