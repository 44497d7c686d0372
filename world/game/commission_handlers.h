// The commission market: players list packs of an item from their inventory for a price
// in gold or in krocoin, others search the listings of an item kind and buy packs, and a
// seller takes back what is left of a listing. The items of a listing are held back from
// the seller's inventory while it is on offer. The decisions are pure functions of the
// market and the records (below), for the server members in commission_handlers.cpp and
// the tests; the server saves every answered change, listing and records together,
// before the answer goes out. Under the game lock, like every handler.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "world/world_store.h"

namespace vesk::world::game::commission {

// The answers ("result") the client speaks.
constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kTooMany = 2;  // of a listing: the seller has kListingsMax on offer

// The prices one pack may ask, as the listing panel allows them.
constexpr int kMinGold = 10;
constexpr int kMaxGold = 100000;
constexpr int kMinKROCoin = 10;
constexpr int kMaxKROCoin = 3000;
constexpr int kListingsMax = 10;    // listings of one seller at once
constexpr int kPiecesMax = 100000;  // items one listing holds back
constexpr int kFindMax = 50;        // listings one search answers

// The listings on offer by number, and the next number to give.
class CMarket {
public:
    // Takes the stored listings (those without packs are skipped).
    void Load(const std::vector<CommissionRow>& rows);
    const CommissionRow* Find(int id) const;
    // Puts a listing in, or removes it when its count is 0.
    void Put(const CommissionRow& row);
    int ListedBy(int sellerId) const;
    int NextId() const { return nextId_; }
    const std::map<int, CommissionRow>& rows() const { return rows_; }

private:
    std::map<int, CommissionRow> rows_;
    int nextId_ = 1;
};

// A listing as the search answer carries it.
Json::Value ListingJson(const CommissionRow& row);

// The search answer's "list". "itemId" 0 (the seller's own list) lists the player's own
// listings; another item kind lists the others' listings of it in the market and form
// asked ("isKroCoin", "isPack": packs of more than one), cheapest first.
Json::Value FindList(const CMarket& market, const Json::Value& msg, int playerId);

// A new listing of player `sellerId` from the request: checks the pack size, the pack
// count, the one price and the items held (an item the game does not know, with an empty
// `itemName`, is not listed); on kOk fills *row (its number `id`) and takes the items
// from `record`.
int Sell(const Json::Value& msg, const std::string& itemName, int listed, int id, int sellerId,
         int64_t now, Json::Value& record, CommissionRow* row);

// A purchase of `packs` packs of `row` by player `buyerId`: checks the packs on offer and
// the buyer's balance; on kOk the buyer pays and gets the items, the seller is paid, and
// row->count drops by `packs` (0: sold out).
int Buy(CommissionRow* row, int packs, int buyerId, Json::Value& buyer, Json::Value& seller);

// Takes a listing back: only its seller may. On kOk the packs left go back to `record`
// and row->count is 0.
int Cancel(CommissionRow* row, int playerId, Json::Value& record);

// The krocoin transfer of `amount` (positive: from the account into the game; negative:
// out of the game) as far as the game's record decides it: kOk when the record may take
// it in or give it out. The account's side is checked by the store.
int TransferCheck(int amount, const Json::Value& record);
// The record's side of a checked transfer.
void TransferToRecord(int amount, Json::Value& record);

// What the seller hears of a sale (the world's own line).
std::string SaleNotice(const std::string& buyer, int pieces, const std::string& itemName,
                       int64_t paid, bool kroCoin);

}  // namespace vesk::world::game::commission
