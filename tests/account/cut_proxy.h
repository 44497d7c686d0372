// A TCP relay on a loopback address that passes every connection through to an upstream
// server, except that one chosen connection is closed after a given number of bytes
// have gone to the client: a download cut in the middle. Counts the bytes each
// connection brought the client. Start and Stop from the test's thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk_test {

class CutProxy {
public:
    // Connection number `cutConnection` (0-based, in accept order) is closed once
    // `cutAfter` bytes went to its client.
    CutProxy(std::string upstreamAddress, int upstreamPort, int cutConnection, size_t cutAfter);
    ~CutProxy();
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    bool Start(const std::string& address, int port, std::string* error);
    void Stop();
    // Bytes sent to the client, by connection.
    std::vector<size_t> DownstreamBytes();

private:
    void AcceptLoop();
    void Relay(int client, int index);

    std::string upstreamAddress_;
    int upstreamPort_;
    int cutConnection_;
    size_t cutAfter_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> relays_;  // guarded by mutex_
    std::vector<size_t> down_;         // guarded by mutex_
};

}  // namespace vesk_test
