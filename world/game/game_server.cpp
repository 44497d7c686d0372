#include "world/game/game_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "world/game/game_commands.h"
#include "world/world.h"
#include "world/world_store.h"

#ifndef VESK_WORLD_RES_DIR
#define VESK_WORLD_RES_DIR "res"
#endif

namespace vesk::world::game {

namespace {

// Each receive takes at most this much; thousands of sessions each hold one posted.
constexpr int kReceiveBytes = 16384;
// Frames queued to one client beyond this mean it does not read: it is dropped.
constexpr int kSendQueueLimit = 2048;
constexpr int kTimerStepMs = 200;

void AcceptCallback(_tagEIOEVENT* event, void* user) {
    static_cast<CGameServer*>(user)->OnAccept(event);
}
void ReceiveCallback(_tagEIOEVENT* event, void* user) {
    static_cast<CGameServer*>(user)->OnReceive(event);
}

}  // namespace

CGameServer::CGameServer(GameServerOptions options) : options_(std::move(options)) {
    if (options_.resDir.empty()) options_.resDir = VESK_WORLD_RES_DIR;
    rng_.seed(options_.seed ? options_.seed : std::random_device{}());
}

CGameServer::~CGameServer() {
    Stop();
}

bool CGameServer::Start(WorldContext& context, std::string* error) {
    if (started_) return true;
    context_ = &context;
    if (!data_.Load(options_.resDir, error)) return false;
    reactor_ = std::make_unique<CIOReactor>();
    if (!reactor_->Init(AcceptCallback, nullptr, ReceiveCallback, this, options_.reactorThreads)) {
        *error = "cannot start the reactor";
        reactor_.reset();
        return false;
    }
    if (!Listen(context.options.address, context.options.gamePort, error)) {
        reactor_->Destory();
        reactor_.reset();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(timerMutex_);
        stopping_ = false;
    }
    if (options_.timerThread) timer_ = std::thread([this] { TimerLoop(); });
    started_ = true;
    OutLogA(NetE::kNetLog, "game: listening on %s:%d", context.options.address.c_str(), port_);
    return true;
}

bool CGameServer::Listen(const std::string& address, int port, std::string* error) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) {
        *error = "no socket";
        return false;
    }
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 4096) != 0) {
        *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                 std::strerror(errno);
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (!reactor_->Attach(listen_, 0, true)) {
        *error = "cannot attach the listening socket";
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    return true;
}

void CGameServer::Stop() {
    if (!started_) return;
    {
        std::lock_guard<std::mutex> lock(timerMutex_);
        stopping_ = true;
    }
    timerWake_.notify_all();
    if (timer_.joinable()) timer_.join();
    reactor_->Detach(listen_);
    ::close(listen_);
    listen_ = -1;
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        std::vector<SessionPtr> all;
        for (auto& [fd, s] : bySocket_) all.push_back(s);
        for (auto& s : all) Drop(s, nullptr);
    }
    FinishCloses();
    FlushSaves();
    reactor_->Destory();
    reactor_.reset();
    started_ = false;
}

int CGameServer::SessionCount() {
    std::lock_guard<std::mutex> lock(gameMutex_);
    return static_cast<int>(bySocket_.size());
}

// [SECTION] Connections

void CGameServer::OnAccept(_tagEIOEVENT* event) {
    const int fd = static_cast<int>(event->user);
    if (event->error != 0 || fd < 0) return;
    stats_.accepted.fetch_add(1, std::memory_order_relaxed);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    auto s = std::make_shared<CGameSession>();
    s->socket = fd;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &event->address.sin_addr, text, sizeof text);
    s->peer = std::string(text) + ":" + std::to_string(ntohs(event->address.sin_port));
    // The server sends with the key the client receives with, and the other way round.
    NetE::KeyConnectionCiphers(NetE::CipherOrder::kServer, &s->sendCipher, &s->recvCipher);
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        s->id = nextId_++;
        if (nextId_ == 0) nextId_ = 1;
        s->connectedAt = s->lastReceive = s->lastHeartbeat = EGetTickCount();
        bySocket_[fd] = s;
    }
    if (!reactor_->Attach(fd, s->id, false) || !(s->entry = reactor_->Find(fd))) {
        OutLogA(NetE::kNetLog, "game: cannot attach the connection of %s", s->peer.c_str());
        std::lock_guard<std::mutex> lock(gameMutex_);
        bySocket_.erase(fd);
        ::close(fd);
        return;
    }
    reactor_->SetSendLimit(fd, kSendQueueLimit);
    if (!PostReceive(s)) {
        std::lock_guard<std::mutex> lock(gameMutex_);
        Drop(s, "no receive");
    }
    FinishCloses();
}

bool CGameServer::PostReceive(const SessionPtr& s) {
    _tagEIOEVENT* event = EAllocEvent(EIO_RECV, s->socket, kReceiveBytes, 1);
    if (!event) return false;
    if (reactor_->PostReceive(s->entry, event)) return true;
    EFreeEvent(event);
    return false;
}

void CGameServer::OnReceive(_tagEIOEVENT* event) {
    SessionPtr s;
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        auto it = bySocket_.find(event->socket);
        // An event of a connection closed since (its descriptor may be reused).
        if (it == bySocket_.end() || it->second->id != event->user || it->second->closed) return;
        s = it->second;
        if (event->error != 0 || event->transferred <= 0) {
            Drop(s, event->transferred == 0 ? nullptr : "receive error");
            if (event->transferred == 0)
                OutLogA(NetE::kNetLog, "game: %s closed the connection", s->peer.c_str());
        } else {
            s->lastReceive = EGetTickCount();
        }
    }
    if (event->error != 0 || event->transferred <= 0) return FinishCloses();

    // Deciphering and parsing need no lock: only this thread receives for the session.
    std::vector<Json::Value> messages;
    NetE::FrameError error =
        NetE::ReceiveFrames(&s->recvCipher, &s->pack, event->data, event->transferred, &messages);
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        for (const Json::Value& m : messages) {
            if (s->closed) break;
            stats_.messagesIn.fetch_add(1, std::memory_order_relaxed);
            Dispatch(s, m);
        }
        // Bytes that do not even form frames are garbage as well as a bad frame body:
        // a client of this protocol sends nothing else.
        const char* fault = error != NetE::FrameError::kNone ? NetE::FrameErrorName(error)
                            : s->pack.error != 0             ? "bytes outside a frame"
                                                             : nullptr;
        if (fault && !s->closed) {
            OutLogA(NetE::kNetLog, "game: dropping %s (player %d): %s", s->peer.c_str(),
                    s->playerId, fault);
            Drop(s, "garbage");
        }
        if (!s->closed && !PostReceive(s)) Drop(s, "no receive");
    }
    FinishCloses();
    FlushSaves();
}

void CGameServer::Send(const SessionPtr& s, const Json::Value& message) {
    if (s->closed) return;
    std::string frame;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(s->sendMutex);
        if (NetE::WriteFrame(NetE::JCompact(message), &s->sendCipher, &frame)) {
            _tagEIOEVENT* event = EAllocEvent(EIO_SEND, s->socket, static_cast<int>(frame.size()), 0);
            if (event) {
                std::memcpy(event->data, frame.data(), frame.size());
                queued = reactor_->QueueSend(s->entry, event);
                if (!queued) EFreeEvent(event);
            }
        }
    }
    if (queued) {
        stats_.messagesOut.fetch_add(1, std::memory_order_relaxed);
    } else {
        // The cipher stream has moved on without the bytes: the connection is lost.
        Drop(s, "send queue full");
    }
}

void CGameServer::SendAll(const SessionPtr& s, const Outbox& messages) {
    for (const Json::Value& m : messages) Send(s, m);
}

void CGameServer::Drop(SessionPtr s, const char* why) {
    if (s->closed) return;
    s->closed = true;
    if (why) {
        stats_.dropped.fetch_add(1, std::memory_order_relaxed);
        OutLogA(NetE::kNetLog, "game: closing %s (player %d): %s", s->peer.c_str(), s->playerId,
                why);
    }
    if (s->onMap) LeaveMap(s);
    s->battle.reset();
    if (s->authed) {
        auto it = byPlayer_.find(s->playerId);
        if (it != byPlayer_.end() && it->second == s) byPlayer_.erase(it);
        if (context_) context_->online.fetch_sub(1);
        saves_.emplace_back(s->playerId, s->record);
        s->dirty = false;
    }
    auto it = bySocket_.find(s->socket);
    if (it != bySocket_.end() && it->second == s) bySocket_.erase(it);
    closing_.push_back(s);
}

void CGameServer::FinishCloses() {
    std::vector<SessionPtr> done;
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        done.swap(closing_);
    }
    for (const SessionPtr& s : done) {
        // Detach returns once no reactor thread uses the descriptor, so it may be closed.
        reactor_->Detach(s->socket);
        ::close(s->socket);
    }
}

void CGameServer::SaveNow(const SessionPtr& s) {
    if (!s->authed) return;
    saves_.emplace_back(s->playerId, s->record);
    s->dirty = false;
    s->lastSave = EGetTickCount();
}

void CGameServer::FlushSaves() {
    std::lock_guard<std::mutex> order(saveMutex_);
    std::vector<std::pair<int, Json::Value>> saves;
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        saves.swap(saves_);
    }
    for (auto& [player, record] : saves) {
        if (!context_->store.SaveCharacterRecord(player, record))
            OutLogA(NetE::kNetLog, "game: cannot save the record of player %d", player);
    }
}

// [SECTION] Time

void CGameServer::Tick() {
    const uint32_t now = EGetTickCount();
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        std::vector<SessionPtr> all;
        all.reserve(bySocket_.size());
        for (auto& [fd, s] : bySocket_) all.push_back(s);
        for (const SessionPtr& s : all) {
            if (s->closed) continue;
            if (s->closeAt != 0 && static_cast<int32_t>(now - s->closeAt) >= 0) {
                Drop(s, "refused");
                continue;
            }
            if (now - s->lastReceive > kSilenceMs) {
                Drop(s, "stopped answering");
                continue;
            }
            if (!s->authed && now - s->connectedAt > kAuthWithinMs) {
                Drop(s, "no authentication");
                continue;
            }
            if (now - s->lastHeartbeat >= kHeartbeatMs) {
                s->lastHeartbeat = now;
                Json::Value beat(Json::objectValue);
                beat["cmd"] = kHeartbeat;
                beat["sendTime"] = now;
                stats_.heartbeatsSent.fetch_add(1, std::memory_order_relaxed);
                Send(s, beat);
                if (s->closed) continue;
            }
            if (s->battle) {
                Outbox out;
                s->battle->Tick(s->record, &s->hand, now, &out);
                SendAll(s, out);
                if (s->battle && s->battle->Over()) FinishBattle(s);
            }
            if (s->dirty && now - s->lastSave >= kSaveEveryMs) SaveNow(s);
        }
    }
    FinishCloses();
    FlushSaves();
}

void CGameServer::TimerLoop() {
    std::unique_lock<std::mutex> lock(timerMutex_);
    while (!stopping_) {
        timerWake_.wait_for(lock, std::chrono::milliseconds(kTimerStepMs));
        if (stopping_) break;
        lock.unlock();
        Tick();
        lock.lock();
    }
}

}  // namespace vesk::world::game
