/*
 * Seals and opens texts through OpenSSL under one random key, held in memory after its first use.
 * Protect and Unprotect both get it from LoadKey, which tries the cached key, then the file, and
 * creates a file only when stat finds none. Protect fills one buffer with nonce, cipher text and
 * tag, then encodes it; Unprotect walks the same layout back. On failure both return false and
 * leave the caller's output string as it was. g_store is separate: a registered pointer that
 * CFileKeyStore does not consult.
 */
#include "host/keystore.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "net/log.h"

namespace vesk {

namespace {

constexpr size_t kKeyBytes = 32;
// Equals the default nonce length of AES-GCM in OpenSSL; another size would also have to be set on
// the cipher context.
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

IKeyStore* g_store = nullptr;

bool ReadKeyFile(const std::string& path, std::string* key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The spare byte exposes a file that is too long: 33 bytes or more give n = 33, which is
    // refused just like a short read.
    char buf[kKeyBytes + 1];
    ssize_t n = ::read(fd, buf, sizeof buf);
    struct stat st;
    // A key file others may read is narrowed to its owner.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    if (n != static_cast<ssize_t>(kKeyBytes)) return false;
    key->assign(buf, kKeyBytes);
    return true;
}

// The key is written and flushed under a temporary name and then linked into place, so the final
// path never names a half-written key. A rename would silently replace a key that is already
// there.
bool CreateKeyFile(const std::string& path, std::string* key) {
    unsigned char raw[kKeyBytes];
    if (RAND_bytes(raw, sizeof raw) != 1) return false;
    std::string temp = path + ".new";
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, raw, sizeof raw) == static_cast<ssize_t>(sizeof raw) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // link() fails when another writer got there first; its key is the one to use.
    ok = ok && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    if (!ok) return false;
    // Read back rather than copied from raw, since after EEXIST the file holds the other writer's
    // key.
    return ReadKeyFile(path, key);
}

std::string Base64(const unsigned char* data, size_t n) {
    // EVP_EncodeBlock also writes a closing NUL that its result does not count, hence the extra
    // byte and the later resize. 34 bytes give 48 characters.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    int len =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(len > 0 ? static_cast<size_t>(len) : 0);
    return out;
}

bool Unbase64(const std::string& text, std::vector<unsigned char>* out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    out->assign(3 * text.size() / 4 + 1, 0);
    int len = EVP_DecodeBlock(out->data(), reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size()));
    if (len < 0) return false;
    // EVP_DecodeBlock counts padding as decoded zero bytes. 48 characters ending in "==" give 36,
    // less 2 is 34.
    size_t pad = 0;
    if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    out->resize(static_cast<size_t>(len) - pad);
    return true;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

}  // namespace

void SetKeyStore(IKeyStore* store) {
    g_store = store;
}
IKeyStore* GetKeyStore() {
    return g_store;
}

// Once loaded, the key stays for the life of the object, and later changes to the file go
// unnoticed.
bool CFileKeyStore::LoadKey() {
    if (key_.size() == kKeyBytes) return true;
    if (ReadKeyFile(path_, &key_)) return true;
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0) {
        // A damaged key file is kept: replacing it would lose every secret sealed under it.
        OutLogA(NetE::kNetLog, "key store: the key file is damaged");
        return false;
    }
    if (CreateKeyFile(path_, &key_)) return true;
    OutLogA(NetE::kNetLog, "key store: cannot create the key file");
    return false;
}

bool CFileKeyStore::Protect(const std::string& plain, std::string* sealed) {
    if (!LoadKey()) return false;
    // A plain text of 6 bytes needs 12 + 6 + 16 = 34 bytes.
    std::vector<unsigned char> buf(kNonceBytes + plain.size() + kTagBytes);
    // The nonce must be fresh for every call, as GCM breaks down when one repeats under the same
    // key. Equal texts therefore seal differently.
    if (RAND_bytes(buf.data(), kNonceBytes) != 1) return false;
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    auto key = reinterpret_cast<const unsigned char*>(key_.data());
    bool ok = ctx &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, buf.data()) == 1 &&
              EVP_EncryptUpdate(ctx.get(), buf.data() + kNonceBytes, &len,
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), buf.data() + kNonceBytes + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                  buf.data() + kNonceBytes + plain.size()) == 1;
    if (!ok) return false;
    *sealed = std::string(kKeyStorePrefix) + Base64(buf.data(), buf.size());
    return true;
}

bool CFileKeyStore::Unprotect(const std::string& sealed, std::string* plain) {
    if (!IsProtectedValue(sealed)) return false;
    std::vector<unsigned char> buf;
    if (!Unbase64(sealed.substr(std::char_traits<char>::length(kKeyStorePrefix)), &buf))
        return false;
    // Without this check the subtraction for n would wrap around. Exactly 28 bytes is valid and
    // stands for an empty text.
    if (buf.size() < kNonceBytes + kTagBytes) return false;
    if (!LoadKey()) return false;
    size_t n = buf.size() - kNonceBytes - kTagBytes;
    // The extra byte keeps data() usable when n is 0.
    std::vector<unsigned char> out(n + 1);
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0, fin = 0;
    auto key = reinterpret_cast<const unsigned char*>(key_.data());
    // The tag must be set before the final call, which compares it. Until that succeeds the
    // deciphered bytes are unproven, so they stay in out.
    bool ok = ctx &&
              EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, buf.data()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out.data(), &len, buf.data() + kNonceBytes,
                                static_cast<int>(n)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                                  buf.data() + kNonceBytes + n) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &fin) == 1;
    if (!ok) return false;
    plain->assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(len + fin));
    return true;
}

}  // namespace vesk
