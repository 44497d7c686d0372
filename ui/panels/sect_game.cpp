// The sect commands that run whatever panel is open: the sect record replaced, a member
// joining, leaving or expelled, and the two boosts bought from the treasury. They work
// on the player record of the game in force.
#include <json/json.h>

#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "data/sound_queue.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/panel_registry.h"
#include "ui/panels/sect.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
namespace sm = vesk::shimen;
using NetE::JInt;
using NetE::JInt64;
using NetE::JMember;

namespace {

constexpr const char kBoostSound[] = "sound/zhongsheng.ogg";
constexpr float kBoostSoundSeconds = 1.587f;

void CLI_SHIMEN_INFO(Json::Value& msg) {
    sm::Record() = JMember(msg, "info");
}

void CLI_JION_SHIMEN(Json::Value& msg) {
    const int result = JInt(msg, "result", -1);
    if (result >= 1 && result <= 4) {
        static const char* const kFail[] = {"jionShiMenFail1", "jionShiMenFail2", "jionShiMenFail3",
                                            "jionShiMenFail4"};
        return SpeakKey(kFail[result - 1]);
    }
    if (result != 0) return;
    const Json::Value& info = JMember(msg, "playerInfo");
    if (JInt(info, "playerId") == Host().Player().UserID) return SpeakKey("jionShiMenOk");
    Json::Value& record = sm::Record();
    if (!record.isObject() || !info.isObject()) return;
    Json::Value& players = record["players"];
    if (players.isNull()) players = Json::Value(Json::arrayValue);
    if (players.isArray()) players.append(info);
}

// Leaving (`leaving`) or an expulsion.
void MembershipEnds(const Json::Value& msg, bool leaving) {
    if (JInt(msg, "result", -1) != 0) return;
    CPlayer& player = Host().Player();
    const int playerId = JInt(msg, "playerId");
    Json::Value& record = sm::Record();
    if (playerId == player.UserID) {
        SpeakKey(leaving ? "quitShiMenOk" : "killShiMenOk");
        record = Json::Value();
        // The former member is no member anywhere the client looks.
        if (player.SheJiao.isObject()) player.SheJiao["shiMenId"] = 0;
        return;
    }
    if (!record.isObject()) return;
    Json::Value& players = record["players"];
    if (!players.isArray()) return;
    for (Json::Value& p : players) {
        if (p.isObject() && JInt(p, "playerId") == playerId) p = Json::Value();
    }
    ResortJson(players);
}

void CLI_QUIT_SHIMEN(Json::Value& msg) {
    MembershipEnds(msg, true);
}

void CLI_KILL_SHIMEN_PLAYER(Json::Value& msg) {
    MembershipEnds(msg, false);
}

// A boost bought: its end and the treasury stored, the bell and the minutes left heard.
// A refusal changes nothing and says so.
void Boost(const Json::Value& msg, const char* endKey, const char* announceKey) {
    if (JInt(msg, "result", -1) != 0) return SpeakKey("shiMenBoostFail");
    const int64_t end = JInt64(msg, "time");
    Json::Value& record = sm::Record();
    if (record.isObject()) {
        record[endKey] = static_cast<Json::Int64>(end);
        record["gold"] = static_cast<Json::Int64>(JInt64(msg, "gold"));
    }
    _tagSoundNode node;
    node.push(kBoostSound, kBoostSoundSeconds, 0);
    node.push(Mess(announceKey, sm::MinutesLeft(end, NetE::EUnixTime())), 1.0f, 1);
    Host().PushSoundNode(node);
}

void CLI_RPG_SHIMEN_JINGUANGSHAQI(Json::Value& msg) {
    Boost(msg, "JinGuangShaQi", "openJinGuangShaQi");
}

void CLI_RPG_SHIMEN_JINZHONGSHENZHAO(Json::Value& msg) {
    Boost(msg, "JinZhongShenZhao", "openJinZhongShenZhao");
}

}  // namespace

namespace vesk {

void AddShiMenGameRoutes() {
    AddGameRoutes({
        {mc::CLI_SHIMEN_INFO, &CLI_SHIMEN_INFO},
        {mc::CLI_JION_SHIMEN, &CLI_JION_SHIMEN},
        {mc::CLI_QUIT_SHIMEN, &CLI_QUIT_SHIMEN},
        {mc::CLI_KILL_SHIMEN_PLAYER, &CLI_KILL_SHIMEN_PLAYER},
        {mc::CLI_RPG_SHIMEN_JINGUANGSHAQI, &CLI_RPG_SHIMEN_JINGUANGSHAQI},
        {mc::CLI_RPG_SHIMEN_JINZHONGSHENZHAO, &CLI_RPG_SHIMEN_JINZHONGSHENZHAO},
    });
}

}  // namespace vesk
