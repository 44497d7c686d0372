// The socket layer: direct wrappers of the POSIX socket calls, E-prefixed helpers that
// answer true or false, IPv4 address conversions, and the queued send and receive
// entry points served by the reactor (net/reactor.h). Every function may be called from
// any thread. Addresses are 32-bit values in network order; ports are in host order.
#pragma once

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {

// ---- Direct wrappers: each returns what the system call returns ----
int CreateSocket(int family, int type, int protocol);
int CloseSocket(int socket);
int BindSocket(int socket, const sockaddr* address, socklen_t length);
int Listen(int socket, int backlog);
int Accept(int socket, sockaddr* address, socklen_t* length);
int Connect(int socket, const sockaddr* address, socklen_t length);
int Send(int socket, const void* data, int length, int flags);
int SendTo(int socket, const void* data, int length, int flags, const sockaddr* to,
           socklen_t toLength);
int Recv(int socket, void* buffer, int length, int flags);
int RecvFrom(int socket, void* buffer, int length, int flags, sockaddr* from,
             socklen_t* fromLength);
int SetSockOpt(int socket, int level, int name, const void* value, socklen_t length);
int GetSockOpt(int socket, int level, int name, void* value, socklen_t* length);
int GetPeerName(int socket, sockaddr* address, socklen_t* length);
int GetSockName(int socket, sockaddr* address, socklen_t* length);
int GetHostName(char* name, size_t length);
// Not reentrant (the C library's static result); prefer GetIpFromDomain.
hostent* GetHostByName(const char* name);
hostent* GetHostByAddr(const void* address, socklen_t length, int type);

// Ignores the broken-pipe signal for the process (true); Cleanup restores the default.
bool Startup();
void Cleanup();
// Adds file-status flags (O_NONBLOCK ...) to the descriptor; what fcntl returns.
int IoctlSocket(int socket, int flags);
// The first IPv4 address of a host name (network order), 0 when it can't be resolved.
uint32_t GetIpFromDomain(const char* name);

// ---- E-prefixed helpers ----
// -1 when any argument is 0.
int ECreateSocket(int family, int type, int protocol);
// Closes *socket and sets it to -1; nothing for -1.
void EDestorySocket(int* socket);
bool ESetSockOpt(int socket, int level, int name, const void* value, socklen_t length);
bool EGetSockOpt(int socket, int level, int name, void* value, socklen_t* length);
bool EIoctlSocket(int socket, int flags);
int EGetLastError();
bool EEnableREUSEADDR(int socket, bool on);
bool EEnableFIONBIO(int socket);
bool EEnableBROADCAST(int socket, bool on);
bool ESetSendBuffSize(int socket, int size);
bool EGetSendBuffSize(int socket, int* size);
bool ESetRecvBuffSize(int socket, int size);
bool EGetRecvBuffSize(int socket, int* size);
bool EBind(int socket, uint32_t address, uint16_t port);
bool EBindS(int socket, const char* address, uint16_t port);
bool EListen(int socket, int backlog);
// True when connected or when the connection is under way (a non-blocking socket).
bool EConnect(int socket, uint32_t address, uint16_t port);
bool EConnectS(int socket, const char* address, uint16_t port);
bool EGetPeerN(int socket, uint32_t* address, uint16_t* port);
bool EGetSockN(int socket, uint32_t* address, uint16_t* port);
bool EGetPeerNS(int socket, char* text, int size, uint16_t* port);
bool EGetSockNS(int socket, char* text, int size, uint16_t* port);

// ---- Queued input and output: the socket must be attached to the reactor ----
// Queues a copy of the data; the send callback gets the record with value1 and value2.
bool ESend(int socket, const void* data, int length, int flags, uint32_t value1, uint32_t value2);
// Queues a plain frame: head marker, 4-byte length, the data, tail marker; no cipher.
bool ESendPack(int socket, const void* data, int length);
bool ESendTo(int socket, const void* data, int length, uint32_t address, uint16_t port);
bool ESendToS(int socket, const void* data, int length, const char* address, uint16_t port);
bool ESendBroadcast(int socket, const void* data, int length, uint16_t port);
// Posts one stream receive as large as the kernel receive buffer (as it was at the
// socket's first receive after attaching); false when one is already pending.
bool ERecv(int socket);
// Posts one datagram receive of `capacity` bytes (0 or less: the kernel receive buffer).
bool ERecvFromRet(int socket, int capacity);
bool ERecvFrom(int socket);
// Maximum queued sends (0 for none); the list may reach limit + 1 records.
bool ESetSendMaxEvent(int socket, int limit);
uint32_t EGetSendMaxEvent(int socket);
}

namespace NetE {

// Dotted-decimal text of an address.
std::string NIpToAIp(uint32_t address);
// Address of a dotted-decimal text; all ones for an invalid text.
uint32_t AIpToNIp(const char* text);
// Appends every IPv4 address of this device's host name as dotted text.
void GetLocalIPList(std::vector<std::string>& list);

}  // namespace NetE
