/*
 * Computes MD5 digests for two context layouts over one shared core, in one shot, over a file or
 * keyed as an HMAC. Input passes through the layout's Update, which works out from its own length
 * counter how full the block buffer is, then through Absorb into Transform; Finish pads the tail
 * and writes the digest. The Rfc and Php structs let the template helpers run either layout from a
 * single body. A context must go through Init, then Updates in message order, then Final, which
 * zeroes it, so it needs Init again before reuse.
 */
#include "net/md5.h"

#include <cstdio>
#include <cstring>

#include "net/log.h"

namespace {

// [SECTION] The compression function, shared by both layouts.

inline uint32_t Rotl(uint32_t x, int n) {
    // `n` must stay within 1 to 31, since a shift by 32 is undefined; the steps below use 4 to 23.
    return (x << n) | (x >> (32 - n));
}

inline uint32_t LoadLe32(const unsigned char* p) {
    // Assembling the word byte by byte gives the same value on any host byte order and needs no
    // alignment of `p`. The casts come before the shifts so that a byte of 0x80 or more doesn't
    // shift into the sign bit of an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLe32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The four round functions in their forms with fewer operations (same values).
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Picks bits without branching: where a bit of z is 1 the result is x, where it is 0 the result is
// y. MD5_F does the same with x choosing between y and z.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to two statements, so it must not be the unbraced body of an `if` or a loop. Only `a`
// changes.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t); \
    (a) = Rotl((a), (s)) + (b)

// Runs `blocks` 64-byte blocks through the state words a, b, c, d.
void Transform(uint32_t st[4], const unsigned char* data, size_t blocks) {
    uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = LoadLe32(data + 4 * i);
        // The state before this block is kept because it is added back after the 64 steps.
        const uint32_t sa = a, sb = b, sc = c, sd = d;

        // The words keep their places and the argument order rotates instead: a, d, c, b are
        // updated in turn, each step using the results of those before it. No step can be
        // reordered. This round takes the message words in order.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

        // Here the word index advances by 5 modulo 16, starting at 1: 1, 6, 11, 0 and so on.
        MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // The word index advances by 3 modulo 16, starting at 5.
        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

        // The word index advances by 7 modulo 16, starting at 0.
        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

        a += sa, b += sb, c += sc, d += sd;
    }
    st[0] = a, st[1] = b, st[2] = c, st[3] = d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

// Both layouts start from these words, in the order a, b, c, d; a difference here would make their
// digests differ.
const uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Feeds `length` bytes through a block buffer already holding `used` bytes.
void Absorb(uint32_t st[4], unsigned char buffer[64], size_t used, const unsigned char* in,
            size_t length) {
    // A partly filled buffer must be completed first, because its bytes precede the new ones. With
    // 60 bytes held and 200 arriving, 4 complete the block, 192 are hashed straight from the input
    // as three blocks, and the last 4 are left in the buffer.
    if (used > 0) {
        size_t take = 64 - used < length ? 64 - used : length;
        std::memcpy(buffer + used, in, take);
        in += take, length -= take, used += take;
        // Still short of a block: the bytes wait in the buffer, and the caller's counter already
        // includes them.
        if (used < 64) return;
        Transform(st, buffer, 1);
    }
    Transform(st, in, length / 64);
    // The tail goes to the start of the buffer, where the next call expects it. Rounding the
    // length down to a multiple of 64 gives its offset.
    std::memcpy(buffer, in + (length & ~size_t{63}), length % 64);
}

// Pads the message of `bytes` bytes (whose tail is in `buffer`) and finishes it.
void Finish(uint32_t st[4], unsigned char buffer[64], uint64_t bytes, unsigned char digest[16]) {
    // The tail is at most 63 bytes, so the 0x80 marker always fits.
    size_t used = static_cast<size_t>(bytes % 64);
    buffer[used++] = 0x80;
    // The last 8 bytes of the final block hold the length. A 55-byte tail plus marker fills
    // exactly 56 and needs one block; a 56-byte tail reaches 57, so this block is zero-filled and
    // hashed, and the length goes into a second one.
    if (used > 56) {
        std::memset(buffer + used, 0, 64 - used);
        Transform(st, buffer, 1);
        used = 0;
    }
    std::memset(buffer + used, 0, 56 - used);
    // The length is stored in bits, low word first, and wraps modulo 2^64.
    uint64_t bits = bytes << 3;
    StoreLe32(buffer + 56, static_cast<uint32_t>(bits));
    StoreLe32(buffer + 60, static_cast<uint32_t>(bits >> 32));
    Transform(st, buffer, 1);
    for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, st[i]);
}

// [SECTION] Hex output, files and HMAC, written once for both layouts.

void ToHex(const unsigned char digest[16], char out[33]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high half of the byte comes first, so 0x0A becomes "0a".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    out[32] = '\0';
}

// One layout's three steps, so the helpers below serve both.
struct Rfc {
    using Context = MD5Context;
    static void Init(Context* c) { MD5Init(c); }
    static void Update(Context* c, const void* p, size_t n) { MD5Update(c, p, n); }
    static void Final(unsigned char d[16], Context* c) { MD5Final(d, c); }
};
// Must offer the same names as Rfc, since the templates reach a layout only through them.
struct Php {
    using Context = PHP_MD5Context;
    static void Init(Context* c) { PHP_MD5Init(c); }
    static void Update(Context* c, const void* p, size_t n) { PHP_MD5Update(c, p, n); }
    static void Final(unsigned char d[16], Context* c) { PHP_MD5Final(d, c); }
};

template <class Md5>
void Digest(const void* data, size_t length, unsigned char digest[16]) {
    typename Md5::Context ctx;
    Md5::Init(&ctx);
    Md5::Update(&ctx, data, length);
    Md5::Final(digest, &ctx);
}

template <class Md5>
void HexString(const void* data, size_t length, char out[33]) {
    unsigned char digest[16];
    Digest<Md5>(data, length, digest);
    ToHex(digest, out);
}

template <class Md5>
bool HexFile(const char* path, char out[33]) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        // A null path is replaced by text because passing null to %s is undefined.
        OutStringA("MD5: can't open file %s", path ? path : "(null)");
        return false;
    }
    typename Md5::Context ctx;
    Md5::Init(&ctx);
    unsigned char block[1024];
    // The file is hashed in pieces of up to 1024 bytes, so memory use doesn't grow with its size.
    // An empty file skips the loop and gives the digest of an empty message.
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) Md5::Update(&ctx, block, got);
    std::fclose(f);
    unsigned char digest[16];
    Md5::Final(digest, &ctx);
    ToHex(digest, out);
    return true;
}

// HMAC (RFC 2104) with a 64-byte block; a longer key is hashed first.
template <class Md5>
void Hmac(const char* text, const char* key, char out[33]) {
    // Null text or key counts as empty. Both are measured with strlen, so bytes after an embedded
    // zero don't take part.
    if (!text) text = "";
    if (!key) key = "";
    // The zero fill pads the key to a full block: a hashed key sets 16 bytes and leaves 48 zeros.
    // A key of exactly 64 bytes is used unchanged.
    unsigned char k[64] = {};
    size_t keyLen = std::strlen(key);
    if (keyLen > 64) {
        Digest<Md5>(key, keyLen, k);
    } else {
        std::memcpy(k, key, keyLen);
    }
    unsigned char ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
        ipad[i] = k[i] ^ 0x36;
        opad[i] = k[i] ^ 0x5c;
    }
    typename Md5::Context ctx;
    unsigned char inner[16], digest[16];
    // The inner hash covers the ipad block and the text; the outer one covers the opad block and
    // the inner digest. Final has zeroed the context in between, hence the second Init.
    Md5::Init(&ctx);
    Md5::Update(&ctx, ipad, 64);
    Md5::Update(&ctx, text, std::strlen(text));
    Md5::Final(inner, &ctx);
    Md5::Init(&ctx);
    Md5::Update(&ctx, opad, 64);
    Md5::Update(&ctx, inner, 16);
    Md5::Final(digest, &ctx);
    ToHex(digest, out);
}

}  // namespace

extern "C" {

// [SECTION] RFC 1321 layout

void MD5Init(MD5Context* context) {
    std::memcpy(context->state, kInitialState, sizeof kInitialState);
    context->count[0] = context->count[1] = 0;
}

void MD5Update(MD5Context* context, const void* input, size_t length) {
    // Returning early keeps a null `input` with zero length away from memcpy.
    if (length == 0) return;
    // Joining the halves lets the carry between them happen by itself: from {0xfffffff8, 0}, one
    // more byte gives {0, 1}. `used` must be taken before the new length is added.
    uint64_t bits = (static_cast<uint64_t>(context->count[1]) << 32) | context->count[0];
    size_t used = static_cast<size_t>((bits >> 3) % 64);
    bits += static_cast<uint64_t>(length) << 3;
    context->count[0] = static_cast<uint32_t>(bits);
    context->count[1] = static_cast<uint32_t>(bits >> 32);
    Absorb(context->state, context->buffer, used, static_cast<const unsigned char*>(input), length);
}

void MD5Final(unsigned char digest[16], MD5Context* context) {
    uint64_t bits = (static_cast<uint64_t>(context->count[1]) << 32) | context->count[0];
    // The counter holds bits, while Finish expects bytes.
    Finish(context->state, context->buffer, bits >> 3, digest);
    std::memset(context, 0, sizeof *context);  // no trace of the message stays behind
}

void MDString(const void* data, size_t length, char out[33]) {
    HexString<Rfc>(data, length, out);
}
bool MDFile(const char* path, char out[33]) {
    return HexFile<Rfc>(path, out);
}
void MD5StringFromKey(const char* text, const char* key, char out[33]) {
    Hmac<Rfc>(text, key, out);
}

// [SECTION] PHP-compatible layout

void PHP_MD5Init(PHP_MD5Context* context) {
    context->lo = context->hi = 0;
    context->a = kInitialState[0];
    context->b = kInitialState[1];
    context->c = kInitialState[2];
    context->d = kInitialState[3];
}

void PHP_MD5Update(PHP_MD5Context* context, const void* data, size_t size) {
    if (size == 0) return;
    uint32_t savedLo = context->lo;
    size_t used = savedLo & 0x3f;
    // `lo` keeps 29 bits of the byte count, so a sum below the old value means a carry. From
    // 0x1fffffff, adding 2 leaves 1 and raises `hi` by one. Sizes of 2^29 or more add their upper
    // part to `hi` separately.
    context->lo = (savedLo + static_cast<uint32_t>(size)) & 0x1fffffff;
    if (context->lo < savedLo) context->hi++;
    context->hi += static_cast<uint32_t>(static_cast<uint64_t>(size) >> 29);
    // Absorb works on an array, so the four fields are copied in and must be copied back, or the
    // blocks just hashed would be lost.
    uint32_t st[4] = {context->a, context->b, context->c, context->d};
    Absorb(st, context->buffer, used, static_cast<const unsigned char*>(data), size);
    context->a = st[0], context->b = st[1], context->c = st[2], context->d = st[3];
}

void PHP_MD5Final(unsigned char result[16], PHP_MD5Context* context) {
    // `hi` counts units of 2^29 bytes, and `lo` stays below that, so the two parts never overlap.
    uint64_t bytes = (static_cast<uint64_t>(context->hi) << 29) | context->lo;
    uint32_t st[4] = {context->a, context->b, context->c, context->d};
    Finish(st, context->buffer, bytes, result);
    std::memset(context, 0, sizeof *context);
}

void PHP_MDString(const void* data, size_t length, char out[33]) {
    HexString<Php>(data, length, out);
}
bool PHP_MDFile(const char* path, char out[33]) {
    return HexFile<Php>(path, out);
}
void PHP_MD5StringFromKey(const char* text, const char* key, char out[33]) {
    Hmac<Php>(text, key, out);
}

}  // extern "C"

std::string PHP_MDStringS(const std::string& data) {
    char out[33];
    PHP_MDString(data.data(), data.size(), out);
    return out;
}

std::string PHP_MDFileS(const char* path) {
    char out[33];
    // A digest is always 32 characters, so an empty result can only mean failure.
    return PHP_MDFile(path, out) ? std::string(out) : std::string();
}

std::string PHP_MD5StringFromKeyS(const char* text, const char* key) {
    char out[33];
    PHP_MD5StringFromKey(text, key, out);
    return out;
}
