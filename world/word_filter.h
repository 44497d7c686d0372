// The world's word filter: the forbidden words of "forbidden.json" in the character tree
// the client checks with (net/word_tree.h), and the forbidden name characters, the
// message "guoLvString" of "messinfo.json". Loaded once before the services start;
// read-only afterwards, so any thread may read it.
#pragma once

#include <string>
#include <vector>

#include "net/word_tree.h"

namespace vesk::world {

class CWorldWords {
public:
    // Reads both files from the data file folder `resDir`. A missing or unreadable file
    // forbids nothing, as on the client; the number of words read.
    int Load(const std::string& resDir);

    // The text with its forbidden words masked, every byte of a word one '*'.
    std::string Masked(const std::string& text) const { return words_.Masked(text); }
    // False for a chosen name the client would refuse: empty, with a forbidden
    // character or a forbidden word.
    bool NameAcceptable(const std::string& name) const {
        return words_.NameAcceptable(name, nameChars_);
    }

private:
    NetE::CWordTree words_;
    std::vector<std::string> nameChars_;
};

// The world's data file folder: the installed one, else the source tree's.
std::string WorldResDir();

}  // namespace vesk::world
