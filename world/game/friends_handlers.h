// The game server's social answers as pure functions: friends added and removed (kept in
// the sender's record, "FriendList"), another player's profile, the viewing permission
// and the medal exchange, and the checks of a proposal. A handler that needs another
// player is given what the server knows of them (`Peer`). Plain functions: any thread
// may call them; the server calls them under the game lock.
#pragma once

#include <json/json.h>

#include <string>

#include "world/game/outcome.h"

namespace vesk::world::game::friends {

// A friend list holds at most this many entries.
constexpr int kMaxFriends = 30;
// The leading pet must be of a later form than this to marry; a proposal costs
// more gold than this.
constexpr int kMinMarryPetId = 100020;
constexpr int kMinMarryGold = 8;
constexpr int kFirstRing = 14002;
constexpr int kLastRing = 14007;

// Answers of CLI_ADD_FRIEND.
constexpr int kAddOk = 0;
constexpr int kAddNoPlayer = 1;
constexpr int kAddFull = 2;
constexpr int kAddExists = 3;

// The other player of a request, as the server knows them (null: not online).
struct Peer {
    int playerId = 0;
    std::string name;
    int sex = 0;
    bool inBattle = false;
    const Json::Value* record = nullptr;
};

// CLI_ADD_FRIEND {"playerId"}: the peer joins the sender's FriendList once.
void AddFriend(const Json::Value& msg, Sender& sender, const Peer* peer, Outcome* out);
// CLI_REMOVE_FRIEND {"playerId"}: that friend leaves the list; the answer names them.
void RemoveFriend(const Json::Value& msg, Sender& sender, Outcome* out);
// CLI_VIEW_PLAYER {"playerId"}: the peer's profile, or why it cannot be seen.
void ViewPlayer(const Json::Value& msg, Sender& sender, const Peer* peer, Outcome* out);
// CLI_JIN_ZHI_VIEW: toggles whether others may view the sender's profile.
void JinZhiView(const Json::Value& msg, Sender& sender, Outcome* out);
// CLI_XUN_ZHANG_DUI_HUAN {"type" 0..3, "num"}: kill counts traded for medals.
void XunZhangDuiHuan(const Json::Value& msg, Sender& sender, Outcome* out);
// The answer "result" a proposal from `sender` to `peer` with ring `itemId` gets:
// 0 allowed, 1 no such ring, 2 the other is not online, 3 the pet has not changed
// form, 4 one of the two is married already.
int ProposalRefusal(const Json::Value& record, const Peer* peer, int itemId);
// True when the record names a partner.
bool IsMarried(const Json::Value& record);

}  // namespace vesk::world::game::friends
