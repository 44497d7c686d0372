/*
 * Checks the in-place XXTEA cipher in three ways: round trips, one fixed output, and comparison
 * with a plain word-array version written here. The cipher works on whole 32-bit words and needs
 * at least two of them. Bytes after the last whole word stay as they are, so the length never
 * changes.
 */
#include "net/xxtea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t kKey[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};

// Takes the string by value because the cipher overwrites its buffer; the caller's plain text
// stays intact for comparison.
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
    // Rounds up to the next multiple of four, so 5 gives 8, while 0 and exact multiples stay as
    // they are.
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
        // Integer division drops the tail: 13 / 4 * 4 = 12, so one byte is left over. The first 12
        // bytes must change and the last must not.
        size_t whole = c.plain.size() / 4 * 4;
        EXPECT_NE(sealed.substr(0, whole), c.plain.substr(0, whole)) << c.name;
        EXPECT_EQ(sealed.substr(whole), c.plain.substr(whole)) << c.name;
        EXPECT_EQ(Deciphered(sealed), c.plain) << c.name;
    }
}

TEST(XXTEA, LeavesBlocksOfFewerThanTwoWordsAlone) {
    // Seven bytes is the longest input left alone: it holds one whole word and three tail bytes,
    // and the cipher needs two words to mix.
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
    // The length is passed explicitly because the byte array has no terminating zero.
    EXPECT_EQ(sealed, std::string(reinterpret_cast<const char*>(kWant), 16));
}

// The textbook form over an array of words, to hold the in-place cipher against.
void TextbookEncipher(uint32_t* v, int n, const uint32_t* key) {
    uint32_t y, z, sum = 0;
    // Short blocks get more rounds: 2 words give 6 + 26 = 32, while 53 words or more give the
    // minimum of 6.
    unsigned p, rounds = 6 + 52 / n, e;
    // The block is treated as a ring, so the word before the first one is the last.
    z = v[n - 1];
    do {
        sum += 0x9e3779b9;
        e = (sum >> 2) & 3;
        // p is declared outside the loop because its final value, n - 1, selects the key word for
        // the last step below.
        for (p = 0; p < static_cast<unsigned>(n - 1); p++) {
            y = v[p + 1];
            z = v[p] +=
                (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)));
        }
        // The last word's right-hand neighbour is the first word, which this round has already
        // changed.
        y = v[0];
        z = v[n - 1] +=
            (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)));
    } while (--rounds);
}

TEST(XXTEA, MatchesTheTextbookFormAtAnyLengthAndAlignment) {
    // The block is enciphered where it lies, so odd starting addresses and the
    // round-count boundaries (6 + 52 / n) must all give the textbook's words.
    for (unsigned words : {2u, 3u, 5u, 13u, 26u, 27u, 52u, 53u, 257u, 4096u}) {
        for (unsigned offset = 0; offset < 4; ++offset) {
            // The offset shifts the start address off a word boundary, and the three extra bytes
            // form a tail that must stay untouched.
            std::string block(offset + words * 4 + 3, '\0');
            for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>(k * 131 + words);
            std::vector<uint32_t> want(words);
            // Copied with memcpy because the source may not be aligned for uint32_t.
            std::memcpy(want.data(), block.data() + offset, words * 4);
            TextbookEncipher(want.data(), static_cast<int>(words), kKey);
            std::string sealed = block;
            // The length includes the three tail bytes, so the cipher itself has to leave them
            // out. Among the sizes, 26 and 27 words take 8 and 7 rounds, and 52 and 53 take 7 and
            // 6.
            XXTEAEncrypt(reinterpret_cast<unsigned char*>(sealed.data() + offset),
                         static_cast<unsigned>(words * 4 + 3), kKey);
            std::vector<uint32_t> got(words);
            std::memcpy(got.data(), sealed.data() + offset, words * 4);
            EXPECT_EQ(got, want) << words << " words at offset " << offset;
            // Bytes before the start and after the last whole word must be unchanged, which
            // catches writes outside the block.
            EXPECT_EQ(sealed.substr(0, offset), block.substr(0, offset));
            EXPECT_EQ(sealed.substr(offset + words * 4), block.substr(offset + words * 4));
            XXTEADecrypt(reinterpret_cast<unsigned char*>(sealed.data() + offset),
                         static_cast<unsigned>(words * 4 + 3), kKey);
            EXPECT_EQ(sealed, block) << words << " words at offset " << offset;
        }
    }
}

TEST(XXTEA, DependsOnEveryWordOfTheBlock) {
    std::string a = Enciphered("abcdefghijklmnop");
    // Differs from the first text only in its final letter, so the inputs' first twelve bytes are
    // equal.
    std::string b = Enciphered("abcdefghijklmnoq");
    // A change in the last word spreads into the first one.
    EXPECT_NE(a.substr(0, 4), b.substr(0, 4));
}

}  // namespace
