// The game server's routes: each family of commands keeps a table of {command code,
// handler} rows beside its handlers (world/game/<family>_handlers.cpp), and the server
// merges the tables into one lookup. A row's handler is either a pure function of the
// message and the sender (it fills an Outcome) or, for handlers that need the server's
// sessions, maps and battles, an adaptor that calls a CGameServer member. Tables are
// built once and read-only afterwards, so any thread may read them.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "world/game/outcome.h"

namespace vesk::world::game {

class CGameServer;
struct CGameSession;

using PureHandler = void (*)(const Json::Value& msg, Sender& sender, Outcome* out);
using ServerHandler = void (*)(CGameServer& server, const std::shared_ptr<CGameSession>& s,
                               const Json::Value& msg);

struct Route {
    Route(int code, PureHandler handler) : cmd(code), pure(handler) {}
    Route(int code, ServerHandler handler) : cmd(code), server(handler) {}
    int cmd = 0;
    PureHandler pure = nullptr;
    ServerHandler server = nullptr;
};

// One family's table, named for logs and tests.
struct RouteFamily {
    const char* name;
    std::vector<Route> routes;
};

// Runs the route of `cmd` among `routes` when there is one, into `out` (its `handled`
// tells whether there was). Only pure routes run here; a server route is not handled.
void RunPureRoute(const std::vector<Route>& routes, int cmd, const Json::Value& msg, Sender& sender,
                  Outcome* out);

// What is wrong with a set of families, one line each, empty when nothing is: a code
// the command table lacks or that only the server sends, a code two routes claim, a
// row with no handler or with two.
std::vector<std::string> RouteFaults(const std::vector<RouteFamily>& families);

}  // namespace vesk::world::game
