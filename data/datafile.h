// The data file reader: finds a data file by name on the search path (the resource
// folder, its "res" sub-folder, then the writable folder), deciphers it and parses
// it as JSON. The search path is process-wide; set it at start-up on the main thread.
#pragma once

#include <json/json.h>

#include <string>

// Sets the search path. `resourceFolder` holds the packed data shipped with the
// program; `writableFolder` is the app's writable folder (settings, downloaded
// updates, key file). Either may be empty to keep the current value.
void SetDataSearchPath(const std::string& resourceFolder, const std::string& writableFolder);

// The folders in force. The resource folder defaults to the build's packed set; the
// writable folder to "$XDG_DATA_HOME/vesk/files" (or "~/.local/share/vesk/files").
const std::string& DataResourceFolder();
const std::string& DataWritableFolder();

// The full path of the first file named `name` on the search path, or empty when
// none exists or the name is not a plain relative name inside its folder.
std::string FindDataFile(const std::string& name);

// True when `name` is a relative path that stays inside its folder (no "..", no
// leading "/", no empty or NUL parts).
bool IsSafeRelativeName(const std::string& name);

// Reads the data file `name` into `out`. An empty name answers false and leaves
// `out` alone. Otherwise true: a missing file reads as no bytes, and text that does
// not parse leaves `out` null. With `decipher` the bytes are first deciphered with
// XXTEA under the build's data-file key (the last 0 to 3 bytes stay as they are).
bool ReadFileToJson(const char* name, Json::Value& out, bool decipher);

// Whole-file helpers shared with the packer and the settings.
bool ReadWholeFile(const std::string& path, std::string* bytes);
// Writes `bytes` to a new file beside `path`, flushes it to disk and renames it over
// `path`, so readers see either the old or the new file, never a half-written one.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, int mode = 0644);
// Creates `path` and its parents (mode 0755) when missing.
bool MakeFolders(const std::string& path);
