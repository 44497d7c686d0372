// The key store that protects secrets kept in the settings file (the saved
// passwords). The interface lets each platform keep the key where it belongs; the
// desktop keeps a random AES-256 key in a 0600 file. Main thread only.
#pragma once

#include <string>

namespace vesk {

class IKeyStore {
public:
    virtual ~IKeyStore() = default;
    // Enciphers `plain` into a printable text. False when no key can be had.
    virtual bool Protect(const std::string& plain, std::string* sealed) = 0;
    // Reverses Protect. False when `sealed` is damaged or was made under another key.
    virtual bool Unprotect(const std::string& sealed, std::string* plain) = 0;
};

// AES-256-GCM under a key kept in a file of its own (mode 0600), created with a
// random key on first use. A sealed text is kKeyStorePrefix followed by the base64
// of nonce (12 bytes), cipher text and tag (16 bytes).
class CFileKeyStore : public IKeyStore {
public:
    explicit CFileKeyStore(std::string keyPath) : path_(std::move(keyPath)) {}
    bool Protect(const std::string& plain, std::string* sealed) override;
    bool Unprotect(const std::string& sealed, std::string* plain) override;
    const std::string& path() const { return path_; }

private:
    bool LoadKey();

    std::string path_;
    std::string key_;  // 32 bytes once loaded
};

// Marks a protected value, so that plain values of older files can be told apart.
inline constexpr const char* kKeyStorePrefix = "ks1:";
inline bool IsProtectedValue(const std::string& v) {
    return v.rfind(kKeyStorePrefix, 0) == 0;
}

// The key store in force; nullptr until a platform installs one (callers then use
// their own CFileKeyStore). The caller keeps ownership.
void SetKeyStore(IKeyStore* store);
IKeyStore* GetKeyStore();

}  // namespace vesk
