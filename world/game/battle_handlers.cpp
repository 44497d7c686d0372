// The game server's battles against monsters: starting one, the player's blows, the
// pay of a finished one, automatic play and the pet's banner. Under the game lock,
// like every handler.
#include <algorithm>

#include "net/clock.h"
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

// The automatic-play strategy, kept with the record; the client expects no answer.
void AiStrategy(const Json::Value& msg, Sender& sender, Outcome* out) {
    const Json::Value& strategy = JMember(msg, "aiCeLve");
    // The cap is on the compact text, so it bounds what a client can store in its record. Anything
    // else is ignored and the earlier strategy stays.
    if (strategy.isObject() && NetE::JCompact(strategy).size() <= 4096) {
        sender.record["SheJiao"]["aiCeLve"] = strategy;
        out->dirty = true;
    }
}

}  // namespace

std::vector<Route> CGameServer::BattleRoutes() {
    return {
        {CLI_RPG_ATTACK_MONSTERS, CallBare<&CGameServer::HandleAttackMonsters>},
        {CLI_RPG_ATTACK, Call<&CGameServer::HandleAttack>},
        {CLI_RPG_OPEN_AI, CallBare<&CGameServer::HandleOpenAi>},
        {CLI_RPG_OPEN_TIANGANGQI, CallBare<&CGameServer::HandleTianGangQi>},
        {CLI_AI_CE_LVE, AiStrategy},
    };
}

// Tries the battle kinds from the largest down: a band battle if the spot has a boss, then a group
// battle, then one alone. The first that starts ends the search; a kind that answers false leaves
// the player to the next.
void CGameServer::HandleAttackMonsters(const SessionPtr& s) {
    const MapSpot* spot = SpotOf(s);
    if (!s->onMap || InBattle(s) || !spot || spot->monsters.empty()) return;
    if (s->groupId != 0 && spot->bossId != 0 && StartBandBattle(s, *spot)) return;
    if (s->groupId != 0 && StartGroupBattle(s, *spot)) return;
    const MapLayout* map = data_.Map(s->bigMap, s->smallMap);
    auto battle =
        std::make_unique<CBattle>(data_, map->fastBattles ? CBattle::kFastPve : CBattle::kPve,
                                  spot->monsters, spot->bossId, &rng_);
    battle->SetAuto(s->autoPlay);
    Outbox out;
    // The battle joins the session only once it has started. On failure it is dropped here with
    // its messages, and the session stays out of battle.
    if (!battle->Start(s->record, s->name, EGetTickCount(), &out)) return;  // no pet can fight
    s->battle = std::move(battle);
    SendAll(s, out);
}

// Sends the blow to whichever battle the session is in, trying the kinds in a fixed order with the
// lone battle last. A blow that the battle refuses gets no answer in the two-player and lone
// cases.
void CGameServer::HandleAttack(const SessionPtr& s, const Json::Value& m) {
    if (s->sides) return AttackSides(s, m);
    if (s->mpve) {
        // This copy keeps the fight alive through Drive, even if the session's own pointer is
        // reset on the way.
        std::shared_ptr<CGroupBattle> fight = s->mpve;
        const int group = fight->GroupOf(s->playerId);
        return Drive(Seated(fight), nullptr, [&](CGroupBattle::Fighters& f, BattleOutbox* out) {
            return fight->PlayerAttack(f, group, m, EGetTickCount(), out);
        });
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
        // The last blow goes out before the fight is settled, so clients see it ahead of the
        // result.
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
    // The outcome and the boss are copied before the reset destroys the battle that holds them.
    // The reset comes before the pay, so the session is already out of battle when the result is
    // sent.
    const BattleOutcome o = s->battle->outcome();
    const int boss = s->battle->bossId();
    s->battle.reset();
    PayOutcome(s, o, boss);
}

// A win pays gold, experience, items and task kills; a loss only revives the fallen pets. Both
// then send the result followed by the fresh gold, player, pets and hand. A `boss` of 0 means
// there was none and nothing is broadcast.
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
        // The level follows from total experience, so that is added first. The maximum keeps a
        // level from falling: a record at 12 whose experience gives 11 stays at 12.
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
                    // Each need is a pair of monster id and kills still wanted. The check above
                    // zero stops the count there: [7, 2] with three kills of 7 ends at [7, 0].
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
        // A "petid" of 0 is an empty place and is passed over; pets still standing keep the life
        // they have.
        if (JInt(pet, "petid") > 0 && JInt(pet, "hp") <= 0) {
            // Full life is the base of the pet's kind plus the pet's own "maxHp". With 200 and 50
            // the pet returns with 25; the floor of 1 covers totals below 10, which would divide
            // to 0.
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
    // The record keeps the second at which the effect ends. Opened at 1000 it holds 1060: a
    // request at 1059 is refused, one at 1060 may open it again.
    const bool active = NetE::JInt64(JMember(maps, "tianGangQi"), "time") > now;
    // Too low a "teShu" on the first pet and an effect still running get the same answer, 1.
    if (JInt(JAt(JMember(s->record, "Pets"), 0), "teShu") < 280 || active)
        return Send(s, Result(CLI_RPG_OPEN_TIANGANGQI, 1));
    constexpr int kSeconds = 60, kValue = 20;
    maps["tianGangQi"]["time"] = static_cast<Json::Int64>(now + kSeconds);
    maps["tianGangQi"]["value"] = kValue;
    s->dirty = true;
    Json::Value r = Result(CLI_RPG_OPEN_TIANGANGQI, 0);
    // The client is told the length in seconds, not the end time kept in the record.
    r["time"] = kSeconds;
    r["value"] = kValue;
    Send(s, std::move(r));
}

}  // namespace vesk::world::game
