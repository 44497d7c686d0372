// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320, initial value all ones,
// final complement): the value zlib's crc32 gives. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
// CRC-32 of `size` bytes at `data`; 0 for no data or size 0.
uint32_t CRC32_C(const void* data, size_t size);
// CRC-32 of the next `length` bytes of an open file (fewer at its end), the file
// position put back where it was; 0 when nothing could be read.
uint32_t CRC32FromFile(FILE* file, long length);
// CRC-32 of a string's bytes (exported unmangled like the others).
uint32_t CRC32(const std::string& text);
}
