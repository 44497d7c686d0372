#include "net/crc32.h"

#include <zlib.h>

// zlib computes the same CRC several bytes at a time, which beats a byte table
// (bench/checksum_bench.cpp measures both).

extern "C" uint32_t CRC32_C(const void* data, size_t size) {
    if (!data || size == 0) return 0;
    return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(data), size));
}

extern "C" uint32_t CRC32FromFile(FILE* file, long length) {
    if (!file || length <= 0) return 0;
    long start = std::ftell(file);
    if (start < 0) return 0;
    uLong crc = crc32_z(0, Z_NULL, 0);
    size_t total = 0;
    unsigned char chunk[16384];
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        size_t got = std::fread(chunk, 1, left < sizeof chunk ? left : sizeof chunk, file);
        if (got == 0) break;
        crc = crc32_z(crc, chunk, got);
        total += got;
        left -= got;
    }
    std::clearerr(file);  // reaching the end is not the caller's error
    std::fseek(file, start, SEEK_SET);
    return total == 0 ? 0 : static_cast<uint32_t>(crc);
}

extern "C" uint32_t CRC32(const std::string& text) {
    return CRC32_C(text.data(), text.size());
}
