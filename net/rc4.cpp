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
