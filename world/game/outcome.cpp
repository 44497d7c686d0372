/*
 * Builds the bare messages that handlers fill in, and tells whether an outcome's broadcast reaches
 * a given player by comparing its sect with the one in that player's record.
 */
#include "world/game/outcome.h"

#include "net/json_safe.h"

namespace vesk::world::game {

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

bool BroadcastReaches(const Outcome& outcome, const Json::Value& other) {
    // Without a broadcast nobody is reached, whatever the sect says.
    if (outcome.broadcast.isNull()) return false;
    if (outcome.broadcastSect == 0) return true;
    return NetE::JInt(NetE::JMember(other, "SheJiao"), "shiMenId") == outcome.broadcastSect;
}

}  // namespace vesk::world::game
