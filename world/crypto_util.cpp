/*
 * Turns passwords into self-describing texts and checks them, on top of random, hex and comparison
 * helpers that the signer uses too. HashPassword draws a salt, derives the hash and joins both
 * with the scheme and the iteration count; CheckPassword splits that text and derives again with
 * the stored salt and count. Failures come back as an empty text or false, so callers must test
 * for them.
 */
#include "world/crypto_util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace vesk::world {

namespace {

// Enough to make guessing a stolen store slow, few enough that a log-in costs a
// few milliseconds of one service thread.
constexpr int kIterations = 20000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr const char* kScheme = "pbkdf2-sha256";

// Accepts both letter cases and turns an empty text into zero bytes. After a bad digit, out may
// hold the bytes decoded so far.
bool FromHex(const std::string& hex, std::string* out) {
    if (hex.size() % 2 != 0) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi << 4 | lo));
    }
    return true;
}

bool Derive(const std::string& password, const std::string& salt, int iterations,
            std::string* out) {
    std::vector<unsigned char> hash(kHashBytes);
    int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.data()),
                               static_cast<int>(salt.size()), iterations, EVP_sha256(),
                               static_cast<int>(hash.size()), hash.data());
    if (ok != 1) return false;
    out->assign(reinterpret_cast<const char*>(hash.data()), hash.size());
    return true;
}

}  // namespace

std::string RandomBytes(size_t n) {
    std::string out(n, '\0');
    if (n == 0) return out;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
        return std::string();
    }
    return out;
}

std::string ToHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Byte 0xAF gives the digits 10 and 15, so "af". As a signed char it could be negative and
    // index outside kDigits.
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::string RandomHex(size_t n) {
    std::string bytes = RandomBytes(n);
    return bytes.size() == n ? ToHex(bytes) : std::string();
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
    // A difference in length shows at once; for equal lengths the time does not depend on the
    // contents.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string HashPassword(const std::string& password) {
    std::string salt = RandomBytes(kSaltBytes);
    std::string hash;
    if (salt.size() != kSaltBytes || !Derive(password, salt, kIterations, &hash)) {
        return std::string();
    }
    // The 16 salt bytes become 32 digits and the 32 hash bytes 64, so with 20000 iterations the
    // text has 117 characters.
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + ToHex(salt) + "$" +
           ToHex(hash);
}

bool CheckPassword(const std::string& password, const std::string& stored) {
    // scheme$iterations$salt$hash
    size_t a = stored.find('$');
    if (a == std::string::npos || stored.compare(0, a, kScheme) != 0) return false;
    size_t b = stored.find('$', a + 1);
    if (b == std::string::npos) return false;
    size_t c = stored.find('$', b + 1);
    if (c == std::string::npos) return false;
    std::string iterText = stored.substr(a + 1, b - a - 1);
    // At most seven digits keep the number below 10,000,000, which fits an int and bounds the work
    // a stored text can demand.
    if (iterText.empty() || iterText.size() > 7) return false;
    for (char ch : iterText) {
        if (ch < '0' || ch > '9') return false;
    }
    int iterations = std::atoi(iterText.c_str());
    std::string salt, expected, actual;
    // A further '$' would land in the hash field and fail there as a hex digit.
    if (iterations < 1 || !FromHex(stored.substr(b + 1, c - b - 1), &salt) ||
        !FromHex(stored.substr(c + 1), &expected) || expected.size() != kHashBytes) {
        return false;
    }
    // Uses the stored count, not kIterations, so existing texts still match after the constant is
    // changed.
    if (!Derive(password, salt, iterations, &actual)) return false;
    return ConstantTimeEqual(actual, expected);
}

}  // namespace vesk::world
