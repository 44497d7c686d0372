// The world's own certificate authority and the server certificate of its service
// host names, made with OpenSSL on first start and kept in a folder of the data
// folder. Call from one thread at start-up.
#pragma once

#include <string>
#include <vector>

namespace vesk::world {

struct WorldCertificates {
    std::string caFile;    // CA certificate (PEM): what clients verify against
    std::string certFile;  // server certificate (PEM)
    std::string keyFile;   // server private key (PEM, mode 0600)
};

// Makes sure `folder` holds a CA and a server certificate signed by it that is valid
// for every name of `hostNames` for at least another month. Reuses what is there
// when it still fits; a damaged or unfitting CA or certificate is made anew.
bool EnsureWorldCertificates(const std::string& folder, const std::vector<std::string>& hostNames,
                             WorldCertificates* out, std::string* error);

}  // namespace vesk::world
