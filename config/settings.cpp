/*
 * Reads the build settings from a JSON file and keeps one copy for the whole process. Settings()
 * loads that copy on first use from the path SettingsPath() picks, while LoadSettings() puts
 * another file in its place. Both go through ParseSettingsFile(), which checks each field and
 * changes its output only when the whole file is good. The once flag and the settings pointer are
 * the shared state, and the flag makes sure the default load happens at most once.
 */
#include "config/settings.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "config/install_paths.h"

namespace vesk {

namespace {

// Turns exactly 2n hex digits, in either case, into n bytes. "1f" gives 1 << 4 | 15 = 31. On a bad
// digit the bytes before it are already written, so out counts only when this returns true.
bool HexToBytes(const std::string& hex, uint8_t* out, size_t n) {
    if (hex.size() != n * 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < n; ++i) {
        int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// Typed access to the top-level fields. A missing key reads as JSON null, which fails each type
// check, so missing and wrong kinds are reported alike.
class FieldReader {
public:
    FieldReader(const Json::Value& root, std::string* error) : root_(root), error_(error) {}

    bool Text(const char* key, std::string* out) {
        const Json::Value& v = root_[key];
        if (!v.isString()) return Fail(key, "a text");
        *out = v.asString();
        return true;
    }
    bool Word(const char* key, uint32_t* out) {
        const Json::Value& v = root_[key];
        if (!v.isUInt()) return Fail(key, "a 32-bit unsigned number");
        *out = v.asUInt();
        return true;
    }
    bool Port(const char* key, int* out) {
        const Json::Value& v = root_[key];
        if (!v.isInt() || v.asInt() <= 0 || v.asInt() > 65535) return Fail(key, "a port number");
        *out = v.asInt();
        return true;
    }
    // Always returns false, so a check can report and leave in one statement. The text names the
    // field: setting "gamePort" must be a port number.
    bool Fail(const char* key, const char* what) {
        if (error_) *error_ = std::string("setting \"") + key + "\" must be " + what;
        return false;
    }

private:
    const Json::Value& root_;
    std::string* error_;
};

}  // namespace

std::string BuildSettings::SeriesHost(int n) const {
    std::string out;
    // Replaces the first %d by hand, so text from the file is never used as a printf format.
    // "a%d.b" with 12 gives "a12.b"; a series without %d is returned as it is.
    size_t at = hostSeries.find("%d");
    if (at == std::string::npos) return hostSeries;
    out = hostSeries.substr(0, at) + std::to_string(n) + hostSeries.substr(at + 2);
    return out;
}

std::string BuildSettings::LookupHost(const std::string& name) const {
    auto it = hosts.find(name);
    return it == hosts.end() ? std::string() : it->second;
}

bool ParseSettingsFile(const std::string& path, BuildSettings* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    Json::Value root;
    std::string errs;
    if (!Json::parseFromStream(builder, in, &root, &errs) || !root.isObject()) {
        if (error) *error = path + " is not a JSON object: " + errs;
        return false;
    }
    // Filled on the side and moved to *out at the end, so a file that fails half way leaves the
    // caller's settings untouched.
    BuildSettings s;
    FieldReader r(root, error);
    std::string keys;
    // The chain stops at the first field that fails, and the error names that one.
    if (!r.Text("accountHost", &s.accountHost) || !r.Text("resourceHost", &s.resourceHost) ||
        !r.Text("hostSeries", &s.hostSeries) || !r.Word("cipherMultiplier", &s.cipherMultiplier) ||
        !r.Word("cipherIncrement", &s.cipherIncrement) || !r.Text("connectionKeys", &keys) ||
        !r.Port("gamePort", &s.gamePort) || !r.Text("guestPassword", &s.guestPassword) ||
        !r.Text("lanIpPage", &s.lanIpPage) || !r.Text("shopPage", &s.shopPage) ||
        !r.Text("payPage", &s.payPage) || !r.Text("webPage", &s.webPage) ||
        !r.Text("caFile", &s.caFile)) {
        return false;
    }
    if (!HexToBytes(keys, s.connectionKeys.data(), s.connectionKeys.size()))
        return r.Fail("connectionKeys", "64 hex digits");
    const Json::Value& dk = root["dataFileKey"];
    if (!dk.isArray() || dk.size() != 4) return r.Fail("dataFileKey", "four 32-bit numbers");
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        if (!dk[i].isUInt()) return r.Fail("dataFileKey", "four 32-bit numbers");
        s.dataFileKey[i] = dk[i].asUInt();
    }
    // Optional: files written before the limit existed keep the default.
    const Json::Value& limit = root["frameLimit"];
    // Null means the field is absent. A value that is present but out of range is refused, not
    // clamped.
    if (!limit.isNull()) {
        if (!limit.isInt() || limit.asInt() < kFrameLimitLeast || limit.asInt() > kFrameLimitMost)
            return r.Fail("frameLimit", "a byte count from 256 to 1073741824");
        s.frameLimit = limit.asInt();
    }
    const Json::Value& hosts = root["hosts"];
    if (!hosts.isNull()) {
        if (!hosts.isObject()) return r.Fail("hosts", "an object of host name to address");
        for (const auto& name : hosts.getMemberNames()) {
            if (!hosts[name].isString())
                return r.Fail("hosts", "an object of host name to address");
            s.hosts[name] = hosts[name].asString();
        }
    }
    *out = std::move(s);
    return true;
}

namespace {
std::once_flag g_loadOnce;
std::unique_ptr<BuildSettings> g_settings;

void LoadDefault() {
    // When the file does not load, the object stays with its default values, so Settings() still
    // has something to return.
    if (g_settings) return;
    g_settings = std::make_unique<BuildSettings>();
    std::string error;
    if (!ParseSettingsFile(SettingsPath(), g_settings.get(), &error))
        std::fprintf(stderr, "vesk: build settings not loaded: %s\n", error.c_str());
}
}  // namespace

const BuildSettings& Settings() {
    std::call_once(g_loadOnce, LoadDefault);
    return *g_settings;
}

bool LoadSettings(const std::string& path, std::string* error) {
    auto s = std::make_unique<BuildSettings>();
    if (!ParseSettingsFile(path, s.get(), error)) return false;
    // Uses up the once flag without loading anything. Otherwise the first Settings() call after
    // this would run LoadDefault().
    std::call_once(g_loadOnce, [] {});
    // Destroys the previous object, so a reference taken earlier from Settings() must not be used
    // after this.
    g_settings = std::move(s);
    return true;
}

std::string DefaultSettingsPath() {
    return InstalledOr("settings.json", VESK_DEFAULT_SETTINGS);
}

std::string SettingsPath() {
    const char* env = std::getenv("VESK_SETTINGS");
    // A variable that is set but empty counts as not set.
    return env && *env ? std::string(env) : DefaultSettingsPath();
}

}  // namespace vesk
