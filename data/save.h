// The local settings "usersave.cfg" in the writable folder: one JSON object, created
// with the defaults on first use and written compactly on one line. The saved
// passwords ("quickPwd", "loginPwd", the last dungeon's "lastFuBen"."pwd") are plain
// in memory and sealed by the key store in the file. Process-wide; main thread only.
#pragma once

#include <json/json.h>

#include <string>

namespace vesk {
class IKeyStore;
}

class CSave {
public:
    // The settings, read or created on first use; later calls return the same object.
    static Json::Value& get();
    // Writes the settings back, replacing the file atomically. False when the file
    // could not be written (the old file is then left as it was).
    static bool save();

    // The settings file's path and the key file used when no platform key store is
    // installed.
    static std::string FilePath();
    static std::string KeyFilePath();
    // Forgets the loaded settings so the next get() reads the file again (tests).
    static void Reset();

    static constexpr const char* kFileName = "usersave.cfg";
    static constexpr const char* kKeyFileName = "usersave.key";

private:
    static bool WriteFile();
    static Json::Value m_hSave;
    static bool m_bLoaded;
};
