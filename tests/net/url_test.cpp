/*
 * Pins the byte rules of php_url_encode and php_url_decode with tables of input and expected
 * output, then sends all 256 byte values through both to show that decoding undoes encoding.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A space becomes +, so a real + has to become %2B, or decoding would turn it into a space.
TEST(PhpUrlEncode, EncodesEveryByteByTheFormRule) {
    static const struct {
        const char* name;
        std::string in;
        std::string out;
    } kCases[] = {
        {"space and ampersand", "a b&c", "a+b%26c"},
        {"unreserved stay", "AZaz09_.-", "AZaz09_.-"},
        {"tilde and star are encoded", "~*", "%7E%2A"},
        {"plus and percent", "+%", "%2B%25"},
        {"upper-case hex for high bytes", "\xC3\xA9\xFF", "%C3%A9%FF"},
        {"zero byte", std::string(1, '\0'), "%00"},
        {"json", "{\"CMD\":1}", "%7B%22CMD%22%3A1%7D"},
        {"empty", "", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(php_url_encode(c.in), c.out) << c.name;
}

// An escape counts only when two hex digits follow the percent. Otherwise the percent is copied
// and reading goes on at the next byte, so %%41 gives % and then A.
TEST(PhpUrlDecode, TurnsPlusAndHexBackAndCopiesTheRest) {
    static const struct {
        const char* name;
        std::string in;
        std::string out;
    } kCases[] = {
        {"encoded form", "a+b%26c", "a b&c"},
        {"lower-case hex", "%4a%c3%a9", "J\xC3\xA9"},
        {"non-hex letters stay", "%zz", "%zz"},
        {"one hex digit then not", "%4g", "%4g"},
        {"cut short at the end", "ab%4", "ab%4"},
        {"lone percent at the end", "ab%", "ab%"},
        {"percent before an escape", "%%41", "%A"},
        {"zero byte", "x%00y", std::string("x\0y", 3)},
        {"unreserved untouched", "a.b-c_d", "a.b-c_d"},
    };
    for (const auto& c : kCases) EXPECT_EQ(php_url_decode(c.in), c.out) << c.name;
}

TEST(PhpUrl, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string encoded = php_url_encode(all);
    EXPECT_EQ(encoded.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-+%"),
              std::string::npos);
    EXPECT_EQ(php_url_decode(encoded), all);
    // Each byte also goes alone, so a failure names the byte that broke.
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(php_url_decode(php_url_encode(one)), one) << "byte " << b;
    }
}

}  // namespace
