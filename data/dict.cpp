/*
 * Checks and masks text against one shared word tree. NameIsCheck and MessCheckReplace load the
 * words themselves before they use the tree, while match and replace work with whatever it holds
 * at that time. The two flags record which of the lazily read data is in place, and reset() clears
 * them together with that data.
 */
#include "data/dict.h"

#include <cstring>

#include "data/datafile.h"
#include "data/messinfo.h"
#include "net/json_safe.h"

namespace {

bool g_loaded = false;

// The forbidden name characters, split from "guoLvString" on first use.
std::vector<std::string> g_nameChars;
bool g_nameCharsReady = false;

}  // namespace

NetE::CWordTree& dict::tree() {
    static NetE::CWordTree* tree = new NetE::CWordTree();  // lives until the program ends
    return *tree;
}

dict::__find_node& dict::get_root() {
    return tree().Root();
}

std::vector<std::string> dict::split(const std::string& text) {
    return NetE::CWordTree::Split(text);
}

void dict::utf8_to_lower(std::vector<std::string>& chars) {
    NetE::CWordTree::ToLower(chars);
}

void dict::push_back(const char* word) {
    if (word != nullptr) tree().Add(word);
}

int dict::match(const char* text, int pos) {
    if (text == nullptr || pos < 0) return 0;
    return tree().Match(text, static_cast<size_t>(pos)) ? 1 : 0;
}

void dict::replace(std::string& text, size_t pos) {
    tree().Replace(text, pos);
}

void dict::replace(char* text, int pos) {
    if (text == nullptr || pos < 0) return;
    std::string copy(text);
    tree().Replace(copy, static_cast<size_t>(pos));
    // Masking writes one '*' per byte, so the copy is as long as the original: it fits back into
    // the buffer and the terminating NUL stays where it was.
    std::memcpy(text, copy.data(), copy.size());
}

void dict::load_words() {
    if (g_loaded) return;
    Json::Value words;
    // Only a read that found the file counts; otherwise it is tried again next time.
    if (FindDataFile("forbidden.json").empty() || !ReadFileToJson("forbidden.json", words, true) ||
        !words.isArray()) {
        return;
    }
    tree().AddAll(words);
    g_loaded = true;
}

void dict::reset() {
    tree().Clear();
    g_loaded = false;
    g_nameChars.clear();
    g_nameCharsReady = false;
}

int NameIsCheck(std::string name) {
    if (name.empty()) return 0;
    if (!g_nameCharsReady) {
        g_nameChars = dict::split(CMessInfo::Text("guoLvString"));
        // Set even when the message came back empty, so the text is not split again until reset().
        g_nameCharsReady = true;
    }
    dict::load_words();
    return dict::tree().NameAcceptable(name, g_nameChars) ? 1 : 0;
}

void MessCheckReplace(std::string& text) {
    dict::load_words();
    dict::replace(text, 0);
}
