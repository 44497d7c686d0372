/*
 * Reaches sockets by two routes: system calls made at once on the caller's thread, and records
 * handed to the reactor held in g_pIOReactor. A queued call looks up the socket's registration,
 * allocates a record, fills it and offers it to the reactor, which owns it once accepted; a
 * refused record is freed here. Queued calls therefore fail until a reactor exists and the socket
 * is attached to it. The E-prefixed address helpers handle IPv4 only and convert ports between
 * host and network order in MakeAddress and NameOf, while addresses stay in network order
 * throughout.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "net/reactor.h"

namespace {

// Only the port is swapped here, so the address must already be in network order, as AIpToNIp and
// GetIpFromDomain return it.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

// Either output pointer may be null when the caller doesn't need that value. On false neither is
// written, and a socket of another family, such as IPv6, also gives false.
bool NameOf(int socket, bool peer, uint32_t* address, uint16_t* port) {
    if (socket == -1) return false;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int r = peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &len)
                 : getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len);
    if (r != 0 || sa.sin_family != AF_INET) return false;
    if (address) *address = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return true;
}

bool NameTextOf(int socket, bool peer, char* text, int size, uint16_t* port) {
    uint32_t address = 0;
    if (!text || size <= 0 || !NameOf(socket, peer, &address, port)) return false;
    std::string dotted = NetE::NIpToAIp(address);
    if (static_cast<int>(dotted.size()) >= size) return false;
    memcpy(text, dotted.c_str(), dotted.size() + 1);
    return true;
}

// A socket of -1 is turned away before the system call, so errno keeps its earlier value in that
// case.
bool SetIntOption(int socket, int level, int name, int value) {
    if (socket == -1) return false;
    return setsockopt(socket, level, name, &value, sizeof value) != -1;
}

bool GetIntOption(int socket, int level, int name, int* value) {
    if (socket == -1 || !value) return false;
    socklen_t len = sizeof *value;
    return getsockopt(socket, level, name, value, &len) != -1;
}

// The entry of an attached socket, or nullptr when there is no reactor or it is not attached.
std::shared_ptr<_tagSOCKET_REG> AttachedEntry(int socket, CIOReactor** reactor) {
    *reactor = g_pIOReactor.load();
    return *reactor ? (*reactor)->Find(socket) : nullptr;
}

// Builds a send record around `length` bytes written by `fill` and queues it.
template <typename Fill>
bool QueueRecord(int socket, int type, int length, uint32_t value1, uint32_t value2,
                 const sockaddr_in* to, Fill fill) {
    CIOReactor* reactor = nullptr;
    // The shared pointer keeps the registration alive until this function returns, even if the
    // socket is detached by another thread meanwhile.
    std::shared_ptr<_tagSOCKET_REG> entry = AttachedEntry(socket, &reactor);
    if (!entry) return false;
    _tagEIOEVENT* event = EAllocEvent(type, socket, length, 0);
    if (!event) return false;
    // The record must be complete before QueueSend, because from then on another thread may work
    // on it.
    fill(event->data);
    event->value1 = value1;
    event->value2 = value2;
    if (to) event->address = *to;
    // Acceptance passes ownership to the reactor, so the record must not be touched after a true
    // result. Only a refused one is freed here.
    if (reactor->QueueSend(entry, event)) return true;
    EFreeEvent(event);
    return false;
}

// The bytes are copied before the call returns, so the caller may reuse or free its buffer at
// once. Empty data is refused instead of being queued as an empty record.
bool QueueCopy(int socket, int type, const void* data, int length, uint32_t value1, uint32_t value2,
               const sockaddr_in* to) {
    if (!data || length < 1) return false;
    return QueueRecord(socket, type, length, value1, value2, to,
                       [&](char* out) { memcpy(out, data, static_cast<size_t>(length)); });
}

// Shifting fixes the byte order whatever the processor uses: 0xEE22 in 2 bytes is written as 22
// EE.
void PutLE(char* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Posts one receive record, with ownership as in QueueRecord: the reactor has it after success,
// and it is freed here otherwise. A positive capacity is used as given and leaves the stored size
// alone.
bool PostReceiveRecord(int socket, int type, int capacity) {
    CIOReactor* reactor = nullptr;
    std::shared_ptr<_tagSOCKET_REG> entry = AttachedEntry(socket, &reactor);
    if (!entry) return false;
    if (capacity <= 0) {
        // The kernel receive buffer size is read once per attachment: asking on every
        // receive would cost a system call per message.
        capacity = entry->recvSize.load();
        if (capacity <= 0) {
            // The fallback is stored like a real size, so a failed query is not repeated on later
            // receives. Threads that find 0 at the same moment may each ask the kernel, and the
            // last store stays.
            if (!EGetRecvBuffSize(socket, &capacity) || capacity <= 0) capacity = 65535;
            entry->recvSize.store(capacity);
        }
    }
    // One spare byte behind the buffer; the reactor writes a zero behind the bytes it
    // received, so the buffer itself needs no clearing.
    _tagEIOEVENT* event = EAllocEvent(type, socket, capacity, 1);
    if (!event) return false;
    if (reactor->PostReceive(entry, event)) return true;
    EFreeEvent(event);
    return false;
}

// PutLE sends the low byte first, so a frame starts with the bytes 22 EE and ends with EE 22.
constexpr uint16_t kPackHead = 0xEE22;
constexpr uint16_t kPackTail = 0x22EE;

}  // namespace

extern "C" {

int CreateSocket(int family, int type, int protocol) {
    return socket(family, type, protocol);
}
int CloseSocket(int s) {
    return close(s);
}
int BindSocket(int s, const sockaddr* address, socklen_t length) {
    return bind(s, address, length);
}
int Listen(int s, int backlog) {
    return listen(s, backlog);
}
int Accept(int s, sockaddr* address, socklen_t* length) {
    return accept(s, address, length);
}
int Connect(int s, const sockaddr* address, socklen_t length) {
    return connect(s, address, length);
}
int Send(int s, const void* data, int length, int flags) {
    return static_cast<int>(send(s, data, static_cast<size_t>(length), flags));
}
int SendTo(int s, const void* data, int length, int flags, const sockaddr* to, socklen_t toLength) {
    return static_cast<int>(sendto(s, data, static_cast<size_t>(length), flags, to, toLength));
}
int Recv(int s, void* buffer, int length, int flags) {
    return static_cast<int>(recv(s, buffer, static_cast<size_t>(length), flags));
}
int RecvFrom(int s, void* buffer, int length, int flags, sockaddr* from, socklen_t* fromLength) {
    return static_cast<int>(
        recvfrom(s, buffer, static_cast<size_t>(length), flags, from, fromLength));
}
int SetSockOpt(int s, int level, int name, const void* value, socklen_t length) {
    return setsockopt(s, level, name, value, length);
}
int GetSockOpt(int s, int level, int name, void* value, socklen_t* length) {
    return getsockopt(s, level, name, value, length);
}
int GetPeerName(int s, sockaddr* address, socklen_t* length) {
    return getpeername(s, address, length);
}
int GetSockName(int s, sockaddr* address, socklen_t* length) {
    return getsockname(s, address, length);
}
int GetHostName(char* name, size_t length) {
    return gethostname(name, length);
}
hostent* GetHostByName(const char* name) {
    return gethostbyname(name);
}
hostent* GetHostByAddr(const void* address, socklen_t length, int type) {
    return gethostbyaddr(address, length, type);
}

// With the signal ignored, writing to a connection the peer has closed fails with EPIPE instead of
// ending the process. The setting is process-wide, so Cleanup affects every thread's sockets too.
bool Startup() {
    return signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}
void Cleanup() {
    signal(SIGPIPE, SIG_DFL);
}

// The current flags are read first because F_SETFL replaces the whole set. Since new flags are
// only added, this call can't clear one, for example to make a socket blocking again.
int IoctlSocket(int s, int flags) {
    int current = fcntl(s, F_GETFL, 0);
    if (current == -1) return -1;
    return fcntl(s, F_SETFL, current | flags);
}

uint32_t GetIpFromDomain(const char* name) {
    if (!name || !*name) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 0;
    // The cast holds because the hints restrict results to AF_INET. The address is copied out
    // before freeaddrinfo releases the list it lives in.
    uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

// Protocol 0, the usual way to let the kernel choose, is refused here though CreateSocket passes
// it on. Callers must name one, such as IPPROTO_TCP.
int ECreateSocket(int family, int type, int protocol) {
    if (family == 0 || type == 0 || protocol == 0) return -1;
    return socket(family, type, protocol);
}

// Resetting the caller's variable makes a second call harmless. Otherwise it could close an
// unrelated descriptor that had since been given the same number.
void EDestorySocket(int* s) {
    if (!s || *s == -1) return;
    close(*s);
    *s = -1;
}

bool ESetSockOpt(int s, int level, int name, const void* value, socklen_t length) {
    return setsockopt(s, level, name, value, length) != -1;
}
bool EGetSockOpt(int s, int level, int name, void* value, socklen_t* length) {
    return getsockopt(s, level, name, value, length) != -1;
}
bool EIoctlSocket(int s, int flags) {
    return IoctlSocket(s, flags) != -1;
}
// errno belongs to the calling thread and later calls may overwrite it, so read it on the same
// thread directly after the failure.
int EGetLastError() {
    return errno;
}

// This has to be set before EBind to influence that bind. The bool reaches the kernel as an int of
// 0 or 1.
bool EEnableREUSEADDR(int s, bool on) {
    return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, on);
}
bool EEnableFIONBIO(int s) {
    return EIoctlSocket(s, O_NONBLOCK);
}
bool EEnableBROADCAST(int s, bool on) {
    return SetIntOption(s, SOL_SOCKET, SO_BROADCAST, on);
}
// Linux doubles the requested size for its own bookkeeping and caps it by a system limit, so
// EGetSendBuffSize usually reports a different number from the one set here.
bool ESetSendBuffSize(int s, int size) {
    return SetIntOption(s, SOL_SOCKET, SO_SNDBUF, size);
}
bool EGetSendBuffSize(int s, int* size) {
    return GetIntOption(s, SOL_SOCKET, SO_SNDBUF, size);
}
bool ESetRecvBuffSize(int s, int size) {
    return SetIntOption(s, SOL_SOCKET, SO_RCVBUF, size);
}
bool EGetRecvBuffSize(int s, int* size) {
    return GetIntOption(s, SOL_SOCKET, SO_RCVBUF, size);
}

// Port 0 lets the kernel pick a free port, which EGetSockN can then read back.
bool EBind(int s, uint32_t address, uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}
bool EBindS(int s, const char* address, uint16_t port) {
    return address && EBind(s, NetE::AIpToNIp(address), port);
}
bool EListen(int s, int backlog) {
    return listen(s, backlog) == 0;
}

// All ones is what AIpToNIp returns for invalid text, so EConnectS with "abc" stops here without a
// system call.
bool EConnect(int s, uint32_t address, uint16_t port) {
    if (s == -1 || address == 0xFFFFFFFFu) return false;
    sockaddr_in sa = MakeAddress(address, port);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return true;
    // A non-blocking socket reports a connection under way as EINPROGRESS on Linux.
    return errno == EAGAIN || errno == EINPROGRESS;
}
bool EConnectS(int s, const char* address, uint16_t port) {
    return address && EConnect(s, NetE::AIpToNIp(address), port);
}

bool EGetPeerN(int s, uint32_t* address, uint16_t* port) {
    return NameOf(s, true, address, port);
}
bool EGetSockN(int s, uint32_t* address, uint16_t* port) {
    return NameOf(s, false, address, port);
}
bool EGetPeerNS(int s, char* text, int size, uint16_t* port) {
    return NameTextOf(s, true, text, size, port);
}
bool EGetSockNS(int s, char* text, int size, uint16_t* port) {
    return NameTextOf(s, false, text, size, port);
}

// The flags argument is accepted but has no effect on the queued send.
bool ESend(int s, const void* data, int length, int /*flags*/, uint32_t value1, uint32_t value2) {
    return QueueCopy(s, EIO_SEND, data, length, value1, value2, nullptr);
}

// The frame adds 2 + 4 + 2 = 8 bytes, and the upper limit on length keeps that sum within an int.
// For 5 bytes of data the record is 13 long: head at 0, length at 2, data at 6 and tail at 11. The
// length field holds 5, counting the data alone.
bool ESendPack(int s, const void* data, int length) {
    if (!data || length < 1 || length > INT32_MAX - 8) return false;
    return QueueRecord(s, EIO_SEND, length + 8, 0, 0, nullptr, [&](char* out) {
        PutLE(out, kPackHead, 2);
        PutLE(out + 2, static_cast<uint32_t>(length), 4);
        memcpy(out + 6, data, static_cast<size_t>(length));
        PutLE(out + 6 + length, kPackTail, 2);
    });
}

// The address lives on this stack frame, which is fine because QueueRecord copies it into the
// record before queuing.
bool ESendTo(int s, const void* data, int length, uint32_t address, uint16_t port) {
    sockaddr_in to = MakeAddress(address, port);
    return QueueCopy(s, EIO_SENDTO, data, length, 0, 0, &to);
}
bool ESendToS(int s, const void* data, int length, const char* address, uint16_t port) {
    return address && ESendTo(s, data, length, NetE::AIpToNIp(address), port);
}
bool ESendBroadcast(int s, const void* data, int length, uint16_t port) {
    // INADDR_BROADCAST is all ones and reads the same in either byte order, so it needs no
    // conversion. The socket must have had EEnableBROADCAST turned on, or the kernel refuses the
    // send.
    return ESendTo(s, data, length, INADDR_BROADCAST, port);
}

bool ERecv(int s) {
    return PostReceiveRecord(s, EIO_RECV, 0);
}
bool ERecvFromRet(int s, int capacity) {
    return PostReceiveRecord(s, EIO_RECVFROM, capacity);
}
bool ERecvFrom(int s) {
    return ERecvFromRet(s, 0);
}

bool ESetSendMaxEvent(int s, int limit) {
    CIOReactor* reactor = g_pIOReactor.load();
    // The sign is checked before the cast, since -1 would turn into a limit of 4294967295.
    if (limit < 0 || !reactor) return false;
    return reactor->SetSendLimit(s, static_cast<uint32_t>(limit));
}

// Returns 0 both for a socket that is not attached and for one without a limit. The lock is the
// registration's own send mutex, so the value is not read in the middle of a change made under it.
uint32_t EGetSendMaxEvent(int s) {
    CIOReactor* reactor = nullptr;
    std::shared_ptr<_tagSOCKET_REG> entry = AttachedEntry(s, &reactor);
    if (!entry) return 0;
    std::lock_guard<std::mutex> lock(entry->sendMutex);
    return entry->sendLimit;
}

}  // extern "C"

namespace NetE {

std::string NIpToAIp(uint32_t address) {
    in_addr in{};
    in.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

uint32_t AIpToNIp(const char* text) {
    in_addr in{};
    if (!text || inet_pton(AF_INET, text, &in) != 1) return 0xFFFFFFFFu;
    return in.s_addr;
}

// Entries are added behind what the list already holds, and a failed lookup leaves it unchanged.
void GetLocalIPList(std::vector<std::string>& list) {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo would return each address several times, once for every
    // type it supports.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return;
    for (addrinfo* p = found; p; p = p->ai_next) {
        list.push_back(NIpToAIp(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr));
    }
    freeaddrinfo(found);
}

}  // namespace NetE
