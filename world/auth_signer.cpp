/*
 * Keeps a 32-byte secret on disk and makes and checks HMAC-SHA256 signatures with it. Open must
 * succeed first: while secret_ is empty, Sign returns an empty text and Verify refuses. Verify
 * keeps no record of log-ins; it computes the signature again through Sign and compares.
 */
#include "world/auth_signer.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/log.h"
#include "world/crypto_util.h"

namespace vesk::world {

namespace {
constexpr size_t kSecretBytes = 32;

bool ReadSecret(const std::string& path, std::string* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One byte more than the secret, so that a longer file reads as 33 bytes and is refused like a
    // short one.
    char buf[kSecretBytes + 1];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n != static_cast<ssize_t>(kSecretBytes)) return false;
    out->assign(buf, kSecretBytes);
    return true;
}
}  // namespace

bool CAuthSigner::Open(const std::string& path) {
    if (ReadSecret(path, &secret_)) return true;
    std::string secret = RandomBytes(kSecretBytes);
    if (secret.size() != kSecretBytes) return false;
    // O_EXCL: a second world starting on the same folder at the same moment keeps
    // the first one's secret instead of overwriting it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
        ok = ::fsync(fd) == 0 && ok;
        ::close(fd);
        // A half-written file is removed, because O_EXCL would refuse to replace it at the next
        // start.
        if (!ok) {
            ::unlink(path.c_str());
            OutLogA(NetE::kNetLog, "world: cannot write the signing key %s", path.c_str());
            return false;
        }
    }
    // Reads the file back whether this process made it or another one did first.
    if (ReadSecret(path, &secret_)) return true;
    OutLogA(NetE::kNetLog, "world: the signing key %s is unreadable or damaged", path.c_str());
    return false;
}

std::string CAuthSigner::Sign(int accountId, uint32_t time) const {
    // The colon keeps pairs apart: 1 and 23 give "1:23", 12 and 3 give "12:3".
    std::string text = std::to_string(accountId) + ":" + std::to_string(time);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (secret_.empty() ||
        !HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len)) {
        return std::string();
    }
    return ToHex(std::string(reinterpret_cast<const char*>(mac), len));
}

bool CAuthSigner::Verify(int accountId, uint32_t time, const std::string& sign, int64_t now) const {
    if (accountId <= 0 || secret_.empty()) return false;
    int64_t t = time;
    // With now = 100000, times from 13600 to 100060 pass.
    if (t > now + 60 || now - t > kMaxAgeSeconds) return false;
    std::string expected = Sign(accountId, time);
    // Without the empty test, a failed Sign would match an empty signature.
    return !expected.empty() && ConstantTimeEqual(expected, sign);
}

}  // namespace vesk::world
