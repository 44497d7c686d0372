#include "net/xxtea.h"

#include <vector>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t LoadLE(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLE(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t Mx(uint32_t sum, uint32_t y, uint32_t z, unsigned p, uint32_t e,
                   const uint32_t* k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// The block cipher on words; positive n enciphers, negative n deciphers.
void Btea(uint32_t* v, int n, const uint32_t* k) {
    if (n > 1) {
        unsigned rounds = 6 + 52 / n;
        uint32_t sum = 0, z = v[n - 1], y;
        while (rounds-- > 0) {
            sum += kDelta;
            uint32_t e = (sum >> 2) & 3;
            unsigned p;
            for (p = 0; p < static_cast<unsigned>(n - 1); p++) {
                y = v[p + 1];
                z = v[p] += Mx(sum, y, z, p, e, k);
            }
            y = v[0];
            z = v[n - 1] += Mx(sum, y, z, p, e, k);
        }
    } else if (n < -1) {
        n = -n;
        unsigned rounds = 6 + 52 / n;
        uint32_t sum = rounds * kDelta, y = v[0], z;
        while (sum != 0) {
            uint32_t e = (sum >> 2) & 3;
            unsigned p;
            for (p = n - 1; p > 0; p--) {
                z = v[p - 1];
                y = v[p] -= Mx(sum, y, z, p, e, k);
            }
            z = v[n - 1];
            y = v[0] -= Mx(sum, y, z, p, e, k);
            sum -= kDelta;
        }
    }
}

void Run(unsigned char* data, unsigned int len, const uint32_t key[4], bool encipher) {
    unsigned words = len / 4;
    if (data == nullptr || key == nullptr || words < 2) return;
    std::vector<uint32_t> v(words);
    for (unsigned i = 0; i < words; ++i) v[i] = LoadLE(data + 4 * i);
    int n = static_cast<int>(words);
    Btea(v.data(), encipher ? n : -n, key);
    for (unsigned i = 0; i < words; ++i) StoreLE(data + 4 * i, v[i]);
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
