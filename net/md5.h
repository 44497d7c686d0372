// MD5 (RFC 1321) in two context layouts that give the same digest: the RFC's own
// and the PHP-compatible one, each with hex helpers and HMAC-MD5 (RFC 2104).
// A context belongs to one thread; the helpers are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

// RFC 1321 layout: state words, message length in bits (low word first), block buffer.
typedef struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];
    unsigned char buffer[64];
} MD5Context;

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* input, size_t length);
// Writes the 16-byte digest and wipes the context.
void MD5Final(unsigned char digest[16], MD5Context* context);

// `out` receives 32 lower-case hex digits and a terminating zero (33 bytes).
void MDString(const void* data, size_t length, char out[33]);
// MD5 of a file; false (logged, `out` untouched) when it can't be opened.
bool MDFile(const char* path, char out[33]);
// HMAC-MD5 of the zero-terminated `text` under the zero-terminated `key`.
void MD5StringFromKey(const char* text, const char* key, char out[33]);

// PHP-compatible layout: byte count (29 bits in `lo`, the rest in `hi`), state,
// block buffer.
typedef struct PHP_MD5Context {
    uint32_t lo, hi;
    uint32_t a, b, c, d;
    unsigned char buffer[64];
} PHP_MD5Context;

void PHP_MD5Init(PHP_MD5Context* context);
void PHP_MD5Update(PHP_MD5Context* context, const void* data, size_t size);
void PHP_MD5Final(unsigned char result[16], PHP_MD5Context* context);

void PHP_MDString(const void* data, size_t length, char out[33]);
bool PHP_MDFile(const char* path, char out[33]);
void PHP_MD5StringFromKey(const char* text, const char* key, char out[33]);

}  // extern "C"

// The same as strings; an empty string for a file that can't be opened.
std::string PHP_MDStringS(const std::string& data);
std::string PHP_MDFileS(const char* path);
std::string PHP_MD5StringFromKeyS(const char* text, const char* key);
