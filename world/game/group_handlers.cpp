// The game server's groups: a leader creates one, players join it by the leader's id,
// members chat among themselves, and a leader leaving ends it. A group fights the
// monsters of a map together (the group battle). Under the game lock.
#include <algorithm>

#include "net/clock.h"
#include "net/json_safe.h"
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

// The join answer's "groupPlayerId" when the join is refused, as the client speaks it.
constexpr int kJoinLegionTooLarge = -1;
// Also the answer to a player who is already in a group, not just to an unknown leader id.
constexpr int kJoinNoGroup = 0;
constexpr int kJoinFull = -2;

}  // namespace

// Call passes the handler the message body as well; CallBare passes the session alone, for
// handlers that read nothing from the request.
std::vector<Route> CGameServer::GroupRoutes() {
    return {
        {CLI_CREATE_GROUP, Call<&CGameServer::HandleCreateGroup>},
        {CLI_JION_GROUP, Call<&CGameServer::HandleJoinGroup>},
        {CLI_QUIT_GROUP, CallBare<&CGameServer::LeaveGroup>},
        {CLI_CHAT_GROUP, Call<&CGameServer::HandleGroupChat>},
        {CLI_RPG_SEARCH_GROUP, CallBare<&CGameServer::HandleSearchGroups>},
        {CLI_GROUP_REMOVE_PLAYER, Call<&CGameServer::HandleRemoveGroupPlayer>},
    };
}

Json::Value CGameServer::MemberInfo(const SessionPtr& s) const {
    Json::Value p(Json::objectValue);
    p["playerId"] = s->playerId;
    p["name"] = s->name;
    p["sex"] = s->sex;
    const Json::Value& sect = JMember(JMember(s->record, "SheJiao"), "shiMenName");
    // Anything but a string, a missing sect included, goes out as JSON null.
    p["shiMenName"] = sect.isString() ? sect : Json::Value();
    p["lev"] = JInt(s->record, "Lev", 1);
    p["petName"] = JString(NetE::JAt(JMember(s->record, "Pets"), 0), "name");
    p["junTuanNum"] = LegionSize(s->record);
    p["fqName"] = "";
    return p;
}

// Gives the members that have an open session, in the order they joined. The result is a separate
// list, so callers may change the group's own members while they go through it.
std::vector<CGameServer::SessionPtr> CGameServer::GroupSessions(int groupId) {
    std::vector<SessionPtr> out;
    auto g = groups_.find(groupId);
    if (g == groups_.end()) return out;
    for (int id : g->second.members) {
        auto it = byPlayer_.find(id);
        if (it != byPlayer_.end() && !it->second->closed) out.push_back(it->second);
    }
    return out;
}

void CGameServer::HandleCreateGroup(const SessionPtr& s, const Json::Value& m) {
    const int limit = JInt(m, "junTuanLimit"), num = JInt(m, "num");
    Json::Value r = Msg(CLI_CREATE_GROUP);
    // The leader's own legion has to fit the limit too: a limit of 3 with a legion of 4 is
    // refused. The size counts the leader, so the smallest group is 2.
    if (s->groupId != 0 || limit < 1 || limit > 5 || num < 2 || num > 5 ||
        LegionSize(s->record) > limit) {
        r["result"] = 1;
        return Send(s, std::move(r));
    }
    // Groups are keyed by their leader's player id, so a session whose groupId equals its own
    // playerId is the leader; leaving and removing both rely on this.
    Group& g = groups_[s->playerId];
    g.members = {s->playerId};
    g.maxNum = num;
    g.junTuanLimit = limit;
    s->groupId = s->playerId;
    r["result"] = 0;
    Send(s, std::move(r));
}

void CGameServer::HandleJoinGroup(const SessionPtr& s, const Json::Value& m) {
    const int leader = JInt(m, "groupPlayerId");
    auto g = groups_.find(leader);
    Json::Value r = Msg(CLI_JION_GROUP);
    // 1 can mark "not refused" because the refusals are 0, -1 and -2.
    int refusal = 1;  // none
    // This test has to come first: the branches after it read through g, which must not be the end
    // iterator.
    if (s->groupId != 0 || g == groups_.end()) {
        refusal = kJoinNoGroup;
    } else if (static_cast<int>(g->second.members.size()) >= g->second.maxNum) {
        refusal = kJoinFull;
    } else if (LegionSize(s->record) > g->second.junTuanLimit) {
        refusal = kJoinLegionTooLarge;
    }
    if (refusal != 1) {
        r["groupPlayerId"] = refusal;
        return Send(s, std::move(r));
    }
    // The members hear of the newcomer; the newcomer hears of everyone, itself included.
    Json::Value news = r;
    news["groupPlayerId"] = leader;
    news["playerInfo"].append(MemberInfo(s));
    // Sent before the newcomer is added to the members, so they do not get this notice as well as
    // their own answer.
    for (const SessionPtr& member : GroupSessions(leader)) Send(member, news);
    g->second.members.push_back(s->playerId);
    s->groupId = leader;
    r["groupPlayerId"] = leader;
    Json::Value& list = r["playerInfo"] = Json::Value(Json::arrayValue);
    // The members are looked up again after the push, which is what brings the newcomer into their
    // own list.
    for (const SessionPtr& member : GroupSessions(leader)) list.append(MemberInfo(member));
    Send(s, std::move(r));
}

void CGameServer::LeaveGroup(const SessionPtr& s) {
    if (s->groupId == 0) return;
    const int leader = s->groupId;
    auto g = groups_.find(leader);
    // Cleared before the group is checked, so an id whose group no longer exists does not stay on
    // the session.
    s->groupId = 0;
    if (g == groups_.end()) return;
    Json::Value gone = Msg(CLI_QUIT_GROUP);
    gone["playerId"] = s->playerId;
    std::vector<SessionPtr> members = GroupSessions(leader);
    // GroupSessions skips a closed session, so a player who leaves by disconnecting may be missing
    // from it; they are added back to be handled like the others.
    if (std::find(members.begin(), members.end(), s) == members.end()) members.push_back(s);
    for (const SessionPtr& member : members) Send(member, gone);
    if (s->playerId == leader) {
        // The leader's leaving ends the group: the others are out of it too.
        for (const SessionPtr& member : members) member->groupId = 0;
        // Comes last, as g is no longer valid after it; the loops above work on the copied list of
        // sessions.
        groups_.erase(g);
        return;
    }
    auto& ids = g->second.members;
    ids.erase(std::remove(ids.begin(), ids.end(), s->playerId), ids.end());
}

void CGameServer::HandleRemoveGroupPlayer(const SessionPtr& s, const Json::Value& m) {
    // Only the leader removes, and not themselves (leaving is CLI_QUIT_GROUP).
    const int id = JInt(m, "playerId");
    auto g = groups_.find(s->groupId);
    // A player in no group has groupId 0, which differs from their player id, so this turns them
    // away as it does ordinary members.
    if (s->groupId != s->playerId || g == groups_.end() || id == s->playerId) return;
    auto& ids = g->second.members;
    // Without this test a leader could reset the groupId of a player who belongs to another group.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return;
    // Everyone hears it, the one removed included, before the list forgets them.
    Json::Value gone = Msg(CLI_QUIT_GROUP);
    gone["playerId"] = id;
    for (const SessionPtr& member : GroupSessions(s->groupId)) Send(member, gone);
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    // Looked up directly and not through GroupSessions, so that a member whose session is already
    // closed loses the groupId too.
    auto it = byPlayer_.find(id);
    if (it != byPlayer_.end()) it->second->groupId = 0;
}

void CGameServer::HandleGroupChat(const SessionPtr& s, const Json::Value& m) {
    const Json::Value& mess = JMember(m, "mess");
    // The rate limit is asked last, so a line refused by the earlier tests never reaches it. The
    // sender is a member, so the loop below sends their own line back to them.
    if (s->groupId == 0 || !MayChat(s, mess) || !s->chatLimit.Allow(EGetTickCount(), CChatLimit::kUnpaused))
        return;
    Json::Value r = Msg(CLI_CHAT_GROUP);
    r["name"] = s->name;
    r["mess"] = ChatLine(mess);
    r["playerId"] = s->playerId;
    for (const SessionPtr& member : GroupSessions(s->groupId)) Send(member, r);
}

void CGameServer::HandleSearchGroups(const SessionPtr& s) {
    Json::Value r = Msg(CLI_RPG_SEARCH_GROUP);
    Json::Value list(Json::arrayValue);
    std::vector<int> leaders;
    for (const auto& [leader, g] : groups_) {
        if (static_cast<int>(g.members.size()) < g.maxNum) leaders.push_back(leader);
    }
    // With the leaders sorted, the cap of kSearchMax keeps the lowest ids among those who have a
    // session.
    std::sort(leaders.begin(), leaders.end());
    for (int leader : leaders) {
        auto it = byPlayer_.find(leader);
        if (it == byPlayer_.end() || static_cast<int>(list.size()) >= kSearchMax) continue;
        Json::Value info(Json::objectValue);
        info["playerId"] = leader;
        info["name"] = it->second->name;
        info["sex"] = it->second->sex;
        // The index operator adds no entry here, since each id was taken from groups_ just above.
        info["num"] = static_cast<int>(groups_[leader].members.size());
        info["maxNum"] = groups_[leader].maxNum;
        list.append(info);
    }
    // With no group to show, null is sent in place of an empty array.
    r["groupInfo"] = list.empty() ? Json::Value() : list;
    Send(s, std::move(r));
}

// [SECTION] The group battle

bool CGameServer::StartGroupBattle(const SessionPtr& s, const MapSpot& spot) {
    // The members standing here and free to fight, the player who attacked first.
    std::vector<SessionPtr> sessions = {s};
    const int pos = JInt(JMember(s->record, "Maps"), "pos");
    for (const SessionPtr& member : GroupSessions(s->groupId)) {
        // Joining takes the same big map, small map, dungeon copy and position as the attacker; a
        // member who is off the map or already in a battle is passed over.
        if (member == s || !member->onMap || InBattle(member) || member->bigMap != s->bigMap ||
            member->smallMap != s->smallMap || member->fuBenId != s->fuBenId ||
            JInt(JMember(member->record, "Maps"), "pos") != pos)
            continue;
        sessions.push_back(member);
    }
    if (sessions.size() < 2) return false;
    CGroupBattle::Fighters fighters;
    std::vector<SessionPtr> fighting;
    for (const SessionPtr& p : sessions) {
        if (LivingLegionPets(p->record) == 0) continue;  // a beaten legion stays out of it
        // The record and hand are lent by pointer, so the battle works on the session's own data.
        // Both lists grow together, which makes an index in `fighting` the seat in the battle.
        fighters.push_back({p->playerId, p->name, p->sex, &p->record, &p->hand, p->autoPlay});
        fighting.push_back(p);
    }
    // When the attacker's own legion is beaten they were skipped above, so the first fighter is
    // someone else and no battle starts, even with two others able to fight.
    if (fighting.size() < 2 || fighting[0] != s) return false;
    auto fight = std::make_shared<CGroupBattle>(data_, spot.monsters, spot.bossId, &rng_);
    CGroupBattle::Outbox out;
    if (!fight->Start(fighters, EGetTickCount(), &out)) return false;
    // Sessions are tied to the battle only after Start has accepted it, so a refused start leaves
    // nobody marked as fighting.
    for (const SessionPtr& p : fighting) p->mpve = fight;
    SendGroupBattle(fighting, out);
    return true;
}

void CGameServer::GroupFighters(const CGroupBattle& battle, std::vector<SessionPtr>* sessions,
                                CGroupBattle::Fighters* fighters) {
    LendSeats(
        battle.Groups(), [&battle](int g) { return battle.playerId(g); },
        [&battle](const CGameSession& p) { return p.mpve.get() == &battle; }, sessions, fighters);
}

void CGameServer::SendGroupBattle(const std::vector<SessionPtr>& sessions,
                                  const CGroupBattle::Outbox& out) {
    SendSeats(sessions, out);
}

void CGameServer::FinishGroupBattle(const std::vector<SessionPtr>& sessions) {
    bool bossNews = false;  // a fallen boss is announced once, by the first member paid
    for (size_t g = 0; g < sessions.size(); ++g) {
        const SessionPtr& p = sessions[g];
        // A seat may be empty, as when its player left. It is skipped and not removed, because g
        // is also the group number that ShareFor expects.
        if (!p || !p->mpve) continue;
        // The move empties the session's pointer, so the player is out of the battle before being
        // paid, while the local one keeps the battle alive for the reads below.
        std::shared_ptr<CGroupBattle> fight = std::move(p->mpve);
        // A member whose legion fell is carried back; the group's win is still theirs.
        CarryBackBeaten(p->record);
        BattleOutcome share = fight->ShareFor(static_cast<int>(g));
        share.win = fight->Won();
        // In a won battle with boss 7 and three members to pay, the calls get 7, 0 and 0.
        PayOutcome(p, share, fight->Won() && !bossNews ? fight->bossId() : 0);
        bossNews = true;
    }
}

void CGameServer::LeaveGroupBattle(const SessionPtr& s) {
    if (!s->mpve) return;
    // The one leaving is no longer among the members lent.
    std::shared_ptr<CGroupBattle> fight = std::move(s->mpve);
    // Taken from the battle by player id, since the session itself does not store its group
    // number.
    const int group = fight->GroupOf(s->playerId);
    CarryBackBeaten(s->record);
    // The battle has been changing the pets' hp in this record, and a beaten legion has just been
    // carried back, so it needs saving.
    s->dirty = true;
    Drive(Seated(fight), nullptr, [&](CGroupBattle::Fighters& f, BattleOutbox* out) {
        fight->Leave(f, group, EGetTickCount(), out);
        return true;
    });
}

void CGameServer::TickGroupBattle(const SessionPtr& s, uint32_t now) {
    // A share of its own keeps the battle alive through the whole call, even if the sessions let
    // go of theirs as FinishGroupBattle makes them do.
    std::shared_ptr<CGroupBattle> fight = s->mpve;
    Drive(Seated(fight), s, [&](CGroupBattle::Fighters& f, BattleOutbox* out) {
        fight->Tick(f, now, out);
        return true;
    });
}

}  // namespace vesk::world::game
