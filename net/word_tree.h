// The word filter's character tree: forbidden words kept one character a node and matched
// character by character over UTF-8 text, ASCII letters case-insensitively. The client's
// filter (data/dict.h) and the world's checks of chat, posts and names share it. Adding
// words and Clear() want one thread; a filled tree may be read from any thread.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NetE {

class CWordTree {
public:
    // One node: its character and its children. A node without children ends a word.
    struct Node {
        std::string ch;
        std::map<std::string, std::shared_ptr<Node>> children;
    };

    Node& Root() { return root_; }
    const Node& Root() const { return root_; }
    bool Empty() const { return root_.children.empty(); }
    void Clear() { root_.children.clear(); }

    // Adds a word. Walking stops at a node that already ends a word, so a word that
    // begins with a word already present adds nothing, and a word added after a longer
    // one that begins with it is not found on its own.
    void Add(const std::string& word);
    // Adds every non-empty text of a JSON array, in order; the number of texts read.
    int AddAll(const Json::Value& words);

    // True when a forbidden word starts at byte offset `pos` of `text` or later. Every
    // start position is tried, one character after the other.
    bool Match(const std::string& text, size_t pos = 0) const;
    // Overwrites every byte of each forbidden word from byte offset `pos` on with '*';
    // the text keeps its length. After a walk that stopped part-way the next try begins
    // after the walked characters, not one character further. True when it masked.
    bool Replace(std::string& text, size_t pos = 0) const;
    // The text with its forbidden words masked.
    std::string Masked(std::string text) const {
        Replace(text);
        return text;
    }

    // True when a chosen name may stand: not empty, none of its characters is one of
    // `forbiddenChars` (byte for byte), and no forbidden word in it.
    bool NameAcceptable(const std::string& name,
                        const std::vector<std::string>& forbiddenChars) const;

    // Splits UTF-8 text into characters of 1 to 4 bytes. A byte that does not start a
    // well-formed character is a character of its own.
    static std::vector<std::string> Split(const std::string& text);
    // Lower-cases the one-byte characters (ASCII) of a split text.
    static void ToLower(std::vector<std::string>& chars);

private:
    // Walks the tree along `chars` from index `from`: the characters walked, their bytes,
    // and whether the walk reached the end of a word.
    size_t Walk(const std::vector<std::string>& chars, size_t from, bool* word,
                size_t* bytes) const;

    Node root_;
};

}  // namespace NetE
