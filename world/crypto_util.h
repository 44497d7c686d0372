// Small cryptographic helpers of the world on OpenSSL: random bytes, hex, salted
// password hashes (PBKDF2-HMAC-SHA256) and constant-time comparison. Thread-safe.
#pragma once

#include <string>

namespace vesk::world {

// `n` random bytes from OpenSSL's generator; empty when it fails.
std::string RandomBytes(size_t n);
// Lower-case hexadecimal text of `bytes`.
std::string ToHex(const std::string& bytes);
// `n` random bytes as hexadecimal text (session ids, generated passwords).
std::string RandomHex(size_t n);
// True when a and b are equal, in time independent of where they differ.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

// A stored password: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh
// random salt. Empty when the random generator fails.
std::string HashPassword(const std::string& password);
// True when `password` matches a text made by HashPassword. Malformed texts never match.
bool CheckPassword(const std::string& password, const std::string& stored);

}  // namespace vesk::world
