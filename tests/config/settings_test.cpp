#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

std::string WriteTemp(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(BuildSettings, TheCheckedInFileLoadsCompletely) {
    vesk::BuildSettings s;
    std::string error;
    ASSERT_TRUE(vesk::ParseSettingsFile(vesk::DefaultSettingsPath(), &s, &error)) << error;
    EXPECT_FALSE(s.accountHost.empty());
    EXPECT_FALSE(s.resourceHost.empty());
    EXPECT_EQ(s.guestPassword.size(), 4u);
    EXPECT_NE(s.cipherMultiplier, 0u);
    EXPECT_EQ(s.SeriesHost(3).find("%d"), std::string::npos);
    EXPECT_NE(s.SeriesHost(3).find('3'), std::string::npos);
}

TEST(BuildSettings, RefusesFilesThatAreMissingOrMalformed) {
    static const struct {
        const char* name;
        const char* text;  // nullptr: no file at all
    } kCases[] = {
        {"missing", nullptr},
        {"not json", "{ accountHost: "},
        {"array", "[1, 2]"},
        {"short key",
         R"({"accountHost":"a","resourceHost":"r","hostSeries":"s%d","cipherMultiplier":1,
            "cipherIncrement":1,"connectionKeys":"00ff","gamePort":1,"dataFileKey":[1,2,3,4],
            "guestPassword":"1","lanIpPage":"","shopPage":"","payPage":"","webPage":"","caFile":""})"},
        {"port as text",
         R"({"accountHost":"a","resourceHost":"r","hostSeries":"s%d","cipherMultiplier":1,
            "cipherIncrement":1,"connectionKeys":"00","gamePort":"80"})"},
    };
    for (const auto& c : kCases) {
        std::string path = c.text ? WriteTemp("settings_case.json", c.text)
                                  : testing::TempDir() + "no_such_settings.json";
        vesk::BuildSettings s;
        std::string error;
        EXPECT_FALSE(vesk::ParseSettingsFile(path, &s, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        std::remove(path.c_str());
    }
}

}  // namespace
