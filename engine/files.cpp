#include "engine/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "net/folders.h"

namespace engine {
namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string Absolute(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/') return folder;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return folder;
    return WithSlash(cwd) + folder;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void FileUtils::AddSearchPath(const std::string& folder, bool front) {
    const std::string path = WithSlash(Absolute(folder));
    if (std::find(searchPaths_.begin(), searchPaths_.end(), path) != searchPaths_.end()) return;
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), path);
    } else {
        searchPaths_.push_back(path);
    }
}

void FileUtils::SetSearchPaths(std::vector<std::string> folders) {
    searchPaths_.clear();
    for (const auto& f : folders) AddSearchPath(f);
}

void FileUtils::SetWritablePath(const std::string& folder) {
    writablePath_ = WithSlash(Absolute(folder));
}

std::string FileUtils::FullPathForFilename(const std::string& name) const {
    if (name.empty()) return "";
    if (name[0] == '/') return IsRegularFile(name) ? name : "";
    if (NetE::HasParentStep(name, "/\\")) return "";  // climbs out of the search folder
    for (const auto& folder : searchPaths_) {
        std::string path = folder + name;
        if (IsRegularFile(path)) return path;
    }
    return "";
}

bool FileUtils::IsFileExist(const std::string& name) const {
    return !FullPathForFilename(name).empty();
}

bool FileUtils::GetContents(const std::string& name, std::string& out) const {
    out.clear();
    const std::string path = FullPathForFilename(name);
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    out = buffer.str();
    return true;
}

std::string FileUtils::GetStringFromFile(const std::string& name) const {
    std::string out;
    GetContents(name, out);
    return out;
}

bool FileUtils::CreateDirectory(const std::string& path) {
    return NetE::MakeFolders(path, 0755);
}

}  // namespace engine
