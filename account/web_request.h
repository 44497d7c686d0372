// Requests to the account web service: one HTTPS POST of a JSON object per call, the
// body "data=" plus the form-encoded compact JSON, the service's host name resolved to
// the chosen address g_strSrvID, its log-in state kept in the cookie file. Blocks the
// calling thread (the main thread) for the transfer.
#pragma once

#include <json/json.h>

#include <string>

namespace vesk::account {

constexpr int kAccountPort = 8093;

// The service's paths by URL index: 0 account log-in and passwords, 1 the game-side
// account, 2 advertisements.
extern const char* const kAccountPaths[3];

// The cookie file in the app's writable folder.
std::string CookieFilePath();
// The full URL of path index `urlIndex` on the account host (empty for a bad index).
std::string AccountUrl(int urlIndex);
// Creates the cookie file when it is missing and makes it readable by the owner only.
void MakeCookieFilePrivate(const std::string& path);
// The body sent for `request` (which must already hold its "region").
std::string RequestBody(const Json::Value& request);

}  // namespace vesk::account

// Sends `request` (its "region" set to `region`) to path `urlIndex` and parses the
// reply. Non-zero when the transfer succeeded and the reply is JSON; else 0 with
// `reply` null, after a pause of 200 milliseconds.
int PostToCurl(Json::Value& request, Json::Value& reply, int urlIndex, int region);
