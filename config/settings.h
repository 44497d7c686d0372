// Build settings: the values the game library, the local world and the data packer
// must agree on (service hosts, cipher constants and keys, data-file key, pages).
// Loaded once from a JSON file; read-only afterwards, so any thread may read them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace vesk {

// The bounds a "frameLimit" setting must lie within.
inline constexpr int kFrameLimitLeast = 256;
inline constexpr int kFrameLimitMost = 1 << 30;

struct BuildSettings {
    std::string accountHost;
    std::string resourceHost;
    std::string hostSeries;  // printf format with one %d
    uint32_t cipherMultiplier = 0;
    uint32_t cipherIncrement = 0;
    std::array<uint8_t, 32> connectionKeys{};  // client send key, then client receive key
    int gamePort = 0;
    std::array<uint32_t, 4> dataFileKey{};
    std::string guestPassword;
    std::string lanIpPage;
    std::string shopPage;
    std::string payPage;
    std::string webPage;
    std::string caFile;
    // The longest frame body either end of the game connection accepts; a header
    // announcing more ends the connection. No message of the game comes near it.
    int frameLimit = 1 << 20;
    std::map<std::string, std::string> hosts;

    // Host name number n of the numbered series ("s3.vesk.example.net").
    std::string SeriesHost(int n) const;
    // Address of a host name from the hosts table; empty when the table has none.
    std::string LookupHost(const std::string& name) const;
};

// Parses a settings file. False with a reason in *error when the file is missing,
// is not JSON, or lacks a field or has one of the wrong kind.
bool ParseSettingsFile(const std::string& path, BuildSettings* out, std::string* error);

// The settings in force. Loaded on first use from SettingsPath(); a file that does
// not load is reported on standard error once and leaves empty settings.
const BuildSettings& Settings();

// Replaces the settings in force (tests, the local world's client copy). Must be
// called before other threads read Settings().
bool LoadSettings(const std::string& path, std::string* error);

// $VESK_SETTINGS when set, else the file of the source tree this build came from.
std::string SettingsPath();

// The compiled-in default, the checked-in config/settings.json.
std::string DefaultSettingsPath();

}  // namespace vesk
