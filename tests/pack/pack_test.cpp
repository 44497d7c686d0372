/*
 * Packs small source folders and checks what arrives in the output folder: enciphered and plain
 * files, the manifest with its checksum file, and the smaller downloads under lz/. Each test
 * writes its sources, runs Pack with the fixture's options and reads the results back, either as
 * raw bytes or through the data reader. The reader finds files through a search path shared by the
 * whole process, so it must be pointed at the output first and is put back after the test.
 */
#include "tools/pack/pack.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "config/settings.h"
#include "data/datafile.h"
#include "net/json_safe.h"
#include "net/lz.h"
#include "tools/pack/compress.h"

namespace {

class PackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X characters in place, so it needs a writable
        // array and not a pointer to a literal.
        char templ[] = "/tmp/vesk-pack-XXXXXX";
        root_ = ::mkdtemp(templ);
        src_ = root_ + "/res";
        out_ = root_ + "/packed";
        // Only the source side is made here; Pack has to create the output folder itself.
        MakeFolders(src_ + "/sound");
        options_.sourceDir = src_;
        options_.outDir = out_;
        // Packing has to use the key that the data reader deciphers with, or the read back would
        // fail.
        options_.key = vesk::Settings().dataFileKey;
        oldResources_ = DataResourceFolder();
        oldWritable_ = DataWritableFolder();
    }
    void TearDown() override {
        // Restored before the folder is deleted, so that later tests do not search a path that is
        // gone.
        SetDataSearchPath(oldResources_, oldWritable_);
        std::string cmd = "rm -rf '" + root_ + "'";
        [[maybe_unused]] int rc = ::system(cmd.c_str());
    }
    void Write(const std::string& rel, const std::string& bytes) {
        // The stream is a temporary: it closes at the end of this statement, so the bytes are on
        // disk before Pack reads them.
        std::ofstream(src_ + "/" + rel, std::ios::binary) << bytes;
    }
    std::string Out(const std::string& rel) {
        std::string b;
        ReadWholeFile(out_ + "/" + rel, &b);
        return b;
    }
    bool Exists(const std::string& rel) {
        struct stat st;
        return ::stat((out_ + "/" + rel).c_str(), &st) == 0;
    }

    std::string root_, src_, out_, oldResources_, oldWritable_;
    vesk::pack::Options options_;
};

TEST_F(PackTest, PackedFilesReadBackThroughTheDataReader) {
    // The leading comment line is part of the test, as both the packer and the reader have to
    // accept it.
    const std::string messages = "// texts\n{\"waiting\": \"Please wait\", \"n\": [1,2,3]}\n";
    Write("messinfo.json", messages);
    Write("baseinfo.json", "{\"serverIds\": \"Server %d\"}");
    Write("sound/a.ogg", "OggS-not-really");
    Write("make.sh", "#!/bin/sh\n");
    vesk::pack::Result r;
    ASSERT_TRUE(vesk::pack::Pack(options_, &r)) << r.error;
    ASSERT_EQ(r.entries.size(), 3u);

    EXPECT_NE(Out("messinfo.json"), messages);                          // enciphered
    EXPECT_EQ(Out("baseinfo.json"), "{\"serverIds\": \"Server %d\"}");  // plain
    EXPECT_EQ(Out("sound/a.ogg"), "OggS-not-really");
    EXPECT_FALSE(Exists("make.sh"));

    SetDataSearchPath(out_, out_);
    Json::Value m, b;
    // The flag tells the reader whether to decipher, so it must match how the file was packed:
    // true for messinfo.json, false for baseinfo.json.
    ASSERT_TRUE(ReadFileToJson("messinfo.json", m, true));
    EXPECT_EQ(NetE::JString(m, "waiting"), "Please wait");
    EXPECT_EQ(NetE::JInt(NetE::JAt(NetE::JMember(m, "n"), 2)), 3);
    ASSERT_TRUE(ReadFileToJson("baseinfo.json", b, false));
    EXPECT_EQ(NetE::JString(b, "serverIds"), "Server %d");
}

TEST_F(PackTest, WritesAManifestWithCrcsAndItsCrcFile) {
    Write("a.json", "[1]");
    Write("sound/b.ogg", "bytes");
    options_.version = "1.8.8";
    vesk::pack::Result r;
    ASSERT_TRUE(vesk::pack::Pack(options_, &r)) << r.error;
    std::string text = Out("fileindex.txt");
    Json::Value index;
    ASSERT_TRUE(NetE::JParse(text, &index));
    EXPECT_EQ(NetE::JString(index, "Ver"), "1.8.8");
    const Json::Value& list = NetE::JMember(index, "FileList");
    ASSERT_EQ(NetE::JSize(list), 2u);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& e = list[i];
        std::string local = NetE::JString(e, "LocalFile");
        EXPECT_EQ(NetE::JString(e, "UrlFile"), local);
        // The checksum covers the packed bytes in the output folder, which for an enciphered file
        // differ from the source.
        EXPECT_EQ(NetE::JUInt(e, "CRC"), vesk::pack::Crc32(Out(local))) << local;
        // The default of -1 tells an absent field from a stored 0.
        EXPECT_EQ(NetE::JInt(e, "CompressSize", -1), 0) << local;
    }
    std::string crc = Out("fileindex.txt.crc.txt");
    ASSERT_EQ(crc.size(), 4u);
    uint32_t stored = 0;
    // The checksum file is four raw bytes, lowest first, so the loop starts at the last one: 26 39
    // F4 CB would be read as 0xCBF43926.
    for (int i = 3; i >= 0; --i) stored = stored << 8 | static_cast<unsigned char>(crc[i]);
    EXPECT_EQ(stored, vesk::pack::Crc32(text));
    EXPECT_EQ(vesk::pack::Crc32("123456789"), 0xCBF43926u);
}

TEST_F(PackTest, CompressesOnlyWhereItSavesBytes) {
    Write("big.json", "[" + std::string(200, ' ') + "1]");
    Write("small.json", "[2]");
    // A stand-in compressor: a 4-byte header, then every tenth byte.
    options_.compress = [](const std::string& in, std::string* out) {
        *out = "HEAD";
        // An input of 203 bytes comes out as 4 + 21 = 25, but one of 3 bytes as 4 + 1 = 5. The
        // second is longer than what went in, so such a file must keep its plain download.
        for (size_t i = 0; i < in.size(); i += 10) *out += in[i];
        return true;
    };
    vesk::pack::Result r;
    ASSERT_TRUE(vesk::pack::Pack(options_, &r)) << r.error;
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].localFile, "big.json");
    EXPECT_EQ(r.entries[0].urlFile, "lz/big.json");
    EXPECT_EQ(r.entries[0].compressSize, static_cast<int>(Out("lz/big.json").size()));
    EXPECT_EQ(r.entries[1].urlFile, "small.json");
    EXPECT_EQ(r.entries[1].compressSize, 0);
}

TEST_F(PackTest, RefusesBrokenJsonAndDropsFilesNoLongerInTheFolder) {
    Write("a.json", "[1]");
    Write("b.json", "[2]");
    vesk::pack::Result r;
    ASSERT_TRUE(vesk::pack::Pack(options_, &r)) << r.error;
    ASSERT_TRUE(Exists("b.json"));
    ::unlink((src_ + "/b.json").c_str());
    // The second run goes into the same output folder, so it has to remove the b.json that the
    // first run left there.
    ASSERT_TRUE(vesk::pack::Pack(options_, &r)) << r.error;
    EXPECT_FALSE(Exists("b.json"));
    EXPECT_TRUE(Exists("a.json"));

    Write("c.json", "{\"broken\": ");
    EXPECT_FALSE(vesk::pack::Pack(options_, &r));
    EXPECT_NE(r.error.find("c.json"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(PackTest, LzDownloadsDecompressToThePackedFile) {
    std::string plain =
        "{\"serverIds\": \"Server %d\", \"pad\": \"" + std::string(600, 'a') + "\"}";
    Write("baseinfo.json", plain);  // stays plain, so it compresses well
    options_.compress = vesk::pack::DownloadCompressor();
    vesk::pack::Result r;
    ASSERT_TRUE(vesk::pack::Pack(options_, &r)) << r.error;
    ASSERT_EQ(r.entries.size(), 1u);
    const vesk::pack::Entry& e = r.entries[0];
    ASSERT_GT(e.compressSize, 0);
    std::string packed = Out(e.urlFile);
    ASSERT_EQ(static_cast<int>(packed.size()), e.compressSize);
    NetE::CLZCompress lz;
    // The 16 spare bytes let a result that is too long show up in n instead of being cut to the
    // expected size.
    std::string back(plain.size() + 16, '\0');
    int n = lz.UnCompress(packed.data(), static_cast<int>(packed.size()), back.data(),
                          static_cast<int>(back.size()));
    ASSERT_EQ(n, static_cast<int>(plain.size()));
    back.resize(n);
    EXPECT_EQ(back, plain);
    // The entry's checksum is that of the file after unpacking, not of the compressed download.
    EXPECT_EQ(vesk::pack::Crc32(back), e.crc);
}

}  // namespace
