/*
 * Runs the commission market, where players list packs of items for gold or krocoin, and moves
 * krocoin between an account and its game record. The functions in the commission namespace check
 * a request and apply it to the row and records they are given, without touching sessions or the
 * store. The handlers that trade or transfer give them copies, write the outcome through
 * CommitRecords, and only then update the market or the sessions, so a refusal or a failed write
 * leaves the state in memory as it was. Listed goods leave the seller's record at once and live in
 * the row until they are bought or taken back.
 */
#include "world/game/commission_handlers.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/items_handlers.h"
#include "world/game/outcome.h"
#include "world/game/player_record.h"

namespace vesk::world::game {

namespace commission {

namespace {

using NetE::JInt;

// Callers add in 64 bits and ask here before narrowing to int. A holding of 2147483600 plus 100
// gives 2147483700, above INT_MAX, and is refused instead of turning negative.
bool Fits(int64_t v) {
    return v >= 0 && v <= INT_MAX;
}

}  // namespace

// [SECTION] The market

void CMarket::Load(const std::vector<CommissionRow>& rows) {
    // Replaces whatever the market held. nextId_ ends one above the highest id kept: rows 3 and 7
    // give 8.
    rows_.clear();
    nextId_ = 1;
    for (const CommissionRow& r : rows) {
        if (r.id < 1 || r.count < 1) continue;
        rows_[r.id] = r;
        if (r.id >= nextId_) nextId_ = r.id + 1;
    }
}

// The pointer leads into the market's own rows and dangles once Put erases that row, so handlers
// that go on to change a listing work on a copy.
const CommissionRow* CMarket::Find(int id) const {
    auto it = rows_.find(id);
    return it != rows_.end() ? &it->second : nullptr;
}

// Takes a new listing as well as a changed one. A count below 1 means sold out or taken back and
// erases the row, which is how Buy and Cancel end a listing.
void CMarket::Put(const CommissionRow& row) {
    if (row.id < 1) return;
    if (row.count < 1) {
        rows_.erase(row.id);
    } else {
        rows_[row.id] = row;
    }
    // Raised for an erased row too, so an id that was just sold out is not handed to the next
    // listing.
    if (row.id >= nextId_) nextId_ = row.id + 1;
}

// Counts listings, not packs: one row of 5 packs and one of 3 make 2. It walks the whole market
// each time, so there is no separate counter to keep in step.
int CMarket::ListedBy(int sellerId) const {
    int n = 0;
    for (const auto& [id, r] : rows_) n += r.sellerId == sellerId ? 1 : 0;
    return n;
}

Json::Value ListingJson(const CommissionRow& r) {
    Json::Value v(Json::objectValue);
    v["commodityId"] = r.id;
    v["itemid"] = r.itemid;
    v["packSize"] = r.packSize;
    v["count"] = r.count;
    v["gold"] = r.gold;
    v["kroCoin"] = r.kroCoin;
    return v;
}

// [SECTION] Decisions

Json::Value FindList(const CMarket& market, const Json::Value& msg, int playerId) {
    // Item id 0, which is also what a request without an item gives if JInt falls back to 0, asks
    // for the player's own listings. Another id searches what other players sell.
    const int itemId = JInt(msg, "itemId");
    std::vector<const CommissionRow*> found;
    for (const auto& [id, r] : market.rows()) {
        if (itemId == 0) {
            if (r.sellerId == playerId) found.push_back(&r);
            continue;
        }
        // A search matches one currency and one form: a row is a pack from a size of 2 up, while
        // size 1 is a single item.
        const bool kroCoin = JInt(msg, "isKroCoin") != 0, pack = JInt(msg, "isPack") != 0;
        if (r.itemid != itemId || r.sellerId == playerId || (r.kroCoin > 0) != kroCoin ||
            (r.packSize > 1) != pack)
            continue;
        found.push_back(&r);
    }
    if (itemId != 0) {
        std::stable_sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
            // A listing made by Sell has one of the two prices at 0, so the sum is its price, and
            // the search has already kept to one currency. The price is per pack: a pack of 10 at
            // 50 gold comes after a pack of 2 at 40.
            return a->gold + a->kroCoin < b->gold + b->kroCoin;
        });
    }
    Json::Value list(Json::arrayValue);
    for (const CommissionRow* r : found) {
        // The cut comes after the sort, so a search that finds too many drops the dearest ones.
        if (list.size() >= static_cast<Json::ArrayIndex>(kFindMax)) break;
        list.append(ListingJson(*r));
    }
    return list;
}

// Writes to the record and to *row only after the last check has passed; on a refusal both stay as
// they were. The caller supplies the number of the player's listings and the id, so the function
// needs no market.
int Sell(const Json::Value& msg, const std::string& itemName, int listed, int id, int sellerId,
         int64_t now, Json::Value& record, CommissionRow* row) {
    CommissionRow r;
    r.id = id;
    r.sellerId = sellerId;
    r.itemid = JInt(msg, "itemId");
    r.packSize = JInt(msg, "packSize");
    r.count = JInt(msg, "count");
    r.gold = JInt(msg, "gold");
    r.kroCoin = JInt(msg, "kroCoin");
    r.time = now;
    // Exactly one currency may carry a price. With gold set, krocoin must be 0, and the other way
    // round, so a listing priced in both or in neither is refused.
    const bool goldPrice = r.kroCoin == 0 && r.gold >= kMinGold && r.gold <= kMaxGold;
    const bool kroCoinPrice = r.gold == 0 && r.kroCoin >= kMinKROCoin && r.kroCoin <= kMaxKROCoin;
    if (r.itemid < 1 || itemName.empty() || r.packSize < 1 || r.count < 1 ||
        (!goldPrice && !kroCoinPrice))
        return kRefused;
    // Multiplied in 64 bits, since 100000 packs of 100000 would overflow an int before the limit
    // could be tested. The limit on pieces comes first and bounds the cast below.
    const int64_t pieces = static_cast<int64_t>(r.packSize) * r.count;
    if (pieces > kPiecesMax || HeldItems(record, r.itemid) < pieces) return kRefused;
    if (listed >= kListingsMax) return kTooMany;
    TakeItems(record, r.itemid, static_cast<int>(pieces));
    *row = r;
    return kOk;
}

// Changes the row and both records together, and only once nothing can refuse any more. With packs
// of 5 at 30 gold and 4 left, buying 2 costs 60, hands over 10 pieces and leaves a count of 2.
int Buy(CommissionRow* row, int packs, int buyerId, Json::Value& buyer, Json::Value& seller) {
    if (buyerId == row->sellerId || packs < 1 || packs > row->count) return kRefused;
    const bool kroCoin = row->kroCoin > 0;
    const int64_t price = static_cast<int64_t>(kroCoin ? row->kroCoin : row->gold) * packs;
    const int64_t pieces = static_cast<int64_t>(row->packSize) * packs;
    const char* spent = kroCoin ? "ConsumeKROCoin" : "ConsumeGold";
    const char* total = kroCoin ? "KROCoin" : "Gold";
    const int64_t balance = kroCoin ? SpendableKROCoin(buyer) : SpendableGold(buyer);
    // Every total stays an int, so that nothing wraps into a loss.
    if (balance < price || !Fits(JInt(buyer, spent) + price) ||
        !Fits(static_cast<int64_t>(JInt(seller, total)) + price) ||
        !Fits(HeldItems(buyer, row->itemid) + pieces))
        return kRefused;
    // The buyer's total is not lowered; the price is added to what the buyer has spent. The
    // seller's total grows by the same amount.
    buyer[spent] = static_cast<int>(JInt(buyer, spent) + price);
    seller[total] = static_cast<int>(JInt(seller, total) + price);
    AddItem(buyer, row->itemid, static_cast<int>(pieces));
    row->count -= packs;
    return kOk;
}

// Gives back just the packs still unsold: 2 left of size 5 return 10 pieces. If they would push
// the holding past an int, the listing stays as it is.
int Cancel(CommissionRow* row, int playerId, Json::Value& record) {
    if (row->sellerId != playerId) return kRefused;
    const int64_t pieces = static_cast<int64_t>(row->packSize) * row->count;
    if (!Fits(HeldItems(record, row->itemid) + pieces)) return kRefused;
    AddItem(record, row->itemid, static_cast<int>(pieces));
    // Zero makes the following Put drop the row.
    row->count = 0;
    return kOk;
}

std::string SaleNotice(const std::string& buyer, int pieces, const std::string& itemName,
                       int64_t paid, bool kroCoin) {
    return buyer + " bought " + std::to_string(pieces) + " " + itemName + " of yours for " +
           std::to_string(paid) + (kroCoin ? " krocoin" : " gold");
}

}  // namespace commission

// [SECTION] The server's side: the market's state, the store, the sessions

namespace {

using NetE::JInt;

// Replies to buying and cancelling carry the listing id on a refusal too, so they can be matched
// to the request. A sale has no id until it succeeds, and its handler adds it then.
Json::Value Answer(int cmd, int result, const Json::Value& msg) {
    Json::Value r = Result(cmd, result);
    if (cmd == CLI_COMMISSION_SHOP_CANCEL || cmd == CLI_COMMISSION_SHOP_BUY)
        r["commodityId"] = JInt(msg, "commodityId");
    return r;
}

}  // namespace

// Has to run before listings are taken: the next id follows from the rows read here, and a lower
// one could collide with a row in the store.
void CGameServer::LoadShopState() {
    market_.Load(context_->store.LoadCommission());
    flashSold_ = context_->store.LoadFlashSales();
}

// Runs `write` with saveMutex_ held, so neither the caller nor `write` may hold or take that
// mutex. Returns false when the write fails, with the queued saves untouched.
bool CGameServer::CommitRecords(const std::vector<std::pair<int, Json::Value>>& records,
                                const std::function<bool()>& write) {
    std::unique_lock<std::mutex> lock(saveMutex_);
    // A round of saves being written could hold an older copy of one of the records and
    // land after this write: wait for it to finish, and start no other meanwhile.
    saveDone_.wait(lock, [&] { return inflightSaves_.empty() || !saverRunning_; });
    if (!write()) return false;
    for (const auto& [playerId, record] : records) {
        // A queued save of an older copy writes the new one instead.
        auto pending = pendingSaves_.find(playerId);
        if (pending != pendingSaves_.end()) pending->second = record;
        writtenSaves_[playerId] = record;
    }
    return true;
}

// Looks for the newest copy first: the live session, then the last saved record, then the store,
// which may lag behind a queued save. A null *online tells the caller that the player is offline.
// The record handed out is a copy, and changes to it count only after CommitRecords and Settle.
bool CGameServer::RecordOf(int playerId, SessionPtr* online, Json::Value* record) {
    auto it = byPlayer_.find(playerId);
    if (it != byPlayer_.end() && !it->second->closed) {
        *online = it->second;
        *record = it->second->record;
        return true;
    }
    online->reset();
    if (LastSavedRecord(playerId, record)) return true;
    CharacterRow row;
    if (!context_->store.FindCharacter(playerId, &row)) return false;
    *record = std::move(row.record);
    return true;
}

// Call it only after CommitRecords succeeded: it marks the session as having nothing left to save.
// A null session, an offline seller's, is skipped because the store already has that record.
void CGameServer::Settle(const SessionPtr& s, Json::Value record) {
    if (!s) return;
    s->record = std::move(record);
    s->dirty = false;
    s->lastSave = EGetTickCount();
}

void CGameServer::HandleCommissionFind(const SessionPtr& s, const Json::Value& m) {
    Json::Value r = Msg(CLI_COMMISSION_SHOP_FIND);
    r["list"] = commission::FindList(market_, m, s->playerId);
    Send(s, std::move(r));
}

void CGameServer::HandleCommissionSell(const SessionPtr& s, const Json::Value& m) {
    const int cmd = CLI_COMMISSION_SHOP_SELL;
    Json::Value record = s->record;
    CommissionRow row;
    const std::string name = NetE::JString(data_.Item(JInt(m, "itemId")), "itemname");
    // NextId() does not reserve the id; Put does that after the write, so a listing that fails
    // leaves the id free. An item without a name in the game data is refused by Sell.
    const int result = commission::Sell(m, name, market_.ListedBy(s->playerId), market_.NextId(),
                                        s->playerId, NetE::EUnixTime(), record, &row);
    if (result != commission::kOk) return Send(s, Answer(cmd, result, m));
    if (!CommitRecords({{s->playerId, record}}, [&] {
            return context_->store.SaveCommissionChange(row, {{s->playerId, record}});
        })) {
        OutLogA(NetE::kNetLog, "game: listing of player %d could not be stored", s->playerId);
        return Send(s, Answer(cmd, commission::kRefused, m));
    }
    market_.Put(row);
    Settle(s, std::move(record));
    Json::Value r = Answer(cmd, commission::kOk, m);
    r["gold"] = row.gold;
    r["kroCoin"] = row.kroCoin;
    r["commodityId"] = row.id;
    Send(s, std::move(r));
    Send(s, ItemsUpdate(s->record));
}

void CGameServer::HandleCommissionBuy(const SessionPtr& s, const Json::Value& m) {
    const int cmd = CLI_COMMISSION_SHOP_BUY;
    const CommissionRow* listed = market_.Find(JInt(m, "commodityId"));
    // Id and item must both match, so a request naming another item than the listing holds buys
    // nothing.
    if (listed == nullptr || listed->itemid != JInt(m, "itemId"))
        return Send(s, Answer(cmd, commission::kRefused, m));
    CommissionRow row = *listed;
    SessionPtr seller;
    Json::Value sellerRecord;
    // The player's own listing is turned away before a second copy of the same record is made; two
    // copies written one after the other would lose one side's change.
    if (row.sellerId == s->playerId || !RecordOf(row.sellerId, &seller, &sellerRecord))
        return Send(s, Answer(cmd, commission::kRefused, m));
    Json::Value buyerRecord = s->record;
    const int packs = JInt(m, "count");
    if (commission::Buy(&row, packs, s->playerId, buyerRecord, sellerRecord) != commission::kOk)
        return Send(s, Answer(cmd, commission::kRefused, m));
    const std::vector<std::pair<int, Json::Value>> records = {{s->playerId, buyerRecord},
                                                              {row.sellerId, sellerRecord}};
    if (!CommitRecords(records,
                       [&] { return context_->store.SaveCommissionChange(row, records); })) {
        OutLogA(NetE::kNetLog, "game: sale of listing %d could not be stored", row.id);
        return Send(s, Answer(cmd, commission::kRefused, m));
    }
    // Buying the last pack leaves a count of 0, so the row goes and `listed` must not be used from
    // here on. The reply and notice below read the copy.
    market_.Put(row);
    Settle(s, std::move(buyerRecord));
    Settle(seller, std::move(sellerRecord));

    const bool kroCoin = row.kroCoin > 0;
    const int64_t paid = static_cast<int64_t>(kroCoin ? row.kroCoin : row.gold) * packs;
    // Fits an int, since Buy has checked the buyer's holding with these pieces added.
    const int pieces = row.packSize * packs;
    Json::Value r = Answer(cmd, commission::kOk, m);
    r["gold"] = kroCoin ? 0 : static_cast<Json::Int64>(paid);
    r["kroCoin"] = kroCoin ? static_cast<Json::Int64>(paid) : 0;
    r["count"] = pieces;
    Send(s, std::move(r));
    Send(s, kroCoin ? KROCoinUpdate(s->record) : GoldUpdate(s->record));
    Send(s, ItemsUpdate(s->record));
    if (!seller) return;  // an offline seller finds the money in the record
    Json::Value notice = Msg(CLI_SYS_BROADCAST);
    notice["type"] = 2;  // spoken as it stands
    notice["mess"] = commission::SaleNotice(
        s->name, pieces, NetE::JString(data_.Item(row.itemid), "itemname"), paid, kroCoin);
    notice["value"] = Json::Value();
    Send(seller, std::move(notice));
    Send(seller, kroCoin ? KROCoinUpdate(seller->record) : GoldUpdate(seller->record));
}

void CGameServer::HandleCommissionCancel(const SessionPtr& s, const Json::Value& m) {
    const int cmd = CLI_COMMISSION_SHOP_CANCEL;
    const CommissionRow* listed = market_.Find(JInt(m, "commodityId"));
    if (listed == nullptr) return Send(s, Answer(cmd, commission::kRefused, m));
    CommissionRow row = *listed;
    Json::Value record = s->record;
    if (commission::Cancel(&row, s->playerId, record) != commission::kOk)
        return Send(s, Answer(cmd, commission::kRefused, m));
    if (!CommitRecords({{s->playerId, record}}, [&] {
            return context_->store.SaveCommissionChange(row, {{s->playerId, record}});
        })) {
        OutLogA(NetE::kNetLog, "game: listing %d could not be taken back", row.id);
        return Send(s, Answer(cmd, commission::kRefused, m));
    }
    market_.Put(row);
    Settle(s, std::move(record));
    Send(s, Answer(cmd, commission::kOk, m));
    Send(s, ItemsUpdate(s->record));
}

// [SECTION] The krocoin transfer between the account and the game

int commission::TransferCheck(int amount, const Json::Value& record) {
    // INT_MIN has no positive counterpart in an int, so the amount taken out could not be
    // recorded.
    if (amount == 0 || amount == INT_MIN) return kRefused;
    if (amount > 0) {
        return Fits(static_cast<int64_t>(JInt(record, "KROCoin")) + amount) ? kOk : kRefused;
    }
    const int64_t out = -static_cast<int64_t>(amount);
    if (SpendableKROCoin(record) < out) return kRefused;
    return Fits(JInt(record, "ConsumeKROCoin") + out) ? kOk : kRefused;
}

// Relies on TransferCheck having passed, as it tests nothing itself. Taking out raises the spent
// total instead of lowering KROCoin: with 500 in total and 120 spent, an amount of -80 leaves 500
// and makes 200 spent.
void commission::TransferToRecord(int amount, Json::Value& record) {
    if (amount > 0) {
        record["KROCoin"] = JInt(record, "KROCoin") + amount;
    } else {
        record["ConsumeKROCoin"] = JInt(record, "ConsumeKROCoin") - amount;
    }
}

void CGameServer::HandleConverKROCoin(const SessionPtr& s, const Json::Value& m) {
    const int amount = JInt(m, "kroCoin");
    Json::Value record = s->record;
    AccountRow account;
    bool ok = commission::TransferCheck(amount, record) == commission::kOk;
    if (ok) {
        commission::TransferToRecord(amount, record);
        // The store's transfer gets the account and the changed record in one call, and fills
        // `account` for the reply. If it fails, the changed copy is dropped and the session keeps
        // its old balance.
        ok = CommitRecords({{s->playerId, record}}, [&] {
            return context_->store.TransferKROCoin(s->accountId, amount, s->playerId, record,
                                                   &account);
        });
    }
    if (!ok) return Send(s, Result(CLI_CONVER_KROCOIN, commission::kRefused));
    Settle(s, std::move(record));
    Json::Value r = Result(CLI_CONVER_KROCOIN, commission::kOk);
    r["platformKro"] = account.krocoin;
    r["platformConsume"] = account.consumeKrocoin;
    r["gameKro"] = JInt(s->record, "KROCoin");
    r["gameConsume"] = JInt(s->record, "ConsumeKROCoin");
    Send(s, std::move(r));
}

}  // namespace vesk::world::game
