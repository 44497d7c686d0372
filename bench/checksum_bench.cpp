// CRC-32 and MD5 as the library computes them, side by side with the plain
// textbook versions written below: a byte-at-a-time table CRC-32 and the RFC 1321
// reference MD5. Same buffers (64-byte aligned; 64 B, 1 KB, 64 KB), same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "net/crc32.h"
#include "net/md5.h"

namespace {

// [SECTION] Textbook CRC-32: one table lookup per byte.

struct CrcTable {
    // entry[n] is what the byte n contributes after eight single-bit steps, worked out once so
    // that a whole byte costs one look-up.
    uint32_t entry[256];
    CrcTable() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // One step of the reflected CRC: the low bit leaves, and if it was set the polynomial
            // is mixed in. For n = 128 seven plain shifts bring c to 1, and the eighth step gives
            // 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};

// Starts from all ones and inverts at the end, as the common CRC-32 does, so an empty input gives
// 0 and "123456789" gives 0xCBF43926. The table is built on the first call, which AgreementCheck
// makes before main, so no benchmark pays for it.
uint32_t TableCrc32(const unsigned char* p, size_t n) {
    static const CrcTable table;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table.entry[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// [SECTION] Textbook MD5, as RFC 1321 lays it out.

struct RefCtx {
    // The running digest, four words that RefTransform updates for each block of 64 bytes.
    uint32_t state[4];
    // The message length so far in bits, low word first. Bits 3 to 8 of the low word also say how
    // many bytes wait in the buffer.
    uint32_t count[2];
    unsigned char buffer[64];
};

// A bitwise choice: where x has a 1 the bit comes from y, elsewhere from z. REF_G chooses the same
// way with z as the selector.
#define REF_F(x, y, z) (((x) & (y)) | ((~x) & (z)))
#define REF_G(x, y, z) (((x) & (z)) | ((y) & (~z)))
#define REF_H(x, y, z) ((x) ^ (y) ^ (z))
#define REF_I(x, y, z) ((y) ^ ((x) | (~z)))
// Rotates left. x must be an unsigned 32-bit value and n between 1 and 31, since n = 0 would shift
// by 32, which is undefined. The steps below use 4 to 23.
#define REF_ROT(x, n) (((x) << (n)) | ((x) >> (32 - (n))))
// One step of round one: a becomes b plus the rotated sum of a, the mix of b, c and d, a message
// word and a constant, all modulo 2^32. The arguments are evaluated more than once, so pass plain
// variables. The other three macros differ only in the mix.
#define REF_FF(a, b, c, d, x, s, ac)                        \
    {                                                       \
        (a) += REF_F((b), (c), (d)) + (x) + (uint32_t)(ac); \
        (a) = REF_ROT((a), (s));                            \
        (a) += (b);                                         \
    }
#define REF_GG(a, b, c, d, x, s, ac)                        \
    {                                                       \
        (a) += REF_G((b), (c), (d)) + (x) + (uint32_t)(ac); \
        (a) = REF_ROT((a), (s));                            \
        (a) += (b);                                         \
    }
#define REF_HH(a, b, c, d, x, s, ac)                        \
    {                                                       \
        (a) += REF_H((b), (c), (d)) + (x) + (uint32_t)(ac); \
        (a) = REF_ROT((a), (s));                            \
        (a) += (b);                                         \
    }
#define REF_II(a, b, c, d, x, s, ac)                        \
    {                                                       \
        (a) += REF_I((b), (c), (d)) + (x) + (uint32_t)(ac); \
        (a) = REF_ROT((a), (s));                            \
        (a) += (b);                                         \
    }

// Reads little-endian words whatever the machine's own order: bytes 01 02 03 04 give 0x04030201.
// len counts bytes and must be a multiple of 4. The casts come before the shifts so that a high
// byte is not shifted into the sign of an int.
void RefDecode(uint32_t* out, const unsigned char* in, unsigned len) {
    for (unsigned i = 0, j = 0; j < len; i++, j += 4)
        out[i] = ((uint32_t)in[j]) | (((uint32_t)in[j + 1]) << 8) | (((uint32_t)in[j + 2]) << 16) |
                 (((uint32_t)in[j + 3]) << 24);
}

// The reverse of RefDecode: 0x67452301 is written as 01 23 45 67.
void RefEncode(unsigned char* out, const uint32_t* in, unsigned len) {
    for (unsigned i = 0, j = 0; j < len; i++, j += 4) {
        out[j] = (unsigned char)(in[i] & 0xff);
        out[j + 1] = (unsigned char)((in[i] >> 8) & 0xff);
        out[j + 2] = (unsigned char)((in[i] >> 16) & 0xff);
        out[j + 3] = (unsigned char)((in[i] >> 24) & 0xff);
    }
}

// Mixes one block into the state in 64 steps. The values stay in place, and the names a, b, c and
// d rotate from call to call instead.
void RefTransform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    RefDecode(x, block, 64);
    REF_FF(a, b, c, d, x[0], 7, 0xd76aa478);
    REF_FF(d, a, b, c, x[1], 12, 0xe8c7b756);
    REF_FF(c, d, a, b, x[2], 17, 0x242070db);
    REF_FF(b, c, d, a, x[3], 22, 0xc1bdceee);
    REF_FF(a, b, c, d, x[4], 7, 0xf57c0faf);
    REF_FF(d, a, b, c, x[5], 12, 0x4787c62a);
    REF_FF(c, d, a, b, x[6], 17, 0xa8304613);
    REF_FF(b, c, d, a, x[7], 22, 0xfd469501);
    REF_FF(a, b, c, d, x[8], 7, 0x698098d8);
    REF_FF(d, a, b, c, x[9], 12, 0x8b44f7af);
    REF_FF(c, d, a, b, x[10], 17, 0xffff5bb1);
    REF_FF(b, c, d, a, x[11], 22, 0x895cd7be);
    REF_FF(a, b, c, d, x[12], 7, 0x6b901122);
    REF_FF(d, a, b, c, x[13], 12, 0xfd987193);
    REF_FF(c, d, a, b, x[14], 17, 0xa679438e);
    REF_FF(b, c, d, a, x[15], 22, 0x49b40821);
    // Each round uses all sixteen words once. Round two takes word (1 + 5i) mod 16, so 1, 6, 11,
    // 0; round three takes (5 + 3i) mod 16 and round four 7i mod 16.
    REF_GG(a, b, c, d, x[1], 5, 0xf61e2562);
    REF_GG(d, a, b, c, x[6], 9, 0xc040b340);
    REF_GG(c, d, a, b, x[11], 14, 0x265e5a51);
    REF_GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    REF_GG(a, b, c, d, x[5], 5, 0xd62f105d);
    REF_GG(d, a, b, c, x[10], 9, 0x2441453);
    REF_GG(c, d, a, b, x[15], 14, 0xd8a1e681);
    REF_GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    REF_GG(a, b, c, d, x[9], 5, 0x21e1cde6);
    REF_GG(d, a, b, c, x[14], 9, 0xc33707d6);
    REF_GG(c, d, a, b, x[3], 14, 0xf4d50d87);
    REF_GG(b, c, d, a, x[8], 20, 0x455a14ed);
    REF_GG(a, b, c, d, x[13], 5, 0xa9e3e905);
    REF_GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
    REF_GG(c, d, a, b, x[7], 14, 0x676f02d9);
    REF_GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);
    REF_HH(a, b, c, d, x[5], 4, 0xfffa3942);
    REF_HH(d, a, b, c, x[8], 11, 0x8771f681);
    REF_HH(c, d, a, b, x[11], 16, 0x6d9d6122);
    REF_HH(b, c, d, a, x[14], 23, 0xfde5380c);
    REF_HH(a, b, c, d, x[1], 4, 0xa4beea44);
    REF_HH(d, a, b, c, x[4], 11, 0x4bdecfa9);
    REF_HH(c, d, a, b, x[7], 16, 0xf6bb4b60);
    REF_HH(b, c, d, a, x[10], 23, 0xbebfbc70);
    REF_HH(a, b, c, d, x[13], 4, 0x289b7ec6);
    REF_HH(d, a, b, c, x[0], 11, 0xeaa127fa);
    REF_HH(c, d, a, b, x[3], 16, 0xd4ef3085);
    REF_HH(b, c, d, a, x[6], 23, 0x4881d05);
    REF_HH(a, b, c, d, x[9], 4, 0xd9d4d039);
    REF_HH(d, a, b, c, x[12], 11, 0xe6db99e5);
    REF_HH(c, d, a, b, x[15], 16, 0x1fa27cf8);
    REF_HH(b, c, d, a, x[2], 23, 0xc4ac5665);
    REF_II(a, b, c, d, x[0], 6, 0xf4292244);
    REF_II(d, a, b, c, x[7], 10, 0x432aff97);
    REF_II(c, d, a, b, x[14], 15, 0xab9423a7);
    REF_II(b, c, d, a, x[5], 21, 0xfc93a039);
    REF_II(a, b, c, d, x[12], 6, 0x655b59c3);
    REF_II(d, a, b, c, x[3], 10, 0x8f0ccc92);
    REF_II(c, d, a, b, x[10], 15, 0xffeff47d);
    REF_II(b, c, d, a, x[1], 21, 0x85845dd1);
    REF_II(a, b, c, d, x[8], 6, 0x6fa87e4f);
    REF_II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    REF_II(c, d, a, b, x[6], 15, 0xa3014314);
    REF_II(b, c, d, a, x[13], 21, 0x4e0811a1);
    REF_II(a, b, c, d, x[4], 6, 0xf7537e82);
    REF_II(d, a, b, c, x[11], 10, 0xbd3af235);
    REF_II(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    REF_II(b, c, d, a, x[9], 21, 0xeb86d391);
    // The old state is added to the result, so each block's outcome depends on all the blocks
    // before it.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

void RefInit(RefCtx* ctx) {
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301, ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe, ctx->state[3] = 0x10325476;
}

// Takes input in pieces of any length. It first fills the waiting block, then transforms whole
// blocks straight from the input and keeps the rest. With 1000 bytes on a fresh context, 64 go
// through the buffer, fourteen more blocks follow, and 40 bytes stay behind.
void RefUpdate(RefCtx* ctx, const unsigned char* input, unsigned len) {
    unsigned index = (unsigned)((ctx->count[0] >> 3) & 0x3F), i;
    // The sum wraps when it is too large for 32 bits and then comes out smaller than what was
    // added, which is the sign to carry. The next line adds the top three bits of len, lost in the
    // shift by 3.
    if ((ctx->count[0] += ((uint32_t)len << 3)) < ((uint32_t)len << 3)) ctx->count[1]++;
    ctx->count[1] += ((uint32_t)len >> 29);
    unsigned partLen = 64 - index;
    if (len >= partLen) {
        std::memcpy(&ctx->buffer[index], input, partLen);
        RefTransform(ctx->state, ctx->buffer);
        for (i = partLen; i + 63 < len; i += 64) RefTransform(ctx->state, &input[i]);
        index = 0;
    } else {
        i = 0;
    }
    std::memcpy(&ctx->buffer[index], &input[i], len - i);
}

void RefFinal(unsigned char digest[16], RefCtx* ctx) {
    static const unsigned char kPadding[64] = {0x80};
    unsigned char bits[8];
    // The length must be saved before the padding goes in, because RefUpdate counts the padding
    // too.
    RefEncode(bits, ctx->count, 8);
    unsigned index = (unsigned)((ctx->count[0] >> 3) & 0x3f);
    // Pads to 56 bytes modulo 64, which leaves room for the 8 bytes of length. With 40 bytes
    // waiting it adds 16; with 60 it adds 60 and spills into a second block. The result lies
    // between 1 and 64, so kPadding is long enough.
    unsigned padLen = (index < 56) ? (56 - index) : (120 - index);
    RefUpdate(ctx, kPadding, padLen);
    RefUpdate(ctx, bits, 8);
    RefEncode(digest, ctx->state, 16);
    // Clears the context, which needs RefInit before it can be used again.
    std::memset(ctx, 0, sizeof *ctx);
}

// [SECTION] Buffers and the benchmarks.

struct AlignedFree {
    // Memory from aligned_alloc has to go back through free, not delete.
    void operator()(unsigned char* p) const { std::free(p); }
};

std::unique_ptr<unsigned char, AlignedFree> Buffer(size_t n) {
    // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 1000
    // becomes 1024. Only the first n bytes are filled.
    auto* p = static_cast<unsigned char*>(std::aligned_alloc(64, (n + 63) / 64 * 64));
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 31 + 7);
    return std::unique_ptr<unsigned char, AlignedFree>(p);
}

// Shared by all the benchmarks, so each gets the same bytes and alignment. The buffer is made
// outside the timed loop, and DoNotOptimize keeps the compiler from dropping a result nobody
// reads.
template <class Fn>
void Run(benchmark::State& state, Fn fn) {
    const size_t n = static_cast<size_t>(state.range(0));
    auto buf = Buffer(n);
    for (auto _ : state) benchmark::DoNotOptimize(fn(buf.get(), n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_Crc32_Library(benchmark::State& state) {
    Run(state, [](const unsigned char* p, size_t n) { return CRC32_C(p, n); });
}
void BM_Crc32_ByteTable(benchmark::State& state) {
    Run(state, [](const unsigned char* p, size_t n) { return TableCrc32(p, n); });
}

// Times the whole digest, set-up and padding included, which weighs most at 64 bytes, where the
// padding alone costs a second block.
void BM_Md5_Library(benchmark::State& state) {
    Run(state, [](const unsigned char* p, size_t n) {
        unsigned char d[16];
        MD5Context ctx;
        MD5Init(&ctx);
        MD5Update(&ctx, p, n);
        MD5Final(d, &ctx);
        return d[0];
    });
}
void BM_Md5_PhpLayout(benchmark::State& state) {
    Run(state, [](const unsigned char* p, size_t n) {
        unsigned char d[16];
        PHP_MD5Context ctx;
        PHP_MD5Init(&ctx);
        PHP_MD5Update(&ctx, p, n);
        PHP_MD5Final(d, &ctx);
        return d[0];
    });
}
void BM_Md5_Rfc1321Reference(benchmark::State& state) {
    Run(state, [](const unsigned char* p, size_t n) {
        unsigned char d[16];
        RefCtx ctx;
        RefInit(&ctx);
        RefUpdate(&ctx, p, static_cast<unsigned>(n));
        RefFinal(d, &ctx);
        return d[0];
    });
}

// Expands to calls chained onto BENCHMARK, so the semicolon belongs after the macro's use.
#define CHECKSUM_SIZES ->Arg(64)->Arg(1024)->Arg(64 * 1024)
BENCHMARK(BM_Crc32_Library) CHECKSUM_SIZES;
BENCHMARK(BM_Crc32_ByteTable) CHECKSUM_SIZES;
BENCHMARK(BM_Md5_Library) CHECKSUM_SIZES;
BENCHMARK(BM_Md5_PhpLayout) CHECKSUM_SIZES;
BENCHMARK(BM_Md5_Rfc1321Reference) CHECKSUM_SIZES;

// The reference versions must agree with the library, or the comparison means nothing.
struct AgreementCheck {
    // Runs while globals are constructed, so a mismatch aborts the program before anything is
    // timed. 1000 bytes is not a whole number of blocks, which puts the tail and padding paths to
    // the test as well.
    AgreementCheck() {
        auto buf = Buffer(1000);
        unsigned char ours[16], ref[16];
        MD5Context a;
        MD5Init(&a);
        MD5Update(&a, buf.get(), 1000);
        MD5Final(ours, &a);
        RefCtx b;
        RefInit(&b);
        RefUpdate(&b, buf.get(), 1000);
        RefFinal(ref, &b);
        if (std::memcmp(ours, ref, 16) != 0 ||
            TableCrc32(buf.get(), 1000) != CRC32_C(buf.get(), 1000)) {
            std::abort();
        }
    }
} g_agreement;

}  // namespace

BENCHMARK_MAIN();
