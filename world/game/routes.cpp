// The families of the game server's commands, merged into one lookup.
#include "world/game/routes.h"

#include <algorithm>
#include <map>

#include "net/log.h"
#include "proto/command_table.h"
#include "world/game/board_handlers.h"
#include "world/game/game_server.h"
#include "world/game/items_handlers.h"
#include "world/game/lobby_handlers.h"

namespace vesk::world::game {

// Runs the first row that has both the code and a pure handler, passing over a server row of the
// same code. Without such a row `out` is untouched, so `handled` keeps the value the caller gave
// it.
void RunPureRoute(const std::vector<Route>& routes, int cmd, const Json::Value& msg, Sender& sender,
                  Outcome* out) {
    for (const Route& r : routes) {
        if (r.cmd != cmd || !r.pure) continue;
        out->handled = true;
        r.pure(msg, sender, out);
        return;
    }
}

// Checks every row by itself and then against the codes claimed so far, so one row can add several
// lines.
std::vector<std::string> RouteFaults(const std::vector<RouteFamily>& families) {
    std::vector<std::string> faults;
    std::map<int, std::string> claimed;  // code -> the family that routes it
    for (const RouteFamily& f : families) {
        for (const Route& r : f.routes) {
            const std::string where = std::string(f.name) + " routes " + std::to_string(r.cmd);
            const CommandInfo* info = FindCommand(r.cmd);
            if (!info) {
                faults.push_back(where + ", a code the command table lacks");
            } else if (info->direction == CmdDirection::kFromServer) {
                faults.push_back(where + " (" + info->name + "), which only the server sends");
            }
            // Equal tests mean both pointers are set or both are null; `pure` alone then tells the
            // two cases apart.
            if ((r.pure != nullptr) == (r.server != nullptr))
                faults.push_back(where + " with " + (r.pure ? "two handlers" : "no handler"));
            // emplace leaves an existing entry alone, so a third claim is still reported against
            // the first family, and a family repeating its own code against itself.
            auto [it, fresh] = claimed.emplace(r.cmd, f.name);
            if (!fresh) faults.push_back(where + ", which " + it->second + " routes already");
        }
    }
    return faults;
}

// Built on the first call and kept from then on, so FindRoute can hold pointers into it. Row order
// matters: of two families claiming a code, the earlier one wins.
const std::vector<RouteFamily>& CGameServer::Families() {
    // A new family adds its row here.
    static const std::vector<RouteFamily> kFamilies = {
        {"rooms", RoomRoutes()},     // game_handlers.cpp
        {"lobby", LobbyRoutes()},    // lobby_handlers.cpp
        {"chat", ChatRoutes()},      // chat_handlers.cpp
        {"map", MapRoutes()},        // map_handlers.cpp
        {"battle", BattleRoutes()},  // battle_handlers.cpp
        {"pvp", PvpRoutes()},        // pvp_handlers.cpp
        {"item", ItemRoutes()},      // item_handlers.cpp
        {"task", TaskRoutes()},      // task_handlers.cpp
        {"group", GroupRoutes()},    // group_handlers.cpp
        {"travel", TravelRoutes()},  // travel_handlers.cpp
        {"shop", ShopRoutes()},      // shop_handlers.cpp
        {"friends", FriendRoutes()}, // friends_handlers.cpp
        {"dungeon", DungeonRoutes()},  // dungeon_handlers.cpp
        {"arena", ArenaRoutes()},      // arena_handlers.cpp
        {"items and pets", ItemsFamilyRoutes()},  // items_handlers.cpp, pets_handlers.cpp
        {"sect", SectRoutes()},      // sect_handlers.cpp
        {"board", BoardRoutes()},    // board_handlers.cpp
        {"exchange", ExchangeRoutes()},  // exchange_handlers.cpp
        {"ranking", RankingRoutes()},    // board_handlers.cpp
    };
    return kFamilies;
}

const Route* CGameServer::FindRoute(int cmd) {
    // Sorted by code once; a code claimed twice keeps its first route (the routes test
    // fails on it).
    static const std::vector<const Route*> kByCode = [] {
        // Pointers into the static table of Families(), not copies of the rows.
        std::vector<const Route*> all;
        for (const RouteFamily& f : Families()) {
            for (const Route& r : f.routes) all.push_back(&r);
        }
        // The sort has to be stable: equal codes stay in family order, and unique below keeps the
        // first of each run.
        std::stable_sort(all.begin(), all.end(),
                         [](const Route* a, const Route* b) { return a->cmd < b->cmd; });
        auto same = [](const Route* a, const Route* b) { return a->cmd == b->cmd; };
        // Going on from it + 1 logs one line per surplus row, so three rows of one code give two
        // lines.
        for (auto it = std::adjacent_find(all.begin(), all.end(), same); it != all.end();
             it = std::adjacent_find(it + 1, all.end(), same)) {
            OutLogA(NetE::kNetLog, "game: command %d has two routes; the first is used",
                    (*it)->cmd);
        }
        all.erase(std::unique(all.begin(), all.end(), same), all.end());
        return all;
    }();
    // lower_bound may stop at a larger code or at the end, hence the equality test before the row
    // is returned.
    auto it = std::lower_bound(kByCode.begin(), kByCode.end(), cmd,
                               [](const Route* r, int code) { return r->cmd < code; });
    return it != kByCode.end() && (*it)->cmd == cmd ? *it : nullptr;
}

}  // namespace vesk::world::game
