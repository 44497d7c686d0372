// The game server's paid travel: the list of places with their prices, and the journey,
// which the server prices again itself and pays before the map join that follows puts
// the player on the destination. Under the game lock, like every handler.
#include "world/game/travel_handlers.h"

#include "net/json_safe.h"
#include "world/game/game_server.h"
#include "world/game/outcome.h"
#include "world/game/player_record.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;

// The answers' "result" values the client speaks.
constexpr int kTravelOk = 0;
constexpr int kTravelNoGold = 2;
constexpr int kTravelInBattle = 3;
constexpr int kTravelFailed = 5;

}  // namespace

Json::Value TravelList(const std::vector<const MapLayout*>& maps) {
    Json::Value list(Json::arrayValue);
    for (const MapLayout* map : maps) {
        if (map == nullptr || map->bigMap == 0) continue;
        Json::Value e(Json::objectValue);
        e["mapid"] = Json::UInt64(TravelMapId(map->bigMap, map->smallMap));
        // No sect holds a place in this world yet.
        e["shiMenId"] = 0;
        e["shiMenName"] = Json::Value();
        e["inSell"] = kTravelInSell;
        e["outSell"] = kTravelOutSell;
        list.append(e);
    }
    return list;
}

int TravelPrice(const Json::Value& record, int holderSect) {
    return JInt(JMember(record, "SheJiao"), "shiMenId") == holderSect ? kTravelInSell
                                                                      : kTravelOutSell;
}

std::vector<Route> CGameServer::TravelRoutes() {
    return {
        {CLI_TRANSMIT_LIST, CallBare<&CGameServer::HandleTravelList>},
        {CLI_SHIMEN_TRANSMIT, Call<&CGameServer::HandleTravel>},
    };
}

std::vector<const MapLayout*> CGameServer::TravelPlaces() const {
    std::vector<const MapLayout*> maps;
    for (int big = 0;; ++big) {
        if (data_.Map(big, 0) == nullptr) break;
        for (int small = 0;; ++small) {
            const MapLayout* map = data_.Map(big, small);
            if (map == nullptr) break;
            maps.push_back(map);
        }
    }
    return maps;
}

void CGameServer::HandleTravelList(const SessionPtr& s) {
    Json::Value r = Msg(CLI_TRANSMIT_LIST);
    r["list"] = TravelList(TravelPlaces());
    Send(s, std::move(r));
}

void CGameServer::HandleTravel(const SessionPtr& s, const Json::Value& m) {
    const int big = JInt(m, "bigMapId"), small = JInt(m, "smallMapId");
    const MapLayout* map = data_.Map(big, small);
    // Only the places of the list are sold; the town is none. The journey is bought from
    // the game menu, off the map: the map join that follows places the player.
    if (map == nullptr || map->bigMap != big || map->smallMap != small || big == 0)
        return Send(s, Result(CLI_SHIMEN_TRANSMIT, kTravelFailed));
    if (InBattle(s)) return Send(s, Result(CLI_SHIMEN_TRANSMIT, kTravelInBattle));
    const int price = TravelPrice(s->record, 0);
    if (Gold(s->record) < price) return Send(s, Result(CLI_SHIMEN_TRANSMIT, kTravelNoGold));
    Spend(s->record, price);
    s->dirty = true;
    s->pendingMap = true;
    s->pendingBig = big;
    s->pendingSmall = small;
    s->pendingPos = 0;
    Send(s, Result(CLI_SHIMEN_TRANSMIT, kTravelOk));
    SendGold(s);
}

}  // namespace vesk::world::game
