/*
 * Turns names into paths of existing regular files and reads them whole. Search folders are stored
 * with a trailing slash, and absolute as long as the working folder can be read, so a lookup is
 * plain concatenation followed by a stat. The existence check and both readers go through
 * FullPathForFilename, so they agree on which file a name means; an empty path means not found.
 */
#include "engine/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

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

// True when a relative name climbs out of the folder it is looked up in.
bool HasParentPart(const std::string& name) {
    // Names are compared part by part, split at either slash: "a/../b" is caught at its second
    // part, while "a..b" is one part and passes.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

void FileUtils::AddSearchPath(const std::string& folder, bool front) {
    // Normalising first makes "data" and "data/" one entry. A folder already listed keeps its
    // place, even with `front` set.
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
    if (HasParentPart(name)) return "";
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
    // For an empty file this sets failbit on `buffer`, not on `in`, so the result is still true.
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
    if (path.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Starting at pos + 1 skips a leading slash: "/a/b" creates "/a", then "/a/b".
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also reported for a plain file, so the last word is whether `path` is a folder.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace engine
