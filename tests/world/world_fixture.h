// A real world for one test: its own temporary data folder, packed folder and
// loopback address (127.a.b.127 derived from the test's name and the process), and
// a libcurl client that talks to it as the game client does (host names resolved to
// that address, TLS verified against the world's CA, a cookie file).
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "world/account_service.h"
#include "world/world.h"

namespace vesk::world::testing {

struct HttpResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
    curl_off_t contentLength = -1;
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (or starts again) the world on the test's folders and address.
    void StartWorld();
    void StopWorld();

    // POSTs "data=<form-encoded JSON of req>" to path index 0, 1 or 2 of the account
    // service; the reply parsed into *reply (null when it is not JSON).
    HttpResult PostAccount(int pathIndex, const Json::Value& req, Json::Value* reply);
    // POSTs a raw body.
    HttpResult PostRaw(int pathIndex, const std::string& body);
    // GETs a path of the resource service, optionally resuming at `from` bytes.
    HttpResult GetResource(const std::string& path, long from = -1);
    // Any HTTPS request to host:port of this world, verified against `caFile`.
    HttpResult Fetch(const std::string& host, int port, const std::string& path,
                     const std::string& postBody, const std::string& range, bool useCookies);

    // Writes a file below the packed folder.
    void WritePacked(const std::string& relative, const std::string& bytes);

    std::string root_;     // temporary folder of the test
    std::string dataDir_;  // the world's data folder
    std::string packedDir_;
    std::string cookieFile_;
    std::string address_;
    std::unique_ptr<CWorld> world_;
};

// The form encoding the client applies to request bodies.
std::string FormEncode(const std::string& text);

}  // namespace vesk::world::testing
