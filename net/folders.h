// Folder creation shared by the data files, the engine's file utilities and the packer.
// Stateless; any thread may call it.
#pragma once

#include <string>

namespace NetE {

// Creates `path` and every missing parent with `mode`. True when `path` is a folder
// afterwards (also when it already was); false when a part of it cannot be made or
// is a file.
bool MakeFolders(const std::string& path, int mode = 0755);

}  // namespace NetE
