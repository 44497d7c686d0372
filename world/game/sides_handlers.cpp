// The game server's battles of several groups a side: a group's leader challenging a
// member of another group on the same map (group against group), and a group at a
// boss's lair fighting the boss with its escort, a band of monsters for each member.
// Every member of both sides hears the start, every turn and the end. Under the game
// lock, like every handler.
#include "world/game/sides_handlers.h"

#include <algorithm>

#include "net/clock.h"
#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/legion.h"
#include "world/game/outcome.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;

}  // namespace

GroupPkResult GroupPkAnswer(const PkParty& challenger, const PkParty& target) {
    if (challenger.groupId != challenger.playerId || target.groupId == 0 ||
        target.groupId == challenger.groupId)
        return kGroupPkGroupsOnly;
    if (!challenger.free) return kGroupPkFail;
    if (!target.free) return kGroupPkBusy;
    return kGroupPkOk;
}

// [SECTION] The starts

std::vector<CGameServer::SessionPtr> CGameServer::FreeMembers(const SessionPtr& leader,
                                                              int groupId) {
    std::vector<SessionPtr> free;
    for (const SessionPtr& member : GroupSessions(groupId)) {
        if (!member->onMap || InBattle(member) || member->bigMap != leader->bigMap ||
            member->smallMap != leader->smallMap || member->fuBenId != leader->fuBenId ||
            LivingLegionPets(member->record) == 0)
            continue;
        free.push_back(member);
    }
    return free;
}

void CGameServer::StartGroupPk(const SessionPtr& s, const SessionPtr& target) {
    // The members on this map and free to fight; the two who meet must be among them.
    std::vector<SessionPtr> side0 = FreeMembers(s, target->groupId);
    std::vector<SessionPtr> side1 = FreeMembers(s, s->groupId);
    auto among = [](const std::vector<SessionPtr>& v, const SessionPtr& p) {
        return std::find(v.begin(), v.end(), p) != v.end();
    };
    const GroupPkResult answer =
        GroupPkAnswer({s->playerId, s->groupId, among(side1, s)},
                      {target->playerId, target->groupId, among(side0, target)});
    if (answer != kGroupPkOk) return Send(s, Result(CLI_RPG_PK, answer));
    std::vector<SessionPtr> seats = side0;
    seats.insert(seats.end(), side1.begin(), side1.end());
    CSidesBattle::Fighters fighters;
    for (const SessionPtr& p : seats)
        fighters.push_back({p->playerId, p->name, p->sex, &p->record, &p->hand, p->autoPlay});
    auto fight = std::make_shared<CSidesBattle>(data_, &rng_);
    CSidesBattle::Outbox out;
    if (!fight->Start(fighters, static_cast<int>(side0.size()), EGetTickCount(), &out))
        return Send(s, Result(CLI_RPG_PK, kGroupPkFail));
    for (const SessionPtr& p : seats) p->sides = fight;
    Send(s, Result(CLI_RPG_PK, kGroupPkOk));
    SendSeats(seats, out);
}

bool CGameServer::StartBandBattle(const SessionPtr& s, const MapSpot& spot) {
    // The members standing here and free to fight, the player who attacked first.
    const int pos = JInt(JMember(s->record, "Maps"), "pos");
    std::vector<SessionPtr> seats;
    if (LivingLegionPets(s->record) > 0) seats.push_back(s);
    for (const SessionPtr& member : FreeMembers(s, s->groupId)) {
        if (member != s && JInt(JMember(member->record, "Maps"), "pos") == pos)
            seats.push_back(member);
    }
    if (seats.size() < 2 || seats[0] != s) return false;
    // The boss's band is the lair's; each other member meets a band of the monsters
    // found elsewhere on this map, in the order they stand.
    std::vector<std::vector<int>> bands = {spot.monsters};
    std::vector<std::vector<int>> escorts;
    if (const MapLayout* map = data_.Map(s->bigMap, s->smallMap)) {
        for (const MapSpot& other : map->spots) {
            if (!other.monsters.empty() && other.bossId == 0) escorts.push_back(other.monsters);
        }
    }
    for (size_t i = 1; i < seats.size(); ++i)
        bands.push_back(escorts.empty() ? spot.monsters : escorts[(i - 1) % escorts.size()]);
    CSidesBattle::Fighters fighters;
    for (const SessionPtr& p : seats)
        fighters.push_back({p->playerId, p->name, p->sex, &p->record, &p->hand, p->autoPlay});
    // Only the lair's band has the boss in it.
    auto fight = std::make_shared<CSidesBattle>(data_, bands, spot.bossId, &rng_);
    CSidesBattle::Outbox out;
    if (!fight->Start(fighters, 0, EGetTickCount(), &out)) return false;
    for (const SessionPtr& p : seats) p->sides = fight;
    SendSeats(seats, out);
    return true;
}

// [SECTION] The battle

void CGameServer::LendSeats(int seats, const std::function<int(int)>& playerIdOf,
                            const std::function<bool(const CGameSession&)>& fights,
                            std::vector<SessionPtr>* sessions,
                            std::vector<BattleFighter>* fighters) {
    sessions->assign(seats, nullptr);
    fighters->assign(seats, BattleFighter());
    for (int seat = 0; seat < seats; ++seat) {
        auto it = byPlayer_.find(playerIdOf(seat));
        // A player whose legion fell still hears the battle to its end.
        if (it == byPlayer_.end() || it->second->closed || !fights(*it->second)) continue;
        const SessionPtr& p = (*sessions)[seat] = it->second;
        (*fighters)[seat] = {p->playerId, p->name, p->sex, &p->record, &p->hand, p->autoPlay};
    }
}

void CGameServer::SendSeats(const std::vector<SessionPtr>& sessions, const BattleOutbox& out) {
    for (const BattleNote& note : out) {
        for (size_t seat = 0; seat < sessions.size(); ++seat) {
            if (sessions[seat] &&
                (note.to == BattleNote::kAll || note.to == static_cast<int>(seat)))
                Send(sessions[seat], note.message);
        }
    }
}

bool CGameServer::PlaysClock(const std::vector<SessionPtr>& sessions, const SessionPtr& s) {
    auto first = std::find_if(sessions.begin(), sessions.end(),
                              [](const SessionPtr& p) { return p != nullptr; });
    return first != sessions.end() && *first == s;
}

void CGameServer::SidesFighters(const CSidesBattle& battle, std::vector<SessionPtr>* sessions,
                                CSidesBattle::Fighters* fighters) {
    LendSeats(
        battle.Seats(), [&battle](int seat) { return battle.playerId(seat); },
        [&battle](const CGameSession& p) { return p.sides.get() == &battle; }, sessions, fighters);
}

CGameServer::SeatedBattle CGameServer::Seated(const std::shared_ptr<CGroupBattle>& fight) {
    return {[this, fight](std::vector<SessionPtr>* s, std::vector<BattleFighter>* f) {
                GroupFighters(*fight, s, f);
            },
            [fight] { return fight->Over(); },
            [this](const std::vector<SessionPtr>& s) { FinishGroupBattle(s); }};
}

CGameServer::SeatedBattle CGameServer::Seated(const std::shared_ptr<CSidesBattle>& fight) {
    return {[this, fight](std::vector<SessionPtr>* s, std::vector<BattleFighter>* f) {
                SidesFighters(*fight, s, f);
            },
            [fight] { return fight->Over(); },
            [this](const std::vector<SessionPtr>& s) { FinishSides(s); }};
}

void CGameServer::Drive(
    const SeatedBattle& battle, const SessionPtr& clock,
    const std::function<bool(std::vector<BattleFighter>&, BattleOutbox*)>& play) {
    std::vector<SessionPtr> sessions;
    std::vector<BattleFighter> fighters;
    battle.lend(&sessions, &fighters);
    if (clock && !PlaysClock(sessions, clock)) return;
    BattleOutbox out;
    if (!play(fighters, &out)) return;
    SendSeats(sessions, out);
    if (battle.over()) battle.finish(sessions);
}

void CGameServer::AttackSides(const SessionPtr& s, const Json::Value& m) {
    std::shared_ptr<CSidesBattle> fight = s->sides;
    const int seat = fight->SeatOf(s->playerId);
    Drive(Seated(fight), nullptr, [&](CSidesBattle::Fighters& f, BattleOutbox* out) {
        return fight->PlayerAttack(f, seat, m, EGetTickCount(), out);
    });
}

void CGameServer::TickSides(const SessionPtr& s, uint32_t now) {
    std::shared_ptr<CSidesBattle> fight = s->sides;
    Drive(Seated(fight), s, [&](CSidesBattle::Fighters& f, BattleOutbox* out) {
        fight->Tick(f, now, out);
        return true;
    });
}

void CGameServer::LeaveSides(const SessionPtr& s) {
    if (!s->sides) return;
    // The one leaving is no longer among the seats lent.
    std::shared_ptr<CSidesBattle> fight = std::move(s->sides);
    const int seat = fight->SeatOf(s->playerId);
    CarryBackBeaten(s->record);
    s->dirty = true;
    Drive(Seated(fight), nullptr, [&](CSidesBattle::Fighters& f, BattleOutbox* out) {
        fight->Leave(f, seat, EGetTickCount(), out);
        return true;
    });
}

void CGameServer::FinishSides(const std::vector<SessionPtr>& sessions) {
    bool bossNews = false;  // a fallen boss is announced once, by the first member paid
    for (size_t seat = 0; seat < sessions.size(); ++seat) {
        const SessionPtr& p = sessions[seat];
        if (!p || !p->sides) continue;
        std::shared_ptr<CSidesBattle> fight = std::move(p->sides);
        const bool won = fight->winner() == fight->SideOf(static_cast<int>(seat));
        // A member whose legion fell is carried back; the side's win is still theirs.
        CarryBackBeaten(p->record);
        if (!fight->AgainstMonsters()) {
            SendFightResult(p, won, 0);
            continue;
        }
        BattleOutcome share = fight->ShareFor(static_cast<int>(seat));
        share.win = won;
        PayOutcome(p, share, won && !bossNews ? fight->bossId() : 0);
        bossNews = true;
    }
}

}  // namespace vesk::world::game
