/*
 * Loads the forbidden words and the forbidden name characters from two JSON files, each
 * independently, so that failing to read one leaves the other in force.
 */
#include "world/word_filter.h"

#include <fstream>
#include <sstream>

#include "config/install_paths.h"
#include "net/json_safe.h"

#ifndef VESK_WORLD_RES_DIR
#define VESK_WORLD_RES_DIR "res"
#endif

namespace vesk::world {

namespace {

bool ReadDataFile(const std::string& path, Json::Value* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    return NetE::JParse(text.str(), out);
}

}  // namespace

int CWorldWords::Load(const std::string& resDir) {
    // Clearing first makes a repeated Load replace the lists instead of adding to them, and leaves
    // a list empty when its file cannot be read.
    words_.Clear();
    nameChars_.clear();
    Json::Value words, messages;
    const int read = ReadDataFile(resDir + "/forbidden.json", &words) ? words_.AddAll(words) : 0;
    if (ReadDataFile(resDir + "/messinfo.json", &messages)) {
        nameChars_ = NetE::CWordTree::Split(NetE::JString(messages, "guoLvString"));
    }
    return read;
}

std::string WorldResDir() {
    return InstalledOr("world", VESK_WORLD_RES_DIR);
}

}  // namespace vesk::world
