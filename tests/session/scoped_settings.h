// Build settings for one test: the checked-in settings with some fields replaced,
// written to a temporary file and put in force; the checked-in ones come back when the
// object goes. Create it before anything that reads the settings on another thread.
#pragma once

#include <json/json.h>

#include <string>

namespace vesk_test {

class ScopedSettings {
public:
    // `fields` replaces members of the checked-in settings ({"lanIpPage": ""}).
    explicit ScopedSettings(const Json::Value& fields);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    std::string path_;
};

}  // namespace vesk_test
