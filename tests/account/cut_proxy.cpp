/*
 * Relays TCP connections to an upstream server and breaks one chosen connection after a set number
 * of server bytes, so that a transfer fails at a known point. Start binds the listener and
 * launches the accept thread, which numbers connections from 0 and gives each its own relay
 * thread. Relays record their server-to-client byte counts under the mutex that DownstreamBytes
 * also takes. Threads wait at most 100 ms in poll, so they notice a stop soon.
 */
#include "tests/account/cut_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk_test {
namespace {

bool MakeAddress(const std::string& address, int port, sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, address.c_str(), &out->sin_addr) == 1;
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
        // error here instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CutProxy::CutProxy(std::string upstreamAddress, int upstreamPort, int cutConnection,
                   size_t cutAfter)
    : upstreamAddress_(std::move(upstreamAddress)),
      upstreamPort_(upstreamPort),
      cutConnection_(cutConnection),
      cutAfter_(cutAfter) {}

CutProxy::~CutProxy() {
    Stop();
}

bool CutProxy::Start(const std::string& address, int port, std::string* error) {
    sockaddr_in addr;
    if (!MakeAddress(address, port, &addr)) {
        *error = "bad address " + address;
        return false;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0) {
        *error = std::string("cannot listen: ") + std::strerror(errno);
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void CutProxy::Stop() {
    // Covers a second call and a Start that failed, so the destructor can follow an explicit Stop.
    if (listener_ < 0) return;
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    listener_ = -1;
    std::vector<std::thread> relays;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The accept thread has ended, so no relay can be added after this swap. The joins happen
        // outside the lock because a relay needs the mutex to record its count.
        relays.swap(relays_);
    }
    for (std::thread& t : relays) t.join();
}

std::vector<size_t> CutProxy::DownstreamBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return down_;
}

void CutProxy::AcceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        const int index = static_cast<int>(down_.size());
        down_.push_back(0);
        relays_.emplace_back([this, client, index] { Relay(client, index); });
    }
}

void CutProxy::Relay(int client, int index) {
    sockaddr_in addr;
    MakeAddress(upstreamAddress_, upstreamPort_, &addr);
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    // A number that no connection gets, such as -1, leaves every connection whole.
    const bool cutting = index == cutConnection_;
    size_t sent = 0;
    char buffer[16384];
    bool open = true;
    while (open && !stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0) continue;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 || !SendAll(server, buffer, static_cast<size_t>(n))) open = false;
        }
        if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0) {
                open = false;
            } else {
                size_t give = static_cast<size_t>(n);
                // With a limit of 20000 and 16384 bytes already sent, another 16384 would pass it,
                // so 3616 are given and the loop ends. `sent` never exceeds the limit on this
                // connection, so the subtraction cannot wrap.
                if (cutting && sent + give >= cutAfter_) {
                    give = cutAfter_ - sent;
                    open = false;
                }
                if (!SendAll(client, buffer, give)) open = false;
                sent += give;
                std::lock_guard<std::mutex> lock(mutex_);
                down_[index] = sent;
            }
        }
    }
    ::close(server);
    ::close(client);
}

}  // namespace vesk_test
