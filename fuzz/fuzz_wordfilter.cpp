// The word filter over arbitrary bytes: the input's lines before the last one are
// the forbidden words, the last line is the text. Masking keeps the length, changes
// bytes only to '*', and masks something only where a forbidden word is found.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/datafile.h"
#include "data/dict.h"
#include "net/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // An empty folder: no "forbidden.json" is ever found, the words come from the input.
    std::string folder =
        (std::filesystem::temp_directory_path() / ("vesk-fuzz-words-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    SetDataSearchPath(folder, folder);
    NetE::SetLogFolder(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(input.substr(start));
            break;
        }
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    dict::reset();
    for (size_t k = 0; k + 1 < lines.size(); ++k) dict::push_back(lines[k].c_str());
    const std::string& text = lines.back();

    std::string masked = text;
    MessCheckReplace(masked);
    if (masked.size() != text.size()) abort();
    bool changed = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (masked[i] != text[i]) {
            if (masked[i] != '*') abort();
            changed = true;
        }
    }
    // Masking stops at a NUL byte only in the C-string form; compare on the C prefix.
    std::string prefix = text.substr(0, text.find('\0'));
    if (changed && prefix.size() == text.size() && dict::match(text.c_str(), 0) != 1) abort();

    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    dict::replace(buffer.data(), 0);

    int ok = NameIsCheck(text);
    if (ok != 0 && ok != 1) abort();
    if (text.empty() && ok != 0) abort();
    return 0;
}
