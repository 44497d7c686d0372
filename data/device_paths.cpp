/*
 * Keeps one data root in a function-local string and derives the storage and writable folders from
 * it by appending fixed names, so changing the root moves both. DataRoot() picks the default when
 * nothing was set before, and DevicePath() swaps the device prefix for the storage root.
 */
#include "data/device_paths.h"

#include <cstdlib>

#include "net/folders.h"

namespace vesk {

namespace {

constexpr const char kDeviceStorage[] = "/mnt/sdcard";

std::string& Root() {
    static std::string root;
    return root;
}

std::string DefaultRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/vesk";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/vesk";
    return "vesk-data";
}

}  // namespace

void SetDataRoot(const std::string& root) {
    std::string r = root.empty() ? DefaultRoot() : root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    Root() = r;
}

const std::string& DataRoot() {
    if (Root().empty()) SetDataRoot(std::string());
    return Root();
}

std::string StorageRoot() {
    return DataRoot() + "/sdcard";
}

std::string WritableFolder() {
    return DataRoot() + "/files/";
}

std::string DevicePath(const std::string& devicePath) {
    const std::string prefix = kDeviceStorage;
    if (devicePath.compare(0, prefix.size(), prefix) != 0) return std::string();
    // For "/mnt/sdcard/a/b" the rest is "/a/b"; it keeps its leading slash so that it joins
    // StorageRoot() directly.
    const std::string rest = devicePath.substr(prefix.size());
    if (!rest.empty() && rest.front() != '/') return std::string();  // "/mnt/sdcardx"
    if (NetE::HasParentStep(rest)) return std::string();
    return StorageRoot() + rest;
}

}  // namespace vesk
