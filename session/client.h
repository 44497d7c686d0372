// CClient, the one connection to the game server: it connects, turns JSON messages into
// enciphered frames on the reactor's send queue, reads received frames on the reactor
// thread, answers the server's heartbeat there, and hands every other message to the
// main thread through a locked queue. A base of the game layer. Sending may happen on
// any thread; connecting, draining and disconnecting belong to the main thread;
// funcRecv runs on the reactor thread.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "net/pack.h"
#include "net/rc4.h"

struct _tagEIOEVENT;

class CClient {
public:
    // Received messages kept while connected; newer ones are dropped beyond it.
    static constexpr int kQueueLimit = 10000;
    // Identical messages within this many milliseconds are sent once.
    static constexpr uint32_t kDuplicateWindowMs = 500;
    // The user value the connection's socket is attached to the reactor with.
    static constexpr uint32_t kReactorUser = 321;
    static constexpr int kConnectSeconds = 5;

    CClient() = default;
    virtual ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    // Starts the process's reactor with funcRecv bound to this connection. False when
    // a reactor runs already or it cannot start.
    bool StartReactor();

    // Connects to a dotted IPv4 address (no name lookup) and keys the connection.
    bool ConnectTo(const std::string& address, uint16_t port);
    // A connected non-blocking socket within `seconds`, or -1.
    static int AnsyConnect(const std::string& address, uint16_t port, int seconds);

    // Sends one message, stamped with "_time_flag". 1 when queued; 0 when it repeats the
    // last message within kDuplicateWindowMs or could not be queued.
    int SendJson(Json::Value& message);
    // Sends a message's JSON text as one enciphered frame; the result of ESend.
    int SendPack(std::string_view pack);
    // Appends a copy of a message to the received queue (subject to the limit).
    void PushPack(const Json::Value& message);
    // Takes the oldest received message; false when there is none.
    bool PopPack(Json::Value* message);

    // The reactor's receive callback; userData is the CClient.
    static void funcRecv(_tagEIOEVENT* event, void* userData);

    // Drops the connection and empties the received queue.
    void Disconnect();

    int GetSocket() const { return m_nSocket.load(); }
    uint32_t GetLastRecvTick() const { return m_nLastRecvTick.load(); }
    size_t GetQueueSize() const;
    bool IsQueueOpen() const;

protected:
    // Detaches and closes the socket, when one is open. Any thread; only one caller
    // closes a given socket.
    void CloseSocket();
    void SetLastRecvTick(uint32_t tick) { m_nLastRecvTick = tick; }

private:
    void OnRecv(_tagEIOEVENT* event);
    // The connection failed on the reactor thread: close it and tell the main thread.
    void DropFromReactor(int error);
    void PushLost(int error);

    std::atomic<bool> m_bReactorStarted{false};

    // Guards the sending cipher state and the duplicate check, so frames are
    // enciphered in the order they are queued.
    std::mutex m_sendMutex;
    NetE::rc4 m_hSend;
    uint32_t m_nLastSendTick = 0;  // guarded by m_sendMutex
    uint32_t m_nLastCrc = 0;       // guarded by m_sendMutex

    // Guards the receiving cipher state and the reassembly buffer: the reactor thread
    // reads with them while the main thread may re-key or clear them.
    std::mutex m_recvMutex;
    NetE::rc4 m_hRecv;
    NetE::_tagCHECK_PACK m_hCheckPack;

    mutable std::mutex m_queueMutex;
    std::deque<Json::Value> m_queue;  // guarded by m_queueMutex, oldest first
    bool m_bQueueOpen = false;        // guarded by m_queueMutex
    int m_nQueueLimit = 0;            // guarded by m_queueMutex; 0: no limit

    std::atomic<uint32_t> m_nLastRecvTick{0};
    std::atomic<int> m_nSocket{-1};
};
