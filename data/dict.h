// The client's word filter: forbidden words from "forbidden.json" in the character tree
// of net/word_tree.h (the one the world checks with too), and the check of chosen names.
// The tree is shared, unguarded program-wide state: main thread only.
#pragma once

#include <string>
#include <vector>

#include "net/word_tree.h"

class dict {
public:
    // One node of the tree: its character and its children. A node without children
    // ends a word.
    using __find_node = NetE::CWordTree::Node;

    static __find_node& get_root();
    // The program's one tree, whose root get_root() is.
    static NetE::CWordTree& tree();
    // Adds a word. Walking stops at a node that already ends a word, so a word that
    // begins with a word already present adds nothing.
    static void push_back(const char* word);
    // 1 when a forbidden word starts at byte offset `pos` or later, else 0.
    static int match(const char* text, int pos);
    // Masks forbidden words from byte offset `pos` on with '*', byte for byte, in place.
    static void replace(char* text, int pos);
    static void replace(std::string& text, size_t pos);
    // Lower-cases the one-byte characters (ASCII) of a split text.
    static void utf8_to_lower(std::vector<std::string>& chars);

    // Splits UTF-8 text into characters of 1 to 4 bytes. A byte that does not start
    // a well-formed character is a character of its own.
    static std::vector<std::string> split(const std::string& text);

    // Reads "forbidden.json" into the tree unless that has succeeded before.
    static void load_words();
    // Empties the tree and forgets what was loaded (tests).
    static void reset();
};

// 1 when the name is acceptable: not empty, none of the characters of message
// "guoLvString", and no forbidden word in it; else 0.
int NameIsCheck(std::string name);

// Masks forbidden words in `text` in place; the length stays the same.
void MessCheckReplace(std::string& text);
