// File utilities: names are looked up along a search path, below which game data lies,
// and the program writes only into its writable folder. Owned by the director; main
// thread only.
#pragma once

#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    // Search folders are tried in order; a relative folder is taken below the current
    // working folder. Adding a folder that is there already does nothing.
    void AddSearchPath(const std::string& folder, bool front = false);
    void SetSearchPaths(std::vector<std::string> folders);
    const std::vector<std::string>& GetSearchPaths() const { return searchPaths_; }

    // The folder the program may write into, ending in '/'.
    void SetWritablePath(const std::string& folder);
    const std::string& GetWritablePath() const { return writablePath_; }

    // The path of an existing file: an absolute name as it is, a relative one in the
    // first search folder that has it. Empty when not found, and for a relative name
    // with a ".." part, which could leave the search folders.
    std::string FullPathForFilename(const std::string& name) const;
    bool IsFileExist(const std::string& name) const;
    // The whole file; false (and `out` empty) when it is missing or unreadable.
    bool GetContents(const std::string& name, std::string& out) const;
    std::string GetStringFromFile(const std::string& name) const;

    // Creates a folder with mode 0755 and the folders above it; an existing one is fine.
    static bool CreateDirectory(const std::string& path);

private:
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
};

}  // namespace engine
