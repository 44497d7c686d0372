// The device identity and its two files.
#include "account/machine_code.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/crc32.h"
#include "net/md5.h"

namespace {

// Gives each test a folder of its own with the two places an identity is kept. Neither file exists
// at the start; only the folder of the primary one is made.
class MachineCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/vesk-identity-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        primary_ = dir_ + "/Android/reg.code";
        secondary_ = dir_ + "/reg.code";
        std::filesystem::create_directories(dir_ + "/Android");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        // A file that is missing or empty gives an empty string, so a comparison with expected
        // bytes fails without a separate check.
        out << in.rdbuf();
        return out.str();
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A valid file for `field`: its CRC-32, little-endian, then the field.
    static std::string FileFor(const std::string& field) {
        const uint32_t crc = CRC32_C(field.data(), field.size());
        std::string bytes;
        // Lowest byte first: a CRC of 0x11223344 is stored as 44 33 22 11.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
        return bytes + field;
    }

    std::string dir_, primary_, secondary_;
};

TEST_F(MachineCodeTest, IsTheMd5OfTheHardwareAddressWrittenToBothFiles) {
    // Room for 32 hex digits and the closing zero.
    char digest[33];
    MDString("02:00:00:00:00:01", 17, digest);
    EXPECT_EQ(vesk::account::MachineCode(primary_, secondary_, "02:00:00:00:00:01"), digest);
    // The field is 64 bytes, the 32 digits padded with 32 zero bytes, and the CRC covers the
    // padding too.
    std::string field = std::string(digest) + std::string(32, '\0');
    EXPECT_EQ(Read(primary_), FileFor(field));
    EXPECT_EQ(Read(secondary_), FileFor(field));
    // The next start reads it back, whatever the hardware address says now.
    EXPECT_EQ(vesk::account::MachineCode(primary_, secondary_, "other"), digest);
}

TEST_F(MachineCodeTest, AnEmptyHardwareAddressGivesAZeroFieldThatIsAcceptedNextTime) {
    EXPECT_EQ(vesk::account::MachineCode(primary_, secondary_, ""), "");
    const std::string zeros(vesk::account::kIdentityFieldSize, '\0');
    EXPECT_EQ(Read(primary_), FileFor(zeros));
    std::string field;
    // Asks the reader directly, because the result of MachineCode alone would not tell whether the
    // file was accepted.
    EXPECT_TRUE(vesk::account::ReadIdentityFile(primary_, &field));
    EXPECT_EQ(field, zeros);
    // Accepted: a hardware address that appears later does not replace it.
    EXPECT_EQ(vesk::account::MachineCode(primary_, secondary_, "02:00:00:00:00:01"), "");
}

TEST_F(MachineCodeTest, DamagedFilesAreIgnoredAndTheOtherCopyOrANewIdentityUsed) {
    const std::string good(32, 'a');
    const std::string goodField = good + std::string(32, '\0');
    std::string wrongCrc = FileFor(goodField);
    // One flipped bit in the stored CRC; the field itself stays intact.
    wrongCrc[0] ^= 1;
    std::string zeroCrc = FileFor(goodField);
    zeroCrc.replace(0, 4, std::string(4, '\0'));
    // The ten-byte file carries a correct CRC for its six letters, so only its length can get it
    // refused.
    static const struct {
        const char* name;
        std::string bytes;
    } kBroken[] = {
        {"ten bytes", FileFor("abcdef")},  // 4 + 6 bytes
        {"wrong CRC", wrongCrc},
        {"zero CRC", zeroCrc},
        {"empty", ""},
    };
    char fresh[33];
    MDString("mac", 3, fresh);
    for (const auto& c : kBroken) {
        // The primary copy is broken: the secondary one holds.
        Write(primary_, c.bytes);
        // Written again for each case, because the case before left a new identity here.
        Write(secondary_, FileFor(goodField));
        std::string ignored;
        EXPECT_FALSE(vesk::account::ReadIdentityFile(primary_, &ignored)) << c.name;
        EXPECT_EQ(vesk::account::MachineCode(primary_, secondary_, "mac"), good) << c.name;
        // Both broken: a new identity from the hardware address replaces them.
        Write(secondary_, c.bytes);
        // The test has not touched the primary file since the last call, so this also requires
        // that call to have left the broken copy alone. Had it been repaired from the secondary
        // one, the result would be `good`.
        EXPECT_EQ(vesk::account::MachineCode(primary_, secondary_, "mac"), fresh) << c.name;
        EXPECT_EQ(Read(secondary_), FileFor(std::string(fresh) + std::string(32, '\0'))) << c.name;
    }
}

TEST_F(MachineCodeTest, AFileThatCannotBeWrittenIsSkipped) {
    // Its parent folders do not exist, so the file cannot be opened for writing.
    const std::string missing = dir_ + "/no/such/folder/reg.code";
    char digest[33];
    MDString("mac", 3, digest);
    EXPECT_EQ(vesk::account::MachineCode(missing, secondary_, "mac"), digest);
    // 4 bytes of CRC and 64 of field: the secondary copy is complete although the primary one
    // failed.
    EXPECT_EQ(Read(secondary_).size(), 68u);
}

}  // namespace
