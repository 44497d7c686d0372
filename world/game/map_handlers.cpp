// The game server's maps: joining one, moving with a card, the gates, the NPCs of a
// position and the sign-ups they take. Under the game lock, like every handler.
#include <algorithm>

#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/outcome.h"
#include "world/game/player_record.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

}  // namespace

// CallBare wraps the handlers that take just the session, Call the one that also reads the
// message. The two sign-ups share HandleSignUp, so their lambdas pass on the command, by which it
// tells them apart.
std::vector<Route> CGameServer::MapRoutes() {
    return {
        {CLI_RPG_JION_MAP, CallBare<&CGameServer::HandleJoinMap>},
        {CLI_RPG_MOVE, Call<&CGameServer::HandleMove>},
        {CLI_RPG_TRANSMIT, CallBare<&CGameServer::HandleTransmit>},
        {CLI_RPG_SEARCH_NPC, CallBare<&CGameServer::HandleSearchNpc>},
        {CLI_RPG_ZHENFA_BAOMING,
         [](CGameServer& g, const SessionPtr& s, const Json::Value&) {
             g.HandleSignUp(s, CLI_RPG_ZHENFA_BAOMING);
         }},
        {CLI_RPG_KAOJI_BAOMING,
         [](CGameServer& g, const SessionPtr& s, const Json::Value&) {
             g.HandleSignUp(s, CLI_RPG_KAOJI_BAOMING);
         }},
    };
}

// Puts the session on a map and answers with the place it ended up at. A change left pending, such
// as the one HandleTransmit notes, wins over the place saved in the record.
void CGameServer::HandleJoinMap(const SessionPtr& s) {
    // The old map is left first, while the session's map fields still describe it; they are
    // overwritten below.
    if (s->onMap) LeaveMap(s);
    Json::Value& maps = s->record["Maps"];
    int big = JInt(maps, "bigMap"), small = JInt(maps, "smallMap"), pos = JInt(maps, "pos");
    if (s->pendingMap) {
        big = s->pendingBig, small = s->pendingSmall, pos = s->pendingPos;
        // A pending change is used up by one join, so the next one goes by the record again.
        s->pendingMap = false;
    }
    const MapLayout* map = data_.Map(big, small);
    // An unknown map sends the player to the start of map 0,0 instead of failing the join. This
    // relies on the game data holding that map.
    if (!map) {
        map = data_.Map(0, 0);
        pos = 0;
    }
    // The saved position may lie past the end of the map: with 20 spots, 25 becomes 19.
    pos = std::clamp(pos, 0, static_cast<int>(map->spots.size()) - 1);
    s->bigMap = map->bigMap;
    s->smallMap = map->smallMap;
    s->onMap = true;
    // A dungeon's join enters its own copy of the map; any other join leaves the dungeon.
    s->fuBenId = s->pendingFuBen;
    s->pendingFuBen = 0;
    // The member table's key is worked out from the session, so the map numbers and the dungeon
    // must be set before this line.
    mapMembers_[MapKeyOf(*s)][s->playerId] = s;
    // Writes back the map really joined, so a fallback or a gate's target replaces the old place
    // in the record.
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
    r["fuBenId"] = s->fuBenId;
    Json::Value lingDi(Json::objectValue);
    lingDi["shiMenName"] = "";
    lingDi["xuanZhanShiMenName"] = "";
    r["lingDi"] = lingDi;
    Send(s, std::move(r));
    // Every join deals a new hand, and the client gets it after the join's answer.
    s->hand.Deal(&rng_);
    Send(s, s->hand.Message());
    SendBossNews(s);
}

// Tells the player of the first spot on the map that has a boss and stops there, so a join brings
// at most one such message. A map without a boss, or an unknown one, brings none.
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
    // The sessions are copied out first, so a change to byPlayer_ while sending cannot upset the
    // loop that sends.
    std::vector<SessionPtr> all;
    for (auto& [player, other] : byPlayer_) all.push_back(other);
    for (const SessionPtr& other : all) Send(other, b);
}

// Plays one card of the hand: its number is the count of steps, the message gives the direction.
// Off the map or in a battle the message is dropped without an answer.
void CGameServer::HandleMove(const SessionPtr& s, const Json::Value& m) {
    if (!s->onMap || InBattle(s)) return;
    Json::Value& maps = s->record["Maps"];
    const int pos = JInt(maps, "pos");
    const int direction = JInt(m, "direction");
    // A missing card index becomes -1 and so fails the check below.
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
    // Without stamina the move is refused before the card is replaced, so the hand stays as it
    // was.
    if (JInt(lead, "tiLi") <= 0) {
        r["noTiLi"] = 1;
        return Send(s, std::move(r));
    }
    const MapLayout* map = data_.Map(s->bigMap, s->smallMap);
    int steps = s->hand.cards()[cardPos].num;
    // Riding doubles the step when the leading pet has a mount.
    if (JInt(m, "zuoJia") == 1 && JInt(JMember(lead, "zuoJia"), "itemid") > 0) steps *= 2;
    // The ends of the map stop the player: on 20 spots, from 17 with a 5 forward, 22 becomes 19.
    const int next =
        std::clamp(pos + direction * steps, 0, static_cast<int>(map->spots.size()) - 1);
    // The card is used up even when the end of the map keeps the player in place; stamina, in
    // contrast, is spent only if the position changes.
    s->hand.Replace({cardPos}, &rng_);
    r["pos"] = next;
    r["yuanLingPo"] = 0;
    r["groupMode"] = 0;
    r["gongCheng"] = 0;
    if (next != pos) {
        maps["pos"] = next;
        lead["tiLi"] = JInt(lead, "tiLi") - 1;
        s->dirty = true;
        // The answer names what stands on the spot reached, and leaves out the key of whatever is
        // not there.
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

// Uses the gate the player stands on. It just notes the target and tells the client to change
// maps; the session stays on the old map until HandleJoinMap takes the pending target.
void CGameServer::HandleTransmit(const SessionPtr& s) {
    const MapSpot* spot = SpotOf(s);
    if (!s->onMap || InBattle(s) || !spot || spot->transmit.isNull()) return;
    s->pendingMap = true;
    s->pendingBig = JInt(spot->transmit, "bigMap");
    s->pendingSmall = JInt(spot->transmit, "smallMap");
    s->pendingPos = spot->transmitPos;
    Send(s, Msg(CLI_RPG_CHANGE_MAP));
}

// Lists what stands on the current map, grouped by kind, each entry with its position. A kind the
// map lacks has no key, and off the map the answer is the bare command.
void CGameServer::HandleSearchNpc(const SessionPtr& s) {
    const MapLayout* map = s->onMap ? data_.Map(s->bigMap, s->smallMap) : nullptr;
    Json::Value r = Msg(CLI_RPG_SEARCH_NPC);
    if (map) {
        for (size_t pos = 0; pos < map->spots.size(); ++pos) {
            const MapSpot& spot = map->spots[pos];
            auto add = [&](const char* key, const Json::Value& what) {
                if (what.isNull()) return;
                // The map tables are const and shared, so the position is added to a copy.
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

// Takes a sign-up at the spot the player stands on. If that spot does not offer the kind asked
// for, nothing is sent.
void CGameServer::HandleSignUp(const SessionPtr& s, int cmd) {
    const MapSpot* spot = SpotOf(s);
    const bool formation = cmd == CLI_RPG_ZHENFA_BAOMING;
    if (!s->onMap || !spot || (formation ? spot->zhenFa : spot->kaoJi).isNull()) return;
    if (formation) {
        // Formations are fought by sects; this world has none yet.
        return Send(s, Result(cmd, 1));
    }
    Json::Value r = Msg(cmd);
    // A second sign-up is told of the first and is not charged again.
    if (s->kaoJiSigned) {
        r["result"] = 2;
        r["name"] = s->name;
        r["pos"] = 1;
        return Send(s, std::move(r));
    }
    // The balance is checked before the flag is set, so a player short of gold can try again
    // later.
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

}  // namespace vesk::world::game
