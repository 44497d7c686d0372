// A game client for the game server's tests, built from the frame code alone: a
// blocking loopback socket, the client's key order, and bounded waits for messages.
// One thread at a time.
#pragma once

#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "net/frame.h"
#include "net/json_safe.h"

namespace vesk::world::testing {

class GameTestClient {
public:
    ~GameTestClient() { Close(); }

    bool Connect(const std::string& address, int port) {
        Close();
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            Close();
            return false;
        }
        codec_.Key(NetE::CipherOrder::kClient);
        closed_ = false;
        return true;
    }

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        inbox_.clear();
    }

    bool Send(const Json::Value& message) { return SendRaw(Frame(NetE::JCompact(message))); }

    // The enciphered frame of one record, whatever its text (advances the sending state).
    std::string Frame(const std::string& record) {
        std::string frame;
        codec_.Write(record, &frame);
        return frame;
    }

    bool SendRaw(const std::string& bytes) {
        return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(bytes.size());
    }

    // The next message, waiting up to `ms`; false when none came or the server closed.
    bool Next(Json::Value* out, int ms = 5000) {
        while (inbox_.empty()) {
            if (!ReadSome(ms)) return false;
        }
        *out = inbox_.front();
        inbox_.pop_front();
        return true;
    }

    // Reads until a message with `cmd` arrives; those before it land in *skipped.
    bool WaitFor(int cmd, Json::Value* out, std::vector<Json::Value>* skipped = nullptr,
                 int ms = 5000) {
        Json::Value m;
        while (Next(&m, ms)) {
            if (NetE::JInt(m, "cmd") == cmd) {
                *out = m;
                return true;
            }
            if (skipped) skipped->push_back(m);
        }
        return false;
    }

    // True once the server has closed the connection (within `ms`); messages before
    // the close are discarded.
    bool ClosedByServer(int ms = 5000) {
        while (!closed_) {
            if (!ReadSome(ms)) break;
        }
        return closed_;
    }

    bool closed() const { return closed_; }

private:
    bool ReadSome(int ms) {
        if (fd_ < 0 || closed_) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        std::vector<Json::Value> messages;
        if (codec_.Read(buf, static_cast<int>(n), &messages) != NetE::FrameError::kNone)
            return false;
        for (auto& m : messages) inbox_.push_back(std::move(m));
        return true;
    }

    int fd_ = -1;
    bool closed_ = false;
    NetE::FrameCodec codec_;
    std::deque<Json::Value> inbox_;
};

}  // namespace vesk::world::testing
