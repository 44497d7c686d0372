/*
 * Finds, reads and writes the game's data files. Names are looked up through one process-wide
 * search path, a resource folder and a writable folder, which SetDataSearchPath() can change and
 * later look-ups then follow. ReadFileToJson() joins the steps: it finds the file, reads it whole,
 * deciphers it with the key from the settings if asked, and parses it. MakeFolders() and
 * WriteFileAtomically() take plain paths and do not use the search path.
 */
#include "data/datafile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/settings.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/xxtea.h"

namespace {

#ifdef VESK_PACKED_DIR
constexpr const char* kDefaultResources = VESK_PACKED_DIR;
#else
constexpr const char* kDefaultResources = "packed";
#endif

std::string DefaultWritable() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is taken; a relative one would depend on the working
    // directory.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/vesk/files";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/vesk/files";
    return "vesk-files";
}

struct SearchPath {
    std::string resources = kDefaultResources;
    std::string writable = DefaultWritable();
};

// Built on first use, so the environment is read then and code running before main may call this
// too.
SearchPath& Path() {
    static SearchPath path;
    return path;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// A folder without its trailing slashes ("/" stays as it is).
std::string TrimFolder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

// An empty argument leaves that folder as it was, so one can be set without the other.
void SetDataSearchPath(const std::string& resourceFolder, const std::string& writableFolder) {
    if (!resourceFolder.empty()) Path().resources = TrimFolder(resourceFolder);
    if (!writableFolder.empty()) Path().writable = TrimFolder(writableFolder);
}

const std::string& DataResourceFolder() {
    return Path().resources;
}
const std::string& DataWritableFolder() {
    return Path().writable;
}

// Keeps a name inside the folder it is joined to: "res/a.json" passes, while "/a", "a/../b",
// "a//b" and "a/" are refused.
bool IsSafeRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) return false;
    size_t start = 0;
    // The <= lets the loop see the empty part after a trailing slash: for "a/" start becomes 2,
    // equal to the size, and the name is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string FindDataFile(const std::string& name) {
    if (!IsSafeRelativeName(name)) return std::string();
    const SearchPath& sp = Path();
    // The order decides which file wins: a resource file hides a writable one of the same name.
    const std::string candidates[] = {
        Join(sp.resources, name), Join(Join(sp.resources, "res"), name), Join(sp.writable, name)};
    for (const std::string& c : candidates) {
        if (IsFile(c)) return c;
    }
    return std::string();
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    bytes->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *bytes = ss.str();
    return true;
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash. "/a/b" makes "/a", then "/a/b" when
        // no slash is left.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked
    // to be a folder.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Readers see the old file or the complete new one, never a part. On failure the temporary file is
// removed and the old one stays.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, int mode) {
    // In the same folder, because rename can replace a file in one step only within one file
    // system.
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The mode asked for holds even when an old temporary file had another.
    ::fchmod(fd, static_cast<mode_t>(mode));
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The bytes must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// False only for a null or empty name. A file that is missing or does not parse gives true with
// out set to JSON null, so callers must look at out itself.
bool ReadFileToJson(const char* name, Json::Value& out, bool decipher) {
    if (name == nullptr || name[0] == '\0') return false;
    std::string bytes;
    std::string path = FindDataFile(name);
    if (!path.empty()) ReadWholeFile(path, &bytes);
    // Deciphers in place. The flag must match the file, since nothing here detects whether it is
    // enciphered.
    if (decipher && !bytes.empty()) {
        const auto& key = vesk::Settings().dataFileKey;
        XXTEADecrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                     static_cast<unsigned int>(bytes.size()), key.data());
    }
    Json::Value parsed;
    if (!bytes.empty() && NetE::JParse(bytes, &parsed)) {
        out = std::move(parsed);
    } else {
        out = Json::Value();
    }
    return true;
}
