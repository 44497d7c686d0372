#include "session/client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <vector>

#include "net/clock.h"
#include "net/frame.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/reactor.h"
#include "net/socket.h"
#include "proto/command_table.h"

namespace {

constexpr const char kTimeFlag[] = "_time_flag";

}  // namespace

CClient::~CClient() {
    if (!m_bReactorStarted.exchange(false)) return;
    CloseSocket();
    {
        std::lock_guard<std::mutex> lock(m_recvMutex);
        m_hCheckPack.Reset();
        m_hRecv.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_hSend.clear();
    }
    m_nLastRecvTick = 0;
    // No callback runs once the reactor is gone, so the queue can go with this object.
    DestoryIOReactor();
}

bool CClient::StartReactor() {
    m_bReactorStarted = true;
    if (InitIOReactor(nullptr, nullptr, &CClient::funcRecv, this, 1) == 0) {
        m_bReactorStarted = false;
        return false;
    }
    return true;
}

int CClient::AnsyConnect(const std::string& address, uint16_t port, int seconds) {
    in_addr ip{};
    if (port == 0 || address.empty() || inet_pton(AF_INET, address.c_str(), &ip) != 1 ||
        ip.s_addr == 0) {
        return -1;
    }
    int s = ECreateSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s < 0) return -1;
    if (!EEnableFIONBIO(s)) {
        EDestorySocket(&s);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = ip;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return s;
    if (errno == EINPROGRESS) {
        pollfd p{};
        p.fd = s;
        p.events = POLLOUT;
        int ready;
        do {
            ready = ::poll(&p, 1, seconds * 1000);
        } while (ready < 0 && errno == EINTR);
        if (ready == 1 && (p.revents & POLLOUT) != 0) {
            int error = -1;
            socklen_t length = sizeof error;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                return s;
            }
        }
    }
    EDestorySocket(&s);
    return -1;
}

bool CClient::ConnectTo(const std::string& address, uint16_t port) {
    int s = AnsyConnect(address, port, kConnectSeconds);
    if (s < 0) return false;
    // A connection still open would leak, and its last events would race the new one.
    CloseSocket();
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        NetE::rc4 unused;
        NetE::KeyConnectionCiphers(NetE::CipherOrder::kClient, &m_hSend, &unused);
        m_nLastCrc = 0;
        m_nLastSendTick = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_recvMutex);
        NetE::rc4 unused;
        NetE::KeyConnectionCiphers(NetE::CipherOrder::kClient, &unused, &m_hRecv);
        m_hCheckPack.Reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_bQueueOpen) m_queue.clear();
        m_nQueueLimit = kQueueLimit;
        m_bQueueOpen = true;
    }
    m_nLastRecvTick = EGetTickCount();
    m_nSocket = s;

    if (!EEnableREUSEADDR(s, true)) {
        OutStringA("set socket REUSEADDR error");
    } else {
        const int on = 1;
        if (!ESetSockOpt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on)) {
            OutStringA("set TCP_NODELAY error!");
        }
        if (AttachToIOReactor(s, kReactorUser, 0) == 0) {
            OutStringA("Attack error!");
        } else {
            if (ERecv(s)) return true;
            OutStringA("recv error");
        }
    }
    CloseSocket();
    return false;
}

int CClient::SendJson(Json::Value& message) {
    assert((message.isObject() || message.isNull()) && "a game message is a JSON object");
    if (!message.isObject() && !message.isNull()) return 0;
    // One writer per sending thread: the message is stamped first and its text written
    // once, straight into the frame; the duplicate check's CRC is taken around the
    // stamp. It all happens under the send lock, which orders the stamps, the check
    // and the cipher stream alike.
    thread_local NetE::CFrameWriter writer;
    std::lock_guard<std::mutex> lock(m_sendMutex);
    const uint32_t now = EGetTickCount();
    const bool wasNull = message.isNull();
    const Json::Value* stamped =
        wasNull ? nullptr : message.find(kTimeFlag, kTimeFlag + sizeof kTimeFlag - 1);
    const Json::Value prior = stamped ? *stamped : Json::Value();
    const uint32_t crc = writer.WriteMessage(message, kTimeFlag, now);
    if (crc == m_nLastCrc && now - m_nLastSendTick < kDuplicateWindowMs) {
        // A dropped repeat leaves the caller's message as it was.
        if (wasNull)
            message = Json::Value();
        else if (stamped)
            message[kTimeFlag] = prior;
        else
            message.removeMember(kTimeFlag);
        return 0;
    }
    m_nLastCrc = crc;
    m_nLastSendTick = now;
    if (!writer.Finish(&m_hSend)) return 0;
    return ESend(m_nSocket.load(), writer.data(), writer.size(), 0, 0, 0) ? 1 : 0;
}

int CClient::SendPack(std::string_view pack) {
    // The frame is built outside the lock; only enciphering and queuing must be atomic.
    std::string frame;
    if (!NetE::WriteFrame(pack, nullptr, &frame)) return 0;
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_hSend.convert(frame.data(), static_cast<int>(frame.size()), frame.data());
    return ESend(m_nSocket.load(), frame.data(), static_cast<int>(frame.size()), 0, 0, 0) ? 1 : 0;
}

void CClient::PushPack(const Json::Value& message) {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_nQueueLimit > 0 && m_queue.size() >= static_cast<size_t>(m_nQueueLimit)) return;
    m_queue.push_back(message);
}

void CClient::PushLost(int error) {
    Json::Value lost(Json::objectValue);
    lost["_sys_recvsize"] = -1;
    lost["_sys_error"] = error;
    // The notice of a lost connection is queued even behind a full queue: without it
    // the main thread would never learn that the connection is gone.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back(std::move(lost));
}

bool CClient::PopPack(Json::Value* message) {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_queue.empty()) return false;
    *message = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

size_t CClient::GetQueueSize() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue.size();
}

bool CClient::IsQueueOpen() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_bQueueOpen;
}

void CClient::funcRecv(_tagEIOEVENT* event, void* userData) {
    if (event == nullptr || userData == nullptr) return;
    static_cast<CClient*>(userData)->OnRecv(event);
}

void CClient::OnRecv(_tagEIOEVENT* event) {
    std::vector<Json::Value> messages;
    NetE::FrameError frameError = NetE::FrameError::kNone;
    {
        std::lock_guard<std::mutex> lock(m_recvMutex);
        // An event of an earlier connection, or the completion of a receive whose socket
        // this client detached itself (the one who detached handles the loss).
        if (event->socket != m_nSocket.load() || event->error == -1) return;
        if (event->error != 0 || event->transferred <= 0) {
            OutStringA("recv error=%d", event->error);
            PushLost(event->error);
            return;
        }
        frameError = NetE::ReceiveFrames(&m_hRecv, &m_hCheckPack, event->data, event->transferred,
                                         &messages);
        // Silence is measured in whole frames: bytes of a frame that never completes
        // (a peer trickling a huge body) do not keep the connection alive.
        if (!messages.empty()) m_nLastRecvTick = EGetTickCount();
    }
    // The records before a bad one still count, in order.
    for (Json::Value& message : messages) {
        if (NetE::JInt(message, "cmd") == vesk::cmd::kHeartbeat) {
            Json::Value answer(Json::objectValue);
            answer["cmd"] = vesk::cmd::kHeartbeat;
            const Json::Value& sendTime = NetE::JMember(message, "sendTime");
            answer["sendTime"] = sendTime.isNull() ? Json::Value(0) : sendTime;
            answer["localDiffTime"] = 0;
            SendJson(answer);
            continue;
        }
        PushPack(message);
    }
    if (frameError != NetE::FrameError::kNone) {
        // Empty records and bad JSON are logged by the frame reader itself.
        if (frameError != NetE::FrameError::kEmptyRecord &&
            frameError != NetE::FrameError::kBadJson) {
            OutStringA("bad frame in funRecv(): %s", NetE::FrameErrorName(frameError));
        }
        DropFromReactor(EGetLastError());
        return;
    }
    if (event->socket == m_nSocket.load() && !ERecv(event->socket))
        DropFromReactor(EGetLastError());
}

void CClient::DropFromReactor(int error) {
    const int s = m_nSocket.load();
    if (s < 0) return;
    int expected = s;
    if (!m_nSocket.compare_exchange_strong(expected, -1)) return;  // the main thread took it
    DetachFromIOReactor(s);
    ::close(s);
    PushLost(error);
}

void CClient::CloseSocket() {
    const int s = m_nSocket.exchange(-1);
    if (s < 0) return;
    DetachFromIOReactor(s);
    ::close(s);
}

void CClient::Disconnect() {
    CloseSocket();
    {
        std::lock_guard<std::mutex> lock(m_recvMutex);
        m_hCheckPack.Reset();
        m_hRecv.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_hSend.clear();
    }
    m_nLastRecvTick = 0;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_bQueueOpen) {
        m_queue.clear();
        m_nQueueLimit = 0;
        m_bQueueOpen = false;
    }
}
