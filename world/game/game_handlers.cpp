// The game server's dispatch by routes, the authentication, the rooms, and the
// messages several families send (the player's values, pets and gold). Every handler
// runs under the game lock; a request that does not fit the player's state is refused
// with the "result" the client speaks, or ignored where the client expects no answer.
// The families' handlers live in world/game/<family>_handlers.cpp.
#include <algorithm>
#include <utility>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "world/game/arena_handlers.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/outcome.h"
#include "world/game/player_record.h"
#include "world/game/routes.h"
#include "world/game/shop_handlers.h"
#include "world/game_auth.h"
#include "world/world_store.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

// A record from the store in the shape the game relies on, whatever it held.
void Normalise(Json::Value& r) {
    if (!r.isObject()) r = Json::Value(Json::objectValue);
    for (const char* key : {"Items", "Tasks", "Pets"}) {
        if (!r[key].isArray()) r[key] = Json::Value(Json::arrayValue);
    }
    if (r["Pets"].empty()) {
        Json::Value pet(Json::objectValue);
        pet["petid"] = 0;
        r["Pets"].append(pet);
    }
    for (const char* key : {"Maps", "SheJiao"}) {
        if (!r[key].isObject()) r[key] = Json::Value(Json::objectValue);
    }
    Json::Value& maps = r["Maps"];
    if (!maps["junTuan"].isArray() || maps["junTuan"].empty()) {
        maps["junTuan"] = Json::Value(Json::arrayValue);
        maps["junTuan"].append(0);
    }
    for (const char* key : {"bigMap", "smallMap", "pos"}) {
        if (!maps[key].isInt()) maps[key] = 0;
    }
}

// Lobby card rooms are not played in this world: joining or asking for one is refused.
void RefuseRoom(const Json::Value& msg, Sender& /*sender*/, Outcome* out) {
    out->replies.push_back(Result(JInt(msg, "cmd"), 1));
}

void ChickNum(const Json::Value& msg, Sender& sender, Outcome* out) {
    const int state = JInt(msg, "state") ? 1 : 0;
    sender.record["SheJiao"]["chickNum"] = state;
    out->dirty = true;
    Json::Value r = Msg(CLI_CHICK_NUM);
    r["state"] = state;
    out->replies.push_back(std::move(r));
}

}  // namespace

// [SECTION] Dispatch

void CGameServer::Dispatch(const SessionPtr& s, const Json::Value& m, AuthCheck* auth) {
    const Json::Value& cmdValue = JMember(m, "cmd");
    if (!m.isObject() || !cmdValue.isInt()) {
        OutLogA(NetE::kNetLog, "game: dropping %s (player %d): a message without a command",
                s->peer.c_str(), s->playerId);
        Drop(s, "garbage");
        return;
    }
    const int cmd = cmdValue.asInt();
    if (cmd == kHeartbeat) {
        stats_.heartbeatsAnswered.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (cmd == CLI_AUTH) return HandleAuth(s, m, auth);
    if (!s->authed) {
        // Nothing but the authentication is taken from an unknown sender.
        OutLogA(NetE::kNetLog, "game: dropping %s: command %d before authentication",
                s->peer.c_str(), cmd);
        Drop(s, "not authenticated");
        return;
    }
    if (s->closeAt != 0) return;
    // Commands of panels this world does not serve yet get no answer.
    const Route* route = FindRoute(cmd);
    if (!route) return;
    if (route->server) return route->server(*this, s, m);
    Outcome o;
    Sender sender{s->record, s->name, s->playerId, NetE::EUnixTime(), rng_, &data_};
    route->pure(m, sender, &o);
    Apply(s, std::move(o));
}

void CGameServer::Apply(const SessionPtr& s, Outcome o) {
    if (o.dirty) s->dirty = true;
    for (auto& r : o.replies) Send(s, std::move(r));
    for (auto& [playerId, message] : o.toPlayers) {
        auto it = byPlayer_.find(playerId);
        if (it != byPlayer_.end() && !it->second->closed) Send(it->second, std::move(message));
    }
    if (o.broadcast.isNull()) return;
    std::vector<SessionPtr> reached;  // Send may drop a session: collect first
    for (auto& [player, other] : byPlayer_) {
        if (BroadcastReaches(o, other->record)) reached.push_back(other);
    }
    for (const SessionPtr& other : reached) Send(other, o.broadcast);
}

std::vector<Route> CGameServer::RoomRoutes() {
    return {
        {CLI_JOIN_ROOM, RefuseRoom},
        {CLI_REQUEST_ROOM, RefuseRoom},
        {CLI_QUIT_ROOM, CallBare<&CGameServer::HandleQuitRoom>},
        {CLI_CHICK_NUM, ChickNum},
    };
}

// [SECTION] Authentication and rooms

CGameServer::AuthCheck CGameServer::CheckAuth(const Json::Value& m) {
    AuthCheck check;
    check.result = static_cast<int>(
        CheckGameAuth(context_->signer, context_->store, m, NetE::EUnixTime(), &check.role));
    if (check.result == static_cast<int>(GameAuthResult::kOk))
        context_->store.FindAccountById(check.role.accountId, &check.account);
    return check;
}

void CGameServer::HandleAuth(const SessionPtr& s, const Json::Value& m, AuthCheck* auth) {
    if (s->authed) return;  // one authentication per connection
    if (auth->result < 0) *auth = CheckAuth(m);
    if (auth->result != static_cast<int>(GameAuthResult::kOk)) {
        OutLogA(NetE::kNetLog, "game: refused the authentication of %s (account %d): %d",
                s->peer.c_str(), JInt(m, "accountId"), auth->result);
        Send(s, Result(CLI_AUTH, 1));
        // The refusal goes out before the connection is closed.
        s->closeAt = EGetTickCount() + 1000;
        if (s->closeAt == 0) s->closeAt = 1;
        return;
    }
    CharacterRow& role = auth->role;
    // A new log-in of the same player replaces the older connection. A reconnection
    // after silence goes on where the old connection was: on its map, in its battle.
    const bool reconnect = JInt(m, "reconnect") > 0;
    bool carriedMap = TakeKept(role.id, reconnect, s);
    auto old = byPlayer_.find(role.id);
    if (old != byPlayer_.end() && old->second != s) {
        SessionPtr was = old->second;
        if (reconnect && was->onMap) {
            LeaveMapQuietly(was);
            carriedMap = true;
            s->bigMap = was->bigMap;
            s->smallMap = was->smallMap;
            s->hand = was->hand;
            s->battle = std::move(was->battle);
            s->pvp = std::move(was->pvp);
            s->groupId = was->groupId;
            s->mpve = std::move(was->mpve);
            s->sides = std::move(was->sides);
            was->groupId = 0;  // the group goes on with the new connection
            s->autoPlay = was->autoPlay;
        }
        if (reconnect) {
            s->pendingMap = was->pendingMap;
            s->pendingBig = was->pendingBig, s->pendingSmall = was->pendingSmall;
            s->pendingPos = was->pendingPos;
            s->kaoJiSigned = was->kaoJiSigned;
        }
        Drop(was, kReplacedWhy);
    }
    // What this server saved last for the player is newer than what the store held
    // when the signature was checked (the save may still be on its way), so the store
    // is never read under the game lock.
    Json::Value saved;
    if (LastSavedRecord(role.id, &saved)) role.record = std::move(saved);

    s->authed = true;
    s->playerId = role.id;
    s->accountId = role.accountId;
    s->name = role.name;
    s->sex = role.sex;
    s->record = std::move(role.record);
    Normalise(s->record);
    if (shop::CountDownRentals(s->record, NetE::EUnixTime())) s->dirty = true;
    s->lastSave = s->lastRentalCount = EGetTickCount();
    byPlayer_[s->playerId] = s;
    context_->online.fetch_add(1);

    Json::Value r = Result(CLI_AUTH, 0);
    r["reconnect"] = JInt(m, "reconnect") > 0 ? 1 : 0;
    r["petid"] = 0;
    Json::Value& pet = s->record["Pets"][0];
    if (JInt(pet, "petid") <= 0) {
        // A new role's first pet.
        const int petid = data_.FirstPetId();
        const Json::Value& row = data_.Pet(petid);
        pet = Json::Value(Json::objectValue);
        pet["petid"] = petid;
        pet["name"] = JString(row, "name");
        for (const char* key : {"hp", "tiLi", "xiJin", "teShu"}) pet[key] = JInt(row, key);
        pet["lev"] = 1;
        pet["expe"] = 0;
        s->record["Maps"]["junTuan"][0] = 0;
        r["petid"] = petid;
        s->dirty = true;  // lost with a crash, the next log-in gives the pet again
    }
    r["shengDouShi"] = JInt(JMember(s->record, "Maps"), "shengDouShi");
    Send(s, std::move(r));
    if (carriedMap) {
        s->onMap = true;
        mapMembers_[MapKeyOf(*s)][s->playerId] = s;
    }
    // The client's copy of the record came from the account service, which may have
    // read the store before this server's last save: the server's values follow.
    // The game's krocoin is the record's; the account's own travels apart (the transfer
    // between them answers both).
    SendGold(s);
    Send(s, KROCoinUpdate(s->record));
    SendPlayerUpdate(s);
    SendPets(s);
    OutLogA(NetE::kNetLog, "game: player %d signed in from %s", s->playerId, s->peer.c_str());
}

void CGameServer::HandleQuitRoom(const SessionPtr& s) {
    if (s->onMap) LeaveMap(s);
    Json::Value r = Msg(CLI_QUIT_ROOM);
    r["playerId"] = s->playerId;
    Send(s, std::move(r));
}

std::vector<CGameServer::SessionPtr> CGameServer::OnSameMap(const SessionPtr& s) {
    std::vector<SessionPtr> out;
    auto it = mapMembers_.find(MapKeyOf(*s));
    if (it == mapMembers_.end()) return out;
    for (auto& [player, other] : it->second) {
        if (other != s && !other->closed) out.push_back(other);
    }
    return out;
}

void CGameServer::LeaveMapQuietly(const SessionPtr& s) {
    s->onMap = false;
    auto members = mapMembers_.find(MapKeyOf(*s));
    if (members != mapMembers_.end()) {
        auto it = members->second.find(s->playerId);
        if (it != members->second.end() && it->second == s) members->second.erase(it);
        if (members->second.empty()) mapMembers_.erase(members);
    }
}

void CGameServer::LeaveMap(const SessionPtr& s) {
    LeaveMapQuietly(s);
    s->battle.reset();  // a battle left unfinished is simply over
    LeavePvp(s);        // a fight with a player is lost
    LeaveGroupBattle(s);
    LeaveSides(s);
    Json::Value gone = Msg(CLI_QUIT_ROOM);
    gone["playerId"] = s->playerId;
    for (const SessionPtr& other : OnSameMap(s)) Send(other, gone);
    s->dirty = true;
}

// [SECTION] Maps

const MapSpot* CGameServer::SpotOf(const SessionPtr& s) const {
    const MapLayout* map = data_.Map(s->bigMap, s->smallMap);
    const int pos = JInt(JMember(s->record, "Maps"), "pos");
    if (!map || pos < 0 || pos >= static_cast<int>(map->spots.size())) return nullptr;
    return &map->spots[pos];
}

void CGameServer::SendPlayerUpdate(const SessionPtr& s) {
    const Json::Value& r = s->record;
    Json::Value u = Msg(CLI_PLAYER_UPDATE);
    u["expe"] = JInt(r, "Expe");
    u["lev"] = JInt(r, "Lev", 1);
    u["VIPLev"] = JInt(r, "VIPLev");
    u["VIPDate"] = NetE::JUInt(JMember(r, "VIPDate"));
    u["activityPoint"] = JInt(r, "ActivityPoint");
    for (const char* key :
         {"playerWinCount", "winScoreCount", "maxWinScore", "playerScore", "escapeCount"})
        u[key] = JInt(r, key);
    u["items"] = JMember(r, "Items");
    u["tasks"] = JMember(r, "Tasks");
    u["maps"] = JMember(r, "Maps");
    // The legion offers a place for every pet held.
    if (u["maps"].isObject()) u["maps"]["junTuanNum"] = LegionPlaces(r);
    u["sheJiao"] = JMember(r, "SheJiao");
    Send(s, std::move(u));
}

void CGameServer::SendPets(const SessionPtr& s) {
    Json::Value u = Msg(CLI_RPG_UPDATE_PETS);
    u["pets"] = JMember(s->record, "Pets");
    Send(s, std::move(u));
}

void CGameServer::SendGold(const SessionPtr& s) {
    Send(s, GoldUpdate(s->record));
}

}  // namespace vesk::world::game
