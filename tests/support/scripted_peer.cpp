/*
 * Plays the server end of a TCP connection on loopback. One background thread polls the listening
 * and the client socket, takes in connections and runs received bytes through the codec into the
 * list of messages, while test threads frame, encipher and send on the same client socket. The
 * mutex guards the client descriptor, the codec and that list; the condition variable wakes the
 * waiting methods when they change. Start has to succeed before a client can connect, and Stop,
 * which the destructor also calls, ends the thread before the sockets are closed.
 */
#include "tests/support/scripted_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>

#include "net/json_safe.h"
#include "net/pack.h"

namespace vesk_test {

namespace {

// Bounds how long the thread sits in poll before it looks at running_ and client_ again, so Stop
// may wait about this long for the join.
constexpr int kPollMs = 20;

// send may take fewer bytes than offered, so this loops until all are gone. MSG_NOSIGNAL turns a
// closed connection into an error return instead of SIGPIPE. On false, part of the data may
// already be sent.
bool WriteAll(int s, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::send(s, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

ScriptedPeer::~ScriptedPeer() {
    Stop();
}

bool ScriptedPeer::Start() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Set before the thread exists, because Run would end at once if it still read false.
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void ScriptedPeer::Stop() {
    // The exchange lets one caller through, so a second Stop, or a Stop without a Start, does
    // nothing.
    if (!running_.exchange(false)) return;
    // Joined before the mutex is taken: the thread locks it too, and joining while holding it
    // could deadlock.
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    DropClient();
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
}

void ScriptedPeer::Run() {
    while (running_.load()) {
        int client;
        {
            // Copied under the lock so that poll can run without it; ReadClient looks at client_
            // again under its own lock.
            std::lock_guard<std::mutex> lock(mutex_);
            client = client_;
        }
        pollfd fds[2] = {{listen_, POLLIN, 0}, {client, POLLIN, 0}};
        // Without a client only the listening entry is polled, as the second holds descriptor -1.
        const int count = client >= 0 ? 2 : 1;
        if (::poll(fds, count, kPollMs) <= 0) continue;
        if (fds[0].revents & POLLIN) Accept();
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadClient();
    }
}

void ScriptedPeer::Accept() {
    const int s = ::accept(listen_, nullptr, nullptr);
    if (s < 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The old client goes first, which also clears the codec, and then the codec is keyed
        // afresh for the new connection.
        DropClient();
        client_ = s;
        codec_.Key(NetE::CipherOrder::kServer);
    }
    ++connections_;
    changed_.notify_all();
}

void ScriptedPeer::ReadClient() {
    char buffer[16384];
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ < 0) return;
    // client_ may have been replaced since poll reported it, so the read must not block: with
    // nothing to read it gives EAGAIN and returns.
    const ssize_t n = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero means the client closed its end; a remaining negative result is a broken connection.
    // Both drop the client.
    if (n <= 0) {
        DropClient();
    } else {
        std::vector<Json::Value> messages;
        if (codec_.Read(buffer, static_cast<int>(n), &messages) != NetE::FrameError::kNone) {
            ADD_FAILURE() << "the client sent a bad frame";
            DropClient();
        }
        // This also runs after a bad frame, so messages that Read had already put in the list are
        // kept.
        for (Json::Value& m : messages) received_.push_back(std::move(m));
    }
    changed_.notify_all();
}

void ScriptedPeer::DropClient() {
    if (client_ < 0) return;
    ::close(client_);
    client_ = -1;
    codec_.Clear();
}

// The predicate runs with mutex_ held: it may read the guarded members but must not call a method
// that locks. The result is the predicate's last value, so a condition met just at the timeout
// still counts.
template <typename Pred>
bool ScriptedPeer::WaitFor(int timeoutMs, Pred pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

bool ScriptedPeer::WaitForConnections(int n, int timeoutMs) {
    // The count never goes down, so client_ is checked too: a client that connected and left again
    // does not satisfy the wait.
    return WaitFor(timeoutMs, [&] { return connections_.load() >= n && client_ >= 0; });
}

bool ScriptedPeer::ClientOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_ >= 0;
}

bool ScriptedPeer::WaitForClientClosed(int timeoutMs) {
    return WaitFor(timeoutMs, [&] { return client_ < 0; });
}

bool ScriptedPeer::Send(const Json::Value& message) {
    return SendRaw(FrameBytes({NetE::JCompact(message)}));
}

bool ScriptedPeer::SendRecords(const std::vector<Json::Value>& messages) {
    std::vector<std::string> records;
    for (const Json::Value& m : messages) records.push_back(NetE::JCompact(m));
    return SendRaw(FrameBytes(records));
}

bool ScriptedPeer::SendWithMagic(const Json::Value& message, uint32_t magic) {
    return SendRaw(FrameBytes({NetE::JCompact(message)}, magic));
}

bool ScriptedPeer::SendRaw(const std::string& bytes) {
    // Held over both enciphering and writing, so frames from two threads are neither mixed on the
    // wire nor enciphered in another order than they are sent.
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ < 0) return false;
    std::string out = bytes;
    codec_.send.convert(out.data(), static_cast<int>(out.size()), out.data());
    return WriteAll(client_, out.data(), out.size());
}

void ScriptedPeer::CloseClient() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DropClient();
    }
    changed_.notify_all();
}

std::vector<Json::Value> ScriptedPeer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool ScriptedPeer::WaitForMessages(size_t n, int timeoutMs) {
    return WaitFor(timeoutMs, [&] { return received_.size() >= n; });
}

std::vector<Json::Value> ScriptedPeer::ReceivedWithCmd(int code) const {
    std::vector<Json::Value> out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Json::Value& m : received_) {
        if (NetE::JInt(m, "cmd") == code) out.push_back(m);
    }
    return out;
}

void ScriptedPeer::ClearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

Json::Value ScriptedPeer::Json(const std::string& text) {
    Json::Value v;
    const bool ok = NetE::JParse(text, &v);
    // With NDEBUG the assert vanishes, and the cast to void keeps ok from being reported as
    // unused.
    assert(ok && "a test message that is not JSON");
    (void)ok;
    return v;
}

std::string ScriptedPeer::FrameBytes(const std::vector<std::string>& records, uint32_t magic) {
    int payloadLength = 0;
    // Each record takes 4 bytes for its length plus its text: records of 10 and 20 bytes give 14 +
    // 24 = 38.
    for (const std::string& r : records) payloadLength += 4 + static_cast<int>(r.size());
    // The buffer is exactly this long, so the Set calls below must write as many bytes as the two
    // constants allow for.
    const int whole = payloadLength + NetE::kFrameBodyHeader + NetE::kFrameOverhead;
    std::string frame(static_cast<size_t>(whole), '\0');
    NetE::CPack pack(frame.data(), 0, whole, 0);
    pack.SetShort(NetE::_tagCHECK_PACK::PACK_HEAD);
    pack.SetInt(payloadLength + NetE::kFrameBodyHeader);
    pack.SetULong(magic);
    pack.SetByte(0);
    pack.SetInt(payloadLength);
    pack.SetInt(payloadLength);
    for (const std::string& r : records) {
        pack.SetInt(static_cast<int>(r.size()));
        pack.SetBuffer(r.data(), static_cast<int>(r.size()));
    }
    pack.SetShort(NetE::_tagCHECK_PACK::PACK_TAIL);
    return frame;
}

}  // namespace vesk_test
