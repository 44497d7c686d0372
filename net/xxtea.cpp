#include "net/xxtea.h"

#include <bit>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little,
              "the words of a block are read where they lie, little-endian");

constexpr uint32_t kDelta = 0x9E3779B9u;

// Word p of the block, read and written where it lies (any alignment).
inline uint32_t Load(const unsigned char* data, unsigned p) {
    uint32_t v;
    std::memcpy(&v, data + 4 * p, 4);
    return v;
}
inline void Store(unsigned char* data, unsigned p, uint32_t v) {
    std::memcpy(data + 4 * p, &v, 4);
}

inline uint32_t Mx(uint32_t sum, uint32_t y, uint32_t z, unsigned p, uint32_t e,
                   const uint32_t* k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// The block cipher over the n whole words at `v`, in place.
void Encipher(unsigned char* v, unsigned n, const uint32_t* k) {
    unsigned rounds = 6 + 52 / n;
    uint32_t sum = 0, z = Load(v, n - 1), y;
    while (rounds-- > 0) {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        unsigned p;
        for (p = 0; p < n - 1; p++) {
            y = Load(v, p + 1);
            z = Load(v, p) + Mx(sum, y, z, p, e, k);
            Store(v, p, z);
        }
        y = Load(v, 0);
        z = Load(v, n - 1) + Mx(sum, y, z, p, e, k);
        Store(v, n - 1, z);
    }
}

void Decipher(unsigned char* v, unsigned n, const uint32_t* k) {
    const unsigned rounds = 6 + 52 / n;
    uint32_t sum = rounds * kDelta, y = Load(v, 0), z;
    while (sum != 0) {
        const uint32_t e = (sum >> 2) & 3;
        unsigned p;
        for (p = n - 1; p > 0; p--) {
            z = Load(v, p - 1);
            y = Load(v, p) - Mx(sum, y, z, p, e, k);
            Store(v, p, y);
        }
        z = Load(v, n - 1);
        y = Load(v, 0) - Mx(sum, y, z, p, e, k);
        Store(v, 0, y);
        sum -= kDelta;
    }
}

void Run(unsigned char* data, unsigned int len, const uint32_t key[4], bool encipher) {
    const unsigned words = len / 4;
    if (data == nullptr || key == nullptr || words < 2) return;
    // A local copy of the key: stores into the block (bytes, which may alias anything)
    // would otherwise force the key to be read again after each word.
    const uint32_t k[4] = {key[0], key[1], key[2], key[3]};
    if (encipher)
        Encipher(data, words, k);
    else
        Decipher(data, words, k);
}

}  // namespace

extern "C" {

unsigned int EncyBytes(unsigned int n) {
    return (n + 3u) & ~3u;
}

void XXTEAEncrypt(unsigned char* data, unsigned int len, const uint32_t key[4]) {
    Run(data, len, key, true);
}

void XXTEADecrypt(unsigned char* data, unsigned int len, const uint32_t key[4]) {
    Run(data, len, key, false);
}

}  // extern "C"
