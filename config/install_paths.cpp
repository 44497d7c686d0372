/*
 * Finds the data folder from the program's own place on disk, not the working directory, and falls
 * back to the build tree's path for each file the folder lacks.
 */
#include "config/install_paths.h"

#include <filesystem>
#include <system_error>

namespace vesk {

std::string InstalledDataFolder() {
    // The error code keeps the file system calls from throwing; a failure counts as not installed.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) return std::string();
    const std::filesystem::path share = program.parent_path().parent_path() / "share" / "vesk";
    return std::filesystem::is_directory(share, ec) ? share.string() : std::string();
}

std::string InstalledOr(const std::string& relative, const std::string& buildTreePath) {
    const std::string folder = InstalledDataFolder();
    if (folder.empty()) return buildTreePath;
    std::error_code ec;
    const std::filesystem::path installed = std::filesystem::path(folder) / relative;
    return std::filesystem::exists(installed, ec) ? installed.string() : buildTreePath;
}

}  // namespace vesk
