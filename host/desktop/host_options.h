// What both hosts take on their command line (--data DIR, --settings FILE, ...), and the
// settings file a player names, brought in before the game starts and written back when
// it ends. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace desk {

struct HostOptions {
    std::string dataRoot;      // --data DIR: the data root ("" for the default one)
    std::string settingsFile;  // --settings FILE
    bool speak = false;        // vesk-term --speak
    bool speechd = false;      // vesk --speechd
    bool help = false;
    std::string script;      // vesk --script FILE: input commands, as vesk-term reads them
    std::string screenshot;  // vesk --screenshot FILE.bmp
    bool hidden = false;     // vesk --hidden
    bool trace = false;      // vesk --trace: every key and finger given to the game, on stderr
};

// False, with the reason in `error`, for an unknown option or a missing value.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);

// Copies the named settings file into the game's writable folder (when it exists), and
// the game's file back to it at the end. Both answer false when a copy failed.
bool BringInSettings(const std::string& settingsFile, const std::string& gameFile);
bool WriteBackSettings(const std::string& gameFile, const std::string& settingsFile);

}  // namespace desk
