// The game server's routes: every family's codes are commands the client sends, no
// code has two routes, and the merged lookup finds each route and nothing else.
#include "world/game/routes.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "net/json_safe.h"
#include "proto/command_table.h"
#include "world/game/game_server.h"

namespace vesk::world::game {
namespace {

// Checks the routing tables at three points: the fault check over families of routes, the merged
// lookup by command code, and the running of a pure route. Two empty handlers, one of each kind,
// fill hand-made routes where only the presence of a handler matters. The server's real families
// go through the fault check and then, route by route, through the lookup. The last test runs a
// small table of its own, whose one pure handler leaves traces in the outcome.
void Pure(const Json::Value&, Sender&, Outcome*) {}
void Server(CGameServer&, const std::shared_ptr<CGameSession>&, const Json::Value&) {}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

TEST(GameRoutes, EveryFamilyRoutesCommandsOfTheTableOnceEach) {
    const std::vector<std::string> faults = RouteFaults(CGameServer::Families());
    EXPECT_TRUE(faults.empty()) << Joined(faults);
}

TEST(GameRoutes, TheCheckFindsCodesOutsideTheTableAndCodesClaimedTwice) {
    // The cast gives the null a handler type, so the row is built like a pure one yet has nothing
    // to call.
    Route noHandler(CLI_RPG_MOVE, static_cast<PureHandler>(nullptr));
    Route bothHandlers(CLI_RPG_TRANSMIT, Pure);
    // The row is built with its pure handler alone, so the second handler has to be set afterwards
    // to get a row with both.
    bothHandlers.server = Server;
    static const struct {
        const char* name;
        std::vector<RouteFamily> families;
        // For a code claimed twice, the piece starts with the family that claimed it first: "a
        // routes already" is expected whether the second claim comes from b or from a itself.
        const char* fault;  // a piece of the one fault expected; null: none
    } kCases[] = {
        {"sound families",
         {{"a", {{CLI_RPG_MOVE, Pure}}}, {"b", {{CLI_QIAN_DAO, Server}}}},
         nullptr},
        {"a code the table lacks", {{"a", {{16999, Pure}}}}, "lacks"},
        {"a code only the server sends", {{"a", {{CLI_GOLD_UPDATE, Server}}}}, "only the server"},
        {"one code in two families",
         {{"a", {{CLI_RPG_MOVE, Pure}}}, {"b", {{CLI_RPG_MOVE, Server}}}},
         "a routes already"},
        {"one code twice in a family",
         {{"a", {{CLI_LA_BA, Pure}, {CLI_LA_BA, Pure}}}},
         "a routes already"},
        {"a row without a handler", {{"a", {noHandler}}}, "no handler"},
        {"a row with two handlers", {{"a", {bothHandlers}}}, "two handlers"},
    };
    for (const auto& c : kCases) {
        const std::vector<std::string> faults = RouteFaults(c.families);
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << c.name << ": " << Joined(faults);
            continue;
        }
        // Exactly one fault per bad table: a doubled code must be reported once, not once for each
        // of its two rows.
        ASSERT_EQ(faults.size(), 1u) << c.name << ": " << Joined(faults);
        EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.name << ": " << faults[0];
    }
}

TEST(GameRoutes, TheLookupFindsEveryRouteAndLeavesTheConnectionsOwnCommandsOut) {
    size_t routes = 0;
    for (const RouteFamily& f : CGameServer::Families()) {
        for (const Route& r : f.routes) {
            ++routes;
            const Route* found = CGameServer::FindRoute(r.cmd);
            ASSERT_NE(found, nullptr) << f.name << " " << r.cmd;
            EXPECT_EQ(found->cmd, r.cmd) << f.name;
            // Comparing the handlers as well as the code shows that the lookup returns this very
            // route's behaviour, not just some entry with the same number.
            EXPECT_EQ(found->pure, r.pure) << f.name << " " << r.cmd;
            EXPECT_EQ(found->server, r.server) << f.name << " " << r.cmd;
        }
    }
    // The checks above run once per route and would all pass on empty families; this floor makes
    // lost routes show.
    EXPECT_GE(routes, 35u) << "every command the world served before";
    // The authentication and the heartbeat are taken before any route.
    EXPECT_EQ(CGameServer::FindRoute(CLI_AUTH), nullptr);
    EXPECT_EQ(CGameServer::FindRoute(kHeartbeat), nullptr);
    // A code that only the server sends, zero and a negative number must all give null, so a
    // caller can look up whatever number a client sends.
    EXPECT_EQ(CGameServer::FindRoute(CLI_GOLD_UPDATE), nullptr);
    EXPECT_EQ(CGameServer::FindRoute(0), nullptr);
    EXPECT_EQ(CGameServer::FindRoute(-1), nullptr);
}

TEST(GameRoutes, APureRouteRunsOnlyForItsCode) {
    Json::Value record(Json::objectValue);
    std::string name = "Anna";
    std::mt19937 rng(1);
    // The sender's player id is 7, so the handler's message to the next id is expected at player
    // 8.
    Sender sender{record, name, 7, 0, rng};
    const std::vector<Route> routes = {
        {CLI_RPG_MOVE,
         [](const Json::Value& msg, Sender& s, Outcome* out) {
             // The reply takes its code from the message, which shows that the message reached the
             // handler.
             out->replies.push_back(Msg(NetE::JInt(msg, "cmd")));
             out->toPlayers.emplace_back(s.playerId + 1, Result(CLI_RPG_MOVE, 0));
             out->dirty = true;
         }},
        {CLI_RPG_TRANSMIT, Server},
    };
    Outcome ran;
    RunPureRoute(routes, CLI_RPG_MOVE, Msg(CLI_RPG_MOVE), sender, &ran);
    // The handler itself never sets this flag; RunPureRoute marks the outcome once it has found a
    // pure route.
    EXPECT_TRUE(ran.handled);
    EXPECT_TRUE(ran.dirty);
    ASSERT_EQ(ran.replies.size(), 1u);
    EXPECT_EQ(NetE::JInt(ran.replies[0], "cmd"), CLI_RPG_MOVE);
    ASSERT_EQ(ran.toPlayers.size(), 1u);
    EXPECT_EQ(ran.toPlayers[0].first, 8);
    // The default of -1 keeps a missing result from passing as 0.
    EXPECT_EQ(NetE::JInt(ran.toPlayers[0].second, "result", -1), 0);

    // Two different misses: the first code is in the table but has only a server handler, the
    // second is not in the table at all. Both must leave the outcome unhandled, so a caller can
    // tell that nothing ran.
    for (int cmd : {static_cast<int>(CLI_RPG_TRANSMIT), static_cast<int>(CLI_LA_BA)}) {
        Outcome none;
        RunPureRoute(routes, cmd, Msg(cmd), sender, &none);
        EXPECT_FALSE(none.handled) << cmd;
        EXPECT_TRUE(none.replies.empty()) << cmd;
    }
}

}  // namespace
}  // namespace vesk::world::game
