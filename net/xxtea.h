// XXTEA (corrected block TEA) over the whole 32-bit words of a byte block, used for
// the data files. Stateless; any thread may call these.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// n rounded up to a multiple of 4.
unsigned int EncyBytes(unsigned int n);

// Enciphers / deciphers `len` bytes in place under the four-word key. Only the
// len / 4 whole words are touched (read little-endian); the last 0 to 3 bytes stay
// as they are, and a block of fewer than two words is left unchanged.
void XXTEAEncrypt(unsigned char* data, unsigned int len, const uint32_t key[4]);
void XXTEADecrypt(unsigned char* data, unsigned int len, const uint32_t key[4]);

#ifdef __cplusplus
}
#endif
