// The game server's dungeons: a player rents one private copy of a map for a number of
// players and a time, behind a password; others list the open ones and join by the
// owner's id (the dungeon's number) and the password; only the owner sees and kicks
// the members, changes the password and destroys it. A dungeon lives in its owner's
// record ("fuBen"), so it survives a restart, and in the directory of open dungeons
// that the joins and lists read. Pure functions of the message and the sender; the
// caller holds the game lock, which also guards the directory.
#pragma once

#include <json/json.h>

#include <vector>

#include "world/game/outcome.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace dungeon {
// The price of a dungeon: n players for t hours of kind k; -1 for terms refused.
int Price(int n, int t, int k, bool vip);
constexpr int kVipLevel = 5;
constexpr int64_t kSecondsAnHour = 60 * 60;
constexpr size_t kPwdMin = 3;
constexpr size_t kPwdMax = 8;
}  // namespace dungeon

void CreateFuBen(const Json::Value& msg, Sender& sender, Outcome* out);
// Answers the join; on success `joined` (when given) gets the dungeon's {"bigMap",
// "smallMap"} for the map join that follows.
void JionFuBen(const Json::Value& msg, Sender& sender, Outcome* out, Json::Value* joined);
void DestoryFuBen(const Json::Value& msg, Sender& sender, Outcome* out);
void ChangeFuBenPwd(const Json::Value& msg, Sender& sender, Outcome* out);
void FuBenMembers(const Json::Value& msg, Sender& sender, Outcome* out);
void KickFuBen(const Json::Value& msg, Sender& sender, Outcome* out);
void FuBenList(const Json::Value& msg, Sender& sender, Outcome* out);

// Writes the open dungeon of `ownerId` into the owner's record; false when there is none.
bool KeepFuBen(int ownerId, Json::Value& record);
// Forgets every open dungeon (tests that start one world after another in one process).
void ForgetDungeons();

}  // namespace vesk::world::game
