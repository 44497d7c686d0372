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

size_t CharLength(const std::string& text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > text.size()) return 1;
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

// Walks the tree along `chars` from index `from`. Returns the number of characters
// walked and sets *word when the walk reached the end of a word.
size_t Walk(const std::vector<std::string>& chars, size_t from, bool* word, size_t* bytes) {
    const dict::__find_node* node = &dict::get_root();
    *word = false;
    *bytes = 0;
    size_t walked = 0;
    for (size_t k = from; k < chars.size(); ++k) {
        auto it = node->children.find(chars[k]);
        if (it == node->children.end()) break;
        node = it->second.get();
        ++walked;
        *bytes += chars[k].size();
        if (node->children.empty()) {
            *word = true;
            break;
        }
    }
    return walked;
}

}  // namespace

dict::__find_node& dict::get_root() {
    static __find_node* root = new __find_node();  // lives until the program ends
    return *root;
}

std::vector<std::string> dict::split(const std::string& text) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < text.size();) {
        size_t n = CharLength(text, i);
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

void dict::utf8_to_lower(std::vector<std::string>& chars) {
    for (std::string& c : chars) {
        if (c.size() == 1 && static_cast<unsigned char>(c[0]) < 128 && c[0] >= 'A' && c[0] <= 'Z') {
            c[0] = static_cast<char>(c[0] - 'A' + 'a');
        }
    }
}

void dict::push_back(const char* word) {
    if (word == nullptr) return;
    std::vector<std::string> chars = split(word);
    utf8_to_lower(chars);
    __find_node* node = &get_root();
    for (const std::string& c : chars) {
        auto it = node->children.find(c);
        if (it == node->children.end()) {
            auto child = std::make_shared<__find_node>();
            child->ch = c;
            node->children.emplace(c, child);
            node = child.get();
        } else {
            node = it->second.get();
            if (node->children.empty()) return;  // a shorter word already ends here
        }
    }
}

int dict::match(const char* text, int pos) {
    if (text == nullptr || pos < 0) return 0;
    size_t len = std::strlen(text);
    if (static_cast<size_t>(pos) >= len) return 0;
    std::vector<std::string> chars = split(std::string(text + pos, len - pos));
    utf8_to_lower(chars);
    // Every start position, one character after the other.
    for (size_t start = 0; start < chars.size(); ++start) {
        bool word;
        size_t bytes;
        Walk(chars, start, &word, &bytes);
        if (word) return 1;
    }
    return 0;
}

void dict::replace(std::string& text, size_t pos) {
    if (pos >= text.size()) return;
    std::vector<std::string> chars = split(text.substr(pos));
    utf8_to_lower(chars);
    size_t k = 0;
    size_t at = pos;
    while (k < chars.size()) {
        bool word;
        size_t bytes;
        size_t walked = Walk(chars, k, &word, &bytes);
        if (word) text.replace(at, bytes, bytes, '*');
        // After a walk that stopped part-way the next try begins after the walked
        // characters, not one character further.
        if (walked == 0) {
            bytes = chars[k].size();
            walked = 1;
        }
        k += walked;
        at += bytes;
    }
}

void dict::replace(char* text, int pos) {
    if (text == nullptr || pos < 0) return;
    std::string copy(text);
    dict::replace(copy, static_cast<size_t>(pos));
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
    for (Json::ArrayIndex i = 0; i < NetE::JSize(words); ++i) {
        std::string w = NetE::JString(words[i]);
        if (!w.empty()) push_back(w.c_str());
    }
    g_loaded = true;
}

void dict::reset() {
    get_root().children.clear();
    g_loaded = false;
    g_nameChars.clear();
    g_nameCharsReady = false;
}

int NameIsCheck(std::string name) {
    if (name.empty()) return 0;
    if (!g_nameCharsReady) {
        g_nameChars = dict::split(CMessInfo::Text("guoLvString"));
        g_nameCharsReady = true;
    }
    for (const std::string& c : dict::split(name)) {
        for (const std::string& f : g_nameChars) {
            if (c == f) return 0;
        }
    }
    dict::load_words();
    return dict::match(name.c_str(), 0) == 0 ? 1 : 0;
}

void MessCheckReplace(std::string& text) {
    dict::load_words();
    dict::replace(text, 0);
}
