// The game server's answers to the client's commands. Every handler runs under the
// game lock; a request that does not fit the player's state is refused with the
// "result" the client speaks, or ignored where the client expects no answer.
#include <algorithm>
#include <utility>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/text.h"
#include "world/game/game_commands.h"
#include "world/game/game_server.h"
#include "world/game/lobby_handlers.h"
#include "world/game_auth.h"
#include "world/world_store.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

Json::Value Msg(int cmd) {
    Json::Value m(Json::objectValue);
    m["cmd"] = cmd;
    return m;
}

Json::Value Result(int cmd, int result) {
    Json::Value m = Msg(cmd);
    m["result"] = result;
    return m;
}

// Spendable gold: the total minus what was spent.
int Gold(const Json::Value& record) {
    return JInt(record, "Gold") - JInt(record, "ConsumeGold");
}

void Spend(Json::Value& record, int gold) {
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + gold;
}

void Earn(Json::Value& record, int gold) {
    record["Gold"] = JInt(record, "Gold") + gold;
}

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

int64_t MapKey(int big, int small) {
    return (static_cast<int64_t>(big) << 32) | static_cast<uint32_t>(small);
}

}  // namespace

bool CGameServer::ValidChat(const Json::Value& mess) {
    if (!mess.isString()) return false;
    const std::string text = mess.asString();
    return !text.empty() && NetE::utf8_size(text) <= static_cast<size_t>(CGameServer::kChatMax);
}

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
    switch (cmd) {
        case CLI_JOIN_ROOM:  // lobby card rooms are not played in this world
        case CLI_REQUEST_ROOM:
            return Send(s, Result(cmd, 1));
        case CLI_QUIT_ROOM:
            return HandleQuitRoom(s);
        case CLI_CHAT_PUBLIC:
            return HandleChatPublic(s, m);
        case CLI_CHAT_PRIVATE:
            return HandleChatPrivate(s, m);
        case CLI_RPG_MAP_CHAT:
            return HandleMapChat(s, m);
        case CLI_READ_TREASURE:
            return Send(s, TreasureValues(s->record));
        case CLI_CHICK_NUM: {
            const int state = JInt(m, "state") ? 1 : 0;
            s->record["SheJiao"]["chickNum"] = state;
            s->dirty = true;
            Json::Value r = Msg(cmd);
            r["state"] = state;
            return Send(s, std::move(r));
        }
        case CLI_AI_CE_LVE: {
            // The automatic-play strategy, kept with the record; the client expects no answer.
            const Json::Value& strategy = JMember(m, "aiCeLve");
            if (strategy.isObject() && NetE::JCompact(strategy).size() <= 4096) {
                s->record["SheJiao"]["aiCeLve"] = strategy;
                s->dirty = true;
            }
            return;
        }
        case CLI_RPG_JION_MAP:
            return HandleJoinMap(s);
        case CLI_RPG_MOVE:
            return HandleMove(s, m);
        case CLI_RPG_TRANSMIT:
            return HandleTransmit(s);
        case CLI_RPG_ATTACK_MONSTERS:
            return HandleAttackMonsters(s);
        case CLI_RPG_ATTACK:
            return HandleAttack(s, m);
        case CLI_RPG_RESUME_HP_USE_ITEM:
            return HandleResumeHp(s, m);
        case CLI_RPG_RESUME_TILI_USE_ITEM:
            return HandleResumeTiLi(s, m);
        case CLI_RPG_USE_ITEM:
            return HandleUseItem(s, m);
        case CLI_RPG_OPEN_AI:
            return HandleOpenAi(s);
        case CLI_RPG_OPEN_TIANGANGQI:
            return HandleTianGangQi(s);
        case CLI_RPG_REQUEST_TASK:
            return HandleRequestTask(s, m);
        case CLI_RPG_COMPLETE_TASK:
            return HandleCompleteTask(s, m);
        case CLI_RPG_REMOVE_TASK:
            return HandleRemoveTask(s, m);
        case CLI_RPG_ZHENFA_BAOMING:
        case CLI_RPG_KAOJI_BAOMING:
            return HandleSignUp(s, cmd);
        case CLI_RPG_SEARCH_NPC:
            return HandleSearchNpc(s);
        case CLI_CREATE_GROUP:
            return HandleCreateGroup(s, m);
        case CLI_JION_GROUP:
            return HandleJoinGroup(s, m);
        case CLI_QUIT_GROUP:
            return LeaveGroup(s);
        case CLI_CHAT_GROUP:
            return HandleGroupChat(s, m);
        case CLI_RPG_SEARCH_GROUP:
            return HandleSearchGroups(s);
        case CLI_RPG_SEARCH:
            return HandleSearchPlayers(s);
        case CLI_RPG_PK:
            return HandlePk(s, m);
        default:
            return HandleLobby(s, cmd, m);
    }
}

// The lobby's commands (sign-in, treasure, horn); others of panels this world does not
// serve yet get no answer.
void CGameServer::HandleLobby(const SessionPtr& s, int cmd, const Json::Value& m) {
    LobbyOutcome o = HandleLobbyCommand(cmd, m, s->record, s->name, NetE::EUnixTime(), rng_);
    if (!o.handled) return;
    if (o.dirty) s->dirty = true;
    for (auto& r : o.replies) Send(s, std::move(r));
    if (o.broadcast.isNull()) return;
    std::vector<SessionPtr> reached;  // Send may drop a session: collect first
    for (auto& [player, other] : byPlayer_) {
        if (BroadcastReaches(o, other->record)) reached.push_back(other);
    }
    for (const SessionPtr& other : reached) Send(other, o.broadcast);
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
    bool carriedMap = false;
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
            was->groupId = 0;  // the group goes on with the new connection
            s->autoPlay = was->autoPlay;
        }
        if (reconnect) {
            s->pendingMap = was->pendingMap;
            s->pendingBig = was->pendingBig, s->pendingSmall = was->pendingSmall;
            s->pendingPos = was->pendingPos;
            s->kaoJiSigned = was->kaoJiSigned;
        }
        Drop(was, "replaced by a new log-in");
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
    s->lastSave = EGetTickCount();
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
        mapMembers_[MapKey(s->bigMap, s->smallMap)][s->playerId] = s;
    }
    // The client's copy of the record came from the account service, which may have
    // read the store before this server's last save: the server's values follow.
    SendGold(s);
    Json::Value kro = Msg(CLI_KROCOIN_UPDATE);
    kro["krocoin"] = auth->account.krocoin;
    kro["consumeKrocoin"] = auth->account.consumeKrocoin;
    Send(s, std::move(kro));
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
    auto it = mapMembers_.find(MapKey(s->bigMap, s->smallMap));
    if (it == mapMembers_.end()) return out;
    for (auto& [player, other] : it->second) {
        if (other != s && !other->closed) out.push_back(other);
    }
    return out;
}

void CGameServer::LeaveMapQuietly(const SessionPtr& s) {
    s->onMap = false;
    auto members = mapMembers_.find(MapKey(s->bigMap, s->smallMap));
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
    Json::Value gone = Msg(CLI_QUIT_ROOM);
    gone["playerId"] = s->playerId;
    for (const SessionPtr& other : OnSameMap(s)) Send(other, gone);
    s->dirty = true;
}

// [SECTION] Chat

void CGameServer::HandleChatPublic(const SessionPtr& s, const Json::Value& m) {
    const Json::Value& mess = JMember(m, "mess");
    if (!ValidChat(mess) || !s->chatLimit.Allow(EGetTickCount(), CChatLimit::kPublic)) return;
    Json::Value r = Msg(CLI_CHAT_PUBLIC);
    r["name"] = s->name;
    r["mess"] = mess.asString();
    r["playerId"] = s->playerId;
    r["count"] = static_cast<Json::UInt64>(++chatCount_);
    std::vector<SessionPtr> all;
    for (auto& [player, other] : byPlayer_) all.push_back(other);
    for (const SessionPtr& other : all) Send(other, r);
}

void CGameServer::HandleChatPrivate(const SessionPtr& s, const Json::Value& m) {
    const Json::Value& mess = JMember(m, "mess");
    if (!ValidChat(mess) || !s->chatLimit.Allow(EGetTickCount(), CChatLimit::kPrivate)) return;
    auto it = byPlayer_.find(JInt(m, "playerId"));
    if (it == byPlayer_.end() || it->second == s || it->second->closed) {
        return Send(s, Result(CLI_CHAT_PRIVATE, 1));  // not online
    }
    SessionPtr to = it->second;
    Json::Value r = Result(CLI_CHAT_PRIVATE, 0);
    r["name"] = s->name;
    r["toName"] = to->name;
    r["mess"] = mess.asString();
    r["count"] = static_cast<Json::UInt64>(++chatCount_);
    // Each side's entry names the other player, the one a reply goes to.
    r["playerId"] = s->playerId;
    Send(to, r);
    r["playerId"] = to->playerId;
    Send(s, std::move(r));
}

void CGameServer::HandleMapChat(const SessionPtr& s, const Json::Value& m) {
    const Json::Value& mess = JMember(m, "mess");
    if (!s->onMap || !ValidChat(mess) || !s->chatLimit.Allow(EGetTickCount(), CChatLimit::kUnpaused)) return;
    Json::Value r = Msg(CLI_RPG_MAP_CHAT);
    r["name"] = s->name;
    r["mess"] = mess.asString();
    r["playerId"] = s->playerId;
    Send(s, r);
    for (const SessionPtr& other : OnSameMap(s)) Send(other, r);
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
    u["sheJiao"] = JMember(r, "SheJiao");
    Send(s, std::move(u));
}

void CGameServer::SendPets(const SessionPtr& s) {
    Json::Value u = Msg(CLI_RPG_UPDATE_PETS);
    u["pets"] = JMember(s->record, "Pets");
    Send(s, std::move(u));
}

void CGameServer::SendGold(const SessionPtr& s) {
    Json::Value u = Msg(CLI_GOLD_UPDATE);
    u["gold"] = JInt(s->record, "Gold");
    u["consumeGold"] = JInt(s->record, "ConsumeGold");
    Send(s, std::move(u));
}

void CGameServer::HandleJoinMap(const SessionPtr& s) {
    if (s->onMap) LeaveMap(s);
    Json::Value& maps = s->record["Maps"];
    int big = JInt(maps, "bigMap"), small = JInt(maps, "smallMap"), pos = JInt(maps, "pos");
    if (s->pendingMap) {
        big = s->pendingBig, small = s->pendingSmall, pos = s->pendingPos;
        s->pendingMap = false;
    }
    const MapLayout* map = data_.Map(big, small);
    if (!map) {
        map = data_.Map(0, 0);
        pos = 0;
    }
    pos = std::clamp(pos, 0, static_cast<int>(map->spots.size()) - 1);
    s->bigMap = map->bigMap;
    s->smallMap = map->smallMap;
    s->onMap = true;
    mapMembers_[MapKey(s->bigMap, s->smallMap)][s->playerId] = s;
    maps["bigMap"] = map->bigMap;
    maps["smallMap"] = map->smallMap;
    maps["pos"] = pos;
    s->dirty = true;
    // The record first, so that the map panel opens on the position the server holds.
    SendPlayerUpdate(s);
    SendPets(s);
    Json::Value r = Result(CLI_RPG_JION_MAP, 0);
    r["bigMap"] = map->bigMap;
    r["smallMap"] = map->smallMap;
    r["pos"] = pos;
    r["fuBenId"] = 0;
    Json::Value lingDi(Json::objectValue);
    lingDi["shiMenName"] = "";
    lingDi["xuanZhanShiMenName"] = "";
    r["lingDi"] = lingDi;
    Send(s, std::move(r));
    s->hand.Deal(&rng_);
    Send(s, s->hand.Message());
    SendBossNews(s);
}

void CGameServer::SendBossNews(const SessionPtr& s) {
    const MapLayout* map = data_.Map(s->bigMap, s->smallMap);
    for (size_t pos = 0; map && pos < map->spots.size(); ++pos) {
        const int boss = map->spots[pos].bossId;
        if (!boss) continue;
        Json::Value news = Msg(CLI_RPG_BOSS_INFO);
        news["bossId"] = boss;
        news["bossName"] = JString(data_.Monster(boss), "name");
        news["pos"] = static_cast<int>(pos);
        news["time"] = 0;
        news["zhanDou"] = 0;
        Send(s, std::move(news));
        return;
    }
}

void CGameServer::Broadcast(int type, const std::string& text) {
    Json::Value b = Msg(CLI_SYS_BROADCAST);
    b["type"] = type;
    b["mess"] = text;
    b["value"] = Json::Value();
    std::vector<SessionPtr> all;
    for (auto& [player, other] : byPlayer_) all.push_back(other);
    for (const SessionPtr& other : all) Send(other, b);
}

void CGameServer::HandleMove(const SessionPtr& s, const Json::Value& m) {
    if (!s->onMap || InBattle(s)) return;
    Json::Value& maps = s->record["Maps"];
    const int pos = JInt(maps, "pos");
    const int direction = JInt(m, "direction");
    const int cardPos = JInt(m, "cardPos", -1);
    Json::Value r = Msg(CLI_RPG_MOVE);
    if ((direction != 1 && direction != -1) || cardPos < 0 || cardPos >= CHand::kSize ||
        cardPos >= static_cast<int>(s->hand.cards().size())) {
        r["pos"] = pos;  // not a move: the player stays
        r["yuanLingPo"] = 0;
        r["groupMode"] = 0;
        return Send(s, std::move(r));
    }
    Json::Value& lead = s->record["Pets"][0];
    if (JInt(lead, "tiLi") <= 0) {
        r["noTiLi"] = 1;
        return Send(s, std::move(r));
    }
    const MapLayout* map = data_.Map(s->bigMap, s->smallMap);
    int steps = s->hand.cards()[cardPos].num;
    // Riding doubles the step when the leading pet has a mount.
    if (JInt(m, "zuoJia") == 1 && JInt(JMember(lead, "zuoJia"), "itemid") > 0) steps *= 2;
    const int next =
        std::clamp(pos + direction * steps, 0, static_cast<int>(map->spots.size()) - 1);
    s->hand.Replace({cardPos}, &rng_);
    r["pos"] = next;
    r["yuanLingPo"] = 0;
    r["groupMode"] = 0;
    r["gongCheng"] = 0;
    if (next != pos) {
        maps["pos"] = next;
        lead["tiLi"] = JInt(lead, "tiLi") - 1;
        s->dirty = true;
        const MapSpot& spot = map->spots[next];
        if (!spot.npc.isNull()) r["npc"] = spot.npc;
        if (!spot.transmit.isNull()) r["transmit"] = spot.transmit;
        if (!spot.zhenFa.isNull()) r["zhenFa"] = spot.zhenFa;
        if (!spot.kaoJi.isNull()) r["kaoJi"] = spot.kaoJi;
        if (spot.bossId) r["bossId"] = spot.bossId;
        if (!spot.monsters.empty()) {
            Json::Value& list = r["monsters"] = Json::Value(Json::arrayValue);
            for (int id : spot.monsters) list.append(id);
        }
    }
    Send(s, std::move(r));
    Send(s, s->hand.Message());
    if (next != pos) SendPets(s);
}

void CGameServer::HandleTransmit(const SessionPtr& s) {
    const MapSpot* spot = SpotOf(s);
    if (!s->onMap || InBattle(s) || !spot || spot->transmit.isNull()) return;
    s->pendingMap = true;
    s->pendingBig = JInt(spot->transmit, "bigMap");
    s->pendingSmall = JInt(spot->transmit, "smallMap");
    s->pendingPos = spot->transmitPos;
    Send(s, Msg(CLI_RPG_CHANGE_MAP));
}

void CGameServer::HandleSearchNpc(const SessionPtr& s) {
    const MapLayout* map = s->onMap ? data_.Map(s->bigMap, s->smallMap) : nullptr;
    Json::Value r = Msg(CLI_RPG_SEARCH_NPC);
    if (map) {
        for (size_t pos = 0; pos < map->spots.size(); ++pos) {
            const MapSpot& spot = map->spots[pos];
            auto add = [&](const char* key, const Json::Value& what) {
                if (what.isNull()) return;
                Json::Value entry = what;
                entry["pos"] = static_cast<int>(pos);
                r[key].append(entry);
            };
            add("npc", spot.npc);
            add("transmit", spot.transmit);
            add("zhenFa", spot.zhenFa);
            add("kaoJi", spot.kaoJi);
        }
    }
    Send(s, std::move(r));
}

void CGameServer::HandleSignUp(const SessionPtr& s, int cmd) {
    const MapSpot* spot = SpotOf(s);
    const bool formation = cmd == CLI_RPG_ZHENFA_BAOMING;
    if (!s->onMap || !spot || (formation ? spot->zhenFa : spot->kaoJi).isNull()) return;
    if (formation) {
        // Formations are fought by sects; this world has none yet.
        return Send(s, Result(cmd, 1));
    }
    Json::Value r = Msg(cmd);
    if (s->kaoJiSigned) {
        r["result"] = 2;
        r["name"] = s->name;
        r["pos"] = 1;
        return Send(s, std::move(r));
    }
    if (Gold(s->record) < 50) return Send(s, Result(cmd, 6));
    Spend(s->record, 50);
    s->kaoJiSigned = true;
    s->dirty = true;
    r["result"] = 0;
    r["pos"] = 1;
    r["time"] = 0;
    Send(s, std::move(r));
    SendGold(s);
}

// [SECTION] Battles

void CGameServer::HandleAttackMonsters(const SessionPtr& s) {
    const MapSpot* spot = SpotOf(s);
    if (!s->onMap || InBattle(s) || !spot || spot->monsters.empty()) return;
    if (s->groupId != 0 && StartGroupBattle(s, *spot)) return;
    const MapLayout* map = data_.Map(s->bigMap, s->smallMap);
    auto battle =
        std::make_unique<CBattle>(data_, map->fastBattles ? CBattle::kFastPve : CBattle::kPve,
                                  spot->monsters, spot->bossId, &rng_);
    battle->SetAuto(s->autoPlay);
    Outbox out;
    if (!battle->Start(s->record, s->name, EGetTickCount(), &out)) return;  // no pet can fight
    s->battle = std::move(battle);
    SendAll(s, out);
}

void CGameServer::HandleAttack(const SessionPtr& s, const Json::Value& m) {
    if (s->mpve) {
        std::shared_ptr<CGroupBattle> fight = s->mpve;
        std::vector<SessionPtr> sessions;
        CGroupBattle::Fighters fighters;
        GroupFighters(*fight, &sessions, &fighters);
        CGroupBattle::Outbox out;
        if (!fight->PlayerAttack(fighters, fight->GroupOf(s->playerId), m, EGetTickCount(), &out))
            return;
        SendGroupBattle(sessions, out);
        if (fight->Over()) FinishGroupBattle(sessions);
        return;
    }
    if (s->pvp) {
        SessionPtr sessions[2];
        CPvpBattle::Fighter fighters[2];
        std::shared_ptr<CPvpBattle> fight = s->pvp;
        if (!PvpFighters(*fight, sessions, fighters)) return;
        CPvpBattle::Outbox out;
        if (!fight->PlayerAttack(fighters, fight->SideOf(s->playerId), m, EGetTickCount(), &out))
            return;
        SendPvp(sessions, out);
        if (fight->Over()) FinishPvp(sessions);
        return;
    }
    if (!s->battle) return;
    Outbox out;
    if (!s->battle->PlayerAttack(s->record, &s->hand, m, EGetTickCount(), &out)) return;
    SendAll(s, out);
    if (s->battle && s->battle->Over()) FinishBattle(s);
}

void CGameServer::FinishBattle(const SessionPtr& s) {
    const BattleOutcome o = s->battle->outcome();
    const int boss = s->battle->bossId();
    s->battle.reset();
    PayOutcome(s, o, boss);
}

void CGameServer::PayOutcome(const SessionPtr& s, const BattleOutcome& o, int boss) {
    if (o.win && boss) {
        // Everyone hears of a boss falling (the world's own line, as the client speaks it).
        Broadcast(1, s->name + " has defeated " + JString(data_.Monster(boss), "name"));
    }
    Json::Value& r = s->record;
    Json::Value result = Msg(CLI_RPG_ZHANDOU_RESULT);
    result["win"] = o.win ? 1 : 0;
    result["gold"] = o.gold;
    result["expe"] = o.expe;
    Json::Value names(Json::arrayValue);
    if (o.win) {
        Earn(r, o.gold);
        r["Expe"] = JInt(r, "Expe") + o.expe;
        r["Lev"] = std::max(JInt(r, "Lev", 1), data_.LevelFor(JInt(r, "Expe")));
        for (int id : o.items) {
            AddItem(r, id, 1);
            names.append(JString(data_.Item(id), "itemname"));
        }
        // Kills count towards the tasks that ask for them.
        for (Json::Value& task : r["Tasks"]) {
            Json::Value& kills = task["needKills"];
            if (!kills.isArray()) continue;
            for (Json::Value& need : kills) {
                for (int killed : o.killed) {
                    if (JInt(JAt(need, 0)) == killed && JInt(JAt(need, 1)) > 0)
                        need[1] = JInt(JAt(need, 1)) - 1;
                }
            }
        }
    } else {
        CarryBackBeaten(r);
    }
    result["itemNames"] = names;
    s->dirty = true;
    Send(s, std::move(result));
    SendGold(s);
    SendPlayerUpdate(s);
    SendPets(s);
    Send(s, s->hand.Message());
    s->dirty = true;  // saved with the next round of saves
}

void CGameServer::CarryBackBeaten(Json::Value& record) {
    // A beaten legion is carried back with a tenth of its life.
    for (Json::Value& pet : record["Pets"]) {
        if (JInt(pet, "petid") > 0 && JInt(pet, "hp") <= 0) {
            const int maxHp = JInt(data_.Pet(JInt(pet, "petid")), "maxHp") + JInt(pet, "maxHp");
            pet["hp"] = std::max(1, maxHp / 10);
        }
    }
}

void CGameServer::HandleOpenAi(const SessionPtr& s) {
    s->autoPlay = !s->autoPlay;
    if (s->battle) s->battle->SetAuto(s->autoPlay);  // a fight between players asks each call
    Send(s, Result(CLI_RPG_OPEN_AI, s->autoPlay ? 1 : 0));
}

void CGameServer::HandleTianGangQi(const SessionPtr& s) {
    Json::Value& maps = s->record["Maps"];
    const int64_t now = NetE::EUnixTime();
    const bool active = NetE::JInt64(JMember(maps, "tianGangQi"), "time") > now;
    if (JInt(JAt(JMember(s->record, "Pets"), 0), "teShu") < 280 || active)
        return Send(s, Result(CLI_RPG_OPEN_TIANGANGQI, 1));
    constexpr int kSeconds = 60, kValue = 20;
    maps["tianGangQi"]["time"] = static_cast<Json::Int64>(now + kSeconds);
    maps["tianGangQi"]["value"] = kValue;
    s->dirty = true;
    Json::Value r = Result(CLI_RPG_OPEN_TIANGANGQI, 0);
    r["time"] = kSeconds;
    r["value"] = kValue;
    Send(s, std::move(r));
}

// [SECTION] Items

void CGameServer::AddItem(Json::Value& record, int itemid, int count) {
    Json::Value& items = record["Items"];
    for (Json::Value& item : items) {
        if (JInt(item, "itemid") == itemid) {
            item["count"] = JInt(item, "count") + count;
            return;
        }
    }
    Json::Value item(Json::objectValue);
    item["itemid"] = itemid;
    item["count"] = count;
    items.append(item);
}

int CGameServer::TakeItem(Json::Value& record, int itemid, bool (*inRange)(int)) {
    Json::Value& items = record["Items"];
    for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
        const int id = JInt(items[i], "itemid");
        if (!inRange(id) || (itemid != 0 && id != itemid) || JInt(items[i], "count") < 1) continue;
        const int left = JInt(items[i], "count") - 1;
        if (left > 0) {
            items[i]["count"] = left;
        } else {
            Json::Value removed;
            items.removeIndex(i, &removed);
        }
        return id;
    }
    return 0;
}

void CGameServer::HandleResumeHp(const SessionPtr& s, const Json::Value& m) {
    Json::Value& pets = s->record["Pets"];
    const int petPos = JInt(m, "petPos", -1);
    if (petPos < 0 || petPos >= static_cast<int>(pets.size()) || JInt(pets[petPos], "petid") <= 0)
        return Send(s, Result(CLI_RPG_RESUME_HP_USE_ITEM, 1));
    Json::Value& pet = pets[petPos];
    const int maxHp = JInt(data_.Pet(JInt(pet, "petid")), "maxHp") + JInt(pet, "maxHp");
    if (JInt(pet, "hp") >= maxHp) return Send(s, Result(CLI_RPG_RESUME_HP_USE_ITEM, 2));
    const int used = TakeItem(s->record, JInt(m, "itemid"), IsLifeItem);
    if (!used) return Send(s, Result(CLI_RPG_RESUME_HP_USE_ITEM, 3));
    pet["hp"] = std::min(maxHp, JInt(pet, "hp") + JInt(data_.Item(used), "addHp"));
    s->dirty = true;
    // The answer names the pet by its place in the legion, as the client looks it up.
    int legionPos = petPos;
    const Json::Value& legion = JMember(JMember(s->record, "Maps"), "junTuan");
    for (Json::ArrayIndex i = 0; i < legion.size(); ++i) {
        if (JInt(legion[i]) == petPos) legionPos = static_cast<int>(i);
    }
    Json::Value r = Result(CLI_RPG_RESUME_HP_USE_ITEM, 0);
    r["petPos"] = legionPos;
    r["playerId"] = s->playerId;
    r["hp"] = JInt(pet, "hp");
    SendPlayerUpdate(s);
    // Those fighting beside or against the player hear the pet's new life too.
    std::vector<SessionPtr> others;
    if (s->pvp) {
        auto it = byPlayer_.find(s->pvp->playerId(1 - s->pvp->SideOf(s->playerId)));
        if (it != byPlayer_.end() && it->second->pvp == s->pvp) others.push_back(it->second);
    } else if (s->mpve) {
        CGroupBattle::Fighters fighters;
        GroupFighters(*s->mpve, &others, &fighters);
    }
    for (const SessionPtr& other : others) {
        if (other && other != s) Send(other, r);
    }
    Send(s, std::move(r));
}

void CGameServer::HandleResumeTiLi(const SessionPtr& s, const Json::Value& m) {
    Json::Value& pet = s->record["Pets"][0];
    if (JInt(pet, "petid") <= 0) return Send(s, Result(CLI_RPG_RESUME_TILI_USE_ITEM, 1));
    const int maxTiLi = JInt(data_.Pet(JInt(pet, "petid")), "maxTiLi") + JInt(pet, "maxTiLi");
    if (JInt(pet, "tiLi") >= maxTiLi) return Send(s, Result(CLI_RPG_RESUME_TILI_USE_ITEM, 2));
    const int used = TakeItem(s->record, JInt(m, "itemid"), IsStaminaItem);
    if (!used) return Send(s, Result(CLI_RPG_RESUME_TILI_USE_ITEM, 3));
    pet["tiLi"] = std::min(maxTiLi, JInt(pet, "tiLi") + JInt(data_.Item(used), "addTiLi"));
    s->dirty = true;
    Json::Value r = Result(CLI_RPG_RESUME_TILI_USE_ITEM, 0);
    r["tiLi"] = JInt(pet, "tiLi");
    SendPlayerUpdate(s);
    Send(s, std::move(r));
}

// [SECTION] Tasks

void CGameServer::HandleRequestTask(const SessionPtr& s, const Json::Value& m) {
    const int taskId = JInt(m, "taskId");
    const Json::Value& row = data_.Task(taskId);
    const MapSpot* spot = SpotOf(s);
    // Only the NPC the player stands at gives its task.
    if (row.isNull() || !s->onMap || !spot || JInt(spot->npc, "sTaskId") != taskId)
        return Send(s, Result(CLI_RPG_REQUEST_TASK, 1));
    Json::Value& tasks = s->record["Tasks"];
    for (const Json::Value& t : tasks) {
        if (JInt(t, "taskId") == taskId) return Send(s, Result(CLI_RPG_REQUEST_TASK, 2));
    }
    if (static_cast<int>(tasks.size()) >= kTasksMax)
        return Send(s, Result(CLI_RPG_REQUEST_TASK, 3));
    Json::Value task(Json::objectValue);
    task["taskId"] = taskId;
    task["needKills"] = Json::Value(Json::arrayValue);
    for (const Json::Value& need : JMember(row, "needKills")) task["needKills"].append(need);
    task["needItems"] = Json::Value(Json::arrayValue);
    for (const Json::Value& need : JMember(row, "needItems")) {
        Json::Value item(Json::objectValue);
        item["itemid"] = JInt(JAt(need, 0));
        item["count"] = JInt(JAt(need, 1));
        task["needItems"].append(item);
    }
    task["needGold"] = JInt(row, "needGold");
    task["needZSZBKills"] = JInt(row, "needZSZBKills");
    task["needXiaKeKills"] = JInt(row, "needXiaKeKills");
    tasks.append(task);
    s->dirty = true;
    Json::Value r = Result(CLI_RPG_REQUEST_TASK, 0);
    r["tasks"] = tasks;
    Send(s, std::move(r));
}

void CGameServer::HandleCompleteTask(const SessionPtr& s, const Json::Value& m) {
    const int taskId = JInt(m, "taskId");
    const Json::Value& row = data_.Task(taskId);
    const MapSpot* spot = SpotOf(s);
    Json::Value& tasks = s->record["Tasks"];
    int index = -1;
    for (Json::ArrayIndex i = 0; i < tasks.size(); ++i) {
        if (JInt(tasks[i], "taskId") == taskId) index = static_cast<int>(i);
    }
    auto refuse = [&] { Send(s, Result(CLI_RPG_COMPLETE_TASK, 1)); };
    if (row.isNull() || index < 0 || !s->onMap || !spot || JInt(spot->npc, "rTaskId") != taskId)
        return refuse();
    const Json::Value& task = tasks[index];
    for (const Json::Value& need : JMember(task, "needKills")) {
        if (JInt(JAt(need, 1)) > 0) return refuse();
    }
    const int needGold = JInt(row, "needGold");
    if (Gold(s->record) < needGold) return refuse();
    // Every item asked for must be held before any is taken.
    for (const Json::Value& need : JMember(row, "needItems")) {
        int held = 0;
        for (const Json::Value& item : JMember(s->record, "Items")) {
            if (JInt(item, "itemid") == JInt(JAt(need, 0))) held += JInt(item, "count");
        }
        if (held < JInt(JAt(need, 1))) return refuse();
    }
    for (const Json::Value& need : JMember(row, "needItems")) {
        Json::Value& items = s->record["Items"];
        int left = JInt(JAt(need, 1));
        for (Json::ArrayIndex i = 0; i < items.size() && left > 0;) {
            if (JInt(items[i], "itemid") != JInt(JAt(need, 0))) {
                ++i;
                continue;
            }
            const int take = std::min(left, JInt(items[i], "count"));
            left -= take;
            items[i]["count"] = JInt(items[i], "count") - take;
            if (JInt(items[i], "count") <= 0) {
                Json::Value removed;
                items.removeIndex(i, &removed);
            } else {
                ++i;
            }
        }
    }
    Spend(s->record, needGold);
    Json::Value removed;
    tasks.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
    const int gold = JInt(row, "gold");
    Earn(s->record, gold);
    Json::Value& r = s->record;
    r["Expe"] = JInt(r, "Expe") + JInt(row, "expe");
    r["Lev"] = std::max(JInt(r, "Lev", 1), data_.LevelFor(JInt(r, "Expe")));
    s->dirty = true;
    Json::Value answer = Result(CLI_RPG_COMPLETE_TASK, 0);
    answer["taskId"] = taskId;
    answer["gold"] = gold;
    answer["items"] = "";
    answer["newTaskId"] = 0;
    Send(s, std::move(answer));
    SendGold(s);
    SendPlayerUpdate(s);
    s->dirty = true;
}

void CGameServer::HandleRemoveTask(const SessionPtr& s, const Json::Value& m) {
    const int taskId = JInt(m, "taskId");
    Json::Value& tasks = s->record["Tasks"];
    for (Json::ArrayIndex i = 0; i < tasks.size(); ++i) {
        if (JInt(tasks[i], "taskId") != taskId) continue;
        Json::Value removed;
        tasks.removeIndex(i, &removed);
        s->dirty = true;
        Json::Value r = Result(CLI_RPG_REMOVE_TASK, 0);
        r["taskId"] = taskId;
        return Send(s, std::move(r));
    }
    Send(s, Result(CLI_RPG_REMOVE_TASK, 1));
}

}  // namespace vesk::world::game
