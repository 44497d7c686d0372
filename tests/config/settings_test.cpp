/*
 * Feeds the settings parser the file found at the default path, frame limits on both sides of the
 * accepted range, and input it must refuse. The two table tests give each row a fresh settings
 * object and error text, parse a file in the test temp folder and delete it, so no row sees what
 * another left behind.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned. Opening truncates, so a loop can reuse one name.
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
    // The series number must replace the placeholder: for 3, no "%d" may stay and the digit must
    // show.
    EXPECT_EQ(s.SeriesHost(3).find("%d"), std::string::npos);
    EXPECT_NE(s.SeriesHost(3).find('3'), std::string::npos);
    EXPECT_EQ(s.frameLimit, 1 << 20);
}

TEST(BuildSettings, TakesAFrameLimitWithinItsBoundsAndDefaultsWithoutOne) {
    // Left without its closing brace, so that a row's field can be appended; the loop adds the
    // "}".
    const std::string base =
        R"({"accountHost":"a","resourceHost":"r","hostSeries":"s%d","cipherMultiplier":1,
            "cipherIncrement":1,"gamePort":1,"dataFileKey":[1,2,3,4],"guestPassword":"1",
            "lanIpPage":"","shopPage":"","payPage":"","webPage":"","caFile":"",
            "connectionKeys":")" +
        std::string(64, '0') + "\"";
    // 256 loads and 255 does not, which fixes the lower end; 1073741825 is 2^30 + 1. The limit in
    // a refused row is a filler that is not compared.
    static const struct {
        const char* name;
        const char* field;  // appended to the object, "" for none
        bool loads;
        int limit;
    } kCases[] = {
        {"no limit: the default", "", true, 1 << 20},
        {"a small limit", R"(,"frameLimit":4096)", true, 4096},
        {"the least", R"(,"frameLimit":256)", true, 256},
        {"below the least", R"(,"frameLimit":255)", false, 0},
        {"above the most", R"(,"frameLimit":1073741825)", false, 0},
        {"negative", R"(,"frameLimit":-1)", false, 0},
        {"as text", R"(,"frameLimit":"4096")", false, 0},
    };
    for (const auto& c : kCases) {
        std::string path = WriteTemp("settings_limit.json", base + c.field + "}");
        vesk::BuildSettings s;
        std::string error;
        EXPECT_EQ(vesk::ParseSettingsFile(path, &s, &error), c.loads) << c.name << ": " << error;
        if (c.loads) EXPECT_EQ(s.frameLimit, c.limit) << c.name;
        std::remove(path.c_str());
    }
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
        // A refusal must also give a reason, since callers print this text.
        EXPECT_FALSE(error.empty()) << c.name;
        // For the row without a file this removal simply fails, and its result is ignored.
        std::remove(path.c_str());
    }
}

}  // namespace
