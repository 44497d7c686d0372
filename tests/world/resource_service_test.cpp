// The resource service over real HTTPS: files with their length, resumed downloads,
// the program manifest and its CRC file, and paths that try to leave the folder.
#include "world/resource_service.h"

#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "net/json_safe.h"
#include "tests/world/world_fixture.h"

namespace vesk::world::testing {
namespace {

// Checks how packed files and the program manifest are served over HTTPS, and how a range header
// is parsed. The fixture packs one 36-byte file before each of its tests, and those tests fetch
// paths through GetResource and compare the status, body or length with what that file or the
// manifest should give. The last test stands apart: it calls the parser directly with a fixed size
// of 100, so it needs no server and no files.
const std::string kFile = "0123456789abcdefghijklmnopqrstuvwxyz";

class ResourceTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the set-up would go on to pack a file into a world that did not come up.
        if (HasFatalFailure()) return;
        WritePacked("sound/step.ogg", kFile);
    }
};

// An offset of 0 is still a range request, so it expects 206 although the body is the whole file;
// only -1 expects a plain 200.
TEST_F(ResourceTest, ServesAFileWithItsLengthAndResumesFromAnOffset) {
    static const struct {
        const char* name;
        long from;  // -1: no range
        long status;
        std::string body;
    } kCases[] = {
        {"whole file", -1, 200, kFile},
        {"from the start", 0, 206, kFile},
        {"from the middle", 18, 206, kFile.substr(18)},
        {"the last byte", static_cast<long>(kFile.size() - 1), 206, kFile.substr(kFile.size() - 1)},
        {"at the end", static_cast<long>(kFile.size()), 416, ""},
        {"past the end", 1000, 416, ""},
    };
    for (const auto& c : kCases) {
        HttpResult r = GetResource("/packet/res/vesk/sound/step.ogg", c.from);
        // The transfer itself has to succeed first, since the status and body of a failed one say
        // nothing about the service.
        ASSERT_EQ(r.code, CURLE_OK) << c.name << ": " << curl_easy_strerror(r.code);
        EXPECT_EQ(r.status, c.status) << c.name;
        // For a 416 only the status is compared; the empty bodies in those rows are never looked
        // at.
        if (c.status != 416) {
            EXPECT_EQ(r.body, c.body) << c.name;
            // The length is that of the part sent, not of the file: from offset 18 of 36 bytes it
            // is 18.
            EXPECT_EQ(r.contentLength, static_cast<curl_off_t>(c.body.size())) << c.name;
        }
    }
}

TEST_F(ResourceTest, TheProgramManifestMatchesItsCrcFile) {
    HttpResult index = GetResource("/packet/android/vesk/fileindex.txt");
    HttpResult crc = GetResource("/packet/android/vesk/fileindex.txt.crc.txt");
    ASSERT_EQ(index.status, 200);
    ASSERT_EQ(crc.status, 200);
    // The loop below reads bytes 0 to 3, so a shorter body has to end the test here.
    ASSERT_GE(crc.body.size(), 4u);
    uint32_t stored = 0;
    // The CRC is stored lowest byte first, so the loop starts at the last byte: 78 56 34 12 builds
    // up 0x12, 0x1234, 0x123456, 0x12345678. The cast keeps bytes from 0x80 up from being
    // sign-extended and setting the higher bits.
    for (int i = 3; i >= 0; --i) stored = stored << 8 | static_cast<unsigned char>(crc.body[i]);
    // The sum runs over the body exactly as received, before any parsing, because a single changed
    // space would alter it.
    uLong actual = crc32(0L, reinterpret_cast<const Bytef*>(index.body.data()),
                         static_cast<uInt>(index.body.size()));
    EXPECT_EQ(stored, actual);
    Json::Value manifest;
    ASSERT_TRUE(NetE::JParse(index.body, &manifest));
    EXPECT_EQ(NetE::JString(manifest, "Ver"), CResourceService::kProgramVersion);
    EXPECT_TRUE(NetE::JMember(manifest, "FileList").isArray());
}

TEST_F(ResourceTest, PathsThatLeaveTheFolderAreRefused) {
    // Something worth stealing next to the packed folder, and a link pointing at it.
    std::filesystem::create_symlink(dataDir_ + "/signing.key", packedDir_ + "/key-link");
    static const struct {
        const char* name;
        const char* path;
    } kCases[] = {
        {"parent segment", "/packet/res/vesk/../data/signing.key"},
        {"encoded parent segment", "/packet/res/vesk/%2e%2e/data/signing.key"},
        {"encoded slash", "/packet/res/vesk/..%2fdata%2fsigning.key"},
        {"parent after a folder", "/packet/res/vesk/sound/../../data/signing.key"},
        {"absolute path", "/packet/res/vesk//etc/passwd"},
        {"backslashes", "/packet/res/vesk/..\\data\\signing.key"},
        {"a link out of the folder", "/packet/res/vesk/key-link"},
        {"a folder", "/packet/res/vesk/sound"},
        {"the base itself", "/packet/res/vesk/"},
        {"a missing file", "/packet/res/vesk/nothing.json"},
        {"another base", "/packet/other/vesk/sound/step.ogg"},
    };
    for (const auto& c : kCases) {
        HttpResult r = GetResource(c.path);
        // Folders and missing files expect the same 404 as paths that leave the folder, so the
        // status does not tell these cases apart.
        EXPECT_EQ(r.status, 404) << c.name;
        EXPECT_EQ(r.body.find("\x01"), std::string::npos) << c.name;
    }
    // The refusals change nothing for files that are there.
    EXPECT_EQ(GetResource("/packet/res/vesk/sound/step.ogg").body, kFile);
}

TEST(CResourceServiceRange, ReadsSingleRangesAndRefusesUnsatisfiableOnes) {
    static const struct {
        const char* name;
        const char* header;
        // False only for a well-formed range that selects no byte of the file; headers that are
        // malformed or not supported count as satisfiable and yield the whole file.
        bool satisfiable;
        bool whole;
        // Both ends of a range are included, so 10-19 is 10 bytes. An end past the file is cut to
        // the last byte, 99, which leaves 10 bytes from 90. A suffix counts back from the end: -30
        // starts at 100 - 30 = 70.
        uint64_t offset, length;
    } kCases[] = {
        {"no header", "", true, true, 0, 100},
        {"open end", "bytes=10-", true, false, 10, 90},
        {"closed range", "bytes=10-19", true, false, 10, 10},
        {"end past the file", "bytes=90-500", true, false, 90, 10},
        {"suffix", "bytes=-30", true, false, 70, 30},
        {"suffix longer than the file", "bytes=-300", true, false, 0, 100},
        {"start at the end", "bytes=100-", false, true, 0, 0},
        {"empty suffix", "bytes=-0", false, true, 0, 0},
        {"several ranges", "bytes=0-1,5-6", true, true, 0, 100},
        {"other unit", "items=0-1", true, true, 0, 100},
        {"end before start", "bytes=9-3", true, true, 0, 100},
        {"not a number", "bytes=a-", true, true, 0, 100},
        {"a number too long", "bytes=99999999999999999999-", true, true, 0, 100},
    };
    for (const auto& c : kCases) {
        CResourceService::ByteRange range;
        bool ok = CResourceService::ParseRange(c.header, 100, &range);
        EXPECT_EQ(ok, c.satisfiable) << c.name;
        // After a refusal the range is not examined, so the last three columns of those rows are
        // only fillers.
        if (!ok) continue;
        EXPECT_EQ(range.whole, c.whole) << c.name;
        EXPECT_EQ(range.offset, c.offset) << c.name;
        EXPECT_EQ(range.length, c.length) << c.name;
    }
}

}  // namespace
}  // namespace vesk::world::testing
