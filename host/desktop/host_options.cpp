/*
 * Reads the hosts' command line and carries a player's settings file into the game's folder and
 * out again. ParseHostOptions fills the struct; BringInSettings then belongs before the game reads
 * its file, and WriteBackSettings after the game has last written it. Without a named settings
 * file both copies do nothing and answer true.
 */
#include "host/desktop/host_options.h"

#include <filesystem>

namespace desk {

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
    // Starts from the defaults, so nothing from an earlier parse survives; after a failure it
    // holds the options read before the bad one.
    out = HostOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + " needs a value";
                return false;
            }
            // Moves i onto the value, so that the loop goes on behind it: in "--data x --speak", i
            // goes from 0 to 1 here and the loop then reads "--speak" at 2.
            into = args[++i];
            return true;
        };
        if (a == "--data") {
            if (!value(out.dataRoot)) return false;
        } else if (a == "--settings") {
            if (!value(out.settingsFile)) return false;
        } else if (a == "--script") {
            if (!value(out.script)) return false;
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) return false;
        } else if (a == "--speak") {
            out.speak = true;
        } else if (a == "--speechd") {
            out.speechd = true;
        } else if (a == "--trace") {
            out.trace = true;
        } else if (a == "--hidden") {
            out.hidden = true;
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

bool BringInSettings(const std::string& settingsFile, const std::string& gameFile) {
    if (settingsFile.empty()) return true;
    std::error_code ec;
    // A file that does not exist yet is made by the game and written back at the end.
    if (!std::filesystem::exists(settingsFile, ec)) return true;
    // copy_file makes no folders itself. A folder that could not be made shows up as a failed copy
    // below.
    std::filesystem::create_directories(std::filesystem::path(gameFile).parent_path(), ec);
    return std::filesystem::copy_file(settingsFile, gameFile,
                                      std::filesystem::copy_options::overwrite_existing, ec);
}

bool WriteBackSettings(const std::string& gameFile, const std::string& settingsFile) {
    if (settingsFile.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::exists(gameFile, ec)) return true;
    // Written beside and renamed over, so a failed copy never leaves half a file.
    const std::string temp = settingsFile + ".new";
    if (!std::filesystem::copy_file(gameFile, temp,
                                    std::filesystem::copy_options::overwrite_existing, ec)) {
        return false;
    }
    std::filesystem::rename(temp, settingsFile, ec);
    return !ec;
}

}  // namespace desk
