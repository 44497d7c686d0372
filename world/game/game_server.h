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
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/reactor.h"
#include "world/game/commission_handlers.h"
#include "world/game/game_data.h"
#include "world/game/friends_handlers.h"
#include "world/game/game_session.h"
#include "world/game/outcome.h"
#include "world/game/routes.h"
#include "world/game/sect_handlers.h"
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
    // the saver writes each round of saves in one transaction.
    static constexpr uint32_t kSaveEveryMs = 30000;
    // An online player's rentals count down this often; the client hears the times left.
    static constexpr uint32_t kRentalCountMs = 60000;
    static constexpr int kChatMax = 120;  // characters of one chat line
    static constexpr int kTasksMax = 10;
    static constexpr int kSearchMax = 30;     // players one search lists
    static constexpr int kPkLevelSpace = 10;  // players further apart in level do not fight
    // A dropped player's map, position and battle wait this long for a reconnection.
    static constexpr uint32_t kKeepMs = 60000;
    // The reason Drop is given when a new log-in takes the connection's place.
    static constexpr const char* kReplacedWhy = "replaced by a new log-in";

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

    // Every family's routes (world/game/routes.cpp lists the families), and the route
    // of one command among them: null when no family serves it.
    static const std::vector<RouteFamily>& Families();
    static const Route* FindRoute(int cmd);

    // Reactor entry points (public for the C callbacks).
    void OnAccept(_tagEIOEVENT* event);
    void OnReceive(_tagEIOEVENT* event);

private:
    // Harnesses that drive the dispatch without a network (fuzz/fuzz_world_dispatch.cpp).
    friend struct GameServerProbe;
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
    // Write-through (game_write_through.cpp): the records of the dirty sessions whose
    // messages are about to go out are queued under the game lock, and the answers
    // wait until the saver has committed them, so what a player was told survives a crash.
    uint64_t QueueAnswered(const std::vector<SessionPtr>& sessions);
    void WaitCommitted(uint64_t generation);

    // Keeping a dropped player's place (session_keep.cpp): a session dropped while on a
    // map or in a battle of its own is kept, off the map's list and unticked, for kKeepMs;
    // a reconnection within it takes the place over, anything else lets it go.
    // True when Drop kept the session (it then leaves only what others wait on).
    bool KeepDropped(const SessionPtr& s, const char* why);
    // Moves a kept place of the player to `s` for a reconnection (true: it was on a map,
    // which `s` joins once answered); any other log-in forgets the place.
    bool TakeKept(int playerId, bool reconnect, const SessionPtr& s);
    // Lets the kept place go: the map's players hear the player left.
    void ForgetKept(int playerId);
    void ExpireKept(uint32_t now);
    struct KeptPlace {
        SessionPtr session;
        uint32_t keptAt = 0;
        bool onMap = false;
    };
    std::unordered_map<int, KeptPlace> kept_;  // guarded by gameMutex_, by player id
    bool keepStopping_ = false;                // guarded by gameMutex_: Stop keeps nothing

    // The game (game_handlers.cpp and the families' <family>_handlers.cpp), all under
    // gameMutex_.
    // The store's answer to an authentication message, found before the game lock is
    // taken (it reads the store).
    struct AuthCheck {
        int result = -1;  // a GameAuthResult; -1: not checked
        CharacterRow role;
        AccountRow account;  // its krocoin balance
    };
    AuthCheck CheckAuth(const Json::Value& message);
    // The authentication and heartbeats, then the command's route.
    void Dispatch(const SessionPtr& s, const Json::Value& message, AuthCheck* auth);
    // Carries out what a pure route decided for the sender `s`.
    void Apply(const SessionPtr& s, Outcome o);

    // Route rows for member handlers: {code, Call<&CGameServer::HandleX>}, or
    // CallBare for a handler that reads nothing of the message.
    template <void (CGameServer::*F)(const SessionPtr&, const Json::Value&)>
    static void Call(CGameServer& g, const SessionPtr& s, const Json::Value& m) {
        (g.*F)(s, m);
    }
    template <void (CGameServer::*F)(const SessionPtr&)>
    static void CallBare(CGameServer& g, const SessionPtr& s, const Json::Value&) {
        (g.*F)(s);
    }
    // The families' route tables, each in its family's file.
    static std::vector<Route> RoomRoutes();    // game_handlers.cpp
    static std::vector<Route> ChatRoutes();    // chat_handlers.cpp
    static std::vector<Route> MapRoutes();     // map_handlers.cpp
    static std::vector<Route> BattleRoutes();  // battle_handlers.cpp
    static std::vector<Route> PvpRoutes();     // pvp_handlers.cpp
    static std::vector<Route> ItemRoutes();    // item_handlers.cpp
    static std::vector<Route> TaskRoutes();    // task_handlers.cpp
    static std::vector<Route> GroupRoutes();   // group_handlers.cpp
    static std::vector<Route> TravelRoutes();  // travel_handlers.cpp
    static std::vector<Route> ShopRoutes();    // shop_handlers.cpp
    void HandleBuyItem(const SessionPtr& s, const Json::Value& m);
    // The commission market and the krocoin transfer (commission_handlers.cpp): each
    // answered change is in the store, with every record it touched, before the answer.
    // The market's listings and the flash sales' counts, read from the store at start.
    void LoadShopState();
    void HandleCommissionFind(const SessionPtr& s, const Json::Value& m);
    void HandleCommissionSell(const SessionPtr& s, const Json::Value& m);
    void HandleCommissionBuy(const SessionPtr& s, const Json::Value& m);
    void HandleCommissionCancel(const SessionPtr& s, const Json::Value& m);
    void HandleConverKROCoin(const SessionPtr& s, const Json::Value& m);
    // The flash sales with their stock (shop_handlers.cpp), a purchase stored with the
    // count it took.
    void HandleFlashSaleList(const SessionPtr& s, const Json::Value& m);
    void HandleFlashSaleEnter(const SessionPtr& s, const Json::Value& m);
    // Runs `write`, a store transaction saving `records` (player id, record), while no
    // round of saves is being written, and keeps the saver's copies in step with it, so
    // that no older copy lands after it. False when `write` failed.
    bool CommitRecords(const std::vector<std::pair<int, Json::Value>>& records,
                       const std::function<bool()>& write);
    // A player's newest record: the online session's (in *online), else what this server
    // saved last, else the store's. False when the player is unknown.
    bool RecordOf(int playerId, SessionPtr* online, Json::Value* record);
    // A session's record replaced by one just stored (nothing to save any more).
    void Settle(const SessionPtr& s, Json::Value record);
    static std::vector<Route> FriendRoutes();  // friends_handlers.cpp
    static std::vector<Route> DungeonRoutes();  // dungeon_handlers.cpp
    static std::vector<Route> ArenaRoutes();    // arena_handlers.cpp
    static std::vector<Route> SectRoutes();    // sect_handlers.cpp
    static std::vector<Route> ExchangeRoutes();  // exchange_handlers.cpp
    static std::vector<Route> RankingRoutes();   // board_handlers.cpp

    void HandleAuth(const SessionPtr& s, const Json::Value& m, AuthCheck* auth);
    void HandleQuitRoom(const SessionPtr& s);
    void HandleChatPublic(const SessionPtr& s, const Json::Value& m);
    void HandleChatPrivate(const SessionPtr& s, const Json::Value& m);
    void HandleMapChat(const SessionPtr& s, const Json::Value& m);
    void HandleShiMenChat(const SessionPtr& s, const Json::Value& m);
    void HandleJoinMap(const SessionPtr& s);
    void HandleMove(const SessionPtr& s, const Json::Value& m);
    void HandleTransmit(const SessionPtr& s);
    void HandleAttackMonsters(const SessionPtr& s);
    void HandleAttack(const SessionPtr& s, const Json::Value& m);
    void HandleResumeHp(const SessionPtr& s, const Json::Value& m);
    void HandleResumeTiLi(const SessionPtr& s, const Json::Value& m);
    void HandleUseItem(const SessionPtr& s, const Json::Value& m);
    void HandleOpenAi(const SessionPtr& s);
    void HandleTianGangQi(const SessionPtr& s);
    void HandleRequestTask(const SessionPtr& s, const Json::Value& m);
    void HandleCompleteTask(const SessionPtr& s, const Json::Value& m);
    void HandleRemoveTask(const SessionPtr& s, const Json::Value& m);
    void HandleSignUp(const SessionPtr& s, int cmd);
    void HandleSearchNpc(const SessionPtr& s);
    // Paid travel (travel_handlers.cpp).
    std::vector<const MapLayout*> TravelPlaces() const;
    void HandleTravelList(const SessionPtr& s);
    void HandleTravel(const SessionPtr& s, const Json::Value& m);
    void HandleSearchPlayers(const SessionPtr& s);
    void HandlePk(const SessionPtr& s, const Json::Value& m);
    // The two players of a fight, lent to it for one call; false when one is gone.
    bool PvpFighters(const CPvpBattle& battle, SessionPtr sessions[2],
                     CPvpBattle::Fighter fighters[2]);
    void SendPvp(SessionPtr sessions[2], const CPvpBattle::Outbox& out);
    // Pays and tells both players once the fight is over, and ends it for both.
    void FinishPvp(SessionPtr sessions[2]);
    // The player leaves the fight they are in (they lose it).
    void LeavePvp(const SessionPtr& s);
    void TickPvp(const SessionPtr& s, uint32_t now);
    // A chat line of the length allowed.
    static bool ValidChat(const Json::Value& mess);
    // A chat line of the length allowed from a player whose chat ban is over.
    static bool MayChat(const SessionPtr& s, const Json::Value& mess);
    // The line others hear: the typed text with its forbidden words masked.
    std::string ChatLine(const Json::Value& mess) const { return data_.Masked(mess.asString()); }
    // Dungeons and arenas (dungeon_handlers.cpp, arena_handlers.cpp): the joins, which a
    // map join or a fight follows, and the arena found, which names the stake's items.
    void HandleJionFuBen(const SessionPtr& s, const Json::Value& m);
    void HandleCreateLeiTai(const SessionPtr& s, const Json::Value& m);
    void HandleSearchLeiTai(const SessionPtr& s);
    // The arenas kept in the records of the players on the session's map, open again.
    void RestoreLeiTaiOnMap(const SessionPtr& s);
    void HandleJionLeiTai(const SessionPtr& s, const Json::Value& m);
    // Sects (sect_handlers.cpp): the answer on the book, the changed sects stored before
    // it goes out.
    void HandleSect(const SessionPtr& s, const Json::Value& m);
    // The exchange (exchange_handlers.cpp): an offer forwarded, and its answer carried out.
    void HandleSwitchOffer(const SessionPtr& s, const Json::Value& m);
    void HandleSwitchEnter(const SessionPtr& s, const Json::Value& m);
    // The rankings (board_handlers.cpp), of the players on the server.
    void HandleTopList(const SessionPtr& s, const Json::Value& m);
    void HandleZbList(const SessionPtr& s, const Json::Value& m);
    // Groups (group_handlers.cpp).
    void HandleCreateGroup(const SessionPtr& s, const Json::Value& m);
    void HandleJoinGroup(const SessionPtr& s, const Json::Value& m);
    void HandleSearchGroups(const SessionPtr& s);
    void HandleGroupChat(const SessionPtr& s, const Json::Value& m);
    // The player leaves their group; a leader leaving ends it for everyone.
    void LeaveGroup(const SessionPtr& s);
    Json::Value MemberInfo(const SessionPtr& s) const;
    // The leader removes a member (group_handlers.cpp).
    void HandleRemoveGroupPlayer(const SessionPtr& s, const Json::Value& m);
    // Friends, profiles, proposals, the administrators' ban (friends_handlers.cpp).
    bool PeerOf(int playerId, friends::Peer* peer);
    void RunWithPeer(const SessionPtr& s, const Json::Value& m,
                     void (*decide)(const Json::Value&, Sender&, const friends::Peer*, Outcome*));
    void HandleAddFriend(const SessionPtr& s, const Json::Value& m);
    void HandleViewPlayer(const SessionPtr& s, const Json::Value& m);
    void HandleProposal(const SessionPtr& s, const Json::Value& m);
    void HandleProposalAnswer(const SessionPtr& s, const Json::Value& m);
    void HandleGmKill(const SessionPtr& s, const Json::Value& m);
    // A numbered chat line's writer, for reports.
    void RememberLine(uint64_t count, const SessionPtr& s);
    void HandleReport(const SessionPtr& s, const Json::Value& m);
    // The partner named by the player's record, online and naming them back; null else.
    SessionPtr OnlinePartner(const SessionPtr& s);
    void HandleCoupleTraining(const SessionPtr& s);
    void HandleCoupleQuery(const SessionPtr& s, const Json::Value& m);
    void HandleCoupleAnswer(const SessionPtr& s, const Json::Value& m);
    std::vector<SessionPtr> GroupSessions(int groupId);
    static bool InBattle(const SessionPtr& s) {
        return s->battle || s->pvp || s->mpve || s->sides;
    }
    void LeaveMap(const SessionPtr& s);
    // Off the map's member list without telling the others (a reconnection moves on).
    void LeaveMapQuietly(const SessionPtr& s);
    void FinishBattle(const SessionPtr& s);
    // Pays a finished battle against monsters to the player and tells them.
    void PayOutcome(const SessionPtr& s, const BattleOutcome& o, int bossId);
    // The group's battle (group_handlers.cpp): the members on the player's position who are
    // free to fight join it; false when the player stands alone (a battle of their own).
    bool StartGroupBattle(const SessionPtr& s, const MapSpot& spot);
    // The members of a group battle lent to it for one call (a member gone lends nothing).
    void GroupFighters(const CGroupBattle& battle, std::vector<SessionPtr>* sessions,
                       CGroupBattle::Fighters* fighters);
    void SendGroupBattle(const std::vector<SessionPtr>& sessions, const CGroupBattle::Outbox& out);
    void FinishGroupBattle(const std::vector<SessionPtr>& sessions);
    void LeaveGroupBattle(const SessionPtr& s);
    void TickGroupBattle(const SessionPtr& s, uint32_t now);
    // Battles of several groups a side (sides_handlers.cpp): a leader's challenge of
    // another group, answered with `CLI_RPG_PK`; a group at a boss's lair, false when
    // the player stands alone there.
    void StartGroupPk(const SessionPtr& s, const SessionPtr& target);
    bool StartBandBattle(const SessionPtr& s, const MapSpot& spot);
    // The members of a group free to fight, on the leader's map.
    std::vector<SessionPtr> FreeMembers(const SessionPtr& leader, int groupId);
    // The `seats` players of a battle of several (`playerIdOf` a seat) lent to it for one
    // call: the session of each one still in it (`fights` tells), nothing for the others.
    void LendSeats(int seats, const std::function<int(int)>& playerIdOf,
                   const std::function<bool(const CGameSession&)>& fights,
                   std::vector<SessionPtr>* sessions, std::vector<BattleFighter>* fighters);
    void SendSeats(const std::vector<SessionPtr>& sessions, const BattleOutbox& out);
    // Whether `s` plays the battle's clock: the first seat still taken does, so a turn
    // is played once a tick.
    static bool PlaysClock(const std::vector<SessionPtr>& sessions, const SessionPtr& s);
    // A battle of several seats as the server drives it: its seats lent for one call,
    // whether it is over, and its end carried out.
    struct SeatedBattle {
        std::function<void(std::vector<SessionPtr>*, std::vector<BattleFighter>*)> lend;
        std::function<bool()> over;
        std::function<void(const std::vector<SessionPtr>&)> finish;
    };
    SeatedBattle Seated(const std::shared_ptr<CGroupBattle>& fight);
    SeatedBattle Seated(const std::shared_ptr<CSidesBattle>& fight);
    // Lends the seats, lets `play` move the battle on (false: nothing happened), sends
    // what it says to the seats and ends it once over. With a `clock`, only when that
    // session plays the battle's clock.
    void Drive(const SeatedBattle& battle, const SessionPtr& clock,
               const std::function<bool(std::vector<BattleFighter>&, BattleOutbox*)>& play);
    void SidesFighters(const CSidesBattle& battle, std::vector<SessionPtr>* sessions,
                       CSidesBattle::Fighters* fighters);
    void AttackSides(const SessionPtr& s, const Json::Value& m);
    void FinishSides(const std::vector<SessionPtr>& sessions);
    void LeaveSides(const SessionPtr& s);
    void TickSides(const SessionPtr& s, uint32_t now);
    // The end of a fight between players told to one of them, their record saved.
    void SendFightResult(const SessionPtr& p, bool win, int gold);
    void CarryBackBeaten(Json::Value& record);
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
    // The key of a map in mapMembers_.
    static int64_t MapKey(int big, int small) {
        return (static_cast<int64_t>(big) << 32) | static_cast<uint32_t>(small);
    }
    // The key of the map a session stands on: each dungeon's copy of a map has its own.
    static int64_t MapKeyOf(const CGameSession& s) {
        return MapKey(s.bigMap, s.smallMap) ^ (static_cast<int64_t>(s.fuBenId) << 40);
    }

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
    // The groups, by their leader's player id.
    struct Group {
        std::vector<int> members;  // player ids, the leader first
        int maxNum = 5;
        int junTuanLimit = 5;  // the most legion pets a member may bring
    };
    std::unordered_map<int, Group> groups_;  // guarded by gameMutex_
    // The proposals awaiting an answer, by the player asked.
    struct Proposal {
        int from = 0;
        int ring = 0;
    };
    std::unordered_map<int, Proposal> proposals_;  // guarded by gameMutex_
    // A couple's pet exchange or altar awaiting the partner's answer, by the partner.
    struct CoupleRequest {
        int from = 0;
        int flag = 0;
        bool altar = false;
    };
    std::unordered_map<int, CoupleRequest> coupleRequests_;  // guarded by gameMutex_
    uint32_t coupleFlag_ = 0;                                // guarded by gameMutex_
    // The writers of the latest numbered chat lines, by number.
    struct LineWriter {
        int playerId = 0;
        std::string name;
    };
    std::map<uint64_t, LineWriter> reportable_;  // guarded by gameMutex_
    CSectBook sects_;                        // guarded by gameMutex_
    commission::CMarket market_;             // guarded by gameMutex_
    std::map<std::string, int> flashSold_;   // guarded by gameMutex_: by sale id
    bool sectsLoaded_ = false;               // guarded by gameMutex_
    uint32_t nextId_ = 1;                    // guarded by gameMutex_
    uint64_t chatCount_ = 0;                 // guarded by gameMutex_
    std::mt19937 rng_;                       // guarded by gameMutex_
    // Records to save, the latest per player, written by one saver thread so that the
    // store's disk writes hold up neither the reactor threads nor the game lock.
    // Lock order: gameMutex_, then saveMutex_.
    std::mutex saveMutex_;
    std::condition_variable saveWake_;
    std::unordered_map<int, Json::Value> pendingSaves_;   // guarded by saveMutex_
    std::unordered_map<int, Json::Value> inflightSaves_;  // guarded by saveMutex_
    std::unordered_map<int, Json::Value> writtenSaves_;   // guarded by saveMutex_
    bool saverStopping_ = false;                          // guarded by saveMutex_
    uint64_t savesQueued_ = 0;     // guarded by saveMutex_: rounds of QueueSave so far
    uint64_t savesCommitted_ = 0;  // guarded by saveMutex_: the saver has written up to it
    bool saverRunning_ = false;    // guarded by saveMutex_
    std::condition_variable saveDone_;
    std::thread saver_;

    std::thread timer_;
    std::mutex timerMutex_;
    std::condition_variable timerWake_;
    bool stopping_ = false;  // guarded by timerMutex_
    bool started_ = false;
};

}  // namespace vesk::world::game
