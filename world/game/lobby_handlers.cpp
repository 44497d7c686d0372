#include "world/game/lobby_handlers.h"

#include "net/json_safe.h"
#include "net/text.h"
#include "world/game/game_data.h"
#include "world/game/player_record.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

constexpr int64_t kSecondsADay = 24 * 60 * 60;
// Lucky balls of a sign-in: one more for each day in a row, up to this many.
constexpr int kMaxSignInBalls = 7;

Json::Value& Member(Json::Value& record, const char* key) {
    Json::Value& v = record[key];
    if (!v.isObject()) v = Json::Value(Json::objectValue);
    return v;
}

// [SECTION] Daily sign-in: once a calendar day (UTC); the balls grow with the streak.

void QianDao(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const int64_t now = sender.now;
    Json::Value reply = Msg(CLI_QIAN_DAO);
    const int64_t today = now / kSecondsADay;
    const int64_t last = NetE::JInt64(record, "QianDaoDay", -1);
    if (JInt(record, "Lev", 1) < lobby::kSignInMinLev || last >= today) {
        // The reply's member is spelled so: the client reads "resule".
        reply["resule"] = 1;
        reply["ddq"] = 0;
        out->replies.push_back(reply);
        return;
    }
    const int streak = last == today - 1 ? JInt(record, "QianDaoStreak") + 1 : 1;
    const int balls = streak < kMaxSignInBalls ? streak : kMaxSignInBalls;
    record["QianDaoDay"] = static_cast<Json::Int64>(today);
    record["QianDaoStreak"] = streak;
    Json::Value& sheJiao = Member(record, "SheJiao");
    sheJiao["DengDengQiu"] = JInt(sheJiao, "DengDengQiu") + balls;
    reply["resule"] = 0;
    reply["ddq"] = balls;
    out->replies.push_back(reply);
    out->dirty = true;
}

// [SECTION] Treasure digging: each dig pays into the player's pot; a lucky one takes it.

void DigTreasure(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    Json::Value& pot = Member(record, "Treasure");
    Json::Value reply = Msg(CLI_DIG_TREASURE);
    if (JInt(record, "Gold") - JInt(record, "ConsumeGold") < lobby::kDigPrice) {
        // Refused: nothing is paid, the pot stays as it is.
        reply["result"] = 2;
        reply["gold"] = JInt(pot, "gold");
        reply["count"] = JInt(pot, "count");
        out->replies.push_back(reply);
        return;
    }
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + lobby::kDigPrice;
    const int gold = JInt(pot, "gold") + lobby::kDigPrice;
    const int count = JInt(pot, "count") + 1;
    std::uniform_int_distribution<int> dice(1, lobby::kDigWinOneIn);
    if (dice(sender.rng) == 1) {
        record["Gold"] = JInt(record, "Gold") + gold;
        pot["gold"] = 0;
        pot["count"] = 0;
        reply["result"] = 0;
        reply["gold"] = gold;
    } else {
        pot["gold"] = gold;
        pot["count"] = count;
        reply["result"] = 1;
        reply["gold"] = gold;
        reply["count"] = count;
    }
    out->replies.push_back(reply);
    out->replies.push_back(GoldUpdate(record));
    out->dirty = true;
}

// [SECTION] Horn: a message to every player, or to the player's sect, paid in krocoin.

// A horn the client would not have sent is dropped without an answer.
void LaBa(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const int kind = JInt(msg, "type");
    const Json::Value& mess = JMember(msg, "mess");
    if ((kind != 1 && kind != 2) || !mess.isString()) return;
    const std::string text = mess.asString();
    if (text.size() < static_cast<size_t>(lobby::kHornMinBytes) ||
        NetE::utf8_size(text) > static_cast<size_t>(lobby::kHornMaxChars)) {
        return;
    }
    if (JInt(record, "Lev", 1) < lobby::kHornMinLev) return;
    if (static_cast<int64_t>(NetE::JUInt(record, "JinYan")) > sender.now) return;
    const int sect = JInt(JMember(record, "SheJiao"), "shiMenId");
    const int price = kind == 1 ? lobby::kSectHornPrice : lobby::kWorldHornPrice;
    if (JInt(record, "KROCoin") - JInt(record, "ConsumeKROCoin") <= price) return;
    if (kind == 1 && sect <= 0) return;

    record["ConsumeKROCoin"] = JInt(record, "ConsumeKROCoin") + price;
    out->replies.push_back(KROCoinUpdate(record));
    out->dirty = true;
    Json::Value b = Msg(CLI_SYS_BROADCAST);
    b["type"] = lobby::kHornBroadcastType;
    // Every player hears it: forbidden words are masked as the client masks them.
    b["mess"] = sender.name + ": " + (sender.data ? sender.data->Masked(text) : text);
    b["value"] = kind;
    out->broadcast = b;
    out->broadcastSect = kind == 1 ? sect : 0;
}

void ReadTreasure(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    out->replies.push_back(TreasureValues(sender.record));
}

}  // namespace

Json::Value TreasureValues(const Json::Value& record) {
    const Json::Value& pot = JMember(record, "Treasure");
    Json::Value r = Msg(CLI_READ_TREASURE);
    r["gold"] = JInt(pot, "gold");
    r["count"] = JInt(pot, "count");
    return r;
}

const std::vector<Route>& LobbyRoutes() {
    static const std::vector<Route> kRoutes = {
        {CLI_READ_TREASURE, ReadTreasure},
        {CLI_DIG_TREASURE, DigTreasure},
        {CLI_QIAN_DAO, QianDao},
        {CLI_LA_BA, LaBa},
    };
    return kRoutes;
}

Outcome HandleLobbyCommand(int cmd, const Json::Value& msg, Json::Value& record,
                           const std::string& name, int64_t now, std::mt19937& rng) {
    Outcome out;
    if (!record.isObject()) record = Json::Value(Json::objectValue);
    Sender sender{record, name, 0, now, rng};
    RunPureRoute(LobbyRoutes(), cmd, msg, sender, &out);
    return out;
}

}  // namespace vesk::world::game
