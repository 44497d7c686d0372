// The game server: one listening socket on the world's loopback address, served by a
// reactor of its own (so a client in the same process keeps the process reactor), one
// CGameSession per connection, heartbeats, and the game itself (maps, battles,
// chat, items, tasks) over the player records of the world's store. Start and Stop
// from the thread that starts the world; everything else runs on the reactor threads
// and the server's timer thread under the game lock.
#pragma once

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/reactor.h"
#include "world/game/game_data.h"
#include "world/game/game_session.h"
#include "world/world_module.h"
#include "world/world_store.h"

namespace vesk::world::game {

struct GameServerOptions {
    std::string resDir;  // the data file folder; empty: the build's
    int reactorThreads = 4;
    bool timerThread = true;  // tests that drive the clock may run Tick themselves
    uint32_t seed = 0;        // 0: a random seed for the battles' dice
};

// Counters for logs and the benchmark; read with relaxed loads from any thread.
struct GameServerStats {
    std::atomic<uint64_t> accepted{0};
    std::atomic<uint64_t> messagesIn{0};
    std::atomic<uint64_t> messagesOut{0};
    std::atomic<uint64_t> heartbeatsSent{0};
    std::atomic<uint64_t> heartbeatsAnswered{0};
    std::atomic<uint64_t> dropped{0};  // connections the server closed on a fault or silence
};

class CGameServer : public CWorldModule {
public:
    static constexpr uint32_t kHeartbeatMs = 5000;
    // A client that has sent nothing for this long has stopped answering heartbeats.
    static constexpr uint32_t kSilenceMs = 30000;
    static constexpr uint32_t kAuthWithinMs = 30000;
    // A changed record reaches the store this soon, and at once when the player leaves;
    // the store writes to disk on every save, so saves are spread out.
    static constexpr uint32_t kSaveEveryMs = 30000;
    static constexpr int kChatMax = 120;  // characters of one chat line
    static constexpr int kTasksMax = 10;

    explicit CGameServer(GameServerOptions options = {});
    ~CGameServer() override;

    const char* Name() const override { return "game server"; }
    bool Start(WorldContext& context, std::string* error) override;
    void Stop() override;

    // The port it listens on (the settings' game port, or the one the system chose).
    int port() const { return port_; }
    int SessionCount();
    const GameServerStats& stats() const { return stats_; }
    const CGameData& data() const { return data_; }

    // Heartbeats, silence, battle clocks and saving, at the current tick. The timer
    // thread calls it; tests that drive the clock call it after advancing it.
    void Tick();

    // Reactor entry points (public for the C callbacks).
    void OnAccept(_tagEIOEVENT* event);
    void OnReceive(_tagEIOEVENT* event);

private:
    using SessionPtr = std::shared_ptr<CGameSession>;
    using Outbox = std::vector<Json::Value>;

    // Network (game_server.cpp).
    bool Listen(const std::string& address, int port, std::string* error);
    bool PostReceive(const SessionPtr& s);
    // Queues a message for the session (under the game lock); AfterLocked sends it.
    void Send(const SessionPtr& s, Json::Value message);
    void SendAll(const SessionPtr& s, const Outbox& messages);
    // Marks a session to be closed (under the game lock); the socket is closed once
    // the lock is released, by FinishCloses.
    void Drop(SessionPtr s, const char* why);  // by value: it erases the maps it may come from
    void FinishCloses();
    // Writes the queued messages and closes the dropped sessions; called without the
    // game lock after every section that held it.
    void AfterLocked();
    // True when it dropped a session (whose leaving queued more messages).
    bool FlushSends();
    // Queues the session's record for the saver thread (under the game lock).
    void SaveNow(const SessionPtr& s);
    void QueueSave(int playerId, const Json::Value& record);
    // The record this server last gave the saver for the player (queued, being
    // written or written); false when it never saved one, so the store is current.
    bool LastSavedRecord(int playerId, Json::Value* out);
    void SaverLoop();
    void TimerLoop();

    // The game (game_handlers.cpp), all under gameMutex_.
    // The store's answer to an authentication message, found before the game lock is
    // taken (it reads the store).
    struct AuthCheck {
        int result = -1;  // a GameAuthResult; -1: not checked
        CharacterRow role;
        AccountRow account;  // its krocoin balance
    };
    AuthCheck CheckAuth(const Json::Value& message);
    void Dispatch(const SessionPtr& s, const Json::Value& message, AuthCheck* auth);
    void HandleAuth(const SessionPtr& s, const Json::Value& m, AuthCheck* auth);
    void HandleQuitRoom(const SessionPtr& s);
    void HandleChatPublic(const SessionPtr& s, const Json::Value& m);
    void HandleChatPrivate(const SessionPtr& s, const Json::Value& m);
    void HandleMapChat(const SessionPtr& s, const Json::Value& m);
    void HandleJoinMap(const SessionPtr& s);
    void HandleMove(const SessionPtr& s, const Json::Value& m);
    void HandleTransmit(const SessionPtr& s);
    void HandleAttackMonsters(const SessionPtr& s);
    void HandleAttack(const SessionPtr& s, const Json::Value& m);
    void HandleResumeHp(const SessionPtr& s, const Json::Value& m);
    void HandleResumeTiLi(const SessionPtr& s, const Json::Value& m);
    void HandleOpenAi(const SessionPtr& s);
    void HandleTianGangQi(const SessionPtr& s);
    void HandleRequestTask(const SessionPtr& s, const Json::Value& m);
    void HandleCompleteTask(const SessionPtr& s, const Json::Value& m);
    void HandleRemoveTask(const SessionPtr& s, const Json::Value& m);
    void HandleSignUp(const SessionPtr& s, int cmd);
    void HandleSearchNpc(const SessionPtr& s);
    void LeaveMap(const SessionPtr& s);
    // Off the map's member list without telling the others (a reconnection moves on).
    void LeaveMapQuietly(const SessionPtr& s);
    void FinishBattle(const SessionPtr& s);
    const MapSpot* SpotOf(const SessionPtr& s) const;
    void SendPlayerUpdate(const SessionPtr& s);
    void SendPets(const SessionPtr& s);
    void SendGold(const SessionPtr& s);
    void SendBossNews(const SessionPtr& s);
    void Broadcast(int type, const std::string& text);
    void AddItem(Json::Value& record, int itemid, int count);
    // Takes one item of the range (itemid 0: the first held) and answers its id, 0 for none.
    int TakeItem(Json::Value& record, int itemid, bool (*inRange)(int));
    std::vector<SessionPtr> OnSameMap(const SessionPtr& s);

    GameServerOptions options_;
    CGameData data_;
    WorldContext* context_ = nullptr;
    std::unique_ptr<CIOReactor> reactor_;
    int listen_ = -1;
    int port_ = 0;
    GameServerStats stats_;

    // The game lock: sessions, players and every session's game state. Lock order:
    // gameMutex_, then a session's sendMutex, then the reactor's own locks.
    std::mutex gameMutex_;
    std::unordered_map<int, SessionPtr> bySocket_;  // guarded by gameMutex_
    std::unordered_map<int, SessionPtr> byPlayer_;  // guarded by gameMutex_
    std::vector<SessionPtr> closing_;               // guarded by gameMutex_
    std::vector<SessionPtr> flush_;                 // guarded by gameMutex_
    // The players on each map (key: big map << 32 | small map).
    std::unordered_map<int64_t, std::unordered_map<int, SessionPtr>> mapMembers_;  // gameMutex_
    uint32_t nextId_ = 1;     // guarded by gameMutex_
    uint64_t chatCount_ = 0;  // guarded by gameMutex_
    std::mt19937 rng_;        // guarded by gameMutex_
    // Records to save, the latest per player, written by one saver thread so that the
    // store's disk writes hold up neither the reactor threads nor the game lock.
    // Lock order: gameMutex_, then saveMutex_.
    std::mutex saveMutex_;
    std::condition_variable saveWake_;
    std::unordered_map<int, Json::Value> pendingSaves_;   // guarded by saveMutex_
    std::unordered_map<int, Json::Value> inflightSaves_;  // guarded by saveMutex_
    std::unordered_map<int, Json::Value> writtenSaves_;   // guarded by saveMutex_
    bool saverStopping_ = false;                          // guarded by saveMutex_
    std::thread saver_;

    std::thread timer_;
    std::mutex timerMutex_;
    std::condition_variable timerWake_;
    bool stopping_ = false;  // guarded by timerMutex_
    bool started_ = false;
};

}  // namespace vesk::world::game
