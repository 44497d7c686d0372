/*
 * Defines the shared address globals and turns host names into dotted IPv4 text. ResolveHost tries
 * the settings table, then rejects reserved names, and only then asks the system resolver, which
 * can block the calling thread. The other helpers only rearrange or format addresses.
 */
#include "endpoint/hosts.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "config/settings.h"

std::string g_strSrvID;
uint16_t g_wPort = 0;
int g_nQuickLogin = 0;
std::string g_strXLanIp;
std::vector<std::pair<int, std::string>> g_hURLList;
std::mutex g_hMutex;

namespace vesk::account {

namespace {

// Names of the domains reserved for examples and tests never exist, so no resolver is
// asked about them (which also keeps a build on placeholder names off the network).
bool IsReservedName(const std::string& name) {
    static const char* const kReserved[] = {".example",     ".example.com", ".example.net",
                                            ".example.org", ".invalid",     ".test"};
    for (const char* suffix : kReserved) {
        const size_t n = std::strlen(suffix);
        // The name must be longer than the suffix, so something has to stand before the dot:
        // "host.test" matches, ".test" alone does not.
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) return true;
    }
    return false;
}

}  // namespace

std::string ResolveHost(const std::string& name) {
    if (name.empty()) return std::string();
    std::string fromTable = vesk::Settings().LookupHost(name);
    if (!fromTable.empty()) return fromTable;
    if (IsReservedName(name)) return std::string();
    addrinfo hints{};
    // Restricting the answer to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::string();
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    // Freed only after the conversion, because the address pointer refers into this list; the text
    // is already a local copy.
    freeaddrinfo(found);
    return ok ? std::string(text) : std::string();
}

std::string SwapFirstLastOctet(const std::string& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::string();
    // inet_pton stores network byte order, so byte 0 is the first octet on every platform.
    const auto* b = reinterpret_cast<const uint8_t*>(&parsed.s_addr);
    char text[INET_ADDRSTRLEN];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[3], b[1], b[2], b[0]);
    return text;
}

std::string ResolveEntry(const std::string& host, int port, const std::string& address) {
    return host + ":" + std::to_string(port) + ":" + address;
}

std::string DottedAddress(uint32_t address) {
    char text[INET_ADDRSTRLEN];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xff, (address >> 16) & 0xff,
                  (address >> 8) & 0xff, address & 0xff);
    return text;
}

}  // namespace vesk::account
