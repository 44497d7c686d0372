#include "net/rc4.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "config/settings.h"

namespace NetE {

uint32_t Rc4KeySeed(const uint8_t* key, int keyLength) {
    uint32_t g = 0;
    for (int p = 1; p < keyLength; ++p) g += (key[p] + key[p - 1]) & 0xFF;
    return g;
}

void rc4::reset(const uint8_t* key, int keyLength) {
    const vesk::BuildSettings& s = vesk::Settings();
    reset(key, keyLength, s.cipherMultiplier, s.cipherIncrement);
}

void rc4::reset(const uint8_t* key, int keyLength, uint32_t multiplier, uint32_t increment) {
    assert(key && keyLength > 0 && "keying a cipher without a key");
    uint32_t g = Rc4KeySeed(key, keyLength);
    uint8_t mix[256];
    for (int x = 0; x < 256; ++x) {
        s_[x] = static_cast<uint32_t>(x);
        g = ((g * multiplier + increment) >> 16) & 0x7FFF;
        mix[x] = static_cast<uint8_t>((g & 0xFF) ^ key[x % keyLength]);
    }
    unsigned j = 0;
    for (int x = 0; x < 256; ++x) {
        j = (s_[x] + mix[x] + j) & 0xFF;
        uint32_t t = s_[x];
        s_[x] = s_[j];
        s_[j] = t;
    }
    i_ = 0;
    j_ = 0;
    g_ = 0;
}

static_assert(std::endian::native == std::endian::little,
              "key stream bytes are applied as little-endian words");

namespace {

// One step of the output: advances the state and answers the key stream byte. `si`
// comes in holding entry i + 1, read a step early, and goes out holding the entry after
// that. The early read comes before this step's stores, so the processor never has to
// wait for the address of the store to S[j] before it may read the entry the next j
// depends on; the one case where the store does change it (j lands on i + 1, one step
// in 256) is mended by a branch. The counters are bytes, so their wrap costs no masking
// on the chain from one j to the next.
inline uint32_t Step(uint32_t* s, uint8_t& i, uint8_t& j, uint32_t& si) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + si);
    const uint32_t sj = s[j];
    const uint8_t after = static_cast<uint8_t>(i + 1);
    uint32_t next = s[after];
    s[i] = sj;
    s[j] = si;
    const uint32_t key = s[(si + sj) & 0xFF];
    if (__builtin_expect(j == after, 0)) {
        // Keeps the mend a branch: as a conditional move it would sit on the chain of
        // every step, and that measures slower than the rare mispredicted branch.
        asm volatile("");
        next = si;
    }
    si = next;
    return key;
}

// The x86-64 form of eight steps. It does what eight Step calls do, with fewer
// operations than the compiler manages from them: the counters live in the low
// bytes of registers whose upper bits stay zero, so a byte add wraps them and leaves
// them ready as indices with no masking; i alternates between two registers (the
// next index is the copy of this one plus one), and so do S[i] and the entry read
// early. Defining VESK_RC4_PORTABLE builds the plain form instead.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(VESK_RC4_PORTABLE)
#define VESK_RC4_BLOCKS 1

// One step: I holds this step's i and SI its entry; A gets i + 1 and NX that entry,
// read before the stores and mended (the out-of-line jump) when j lands on it. The
// key byte replaces SI and is gathered into the stream word.
#define VESK_RC4_STEP(n, I, A, SI, NX, GATHER)    \
    "addb %b[" SI "], %b[j]\n\t"                  \
    "movl (%[s],%[j],4), %k[sj]\n\t"              \
    "movl %k[" I "], %k[" A "]\n\t"               \
    "incb %b[" A "]\n\t"                          \
    "movl (%[s],%q[" A "],4), %k[" NX "]\n\t"     \
    "movl %k[sj], (%[s],%q[" I "],4)\n\t"         \
    "movl %k[" SI "], (%[s],%[j],4)\n\t"          \
    "cmpb %b[" A "], %b[j]\n\t"                   \
    "je .Lrc4mend" #n "_%=\n\t"                   \
    ".Lrc4back" #n "_%=:\n\t"                     \
    "addb %b[sj], %b[" SI "]\n\t"                 \
    "movl (%[s],%q[" SI "],4), %k[" SI "]\n\t" GATHER
#define VESK_RC4_GATHER(shift, SI) "shlq $" #shift ", %q[" SI "]\n\torq %q[" SI "], %q[stream]\n\t"
#define VESK_RC4_MEND(n, SI, NX) \
    ".Lrc4mend" #n "_%=:\n\tmovl %k[" SI "], %k[" NX "]\n\tjmp .Lrc4back" #n "_%=\n\t"

// Runs eight steps from index *at (entry *si, read early) and answers their key
// bytes, the first in the low byte. Leaves *at and *si at the step after them.
inline uint64_t KeyBlock(uint32_t* s, uint64_t* at, uint64_t* j, uint64_t* si) {
    uint64_t stream, at2, si2, sj;
    asm volatile(
        VESK_RC4_STEP(0, "ia", "ib", "sa", "sb", "movl %k[sa], %k[stream]\n\t")
        VESK_RC4_STEP(1, "ib", "ia", "sb", "sa", VESK_RC4_GATHER(8, "sb"))
        VESK_RC4_STEP(2, "ia", "ib", "sa", "sb", VESK_RC4_GATHER(16, "sa"))
        VESK_RC4_STEP(3, "ib", "ia", "sb", "sa", VESK_RC4_GATHER(24, "sb"))
        VESK_RC4_STEP(4, "ia", "ib", "sa", "sb", VESK_RC4_GATHER(32, "sa"))
        VESK_RC4_STEP(5, "ib", "ia", "sb", "sa", VESK_RC4_GATHER(40, "sb"))
        VESK_RC4_STEP(6, "ia", "ib", "sa", "sb", VESK_RC4_GATHER(48, "sa"))
        VESK_RC4_STEP(7, "ib", "ia", "sb", "sa", VESK_RC4_GATHER(56, "sb"))
        "jmp .Lrc4done_%=\n\t"
        VESK_RC4_MEND(0, "sa", "sb") VESK_RC4_MEND(1, "sb", "sa")
        VESK_RC4_MEND(2, "sa", "sb") VESK_RC4_MEND(3, "sb", "sa")
        VESK_RC4_MEND(4, "sa", "sb") VESK_RC4_MEND(5, "sb", "sa")
        VESK_RC4_MEND(6, "sa", "sb") VESK_RC4_MEND(7, "sb", "sa")
        ".Lrc4done_%=:\n\t"
        : [ia] "+r"(*at), [j] "+r"(*j), [sa] "+r"(*si), [ib] "=&r"(at2), [sb] "=&r"(si2),
          [sj] "=&r"(sj), [stream] "=&r"(stream)
        : [s] "r"(s)
        : "memory", "cc");
    return stream;
}

#undef VESK_RC4_STEP
#undef VESK_RC4_GATHER
#undef VESK_RC4_MEND
#endif

}  // namespace

void rc4::convert(const void* input, int length, void* output) {
    assert((length <= 0 || (input && output)) && "converting without buffers");
    if (length <= 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    // Counters in locals so they stay in registers; eight key bytes are gathered
    // into one word and applied with one load and one store.
    uint8_t i = static_cast<uint8_t>(i_);
    uint8_t j = static_cast<uint8_t>(j_);
    uint32_t* s = s_;
    uint32_t si = s[static_cast<uint8_t>(i + 1)];
    int k = 0;
#ifdef VESK_RC4_BLOCKS
    if (length >= 8) {
        // The registers' upper bits must be zero: the values are bytes.
        uint64_t at = static_cast<uint8_t>(i + 1), wideJ = j, wideSi = si;
        for (; k + 8 <= length; k += 8) {
            const uint64_t stream = KeyBlock(s, &at, &wideJ, &wideSi);
            uint64_t word;
            std::memcpy(&word, in + k, 8);
            word ^= stream;  // key stream byte b belongs to byte b of the little-endian word
            std::memcpy(out + k, &word, 8);
        }
        i = static_cast<uint8_t>(at - 1);
        j = static_cast<uint8_t>(wideJ);
        si = static_cast<uint32_t>(wideSi);
    }
#else
    for (; k + 8 <= length; k += 8) {
        uint64_t stream = 0;
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b)
            stream |= static_cast<uint64_t>(Step(s, i, j, si)) << (8 * b);
        uint64_t word;
        std::memcpy(&word, in + k, 8);
        word ^= stream;  // key stream byte b belongs to byte b of the little-endian word
        std::memcpy(out + k, &word, 8);
    }
#endif
    for (; k < length; ++k) out[k] = static_cast<uint8_t>(in[k] ^ Step(s, i, j, si));
    i_ = static_cast<int>(i);
    j_ = static_cast<int>(j);
}

void rc4::clear() {
    std::memset(s_, 0, sizeof(s_));
    i_ = 0;
    j_ = 0;
    g_ = 0;
}

void KeyConnectionCiphers(CipherOrder order, rc4* send, rc4* receive) {
    assert(send && receive && "keying missing cipher states");
    const uint8_t* keys = vesk::Settings().connectionKeys.data();
    const uint8_t* clientSend = keys;
    const uint8_t* clientReceive = keys + 16;
    if (order == CipherOrder::kClient) {
        send->reset(clientSend, 16);
        receive->reset(clientReceive, 16);
    } else {
        send->reset(clientReceive, 16);
        receive->reset(clientSend, 16);
    }
}

}  // namespace NetE
