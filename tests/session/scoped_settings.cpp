/*
 * Puts merged settings in force by way of a file and, on destruction, loads the checked-in ones
 * again, whatever was in force before.
 */
#include "tests/session/scoped_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "config/settings.h"
#include "net/json_safe.h"

namespace vesk_test {

ScopedSettings::ScopedSettings(const Json::Value& fields) {
    std::ifstream in(vesk::DefaultSettingsPath());
    std::ostringstream text;
    text << in.rdbuf();
    Json::Value settings;
    if (!NetE::JParse(text.str(), &settings)) {
        ADD_FAILURE() << "the checked-in settings do not parse";
        return;
    }
    // Whole top-level members are replaced: a given "hosts" object displaces the entire checked-in
    // table.
    for (const std::string& key : fields.getMemberNames()) settings[key] = fields[key];
    char templ[] = "/tmp/vesk-settings-XXXXXX";
    const int fd = ::mkstemp(templ);
    if (fd < 0) {
        ADD_FAILURE() << "no temporary settings file";
        return;
    }
    ::close(fd);
    // Set only once the file exists, so the destructor unlinks nothing else.
    path_ = templ;
    // The unnamed stream closes with this statement, so the text is on disk before LoadSettings
    // reads it.
    std::ofstream(path_) << NetE::JCompact(settings);
    std::string error;
    EXPECT_TRUE(vesk::LoadSettings(path_, &error)) << error;
}

ScopedSettings::~ScopedSettings() {
    std::string error;
    vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
    if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace vesk_test
