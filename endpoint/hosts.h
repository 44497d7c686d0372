// The chosen service address and the hosts that answered the speed test: the globals the
// host choice, the log-in panels, the account requests and the updater share, and the
// small helpers that turn a host name into the address text they use.
// g_hURLList is guarded by g_hMutex (the updater reads it from its workers' owner, the
// panels write it on the main thread); the other globals belong to the main thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The chosen address (dotted text). "-2": no host answered; "-1": a new choice is awaited.
extern std::string g_strSrvID;
// The game server's port chosen in the server list.
extern uint16_t g_wPort;
// 1 after a guest log-in, 0 after a log-in by name.
extern int g_nQuickLogin;
// The device's external address, sent as "X-Client-Address" when known.
extern std::string g_strXLanIp;

// (milliseconds, address text) of the hosts that answered the speed test.
extern std::vector<std::pair<int, std::string>> g_hURLList;
extern std::mutex g_hMutex;

namespace vesk::account {

// The address of a host name: the hosts table of the build settings first, then the
// system resolver (IPv4), which is not asked about names of the reserved example and
// test domains. Empty when it does not resolve.
std::string ResolveHost(const std::string& name);

// The address with its first and last octet exchanged ("10.1.2.3" -> "3.1.2.10"); the
// maker's host series publishes its addresses that way. Empty for anything but a
// dotted IPv4 address.
std::string SwapFirstLastOctet(const std::string& address);

// A libcurl resolve entry "host:port:address".
std::string ResolveEntry(const std::string& host, int port, const std::string& address);

// The dotted text of an address given most significant octet first (3232235777 ->
// "192.168.1.1").
std::string DottedAddress(uint32_t address);

}  // namespace vesk::account
