// Keeping a dropped player's place. A connection lost while the player is on a map or in
// a battle of their own (a stall, a network that came back late) leaves the session kept
// for kKeepMs: off the map's member list and the ticking, its record already saved by
// Drop. A log-in marked as a reconnection within that time goes on where it was; any
// other log-in, or the time running out, lets the place go and the map hears the player
// left. Fights with other players and groups do not wait: Drop ends those as before.
#include "net/clock.h"
#include "net/log.h"
#include "world/game/game_server.h"
#include "world/game/outcome.h"
#include "world/game/routes.h"

namespace vesk::world::game {

bool CGameServer::KeepDropped(const SessionPtr& s, const char* why) {
    if (keepStopping_ || !s->authed || why == kReplacedWhy) return false;
    if (!s->onMap && !s->battle && !s->pendingMap) return false;
    ForgetKept(s->playerId);
    KeptPlace place;
    place.session = s;
    place.keptAt = EGetTickCount();
    place.onMap = s->onMap;
    if (s->onMap) LeaveMapQuietly(s);  // nothing is sent to a closed connection
    kept_[s->playerId] = std::move(place);
    return true;
}

bool CGameServer::TakeKept(int playerId, bool reconnect, const SessionPtr& s) {
    auto it = kept_.find(playerId);
    if (it == kept_.end()) return false;
    if (!reconnect) {
        ForgetKept(playerId);
        return false;
    }
    const SessionPtr was = it->second.session;
    const bool onMap = it->second.onMap;
    kept_.erase(it);
    s->bigMap = was->bigMap;
    s->smallMap = was->smallMap;
    s->hand = was->hand;
    s->battle = std::move(was->battle);
    s->autoPlay = was->autoPlay;
    s->pendingMap = was->pendingMap;
    s->pendingBig = was->pendingBig, s->pendingSmall = was->pendingSmall;
    s->pendingPos = was->pendingPos;
    s->pendingFuBen = was->pendingFuBen;
    s->fuBenId = was->fuBenId;
    s->kaoJiSigned = was->kaoJiSigned;
    OutLogA(NetE::kNetLog, "game: player %d takes up the kept place", playerId);
    return onMap;
}

void CGameServer::ForgetKept(int playerId) {
    auto it = kept_.find(playerId);
    if (it == kept_.end()) return;
    const SessionPtr was = it->second.session;
    const bool onMap = it->second.onMap;
    kept_.erase(it);
    was->battle.reset();  // a battle left unfinished is simply over
    if (!onMap) return;
    auto members = mapMembers_.find(MapKeyOf(*was));
    if (members == mapMembers_.end()) return;
    std::vector<SessionPtr> others;  // Send may drop a session: collect first
    for (auto& [player, other] : members->second) {
        if (!other->closed) others.push_back(other);
    }
    Json::Value gone = Msg(CLI_QUIT_ROOM);
    gone["playerId"] = playerId;
    for (const SessionPtr& other : others) Send(other, gone);
}

void CGameServer::ExpireKept(uint32_t now) {
    std::vector<int> expired;
    for (auto& [player, place] : kept_) {
        if (static_cast<int32_t>(now - place.keptAt) >= static_cast<int32_t>(kKeepMs))
            expired.push_back(player);
    }
    for (int player : expired) ForgetKept(player);
}

}  // namespace vesk::world::game
