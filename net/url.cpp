/*
 * Converts text to and from URL form encoding in one pass, byte by byte, so a multi-byte UTF-8
 * character becomes several escapes and the decoder joins its bytes again without knowing the
 * character set.
 */
#include "net/url.h"

namespace {

bool StaysAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string php_url_encode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The longest result has three characters for every byte, so the string never grows while it
    // is filled.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if (StaysAsIs(c)) {
            out += ch;
        } else {
            // The high half of the byte comes first: "/" is 0x2F and gives "%2F".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string php_url_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char ch = text[i];
        if (ch == '+') {
            out += ' ';
            continue;
        }
        // Both digits must lie inside the text, so "%4" at the end is copied as it stands.
        if (ch == '%' && i + 2 < n) {
            int hi = HexValue(static_cast<unsigned char>(text[i + 1]));
            int lo = HexValue(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0) {
                // "%41" gives 4 and 1, hence 0x41, the letter "A".
                out += static_cast<char>(hi << 4 | lo);
                i += 2;
                continue;
            }
        }
        out += ch;
    }
    return out;
}
