// The game server's player search and the fights between two players on a map: the
// challenge with its refusals, the turns, a player leaving, and the result. Under
// the game lock, like every handler.
#include <algorithm>
#include <cstdlib>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "world/game/arena_handlers.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/legion.h"
#include "world/game/outcome.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

// The answers to a challenge, as the client speaks them.
enum PkResult {
    kPkOk = 0,
    kPkFail = 1,         // no such player here, or no legion to fight with
    kPkNotHere = 2,      // no fights in the town
    kPkBusy = 4,         // the challenged player is fighting already
    kPkTooFarApart = 6,  // too far apart in level ("space" tells how far they may be)
};

Json::Value PkAnswer(int result) {
    return Result(CLI_RPG_PK, result);
}

}  // namespace

std::vector<Route> CGameServer::PvpRoutes() {
    return {
        {CLI_RPG_SEARCH, CallBare<&CGameServer::HandleSearchPlayers>},
        {CLI_RPG_PK, Call<&CGameServer::HandlePk>},
    };
}

// [SECTION] Player search

void CGameServer::HandleSearchPlayers(const SessionPtr& s) {
    Json::Value r(Json::objectValue);
    r["cmd"] = CLI_RPG_SEARCH;
    r["fqName"] = "";
    Json::Value list(Json::arrayValue);
    if (s->onMap) {
        std::vector<SessionPtr> others = OnSameMap(s);
        // The same list for the same players, whatever order the map's table keeps.
        std::sort(others.begin(), others.end(), [](const SessionPtr& a, const SessionPtr& b) {
            return a->playerId < b->playerId;
        });
        for (const SessionPtr& other : others) {
            if (static_cast<int>(list.size()) >= kSearchMax) break;
            const Json::Value& rec = other->record;
            Json::Value p(Json::objectValue);
            p["playerId"] = other->playerId;
            p["name"] = other->name;
            p["sex"] = other->sex;
            const Json::Value& sect = JMember(JMember(rec, "SheJiao"), "shiMenName");
            p["shiMenName"] = sect.isString() ? sect : Json::Value();
            p["lev"] = JInt(rec, "Lev", 1);
            p["petName"] = JString(NetE::JAt(JMember(rec, "Pets"), 0), "name");
            p["junTuanNum"] = LivingLegionPets(rec);
            list.append(p);
        }
    }
    // Nobody found is a null list: the client speaks its "nothing found".
    r["playerInfo"] = list.empty() ? Json::Value() : list;
    Send(s, std::move(r));
}

// [SECTION] The challenge

void CGameServer::HandlePk(const SessionPtr& s, const Json::Value& m) {
    const int targetId = JInt(m, "playerId");
    auto found = byPlayer_.find(targetId);
    SessionPtr target = found == byPlayer_.end() ? nullptr : found->second;
    if (!s->onMap || InBattle(s) || !target || target == s || target->closed || !target->onMap ||
        target->bigMap != s->bigMap || target->smallMap != s->smallMap ||
        target->fuBenId != s->fuBenId)
        return Send(s, PkAnswer(kPkFail));
    if (s->bigMap == 0) return Send(s, PkAnswer(kPkNotHere));
    if (InBattle(target)) return Send(s, PkAnswer(kPkBusy));
    if (s->groupId != 0 || target->groupId != 0) return StartGroupPk(s, target);
    if (LivingLegionPets(s->record) == 0 || LivingLegionPets(target->record) == 0)
        return Send(s, PkAnswer(kPkFail));
    if (std::abs(JInt(s->record, "Lev", 1) - JInt(target->record, "Lev", 1)) > kPkLevelSpace) {
        Json::Value r = PkAnswer(kPkTooFarApart);
        r["space"] = kPkLevelSpace;
        return Send(s, std::move(r));
    }
    auto fight = std::make_shared<CPvpBattle>(data_, &rng_);
    // The challenged player stands on side 0, the challenger on side 1.
    SessionPtr sessions[2] = {target, s};
    CPvpBattle::Fighter fighters[2];
    for (int side = 0; side < 2; ++side) {
        const SessionPtr& p = sessions[side];
        fighters[side] = {p->playerId, p->name, p->sex, &p->record, &p->hand, p->autoPlay};
    }
    CPvpBattle::Outbox out;
    if (!fight->Start(fighters, EGetTickCount(), &out)) return Send(s, PkAnswer(kPkFail));
    target->pvp = fight;
    s->pvp = fight;
    Send(s, PkAnswer(kPkOk));
    SendPvp(sessions, out);
}

// [SECTION] The fight

bool CGameServer::PvpFighters(const CPvpBattle& battle, SessionPtr sessions[2],
                              CPvpBattle::Fighter fighters[2]) {
    for (int side = 0; side < 2; ++side) {
        auto it = byPlayer_.find(battle.playerId(side));
        if (it == byPlayer_.end() || it->second->closed) return false;
        const SessionPtr& p = sessions[side] = it->second;
        fighters[side] = {p->playerId, p->name, p->sex, &p->record, &p->hand, p->autoPlay};
    }
    return true;
}

void CGameServer::SendPvp(SessionPtr sessions[2], const CPvpBattle::Outbox& out) {
    for (const CPvpBattle::Note& note : out) {
        for (int side = 0; side < 2; ++side) {
            if (sessions[side] && (note.to == CPvpBattle::kBoth || note.to == side))
                Send(sessions[side], note.message);
        }
    }
}

void CGameServer::TickPvp(const SessionPtr& s, uint32_t now) {
    std::shared_ptr<CPvpBattle> fight = s->pvp;
    // The challenger's session plays the clock, so a turn is not played twice a tick.
    if (fight->playerId(1) != s->playerId) return;
    SessionPtr sessions[2];
    CPvpBattle::Fighter fighters[2];
    if (!PvpFighters(*fight, sessions, fighters)) return;
    CPvpBattle::Outbox out;
    fight->Tick(fighters, now, &out);
    SendPvp(sessions, out);
    if (fight->Over()) FinishPvp(sessions);
}

void CGameServer::LeavePvp(const SessionPtr& s) {
    if (!s->pvp) return;
    std::shared_ptr<CPvpBattle> fight = std::move(s->pvp);
    const int side = fight->SideOf(s->playerId);
    if (side < 0) return;
    CPvpBattle::Outbox out;
    fight->Forfeit(side, &out);
    // The one who leaves hears nothing more of the fight; the other hears it end.
    SessionPtr sessions[2];
    auto other = byPlayer_.find(fight->playerId(1 - side));
    if (other != byPlayer_.end() && other->second->pvp == fight) sessions[1 - side] = other->second;
    SendPvp(sessions, out);
    // The leaver's beaten pets are carried back as after any lost fight.
    CarryBackBeaten(s->record);
    s->dirty = true;
    if (sessions[1 - side]) FinishPvp(sessions);
}

void CGameServer::FinishPvp(SessionPtr sessions[2]) {
    // An arena's fight: the loser pays the winner the stake.
    int stakeGold = 0;
    if (sessions[0] && sessions[1] && sessions[0]->pvp) {
        const int w = sessions[0]->pvp->winner();
        if (w == 0 || w == 1) {
            stakeGold = SettleLeiTai(sessions[w]->record, sessions[w]->playerId,
                                     sessions[1 - w]->record, sessions[1 - w]->playerId);
        }
    }
    for (int side = 0; side < 2; ++side) {
        const SessionPtr& p = sessions[side];
        if (!p || !p->pvp) continue;
        const bool win = p->pvp->winner() == side;
        p->pvp.reset();
        SendFightResult(p, win, win ? stakeGold : 0);
    }
}

void CGameServer::SendFightResult(const SessionPtr& p, bool win, int gold) {
    Json::Value& r = p->record;
    if (win) {
        r["playerWinCount"] = JInt(r, "playerWinCount") + 1;
    } else {
        CarryBackBeaten(r);
    }
    Json::Value result(Json::objectValue);
    result["cmd"] = CLI_RPG_ZHANDOU_RESULT;
    result["win"] = win ? 1 : 0;
    result["gold"] = gold;
    result["expe"] = 0;
    result["itemNames"] = Json::Value(Json::arrayValue);
    p->dirty = true;
    Send(p, std::move(result));
    SendPlayerUpdate(p);
    SendPets(p);
    Send(p, p->hand.Message());
}

}  // namespace vesk::world::game
