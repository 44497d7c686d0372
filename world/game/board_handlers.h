// The game server's answers to the boards: the notice, and the two message boards with
// paid posts (gold on board 0, krocoin on board 1) that run out after a day, likes,
// removal and re-pricing. The handlers are pure functions of the message, the sender
// and the boards they are given; the route table hands them the server's boards, kept
// in the world's store. The rankings (CGameServer members, board_handlers.cpp) read the
// players on the server; the first advertisements of a new world are seeded here too.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "world/game/outcome.h"
#include "world/game/routes.h"

namespace vesk::world {
class CWorldStore;
}

namespace vesk::world::game {

namespace board {

constexpr int kBoards = 2;
constexpr int kGoldBoard = 0;
constexpr int kCoinBoard = 1;
constexpr int kMinPrice = 1;
constexpr int kWriteLev = 10;  // writing on the gold board
constexpr int64_t kPostSeconds = 24 * 60 * 60;
constexpr size_t kTitleMin = 3, kTitleMax = 15;
constexpr size_t kContentMin = 10, kContentMax = 150;

struct Post {
    std::string title;
    std::string content;
    int jiaGe = 0;
    int playerId = 0;
    std::string name;
    int64_t time = 0;      // when the post runs out
    std::set<int> likers;  // who liked it (the count is their number)
};

struct Boards {
    std::string notice;
    std::vector<Post> posts[kBoards];  // at most one per player and board
};

// The results of the replies, as the client speaks them.
constexpr int kOk = 0;
constexpr int kAddTwice = 1;     // the player has a post on this board already
constexpr int kAddPriceLow = 2;  // with "jiaGe", the lowest price
constexpr int kAddNoMoney = 3;   // the price is more than the player can spend
constexpr int kAddRefused = 4;   // the level or the texts (the client checks them first)

}  // namespace board

// The handlers, each answering its sender once.
void GongGao(const Json::Value& msg, Sender& sender, const board::Boards& boards, Outcome* out);
void TieBaList(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out);
void TieBaAdd(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out);
void TieBaRemove(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out);
void TieBaDianZan(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out);
void TieBaChangeJiaGe(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out);

// The server's boards, one set for the process (guarded by BoardsMutex(), taken after
// the game lock; tests may run two game servers on one store).
board::Boards& ServerBoards();
std::mutex& BoardsMutex();
// A game server starting on `store` keeps the boards there, reading what it holds; the
// last one stopping on it leaves the boards empty and in memory only.
void UseBoardStore(CWorldStore* store);
void ReleaseBoardStore(CWorldStore* store);

// Puts the world's first advertisements into a store that holds none, so that a new
// world has some to read (the vesk-world program calls it once it started).
void SeedAdvertisements(CWorldStore& store);

// The board family's routes, all pure.
const std::vector<Route>& BoardRoutes();

}  // namespace vesk::world::game
