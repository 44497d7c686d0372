// The data packer: turns the plain data folder (res/) into the set the game reads and
// the resource service serves: JSON data files enciphered with XXTEA (all but
// "baseinfo.json"), other files (sounds, pictures) copied, the manifest
// "fileindex.txt" and its CRC file "fileindex.txt.crc.txt". Single-threaded.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/version.h"

namespace vesk::pack {

// Compresses a whole file for download; false when it cannot.
using Compressor = std::function<bool(const std::string& in, std::string* out)>;

struct Options {
    std::string sourceDir;
    std::string outDir;
    std::string version = vesk::kProgramVersion;  // "Ver" of the manifest
    std::array<uint32_t, 4> key{};  // the data-file key of the build settings
    Compressor compress;            // empty: downloads are not compressed
};

struct Entry {
    std::string localFile;  // relative path, forward slashes
    std::string urlFile;    // relative to the base
    uint32_t crc = 0;       // CRC-32 of the file as stored on the device
    int compressSize = 0;   // > 0: the download is compressed, this many bytes
};

struct Result {
    std::vector<Entry> entries;
    std::string error;  // set when Pack() fails
};

// The files of the data folder that are packed: every regular file below it except
// hidden ones and the tools kept beside the data (*.sh, *.py, *.md), in name order.
std::vector<std::string> ListSourceFiles(const std::string& sourceDir);

// True for the files that are enciphered: ".json" files other than "baseinfo.json".
bool IsEnciphered(const std::string& relativePath);

// Packs the folder. A JSON file that does not parse is an error, so a broken data
// file never reaches players. Files a previous run listed that are gone now are
// removed from the output.
bool Pack(const Options& options, Result* result);

// CRC-32 (the zlib polynomial) of bytes.
uint32_t Crc32(const std::string& bytes);

}  // namespace vesk::pack
