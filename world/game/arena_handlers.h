// The game server's arenas and legion changes. An arena is set up by a player on the
// map they stand on, with rules and a stake the server checks against the record; one
// other player on the map finds it and joins, and the two fight. The legion change puts
// a pet into a legion place or takes it out. Pure functions of the message and the
// sender; the caller holds the game lock, which also guards the open arenas.
#pragma once

#include <json/json.h>

#include "world/game/outcome.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace arena {
constexpr int kLeastGold = 999;  // both the owner and the joiner need more gold
constexpr int kMostStakeItems = 10;
constexpr int kLegionMost = 5;  // legion places the change may fill
}  // namespace arena

// Puts the arena kept in an owner's record back among the open ones (after a restart).
void RestoreLeiTai(int ownerId, const Json::Value& record);
void CreateLeiTai(const Json::Value& msg, Sender& sender, Outcome* out);
// The open arena on a map other than the sender's own (the first by owner id), or null.
const Json::Value* LeiTaiOnMap(int bigMap, int smallMap, int notOwner);
// Answers a join; on success `ownerId` (when given) gets the arena's owner.
void JionLeiTai(const Json::Value& msg, Sender& sender, Outcome* out, int* ownerId);
void ChangeJunTuan(const Json::Value& msg, Sender& sender, Outcome* out);
// The legion places a record offers: one for every pet it holds, at least one, at most
// arena::kLegionMost, and never fewer than its "junTuanNum".
int LegionPlaces(const Json::Value& record);
// Marks the fight between an arena's owner and the player who joined it as the arena's,
// to be settled with `leiTai`'s stake when it ends.
void StakeFight(int ownerId, int joinerId, const Json::Value& leiTai);
// Settles the arena fight between the two (in either order): the loser pays the winner
// the stake, as far as the loser still holds it. Answers the gold paid, 0 for a fight
// that was no arena's.
int SettleLeiTai(Json::Value& winner, int winnerId, Json::Value& loser, int loserId);
// Forgets every open arena (tests that start one world after another in one process).
void ForgetArenas();

}  // namespace vesk::world::game
