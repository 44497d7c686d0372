// A scripted game server on loopback for tests: it listens on 127.0.0.1 (port 0), takes
// one client connection at a time (a new one replaces the old), speaks the real wire
// format with the server's cipher order from the build settings, records every message
// the client sends and sends what the test tells it to. Its own thread reads; any
// thread may call the methods. Waits are bounded polls, never sleeps through time.
//
//   ScriptedPeer peer;
//   ASSERT_TRUE(peer.Start());
//   GM->ConnectServer(peer.Address(), peer.Port(), 0);
//   ASSERT_TRUE(peer.WaitForMessages(1));          // the authentication
//   peer.Send(Json("{\"cmd\": 4097, \"result\": 0}"));
#pragma once

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/frame.h"

namespace vesk_test {

class ScriptedPeer {
public:
    static constexpr int kWaitMs = 5000;

    ScriptedPeer() = default;
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Listens on 127.0.0.1 at a free port and starts the reading thread.
    bool Start();
    void Stop();
    std::string Address() const { return "127.0.0.1"; }
    uint16_t Port() const { return port_; }

    // Connections accepted so far; WaitForConnections waits until there are `n`.
    int Connections() const { return connections_.load(); }
    bool WaitForConnections(int n, int timeoutMs = kWaitMs);
    // True while a client is connected (false once it closed or was closed).
    bool ClientOpen() const;
    bool WaitForClientClosed(int timeoutMs = kWaitMs);

    // Sends each message as a frame of its own.
    bool Send(const Json::Value& message);
    // Sends the messages as the records of one frame.
    bool SendRecords(const std::vector<Json::Value>& messages);
    // Sends a frame whose body starts with `magic` instead of the right one.
    bool SendWithMagic(const Json::Value& message, uint32_t magic);
    // Enciphers and sends raw bytes.
    bool SendRaw(const std::string& bytes);
    // Closes the client's connection from this side.
    void CloseClient();

    // The messages the client sent, in order, over all connections.
    std::vector<Json::Value> Received() const;
    // Waits until at least `n` messages arrived in all.
    bool WaitForMessages(size_t n, int timeoutMs = kWaitMs);
    // The received messages with "cmd" `code`.
    std::vector<Json::Value> ReceivedWithCmd(int code) const;
    // Forgets the received messages.
    void ClearReceived();

    // A message from JSON text (a test's own literals; asserts they parse).
    static Json::Value Json(const std::string& text);
    // The plain bytes of one frame holding `records`, with `magic` in its body.
    static std::string FrameBytes(const std::vector<std::string>& records,
                                  uint32_t magic = NetE::kFrameMagic);

private:
    void Run();
    void Accept();
    void ReadClient();
    void DropClient();  // mutex_ held
    template <typename Pred>
    bool WaitFor(int timeoutMs, Pred pred);

    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<int> connections_{0};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int client_ = -1;                    // guarded by mutex_
    NetE::FrameCodec codec_;             // guarded by mutex_
    std::vector<Json::Value> received_;  // guarded by mutex_
};

}  // namespace vesk_test
