/*
 * Finds and masks forbidden words with a tree that has one character per node. Words and searched
 * text take the same path, split into UTF-8 characters and then ASCII lower-cased, so both sides
 * compare equal whatever the case. Matching and masking share one walk down the tree, which ends
 * at the first childless node or at a character the tree lacks.
 */
#include "net/word_tree.h"

#include "net/json_safe.h"

namespace NetE {

namespace {

// The lead byte's top bits give the length, and 1 is the answer for whatever does not hold up.
// 0xE4 promises three bytes, but at the end of the text or before a byte outside 0x80 to 0xBF it
// counts as one, so Split always moves on.
size_t CharLength(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 1;
    if (i + n > text.size()) return 1;
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

std::vector<std::string> LowerChars(const std::string& text) {
    std::vector<std::string> chars = CWordTree::Split(text);
    CWordTree::ToLower(chars);
    return chars;
}

}  // namespace

std::vector<std::string> CWordTree::Split(const std::string& text) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < text.size();) {
        const size_t n = CharLength(text, i);
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

void CWordTree::ToLower(std::vector<std::string>& chars) {
    for (std::string& c : chars) {
        if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z') c[0] = static_cast<char>(c[0] - 'A' + 'a');
    }
}

void CWordTree::Add(const std::string& word) {
    Node* node = &root_;
    for (const std::string& c : LowerChars(word)) {
        auto it = node->children.find(c);
        if (it == node->children.end()) {
            auto child = std::make_shared<Node>();
            child->ch = c;
            node->children.emplace(c, child);
            // A new node has no children yet either, but the check below applies only to nodes
            // that were found, so the rest of the word still goes in.
            node = child.get();
        } else {
            node = it->second.get();
            if (node->children.empty()) return;  // a shorter word already ends here
        }
    }
}

int CWordTree::AddAll(const Json::Value& words) {
    int added = 0;
    for (Json::ArrayIndex i = 0; i < JSize(words); ++i) {
        const std::string w = JString(JAt(words, i));
        if (w.empty()) continue;
        Add(w);
        ++added;
    }
    return added;
}

size_t CWordTree::Walk(const std::vector<std::string>& chars, size_t from, bool* word,
                       size_t* bytes) const {
    const Node* node = &root_;
    *word = false;
    *bytes = 0;
    size_t walked = 0;
    for (size_t k = from; k < chars.size(); ++k) {
        auto it = node->children.find(chars[k]);
        if (it == node->children.end()) break;
        node = it->second.get();
        ++walked;
        *bytes += chars[k].size();
        // Tested only after a step down, so the root of an empty tree never counts as a word.
        if (node->children.empty()) {
            *word = true;
            break;
        }
    }
    return walked;
}

bool CWordTree::Match(const std::string& text, size_t pos) const {
    if (pos >= text.size() || Empty()) return false;
    const std::vector<std::string> chars = LowerChars(text.substr(pos));
    for (size_t start = 0; start < chars.size(); ++start) {
        bool word;
        size_t bytes;
        Walk(chars, start, &word, &bytes);
        if (word) return true;
    }
    return false;
}

bool CWordTree::Replace(std::string& text, size_t pos) const {
    if (pos >= text.size() || Empty()) return false;
    // Lower-casing swaps single bytes for single bytes, so lengths measured on this copy also fit
    // the original text.
    const std::vector<std::string> chars = LowerChars(text.substr(pos));
    bool masked = false;
    size_t k = 0;
    size_t at = pos;
    while (k < chars.size()) {
        bool word;
        size_t bytes;
        size_t walked = Walk(chars, k, &word, &bytes);
        if (word) {
            // As many stars as bytes, so the offsets of the characters still to come stay valid. A
            // word of two 3-byte characters becomes six stars.
            text.replace(at, bytes, bytes, '*');
            masked = true;
        }
        // No word begins with this character; step over it, or the loop would never end.
        if (walked == 0) {
            bytes = chars[k].size();
            walked = 1;
        }
        // The index counts characters and the offset counts bytes; both must advance together to
        // name the same place.
        k += walked;
        at += bytes;
    }
    return masked;
}

bool CWordTree::NameAcceptable(const std::string& name,
                               const std::vector<std::string>& forbiddenChars) const {
    if (name.empty()) return false;
    // The name is split without lower-casing, so a forbidden "a" does not refuse "A", while the
    // word search below ignores ASCII case.
    for (const std::string& c : Split(name)) {
        for (const std::string& f : forbiddenChars) {
            if (c == f) return false;
        }
    }
    return !Match(name);
}

}  // namespace NetE
