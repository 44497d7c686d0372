/*
 * Loads or creates a two-level certificate chain on disk: a self-signed CA and one server
 * certificate signed by it. EnsureWorldCertificates reads each certificate and key pair, tests it
 * with CaFits or ServerFits, and rebuilds the pair if either half is absent or the test fails. The
 * CA must be settled first, because the server certificate is checked against it and signed with
 * its key. Builders return owning pointers that are null on failure, and files are replaced
 * through WriteAtomically.
 */
#include "world/world_tls.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "net/log.h"

namespace vesk::world {

namespace {

// Lets unique_ptr release OpenSSL objects, so the early returns below need no cleanup code.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;
// With 825 days of life, a server certificate is reused through day 794 and replaced by a start on
// day 795, when only 30 days remain.
constexpr long kRenewBeforeDays = 30;
constexpr const char* kCaName = "vesk local world CA";

// A file that is absent and one that does not parse both give null, which the caller treats as a
// reason to make a new pair.
X509Ptr ReadCert(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return X509Ptr(x);
}

KeyPtr ReadKey(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return KeyPtr(k);
}

// Writes through a temporary file and a rename, so a crash never leaves half a file.
template <typename WriteFn>
bool WriteAtomically(const std::string& path, mode_t mode, WriteFn write) {
    // The temporary file sits beside its target because rename can only replace a file within one
    // filesystem. Its name is fixed, so two writers must not work on the same path at once.
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return false;
    }
    // `write` must return 1 on success, as the PEM writers do. In the lines below the call stands
    // left of `&& ok`, so it still runs after an earlier failure; in particular the stream is
    // always closed.
    bool ok = write(f) == 1;
    ok = std::fflush(f) == 0 && ok;
    // fflush has to come first: fsync only covers data that has already left the stdio buffer.
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool WriteCert(const std::string& path, X509* cert) {
    return WriteAtomically(path, 0644, [&](FILE* f) { return PEM_write_X509(f, cert); });
}

bool WriteKey(const std::string& path, EVP_PKEY* key) {
    // Mode 0600 keeps a newly created key file readable by its owner only. The null cipher means
    // the key is stored without a passphrase, so a start needs no prompt.
    return WriteAtomically(path, 0600, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

KeyPtr NewKey() {
    return KeyPtr(EVP_EC_gen("P-256"));
}

// `value` uses OpenSSL's extension syntax. The context supplies the certificates that values such
// as "hash" and "keyid" are computed from, so the subject's public key must already be set.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it at the
    // end.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// An unsigned certificate for `key` with subject CN `commonName`, issued by `issuer`
// (null: by itself).
X509Ptr NewCert(EVP_PKEY* key, const std::string& commonName, long days, X509* issuer) {
    X509Ptr cert(X509_new());
    if (!cert) return nullptr;
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
    serial[0] &= 0x7f;  // a positive serial number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    if (!bn) return nullptr;
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Backdated an hour so that a client clock a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    // This pointer belongs to the certificate, so the entries added below change the subject in
    // place.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("vesk local world"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // A self-issued certificate copies its own subject as issuer, so this must follow the name
    // entries above.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    return cert;
}

bool Sign(X509* cert, EVP_PKEY* key) {
    return X509_sign(cert, key, EVP_sha256()) > 0;
}

X509Ptr MakeCa(EVP_PKEY* key) {
    X509Ptr ca = NewCert(key, kCaName, kCaDays, nullptr);
    if (!ca) return nullptr;
    // pathlen:0 lets this CA sign end certificates but no further CAs. The subject key identifier
    // is needed later, when MakeServerCert asks for "keyid:always" from it. Signing comes last
    // because the signature covers the extensions.
    if (!AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        !Sign(ca.get(), key)) {
        return nullptr;
    }
    return ca;
}

X509Ptr MakeServerCert(EVP_PKEY* key, const std::vector<std::string>& names, X509* ca,
                       EVP_PKEY* caKey) {
    X509Ptr cert = NewCert(key, names.empty() ? "localhost" : names[0], kServerDays, ca);
    if (!cert) return nullptr;
    std::string san;
    // Names "a.test" and "b.test" give "DNS:a.test,DNS:b.test". An empty list leaves the string
    // empty, so the extension is skipped and the common name is "localhost".
    for (const std::string& n : names) san += (san.empty() ? "DNS:" : ",DNS:") + n;
    if (!AddExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(cert.get(), ca, NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !AddExtension(cert.get(), ca, NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert.get(), ca, NID_subject_key_identifier, "hash") ||
        !AddExtension(cert.get(), ca, NID_authority_key_identifier, "keyid:always") ||
        (!san.empty() && !AddExtension(cert.get(), ca, NID_subject_alt_name, san.c_str())) ||
        !Sign(cert.get(), caKey)) {
        return nullptr;
    }
    return cert;
}

// True when `cert` ends within `days` from now (or its end cannot be read).
bool ExpiresWithin(X509* cert, long days) {
    time_t limit = std::time(nullptr) + days * 24 * 3600;
    // X509_cmp_time returns 0 on error and a negative value when the end is at or before the
    // limit, so `<= 0` makes an unreadable date count as expiring.
    return X509_cmp_time(X509_get0_notAfter(cert), &limit) <= 0;
}

bool CaFits(X509* ca, EVP_PKEY* caKey) {
    return X509_check_private_key(ca, caKey) == 1 && X509_check_ca(ca) > 0 &&
           !ExpiresWithin(ca, kRenewBeforeDays);
}

// Checks the key pair, then the CA's signature, then that issuer details match the CA, then the
// remaining life. Each requested name must match without wildcards. Names the certificate holds
// beyond `names` are not looked at, so shortening the list does not force a new certificate.
bool ServerFits(X509* cert, EVP_PKEY* key, X509* ca, const std::vector<std::string>& names) {
    if (X509_check_private_key(cert, key) != 1) return false;
    EVP_PKEY* caPub = X509_get0_pubkey(ca);
    if (!caPub || X509_verify(cert, caPub) != 1) return false;
    if (X509_check_issued(ca, cert) != X509_V_OK) return false;
    if (ExpiresWithin(cert, kRenewBeforeDays)) return false;
    for (const std::string& n : names) {
        if (X509_check_host(cert, n.data(), n.size(), X509_CHECK_FLAG_NO_WILDCARDS, nullptr) != 1) {
            return false;
        }
    }
    return true;
}

}  // namespace

// `out` must not be null and is filled only on success; `error` may be null.
bool EnsureWorldCertificates(const std::string& folder, const std::vector<std::string>& hostNames,
                             WorldCertificates* out, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + " in " + folder;
        return false;
    };
    // An existing folder is accepted and keeps the permissions it has.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot make the folder");
    const std::string caFile = folder + "/ca.pem";
    const std::string caKeyFile = folder + "/ca.key";
    const std::string certFile = folder + "/server.pem";
    const std::string keyFile = folder + "/server.key";

    X509Ptr ca = ReadCert(caFile);
    KeyPtr caKey = ReadKey(caKeyFile);
    bool newCa = false;
    if (!ca || !caKey || !CaFits(ca.get(), caKey.get())) {
        caKey = NewKey();
        if (!caKey) return fail("cannot make the CA key");
        ca = MakeCa(caKey.get());
        if (!ca) return fail("cannot make the CA certificate");
        // Each file is replaced atomically, but the pair is not. If a run stops between the two
        // writes, the new key no longer matches the old certificate, CaFits rejects them on the
        // next start and both are made again.
        if (!WriteKey(caKeyFile, caKey.get()) || !WriteCert(caFile, ca.get())) {
            return fail("cannot write the CA");
        }
        newCa = true;
        OutLogA(NetE::kNetLog, "world: made a new certificate authority %s", caFile.c_str());
    }

    // A certificate signed by the previous CA cannot verify against a new one, so the old server
    // pair is not even read.
    X509Ptr cert = newCa ? nullptr : ReadCert(certFile);
    KeyPtr key = newCa ? nullptr : ReadKey(keyFile);
    if (!cert || !key || !ServerFits(cert.get(), key.get(), ca.get(), hostNames)) {
        key = NewKey();
        if (!key) return fail("cannot make the server key");
        cert = MakeServerCert(key.get(), hostNames, ca.get(), caKey.get());
        if (!cert) return fail("cannot make the server certificate");
        if (!WriteKey(keyFile, key.get()) || !WriteCert(certFile, cert.get())) {
            return fail("cannot write the server certificate");
        }
    }
    out->caFile = caFile;
    out->certFile = certFile;
    out->keyFile = keyFile;
    return true;
}

}  // namespace vesk::world
