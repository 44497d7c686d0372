// The game server's exchange between players: an offer (an item, gold, krocoin or a
// pet, with something wanted in return or as a gift) is checked against the sender's
// record and forwarded to the recipient with a serial number; the recipient accepts or
// refuses it, and an accepted offer is carried out on both records at once. The checks
// and the transfer are pure functions of the records (below); the server members that
// reach the sessions live in exchange_handlers.cpp. Under the game lock, like every
// handler.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace vesk::world::game::exchange {

constexpr int kGoldId = 876543210;
constexpr int kKroCoinId = 876543211;
constexpr int kMinLev = 3;

// What one side gives: an item or currency with a count, or a pet (count 1); id 0 is
// nothing (a gift wants nothing back).
struct Thing {
    bool isItem = true;
    int id = 0;
    std::string name;
    int count = 0;
};

struct Offer {
    uint32_t sn = 0;
    int fromId = 0;
    std::string fromName;
    int toId = 0;
    std::string toName;
    Thing give;
    Thing want;
};

// The refusals of an offer, as the sender's client speaks them ("result" of 4151).
constexpr int kOk = 0;
constexpr int kOffline = 1;
constexpr int kLacks = 3;
constexpr int kToSelf = 5;
constexpr int kCannot = 6;
constexpr int kGoldLow = 7;
constexpr int kCoinLow = 8;
constexpr int kRefused = 9;

// The outcomes of an answer ("result" of 4146), as the recipient's client speaks them.
constexpr int kDone = 0;
constexpr int kSenderLacks = 1;
constexpr int kRecipientLacks = 2;
constexpr int kSenderOffline = 3;  // the offer stays
constexpr int kNoOffer = 4;        // refused, gone or not this player's

// Reads an offer request of player `fromId`; kOk, or the refusal.
int ReadOffer(const Json::Value& msg, const Json::Value& senderRecord, int fromId, Offer* out);
// Whether `record` holds `thing` (nothing is always held).
bool Holds(const Json::Value& record, const Thing& thing);
// Whether `record` holds `thing`, as the refusal code of an offer (kOk when it does).
int HoldsCode(const Json::Value& record, const Thing& thing);
// Carries the accepted offer out: the give from `from` to `to`, the want back. Checks
// both first and changes nothing unless both hold their side; answers an outcome.
int Carry(const Offer& offer, Json::Value& from, Json::Value& to);

// An offer as the store keeps it, and back (false when the JSON is no offer).
Json::Value OfferToJson(const Offer& offer);
bool OfferFromJson(const Json::Value& v, Offer* out);

// The message the recipient gets for an offer, and the completion both sides get.
Json::Value OfferMessage(const Offer& offer);
Json::Value CompletionMessage(const Offer& offer);

}  // namespace vesk::world::game::exchange

namespace vesk::world {
class CWorldStore;
}

namespace vesk::world::game {
// A game server starting on `store` keeps the pending offers there and reads those it
// holds; the last one stopping on it leaves them in memory only.
void UseExchangeStore(CWorldStore* store);
void ReleaseExchangeStore(CWorldStore* store);
}  // namespace vesk::world::game
