// The log-in signature: the account service signs (account id, log-in time) with a
// secret kept in the world's data folder, and the game server checks the signature
// the client hands it at authentication. Immutable after Open; any thread may call.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::world {

class CAuthSigner {
public:
    // How long a signature stays good for a first authentication or a reconnection.
    static constexpr int64_t kMaxAgeSeconds = 24 * 3600;

    CAuthSigner() = default;

    // Loads the secret from `path`, creating it (32 random bytes, mode 0600) when the
    // file is missing. False when it can be neither read nor made.
    bool Open(const std::string& path);

    // Hexadecimal HMAC-SHA256 of "<accountId>:<time>" under the secret.
    std::string Sign(int accountId, uint32_t time) const;

    // True when `sign` is the signature of (accountId, time) and `time` lies no more
    // than kMaxAgeSeconds before `now` (and not more than a minute after it).
    bool Verify(int accountId, uint32_t time, const std::string& sign, int64_t now) const;

private:
    std::string secret_;
};

}  // namespace vesk::world
