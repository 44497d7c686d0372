/*
 * Builds a settings value whose hosts table sends service names to one given address, and puts
 * such a value in force by way of a temporary file. The first step edits the parsed JSON in
 * memory, the second writes it out and gives LoadSettings the path. A null value from a failed
 * parse is caught by the object check of the second step.
 */
#include "tests/support/hosts_nowhere.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "config/settings.h"
#include "net/json_safe.h"
#include "tests/support/headless_game.h"

namespace vesk::testing {

namespace {

// The host of an address like "https://host/page", "" when it has none.
std::string HostOf(const std::string& page) {
    const size_t start = page.find("://");
    if (start == std::string::npos) return std::string();
    return page.substr(start + 3, page.find('/', start + 3) - start - 3);
}

}  // namespace

Json::Value SettingsWithHostsNowhere(const std::string& nowhere, bool keepLanIpPage) {
    Json::Value settings;
    if (!NetE::JParse(vesk_test::HeadlessGame::ReadSourceFile("config/settings.json"), &settings))
        return Json::Value();
    BuildSettings series;
    series.hostSeries = NetE::JString(settings, "hostSeries");
    Json::Value& hosts = settings["hosts"];
    for (int n = 0; n < 10; ++n) hosts[series.SeriesHost(n)] = nowhere;
    hosts[NetE::JString(settings, "accountHost")] = nowhere;
    hosts[NetE::JString(settings, "resourceHost")] = nowhere;
    for (const char* page : {"lanIpPage", "shopPage", "payPage", "webPage"}) {
        const std::string host = HostOf(NetE::JString(settings, page));
        // An address without "://" gives no host, and would otherwise add an entry under an empty
        // key.
        if (!host.empty()) hosts[host] = nowhere;
    }
    // Cleared only after the loop has read the page, so its host is in the table either way.
    if (!keepLanIpPage) settings["lanIpPage"] = "";
    return settings;
}

bool LoadSettingsValue(const Json::Value& settings) {
    if (!settings.isObject()) {
        ADD_FAILURE() << "the build settings do not parse";
        return false;
    }
    // One file per call and process: ctest runs the tests of a program side by side.
    static std::atomic<int> calls{0};
    const std::string path = ::testing::TempDir() + "vesk-settings-" + std::to_string(::getpid()) +
                             "-" + std::to_string(++calls) + ".json";
    { std::ofstream(path) << NetE::JCompact(settings); }
    // The stream above is a temporary in its own statement, so the file is flushed and closed
    // before LoadSettings opens it.
    std::string error;
    const bool loaded = LoadSettings(path, &error);
    std::remove(path.c_str());
    EXPECT_TRUE(loaded) << "the settings with the hosts nowhere: " << error;
    return loaded;
}

}  // namespace vesk::testing
