// LZSS with a binary-tree match finder (window 4096, look-ahead 18, threshold 2,
// ring pre-filled with spaces): the compression of large frame payloads and of
// packed downloads. One object per compression or decompression, one thread at a
// time; the ring and the trees (about 54 KB) live inside, nothing is allocated.
#pragma once

#include <cstdint>
#include <cstdio>

namespace NetE {

class CLZCompress {
public:
    static constexpr int N = 4096;       // window (ring) size
    static constexpr int F = 18;         // look-ahead, the longest match
    static constexpr int THRESHOLD = 2;  // matches of this length or less are literals
    static constexpr int NIL = N;        // "no node" in the trees

    CLZCompress() = default;
    CLZCompress(const CLZCompress&) = delete;
    CLZCompress& operator=(const CLZCompress&) = delete;

    // Compression. Each answers the bytes written, or -1 when the destination limit
    // (`capacity`; negative for a file: unlimited) would be passed. The file forms
    // read `length` bytes from the file's current position; a destination file's
    // position is restored afterwards. Three times the input always suffices.
    int Compress(const void* src, int length, void* dest, int capacity);
    int Compress(const void* src, int length, FILE* dest, int capacity = -1);
    int Compress(FILE* src, int length, void* dest, int capacity);
    int Compress(FILE* src, int length, FILE* dest, int capacity = -1);

    // Decompression into at most `expected` bytes (negative for a file: unlimited).
    // Answers the bytes written, or -1 when the stream would produce more.
    int UnCompress(const void* src, int length, void* dest, int expected);
    int UnCompress(const void* src, int length, FILE* dest, int expected = -1);
    int UnCompress(FILE* src, int length, void* dest, int expected);
    int UnCompress(FILE* src, int length, FILE* dest, int expected = -1);

    // The algorithm between whatever source and sink are set (the file forms use
    // these; the memory-to-memory forms run a specialised copy of the same steps).
    void Encode();
    void Decode();
    // The next source byte, or -1 at the end of the given length.
    int GetByte();
    // Writes one byte and counts it; past the sink's limit it marks the overrun.
    void PutByte(int c);
    void InsertNode(int r);
    void DeleteNode(int p);

    // The most bytes `storedLength` bytes of any stream can decode to: a group of a
    // flag byte and eight references (17 bytes) yields 144.
    static int64_t MaxExpandedSize(int64_t storedLength);

private:
    enum Kind : uint8_t { kNone = 0, kMemory = 1, kFile = 2 };

    void Reset();
    void ReplaceNode(int p, int r);
    // The encoder over any byte source and sink; `get` answers -1 at the end.
    template <class Get, class Put>
    void EncodeWith(Get&& get, Put&& put);
    int EncodeMemory(const uint8_t* src, int length, uint8_t* dest, int capacity);
    int DecodeMemory(const uint8_t* src, int length, uint8_t* dest, int expected);
    void InitTree();
    void SetSource(const void* src, FILE* file, int length);
    void SetSink(void* dest, FILE* file, int capacity);
    int Finish(FILE* destFile, long destStart);

    uint8_t text_buf_[N + F - 1];
    // Positions fit in 16 bits; the narrow trees and the ring together fit in a
    // 32 KB first-level cache, which the tree walks are bound by.
    uint16_t lson_[N + 1];
    uint16_t rson_[N + 257];
    uint16_t dad_[N + 1];
    int match_position_ = 0;
    int match_length_ = 0;

    uint8_t in_kind_ = kNone;
    const uint8_t* in_mem_ = nullptr;
    FILE* in_file_ = nullptr;
    int in_length_ = 0;
    int in_count_ = 0;

    uint8_t out_kind_ = kNone;
    uint8_t* out_mem_ = nullptr;
    FILE* out_file_ = nullptr;
    int out_capacity_ = -1;
    int out_count_ = 0;
    bool overrun_ = false;
};

}  // namespace NetE
