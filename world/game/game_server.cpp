/*
 * Carries the game's connections from accept to close. Reactor threads bring in connections and
 * bytes; messages are deciphered and parsed outside the game lock, dispatched under it, and their
 * replies only gather in each session's outbox. AfterLocked, called once the lock is released,
 * writes those replies and closes dropped sockets. A timer thread drives heartbeats, timeouts and
 * battles, and a saver thread writes queued player records to the store in batches. The game lock
 * guards the session maps and the flush and closing lists, while sends, saves and the timer have
 * mutexes of their own.
 */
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
#include "net/frame.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "world/game/game_data.h"
#include "world/world.h"
#include "world/game/board_handlers.h"
#include "world/game/exchange_handlers.h"
#include "world/game/shop_handlers.h"
#include "world/world_store.h"

namespace vesk::world::game {

namespace {

// Each receive takes at most this much; thousands of sessions each hold one posted.
constexpr int kReceiveBytes = 16384;
// Frames queued to one client beyond this mean it does not read: it is dropped.
constexpr int kSendQueueLimit = 2048;
// Timeouts, heartbeats and battle turns are checked at this step, so each can come about 200 ms
// later than its own limit.
constexpr int kTimerStepMs = 200;

// The user pointer is the server itself, as Start hands it to the reactor's Init.
void AcceptCallback(_tagEIOEVENT* event, void* user) {
    static_cast<CGameServer*>(user)->OnAccept(event);
}
void ReceiveCallback(_tagEIOEVENT* event, void* user) {
    static_cast<CGameServer*>(user)->OnReceive(event);
}

}  // namespace

// A seed other than 0 makes the random sequence repeatable; 0 draws one from the system.
CGameServer::CGameServer(GameServerOptions options) : options_(std::move(options)) {
    if (options_.resDir.empty()) options_.resDir = WorldResDir();
    rng_.seed(options_.seed ? options_.seed : std::random_device{}());
}

// The worker threads hold this object's pointer, so they must be joined before its members go.
CGameServer::~CGameServer() {
    Stop();
}

// Game data and stores are ready before the socket listens, since clients may arrive as soon as it
// is attached. A failure to start the reactor or to listen takes the reactor down again and leaves
// started_ false, so no thread is left running.
bool CGameServer::Start(WorldContext& context, std::string* error) {
    if (started_) return true;
    context_ = &context;
    if (!data_.Load(options_.resDir, error)) return false;
    UseBoardStore(&context.store);
    UseExchangeStore(&context.store);
    LoadShopState();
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
        // Stop leaves this flag set; without the reset a second Start would have a timer loop that
        // ends at once.
        std::lock_guard<std::mutex> lock(timerMutex_);
        stopping_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(saveMutex_);
        saverStopping_ = false;
        // Set before the thread exists, so the saver already counts as running when the first save
        // is queued.
        saverRunning_ = true;
    }
    saver_ = std::thread([this] { SaverLoop(); });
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
    // With port 0 the system picks a free port, so the bound address is read back and port_ holds
    // the real number.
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

// The order matters. The timer ends first so no tick runs during the shutdown, then new
// connections stop, then the sessions are dropped, which queues their records. The saver is told
// to stop only after the reactor is down, when no handler can queue another save.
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
        // Drop erases from bySocket_, so the sessions are copied out before the loop.
        std::vector<SessionPtr> all;
        for (auto& [fd, s] : bySocket_) all.push_back(s);
        keepStopping_ = true;
        for (auto& s : all) Drop(s, nullptr);
        kept_.clear();
        keepStopping_ = false;
    }
    AfterLocked();
    reactor_->Destory();
    // Every record reaches the store before Stop returns.
    {
        std::lock_guard<std::mutex> lock(saveMutex_);
        saverStopping_ = true;
    }
    saveWake_.notify_all();
    saver_.join();
    reactor_.reset();
    ReleaseBoardStore(&context_->store);
    ReleaseExchangeStore(&context_->store);
    started_ = false;
}

int CGameServer::SessionCount() {
    std::lock_guard<std::mutex> lock(gameMutex_);
    return static_cast<int>(bySocket_.size());
}

// [SECTION] Connections

void CGameServer::OnAccept(_tagEIOEVENT* event) {
    // For an accept event the user field carries the new connection's descriptor.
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
        // Id 0 is skipped when the counter wraps, because the listening socket is attached under
        // it.
        if (nextId_ == 0) nextId_ = 1;
    }
    // The session is known to the others only once it is attached, so nothing can
    // close its descriptor while the attachment is under way.
    if (!reactor_->Attach(fd, s->id, false) || !(s->entry = reactor_->Find(fd))) {
        // The session is not in bySocket_ yet, so Drop and FinishCloses have no part in this and
        // the descriptor is closed here.
        OutLogA(NetE::kNetLog, "game: cannot attach the connection of %s", s->peer.c_str());
        reactor_->Detach(fd);
        ::close(fd);
        return;
    }
    reactor_->SetSendLimit(fd, kSendQueueLimit);
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        // Both times start at the moment of connecting, so a client that sends nothing is still
        // measured against the silence and authentication limits.
        s->connectedAt = s->lastReceive = EGetTickCount();
        // Each session beats at its own phase, so thousands that connected together do
        // not all get (and answer) their heartbeats in the same instant.
        s->lastHeartbeat = s->connectedAt - (s->id * 7919u) % kHeartbeatMs;
        bySocket_[fd] = s;
    }
    if (!PostReceive(s)) {
        std::lock_guard<std::mutex> lock(gameMutex_);
        Drop(s, "no receive");
    }
    AfterLocked();
}

// Each call posts one receive, and OnReceive posts the next only after it has handled the last.
// That keeps one thread at a time on the session's receive cipher and frame buffer. The event
// stays ours to free when the reactor does not take it.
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
        // This copy keeps the session alive after the lock is released, even if another thread
        // drops it meanwhile.
        s = it->second;
        // Zero bytes is the peer's ordinary close: it passes no reason to Drop, so it is not
        // counted among the dropped connections.
        if (event->error != 0 || event->transferred <= 0) {
            Drop(s, event->transferred == 0 ? nullptr : "receive error");
            if (event->transferred == 0)
                OutLogA(NetE::kNetLog, "game: %s closed the connection", s->peer.c_str());
        } else {
            s->lastReceive = EGetTickCount();
        }
    }
    if (event->error != 0 || event->transferred <= 0) return AfterLocked();

    // Deciphering and parsing need no lock: only this thread receives for the session.
    std::vector<Json::Value> messages;
    // Whole messages read before a faulty frame are still dispatched below; the connection is
    // dropped only after them.
    NetE::FrameError error =
        NetE::ReceiveFrames(&s->recvCipher, &s->pack, event->data, event->transferred, &messages);
    // Authentications read the store: they do so before the game lock is taken.
    std::vector<AuthCheck> auths(messages.size());
    // The entries of auths match messages by index, so Dispatch gets the result that belongs to
    // its message.
    for (size_t i = 0; i < messages.size(); ++i) {
        if (NetE::JInt(messages[i], "cmd") == game::CLI_AUTH) auths[i] = CheckAuth(messages[i]);
    }
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        for (size_t i = 0; i < messages.size(); ++i) {
            // A handler may drop the session, and the rest of its messages are then ignored.
            if (s->closed) break;
            stats_.messagesIn.fetch_add(1, std::memory_order_relaxed);
            Dispatch(s, messages[i], &auths[i]);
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
    AfterLocked();
}

// Call with the game lock held, which guards flushListed and flush_. The outbox has its own mutex
// because FlushSends empties it without the game lock. Nothing reaches the socket until
// AfterLocked runs, and a session is listed once however many messages it gets.
void CGameServer::Send(const SessionPtr& s, Json::Value message) {
    if (s->closed) return;
    {
        std::lock_guard<std::mutex> lock(s->sendMutex);
        s->outbox.push_back(std::move(message));
    }
    if (!s->flushListed) {
        s->flushListed = true;
        flush_.push_back(s);
    }
}

// Takes the listed sessions under the game lock, then enciphers and queues their messages without
// it, so slow work does not hold up the handlers. Returns true when it dropped a session, since
// the drop may have queued messages for others and another pass is needed.
bool CGameServer::FlushSends() {
    std::vector<SessionPtr> sessions;
    uint64_t mustCommit = 0;
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        sessions.swap(flush_);
        for (const SessionPtr& s : sessions) s->flushListed = false;
        mustCommit = QueueAnswered(sessions);
    }
    // The wait comes before any frame is written, and outside the game lock, so handlers go on
    // while the saver works.
    WaitCommitted(mustCommit);
    std::vector<SessionPtr> failed;
    std::vector<Json::Value> batch;
    // One writer per flushing thread: each reply's text is written once, straight
    // into the frame, and enciphered where it lies; its buffers are kept warm.
    thread_local NetE::CFrameWriter writer;
    for (const SessionPtr& s : sessions) {
        // Held from taking the outbox to queueing the last frame. The cipher is a stream, so
        // frames must be queued in the order they were enciphered, even when two threads flush the
        // same session.
        std::lock_guard<std::mutex> lock(s->sendMutex);
        batch.swap(s->outbox);
        bool ok = true;
        for (const Json::Value& m : batch) {
            // Assumed failed until the frame is queued, so every break below leaves the session
            // marked for dropping.
            ok = false;
            writer.WriteValue(m);
            if (!writer.Finish(&s->sendCipher)) break;
            _tagEIOEVENT* event = EAllocEvent(EIO_SEND, s->socket, writer.size(), 0);
            if (!event) break;
            std::memcpy(event->data, writer.data(), static_cast<size_t>(writer.size()));
            ok = reactor_->QueueSend(s->entry, event);
            if (!ok) {
                EFreeEvent(event);
                break;
            }
        }
        stats_.messagesOut.fetch_add(batch.size(), std::memory_order_relaxed);
        batch.clear();
        // The cipher stream has moved on without the bytes: the connection is lost.
        if (!ok) failed.push_back(s);
    }
    if (failed.empty()) return false;
    std::lock_guard<std::mutex> lock(gameMutex_);
    for (const SessionPtr& s : failed) Drop(s, "send queue full");
    return true;
}

// Call after releasing the game lock, because both steps take it themselves.
void CGameServer::AfterLocked() {
    // A session dropped for a full send queue leaves its map: the others hear of it.
    while (FlushSends()) {
    }
    FinishCloses();
}

void CGameServer::SendAll(const SessionPtr& s, const Outbox& messages) {
    for (const Json::Value& m : messages) Send(s, m);
}

// Call with the game lock held. The pointer is taken by value, so the session survives its removal
// from the maps even when the caller passed a map's own entry. Marking it closed first makes a
// nested Drop return at once and keeps Send from queueing to it. The socket is only listed here
// and closed later by FinishCloses.
void CGameServer::Drop(SessionPtr s, const char* why) {
    if (s->closed) return;
    s->closed = true;
    if (why) {
        stats_.dropped.fetch_add(1, std::memory_order_relaxed);
        OutLogA(NetE::kNetLog, "game: closing %s (player %d): %s", s->peer.c_str(), s->playerId,
                why);
    }
    if (!KeepDropped(s, why)) {
        if (s->onMap) LeaveMap(s);
        s->battle.reset();
    }
    // LeaveMap has already done the first three for a session on a map; they are repeated for one
    // that was not on a map or was kept.
    LeavePvp(s);
    LeaveGroupBattle(s);
    LeaveSides(s);
    LeaveGroup(s);
    if (s->authed) {
        auto it = byPlayer_.find(s->playerId);
        // The player may already have a newer connection under the same id, and that entry must
        // stay.
        if (it != byPlayer_.end() && it->second == s) byPlayer_.erase(it);
        if (context_) context_->online.fetch_sub(1);
        QueueSave(s->playerId, s->record);
        s->dirty = false;
    }
    auto it = bySocket_.find(s->socket);
    if (it != bySocket_.end() && it->second == s) bySocket_.erase(it);
    closing_.push_back(s);
}

// Works outside the game lock: Release waits for reactor threads, and one of them may itself be
// waiting for that lock in OnReceive.
void CGameServer::FinishCloses() {
    std::vector<SessionPtr> done;
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        done.swap(closing_);
    }
    for (const SessionPtr& s : done) {
        // Release returns once no reactor thread uses the descriptor, so it may be
        // closed; it works on the session's own entry, never on whatever holds the number.
        reactor_->Release(s->entry);
        ::close(s->socket);
    }
}

void CGameServer::SaveNow(const SessionPtr& s) {
    if (!s->authed) return;
    QueueSave(s->playerId, s->record);
    s->dirty = false;
    s->lastSave = EGetTickCount();
}

// A newer record replaces one still waiting for the same player, yet each call raises the counter.
// Three calls for two players add 3 to savesQueued_ and leave two records to write.
void CGameServer::QueueSave(int playerId, const Json::Value& record) {
    {
        std::lock_guard<std::mutex> lock(saveMutex_);
        pendingSaves_[playerId] = record;
        ++savesQueued_;
    }
    saveWake_.notify_one();
}

// Searches from newest to oldest: waiting, being written, written. If a player has hp 10 in a
// written record and hp 7 in a waiting one, the waiting one is found first.
bool CGameServer::LastSavedRecord(int playerId, Json::Value* out) {
    std::lock_guard<std::mutex> lock(saveMutex_);
    for (auto* saves : {&pendingSaves_, &inflightSaves_, &writtenSaves_}) {
        auto it = saves->find(playerId);
        if (it != saves->end()) {
            *out = it->second;
            return true;
        }
    }
    return false;
}

// Swaps the waiting records out under the lock and writes them without it, so QueueSave is not
// blocked by the disk. The records stay readable in inflightSaves_ during the write, then move to
// writtenSaves_. On stopping, the loop ends only when nothing is waiting.
void CGameServer::SaverLoop() {
    std::unique_lock<std::mutex> lock(saveMutex_);
    for (;;) {
        saveWake_.wait(lock, [this] { return saverStopping_ || !pendingSaves_.empty(); });
        if (pendingSaves_.empty()) break;  // stopping, and everything is written
        inflightSaves_.swap(pendingSaves_);
        // Read under the same lock as the swap, so it counts exactly the saves taken up to this
        // round. One queued during the write gets a higher number and waits for the next round.
        const uint64_t generation = savesQueued_;
        lock.unlock();
        // Everything queued meanwhile goes in one transaction: one disk sync for a
        // round of saves, however many players it holds.
        std::vector<std::pair<int, Json::Value>> batch(inflightSaves_.begin(),
                                                       inflightSaves_.end());
        const int saved = context_->store.SaveCharacterRecords(batch);
        if (saved != static_cast<int>(batch.size()))
            OutLogA(NetE::kNetLog, "game: saved %d of %d player records", saved,
                    static_cast<int>(batch.size()));
        lock.lock();
        for (auto& [player, record] : inflightSaves_) writtenSaves_[player] = std::move(record);
        inflightSaves_.clear();
        savesCommitted_ = generation;
        saveDone_.notify_all();
    }
    // Wakes whoever waits on saveDone_ as the thread ends, since no further round will do it.
    saverRunning_ = false;
    saveDone_.notify_all();
}

// [SECTION] Time

void CGameServer::Tick() {
    {
        std::lock_guard<std::mutex> lock(gameMutex_);
        // Read under the lock: a tick read before it could be older than the receive
        // times other threads stored meanwhile.
        const uint32_t now = EGetTickCount();
        // The signed difference survives the counter's wrap: then 0xFFFFFFFB and now 5 give 10. A
        // time still ahead gives a negative value, so a closeAt 1000 ms away reads as -1000 and is
        // not yet due.
        auto since = [now](uint32_t then) { return static_cast<int32_t>(now - then); };
        ExpireKept(now);
        // Copied because a drop inside the loop changes bySocket_; a session dropped on another's
        // turn is skipped by its closed flag.
        std::vector<SessionPtr> all;
        all.reserve(bySocket_.size());
        for (auto& [fd, s] : bySocket_) all.push_back(s);
        for (const SessionPtr& s : all) {
            if (s->closed) continue;
            if (s->closeAt != 0 && since(s->closeAt) >= 0) {
                Drop(s, "refused");
                continue;
            }
            if (since(s->lastReceive) > static_cast<int32_t>(kSilenceMs)) {
                Drop(s, "stopped answering");
                continue;
            }
            if (!s->authed && since(s->connectedAt) > static_cast<int32_t>(kAuthWithinMs)) {
                Drop(s, "no authentication");
                continue;
            }
            if (since(s->lastHeartbeat) >= static_cast<int32_t>(kHeartbeatMs)) {
                s->lastHeartbeat = now;
                Json::Value beat(Json::objectValue);
                beat["cmd"] = kHeartbeat;
                beat["sendTime"] = now;
                stats_.heartbeatsSent.fetch_add(1, std::memory_order_relaxed);
                Send(s, std::move(beat));
                if (s->closed) continue;
            }
            if (s->pvp) TickPvp(s, now);
            if (s->mpve) TickGroupBattle(s, now);
            if (s->sides) TickSides(s, now);
            if (s->battle) {
                Outbox out;
                s->battle->Tick(s->record, &s->hand, now, &out);
                SendAll(s, out);
                if (s->battle && s->battle->Over()) FinishBattle(s);
            }
            // The count restarts whether or not a rental changed, and the client hears of it only
            // when one did.
            if (s->authed && since(s->lastRentalCount) >= static_cast<int32_t>(kRentalCountMs)) {
                s->lastRentalCount = now;
                if (shop::CountDownRentals(s->record, NetE::EUnixTime())) {
                    s->dirty = true;
                    Json::Value u = Msg(CLI_PLAYER_UPDATE);
                    u["sheJiao"] = NetE::JMember(s->record, "SheJiao");
                    Send(s, std::move(u));
                    if (s->closed) continue;
                }
            }
            // Changes between two saves are gathered into one: a record altered many times within
            // kSaveEveryMs is queued once.
            if (s->dirty && since(s->lastSave) >= static_cast<int32_t>(kSaveEveryMs)) SaveNow(s);
        }
    }
    AfterLocked();
}

// The timer mutex is released during Tick, so Stop can set the flag while a tick runs; the flag is
// read again before the next wait.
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
