/*
 * Walks a path one part at a time, either creating each prefix or looking for a parent step.
 */
#include "net/folders.h"

#include <errno.h>
#include <sys/stat.h>

namespace NetE {

bool MakeFolders(const std::string& path, int mode) {
    if (path.empty()) return false;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 passes over a leading slash, so "/a/b" makes "/a" and then
        // "/a/b".
        pos = path.find('/', pos + 1);
        const std::string partial = path.substr(0, pos);
        // A part that exists already (folder or not) is left to the final check.
        if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasParentStep(const std::string& path, const char* separators) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::string::npos) end = path.size();
        // Only a whole part counts: "a/../b" matches, while "a/..b" does not.
        if (end - start == 2 && path.compare(start, 2, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace NetE
