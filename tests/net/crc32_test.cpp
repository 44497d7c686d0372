/*
 * Checks the CRC-32 of strings, raw buffers and open files. Known values pin the result, and a
 * slow bitwise version confirms it over many lengths. The file tests share a 20-byte temporary
 * file and also check that reading leaves the stream's position unchanged.
 */
#include "net/crc32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Bit-at-a-time CRC-32, an independent way to the same value.
uint32_t BitwiseCrc(const std::string& s) {
    // Starting from all ones and inverting at the end makes empty input give 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : s) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(CRC32, GivesTheStandardCheckValues) {
    static const struct {
        const char* name;
        // A std::string keeps its length, so the four zero bytes are not cut at the first one.
        std::string text;
        uint32_t crc;
    } kCases[] = {
        {"check string", "123456789", 0xCBF43926u},
        {"empty", "", 0u},
        {"one letter", "a", 0xE8B7BE43u},
        {"abc", "abc", 0x352441C2u},
        {"pangram", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"zero bytes", std::string(4, '\0'), 0x2144DF1Cu},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CRC32(c.text), c.crc) << c.name;
        EXPECT_EQ(CRC32_C(c.text.data(), c.text.size()), c.crc) << c.name;
    }
}

TEST(CRC32, AgreesWithABitwiseCrcAtEveryLengthAroundTheWordSizes) {
    std::string data;
    // 37 is odd, so the first 256 steps give each byte value once.
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 37 + 11);
    for (size_t len = 1; len <= data.size(); ++len) {
        std::string part = data.substr(0, len);
        ASSERT_EQ(CRC32(part), BitwiseCrc(part)) << "length " << len;
    }
}

TEST(CRC32, AnswersZeroForNoData) {
    EXPECT_EQ(CRC32_C(nullptr, 10), 0u);
    EXPECT_EQ(CRC32_C("abc", 0), 0u);
}

class CRC32FromFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
        content_ = "0123456789abcdefghij";
        // This leaves the position at 20, and a stream just written needs a seek before it is
        // read, so the tests position it first.
        std::fwrite(content_.data(), 1, content_.size(), file_);
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp fails, with file_ still null.
        if (file_) std::fclose(file_);
    }
    FILE* file_ = nullptr;
    std::string content_;
};

TEST_F(CRC32FromFileTest, ChecksTheNextBytesAndPutsThePositionBack) {
    static const struct {
        const char* name;
        long start;
        long length;
        std::string expectedOver;  // the bytes the CRC covers
    } kCases[] = {
        {"whole file", 0, 20, "0123456789abcdefghij"},
        {"from the middle", 5, 4, "5678"},
        {"length past the end reads what is there", 15, 100, "fghij"},
        {"at the end nothing is read", 20, 5, ""},
    };
    for (const auto& c : kCases) {
        ASSERT_EQ(std::fseek(file_, c.start, SEEK_SET), 0) << c.name;
        uint32_t want = c.expectedOver.empty() ? 0u : CRC32(c.expectedOver);
        EXPECT_EQ(CRC32FromFile(file_, c.length), want) << c.name;
        EXPECT_EQ(std::ftell(file_), c.start) << c.name;
        // A read past the end sets the end-of-file flag, as with length 100 from 15; it must be
        // clear again afterwards.
        EXPECT_FALSE(std::feof(file_)) << c.name;
    }
}

TEST_F(CRC32FromFileTest, AnswersZeroForNoFileOrNoLength) {
    EXPECT_EQ(CRC32FromFile(nullptr, 10), 0u);
    // With 20 bytes ahead, a zero can come only from the length.
    std::rewind(file_);
    EXPECT_EQ(CRC32FromFile(file_, 0), 0u);
    EXPECT_EQ(CRC32FromFile(file_, -3), 0u);
}

}  // namespace
