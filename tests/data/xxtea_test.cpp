#include "net/xxtea.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const uint32_t kKey[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};

std::string Enciphered(std::string bytes) {
    XXTEAEncrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                 static_cast<unsigned int>(bytes.size()), kKey);
    return bytes;
}

std::string Deciphered(std::string bytes) {
    XXTEADecrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                 static_cast<unsigned int>(bytes.size()), kKey);
    return bytes;
}

TEST(XXTEA, RoundsUpToWholeWords) {
    static const struct {
        unsigned in, out;
    } kCases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {1023, 1024}};
    for (const auto& c : kCases) EXPECT_EQ(EncyBytes(c.in), c.out) << c.in;
}

TEST(XXTEA, RoundTripsAndKeepsTheTailBytes) {
    static const struct {
        const char* name;
        std::string plain;
    } kCases[] = {
        {"two words", "abcdefgh"},
        {"one byte tail", "{\"waiting\":1}"},  // 13 bytes
        {"three byte tail", "0123456789abcde"},
        {"long", std::string(1001, 'x')},
    };
    for (const auto& c : kCases) {
        std::string sealed = Enciphered(c.plain);
        ASSERT_EQ(sealed.size(), c.plain.size()) << c.name;
        size_t whole = c.plain.size() / 4 * 4;
        EXPECT_NE(sealed.substr(0, whole), c.plain.substr(0, whole)) << c.name;
        EXPECT_EQ(sealed.substr(whole), c.plain.substr(whole)) << c.name;
        EXPECT_EQ(Deciphered(sealed), c.plain) << c.name;
    }
}

TEST(XXTEA, LeavesBlocksOfFewerThanTwoWordsAlone) {
    for (std::string plain :
         {std::string(""), std::string("ab"), std::string("abcd"), std::string("abcdefg")}) {
        EXPECT_EQ(Enciphered(plain), plain) << plain;
        EXPECT_EQ(Deciphered(plain), plain) << plain;
    }
}

TEST(XXTEA, MatchesTheCorrectedBlockTeaReference) {
    // Worked out with an independent transcription of the reference algorithm; the
    // packer and every installed data file depend on these exact bytes.
    std::string sealed = Enciphered("abcdefghijklmnop");
    static const unsigned char kWant[16] = {0xf4, 0xd6, 0x0e, 0x4c, 0x8d, 0xe8, 0x2e, 0x71,
                                            0xe6, 0xf2, 0x0f, 0x9f, 0xcd, 0x0f, 0xc2, 0xb7};
    EXPECT_EQ(sealed, std::string(reinterpret_cast<const char*>(kWant), 16));
}

TEST(XXTEA, DependsOnEveryWordOfTheBlock) {
    std::string a = Enciphered("abcdefghijklmnop");
    std::string b = Enciphered("abcdefghijklmnoq");
    // A change in the last word spreads into the first one.
    EXPECT_NE(a.substr(0, 4), b.substr(0, 4));
}

}  // namespace
