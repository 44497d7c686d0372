// The stream cipher of the game connection: the RC4 output step with the
// protocol's own key schedule. One state per direction; a state is used by one
// thread at a time (the sending state under the connection's send lock).
#pragma once

#include <cstdint>

namespace NetE {

class rc4 {
public:
    // Keys the state with the schedule constants of the build settings.
    void reset(const uint8_t* key, int keyLength);
    // Keys the state with explicit schedule constants (the settings' values are the
    // protocol's; this form exists for tools and tests).
    void reset(const uint8_t* key, int keyLength, uint32_t multiplier, uint32_t increment);
    // Enciphers or deciphers `length` bytes; `input` and `output` may be the same
    // buffer. The state carries over, so a split into calls does not change the bytes.
    void convert(const void* input, int length, void* output);
    // Zeroes the permutation and the counters (a dropped connection).
    void clear();

    int I() const { return i_; }
    int J() const { return j_; }
    uint32_t Generator() const { return g_; }
    // Entry x of the permutation.
    uint8_t S(int x) const { return static_cast<uint8_t>(s_[x & 0xFF]); }

private:
    int i_ = 0;
    int j_ = 0;
    uint32_t g_ = 0;
    // The permutation of 0 to 255, one byte value per entry: word-sized entries avoid
    // the partial-register and store-forwarding stalls of byte entries.
    uint32_t s_[256] = {};
};

// The spreading value the key schedule starts from: the sum of each key byte with
// the one before it, each pair taken modulo 256.
uint32_t Rc4KeySeed(const uint8_t* key, int keyLength);

// Which end of the connection keys a pair of states. The client sends with the first
// key of the build settings and receives with the second; the server the other way.
enum class CipherOrder { kClient, kServer };

// Keys the sending and receiving states of one end from the build settings.
void KeyConnectionCiphers(CipherOrder order, rc4* send, rc4* receive);

}  // namespace NetE
