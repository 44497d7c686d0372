// Folder creation and the check for paths that climb out of their folder, shared by the
// data files, the engine's file utilities and the device paths. Stateless; any thread.
#pragma once

#include <string>

namespace NetE {

// Creates `path` and every missing parent with `mode`. True when `path` is a folder
// afterwards (also when it already was); false when a part of it cannot be made or
// is a file.
bool MakeFolders(const std::string& path, int mode = 0755);

// True when a part of `path`, split at any of the `separators`, is "..".
bool HasParentStep(const std::string& path, const char* separators = "/");

}  // namespace NetE
