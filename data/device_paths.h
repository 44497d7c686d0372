// Where the phone's folders live on this machine: the storage root ("/mnt/sdcard") and
// the app's writable folder are folders under one data root, so nothing the game writes
// lands outside it. The root is set once at start (by the executable or a test) before
// any file is opened; main thread only.
#pragma once

#include <string>

namespace vesk {

// Sets the data root. An empty text picks the default: $XDG_DATA_HOME/vesk, else
// $HOME/.local/share/vesk, else ./vesk-data.
void SetDataRoot(const std::string& root);
const std::string& DataRoot();

// The folder that stands for "/mnt/sdcard" (no trailing slash).
std::string StorageRoot();
// The app's writable folder, ending in a slash.
std::string WritableFolder();

// Maps a device path below "/mnt/sdcard" to its folder under the data root. Any other
// path, and one that would climb out of the storage root, answers an empty text.
std::string DevicePath(const std::string& devicePath);

}  // namespace vesk
