/*
 * Tests two MD5 implementations side by side, the plain functions and the PHP_ ones, which differ
 * in context layout but must give equal digests. Published vectors anchor the one-call forms and
 * the keyed HMAC forms; piecewise updates and file digests are then compared with the one-call
 * result. The PHP_ functions ending in S return a string, while the others fill a buffer of 33
 * characters: 32 hex digits and the terminator.
 */
#include "net/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Hex(const unsigned char d[16]) {
    char out[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in out[32].
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

struct Vector {
    const char* name;
    std::string data;
    const char* md5;
};

// The test suite of RFC 1321, appendix A.5.
const Vector kRfc1321[] = {
    {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"alphanumerics", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"eighty digits",
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, BothLayoutsPassTheRfc1321Suite) {
    for (const auto& c : kRfc1321) {
        char out[33];
        MDString(c.data.data(), c.data.size(), out);
        EXPECT_STREQ(out, c.md5) << c.name;
        PHP_MDString(c.data.data(), c.data.size(), out);
        EXPECT_STREQ(out, c.md5) << c.name;
        EXPECT_EQ(PHP_MDStringS(c.data), c.md5) << c.name;
    }
}

TEST(MD5, PiecewiseUpdatesMatchOneUpdateAcrossBlockBoundaries) {
    std::string data;
    // The step 131 is odd, so the bytes run through all 256 values before repeating. Zero bytes
    // are among them, which would expose an update that stopped at a terminator instead of using
    // the length.
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 131 + 7);
    static const struct {
        const char* name;
        // MD5 padding needs at least one marker byte and eight length bytes. A 55-byte message
        // just fits: 55 + 1 + 8 = 64. One byte more pushes the length into a second block.
        size_t total;
        size_t first;  // the first Update's length; the rest goes in the second
    } kCases[] = {
        {"padding fits the block", 55, 20},     {"padding needs a new block", 56, 1},
        {"one short of a block", 63, 62},       {"exactly a block", 64, 32},
        {"a block and a byte", 65, 64},         {"split inside the second block", 200, 100},
        {"first piece spans blocks", 300, 190}, {"empty first piece", 128, 0},
    };
    for (const auto& c : kCases) {
        std::string msg = data.substr(0, c.total);
        char whole[33];
        MDString(msg.data(), msg.size(), whole);

        MD5Context rfc;
        MD5Init(&rfc);
        // In the last case this length is 0: the call must leave the context as it was, and the
        // whole message then arrives with the second update.
        MD5Update(&rfc, msg.data(), c.first);
        MD5Update(&rfc, msg.data() + c.first, c.total - c.first);
        unsigned char d[16];
        MD5Final(d, &rfc);
        EXPECT_EQ(Hex(d), whole) << c.name;

        PHP_MD5Context php;
        PHP_MD5Init(&php);
        PHP_MD5Update(&php, msg.data(), c.first);
        PHP_MD5Update(&php, msg.data() + c.first, c.total - c.first);
        PHP_MD5Final(d, &php);
        EXPECT_EQ(Hex(d), whole) << c.name;
    }
}

TEST(MD5, CountsTheMessageLengthInTheContextLayouts) {
    std::string msg(1000, 'x');
    MD5Context rfc;
    MD5Init(&rfc);
    MD5Update(&rfc, msg.data(), msg.size());
    // Read before any final step: 1000 bytes are 15 blocks of 64 and 40 bytes still waiting, and
    // the count must include those 40. This layout keeps 1000 * 8 bits, the other one plain bytes,
    // so the counters of the two contexts cannot be exchanged.
    EXPECT_EQ(rfc.count[0], 8000u);  // bits
    EXPECT_EQ(rfc.count[1], 0u);
    PHP_MD5Context php;
    PHP_MD5Init(&php);
    PHP_MD5Update(&php, msg.data(), msg.size());
    EXPECT_EQ(php.lo, 1000u);  // bytes
    EXPECT_EQ(php.hi, 0u);
}

// RFC 2202, the seven HMAC-MD5 test cases.
TEST(MD5StringFromKey, PassesTheRfc2202Cases) {
    std::string key4;
    // The bytes are 1 to 25, without a zero. That matters because keys and data are passed as C
    // strings below and would end at the first zero byte.
    for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
    static const struct {
        const char* name;
        std::string key;
        std::string data;
        const char* hmac;
    } kCases[] = {
        {"case 1", std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"case 2", "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {"case 3", std::string(16, '\xaa'), std::string(50, '\xdd'),
         "56be34521d144c88dbb8c733f0e8b3f6"},
        {"case 4", key4, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {"case 5", std::string(16, '\x0c'), "Test With Truncation",
         "56461ef2342edc00f9bab995690efd4c"},
        {"case 6 (key longer than a block)", std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"case 7 (key and data longer than a block)", std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const auto& c : kCases) {
        char out[33];
        // The data comes first and the key second. Swapping them still compiles but gives another
        // digest, as HMAC treats the two differently: a key over 64 bytes, like the 80 in cases 6
        // and 7, is hashed down to 16 first.
        MD5StringFromKey(c.data.c_str(), c.key.c_str(), out);
        EXPECT_STREQ(out, c.hmac) << c.name;
        PHP_MD5StringFromKey(c.data.c_str(), c.key.c_str(), out);
        EXPECT_STREQ(out, c.hmac) << c.name;
        EXPECT_EQ(PHP_MD5StringFromKeyS(c.data.c_str(), c.key.c_str()), c.hmac) << c.name;
    }
}

class MD5FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("md5_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& content) {
        std::string path = (dir_ / name).string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(MD5FileTest, DigestsFilesOfEverySizeAroundTheReadBlock) {
    // An empty file must give the digest of no data, not a failure. 1023, 1024 and 1025 lie around
    // a 1024-byte block, and 5000 makes four such blocks and a rest of 904.
    for (size_t size : {0, 1, 1023, 1024, 1025, 5000}) {
        std::string content;
        for (size_t i = 0; i < size; ++i) content += static_cast<char>(i * 7);
        std::string path = Write("f" + std::to_string(size), content);
        char want[33], got[33];
        MDString(content.data(), content.size(), want);
        ASSERT_TRUE(MDFile(path.c_str(), got)) << size;
        EXPECT_STREQ(got, want) << size;
        ASSERT_TRUE(PHP_MDFile(path.c_str(), got)) << size;
        EXPECT_STREQ(got, want) << size;
        EXPECT_EQ(PHP_MDFileS(path.c_str()), want) << size;
    }
}

TEST_F(MD5FileTest, AMissingFileIsFalseAndLeavesTheOutputAlone) {
    std::string missing = (dir_ / "missing").string();
    // The marker text shows that a failed call writes nothing, not even a terminator. The form
    // that returns a string has no flag to report failure and answers an empty string, which no
    // real digest can be.
    char out[33] = "untouched";
    EXPECT_FALSE(MDFile(missing.c_str(), out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(PHP_MDFile(missing.c_str(), out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(PHP_MDFileS(missing.c_str()), "");
}

}  // namespace
