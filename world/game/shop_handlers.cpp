/*
 * Each shop request ends in one pattern: find the goods in a fixed table or row, check what the
 * player can pay, change the record, mark the Outcome dirty and queue the replies. Handlers that
 * need only the message and the sender are routed straight to the shop functions, while those that
 * need the items table or the world's sale counts pass through CGameServer members that build the
 * Sender. Flash sales tie their parts together by an id made of the day number and the table
 * index, kept in the buyer's record and in the shared flashSold_ map. Rentals share one time
 * stamp, so they must be counted down before it is moved.
 */
#include "world/game/shop_handlers.h"

#include <algorithm>
#include <string>

#include "net/clock.h"
#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/player_record.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

constexpr int64_t kSecondsADay = 24 * 60 * 60;
constexpr int64_t kVipDaySeconds = kSecondsADay;

// The answers the client speaks.
constexpr int kOk = 0;
// One code covers both goods that are not in the table and a balance that is too small; the client
// cannot tell them apart from the result.
constexpr int kRefused = 1;
// Flash sales: sold out or over, bought already, short of money.
constexpr int kSaleOver = 1;
constexpr int kSaleBought = 2;
constexpr int kSaleShort = 3;

// Returns a reference into the record, so writes through it change the record itself. A value that
// is absent or not an object is replaced by an empty object, and whatever stood there is lost.
Json::Value& Member(Json::Value& record, const char* key) {
    Json::Value& v = record[key];
    if (!v.isObject()) v = Json::Value(Json::objectValue);
    return v;
}

// The array counterpart of Member: anything that is not an array becomes an empty one, so callers
// can iterate and append without checking.
Json::Value& ArrayMember(Json::Value& object, const char* key) {
    Json::Value& v = object[key];
    if (!v.isArray()) v = Json::Value(Json::arrayValue);
    return v;
}

// Days are added to the later of the present end and now, so running VIP time is extended and
// lapsed time is not counted. With now at 1,000,000 and 7 days (604,800 s), an end of 0 becomes
// 1,604,800, while an end of 1,100,000 becomes 1,704,800. A level already above 1 is kept.
void AddVipDays(Json::Value& record, int days, int64_t now) {
    const int64_t until = std::max<int64_t>(NetE::JUInt(record, "VIPDate"), now);
    record["VIPDate"] = static_cast<Json::UInt>(until + days * kVipDaySeconds);
    if (JInt(record, "VIPLev") < 1) record["VIPLev"] = 1;
}

// An itemid of 0 selects VIP time, and count then means days instead of pieces. GrantUpdate makes
// the same choice, so a new kind of goods has to be added to both.
void Grant(Json::Value& record, const shop::MallGoods& goods, int64_t now) {
    if (goods.itemid == 0) return AddVipDays(record, goods.count, now);
    AddItem(record, goods.itemid, goods.count);
}

// What the client keeps of a grant: the inventory, or the VIP level and time.
Json::Value GrantUpdate(const Json::Value& record, const shop::MallGoods& goods) {
    if (goods.itemid != 0) return ItemsUpdate(record);
    Json::Value u = Msg(CLI_PLAYER_UPDATE);
    u["VIPLev"] = JInt(record, "VIPLev");
    u["VIPDate"] = NetE::JUInt(record, "VIPDate");
    return u;
}

// Returns the first row whose chosen field equals the key, or null. The pointer leads into the
// table passed in, so that table must outlive it; the catalogues are function statics, which do.
template <typename T>
const T* FindBy(const std::vector<T>& table, int key, int T::*field) {
    for (const T& row : table) {
        if (row.*field == key) return &row;
    }
    return nullptr;
}

// [SECTION] The flash sales of a day: three an hour long, the last one in krocoin.

struct FlashSale {
    int64_t startOfDay;  // seconds after midnight UTC
    int krocoin;         // 0: paid in gold
    int gold;
    int itemid;
    int count;
    const char* name;
    const char* itemname;  // as the items table names it
    int stock;             // purchases it has for the whole world
};

// A row's position is the second half of its sale id, and those ids are kept in players' records
// and in the sold counts. Reordering rows during a day would make the stored ids point at other
// sales.
const FlashSale kFlashSales[] = {
    {12 * 3600, 0, 50, 30004, 5, "Five red ginseng", "Red ginseng", 50},
    {18 * 3600, 0, 80, 30105, 5, "Five energy roots", "Energy root", 50},
    {21 * 3600, 20, 0, 13002, 3, "Three spirit stones", "Spirit stone", 20},
};
constexpr int64_t kFlashSaleSeconds = 3600;

// Day 20000 (days since the Unix epoch) and index 2 give "20000-2". The day part makes each day's
// sale a new one, with its own stock and its own single purchase per player.
std::string SaleId(int64_t day, int n) {
    return std::to_string(day) + "-" + std::to_string(n);
}

}  // namespace

// [SECTION] The catalogues

const std::vector<shop::MallGoods>& shop::Mall() {
    // Built on the first call and kept for the life of the program. Columns are id, price, itemid,
    // count: {40, 20, 0, 7} sells seven days of VIP time for 20 krocoin.
    static const std::vector<MallGoods> kGoods = {
        {1, 10, 30002, 10}, {2, 8, 30103, 10}, {3, 30, 13005, 1}, {4, 5, 13003, 1},
        {5, 50, 12001, 1},  {40, 20, 0, 7},    {45, 60, 0, 30},   {48, 150, 0, 90},
    };
    return kGoods;
}

const std::vector<shop::MallGoods>& shop::MedalMall() {
    // Ids are separate from those of the krocoin mall: id 1 is item 13002 here but item 30002
    // there, so a request must be looked up in its own table.
    static const std::vector<MallGoods> kGoods = {
        {1, 5, 13002, 1},
        {2, 20, 20302, 1},
        {3, 40, 20303, 1},
        {4, 10, 12204, 1},
    };
    return kGoods;
}

const std::vector<shop::Priced>& shop::Rentals() {
    static const std::vector<Priced> kRentals = {
        {20004, 10},
        {20104, 10},
        {20204, 8},
        {20303, 6},
    };
    return kRentals;
}

const std::vector<shop::Priced>& shop::Exchanges() {
    static const std::vector<Priced> kExchanges = {
        {30004, 3},
        {30105, 3},
        {13002, 10},
        {12001, 30},
    };
    return kExchanges;
}

// [SECTION] The krocoin mall and the medal mall

void shop::BuyMall(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const MallGoods* goods = FindBy(Mall(), JInt(msg, "id"), &MallGoods::id);
    if (goods == nullptr || SpendableKROCoin(record) < goods->price) {
        out->replies.push_back(Result(CLI_BUY_MALL, kRefused));
        return;
    }
    // Spending is recorded by raising a running total of krocoin consumed, not by lowering a
    // balance, so the spendable check has to come before this line.
    record["ConsumeKROCoin"] = JInt(record, "ConsumeKROCoin") + goods->price;
    Grant(record, *goods, sender.now);
    out->dirty = true;
    Json::Value r = Result(CLI_BUY_MALL, kOk);
    r["krocoin"] = goods->price;
    out->replies.push_back(r);
    out->replies.push_back(KROCoinUpdate(record));
    out->replies.push_back(GrantUpdate(record, *goods));
}

void shop::BuyMedalMall(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const MallGoods* goods = FindBy(MedalMall(), JInt(msg, "id"), &MallGoods::id);
    Json::Value& sheJiao = Member(record, "SheJiao");
    if (goods == nullptr || JInt(sheJiao, "xunZhang") < goods->price) {
        out->replies.push_back(Result(CLI_BUY_XUNZHANG_MALL, kRefused));
        return;
    }
    // Medals, unlike krocoin and gold, are a plain balance that is reduced directly. A player with
    // 25 medals who buys goods 2 at 20 keeps 5. The reply's "xunZhang" carries the price, not what
    // is left.
    sheJiao["xunZhang"] = JInt(sheJiao, "xunZhang") - goods->price;
    Grant(record, *goods, sender.now);
    out->dirty = true;
    Json::Value r = Result(CLI_BUY_XUNZHANG_MALL, kOk);
    r["xunZhang"] = goods->price;
    out->replies.push_back(r);
    out->replies.push_back(GrantUpdate(record, *goods));
}

// [SECTION] The gold shop

void shop::BuyItem(const Json::Value& item, Sender& sender, Outcome* out) {
    // The price comes from the item row handed in by the server, never from the client's message.
    Json::Value& record = sender.record;
    const int price = JInt(item, "gold");
    const int itemid = JInt(item, "itemid");
    // Items without a gold price are not sold for gold.
    if (itemid <= 0 || price < 1 || SpendableGold(record) < price) {
        out->replies.push_back(Result(CLI_BUY_ITEM, kRefused));
        return;
    }
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + price;
    AddItem(record, itemid, 1);
    out->dirty = true;
    out->replies.push_back(Result(CLI_BUY_ITEM, kOk));
    out->replies.push_back(GoldUpdate(record));
    out->replies.push_back(ItemsUpdate(record));
}

// The client's message supplies only the row's id. There is no separate check of the id here,
// because BuyItem refuses a row without a positive itemid and a gold price.
void CGameServer::HandleBuyItem(const SessionPtr& s, const Json::Value& m) {
    Outcome o;
    Sender sender{s->record, s->name, s->playerId, NetE::EUnixTime(), rng_};
    shop::BuyItem(data_.Item(JInt(m, "id")), sender, &o);
    Apply(s, std::move(o));
}

// [SECTION] Rentals and the lucky-ball exchange

bool shop::CountDownRentals(Json::Value& record, int64_t now) {
    // The list is first looked at through a const reference, so a record that rents nothing gains
    // no members from the look. Entries with an itemid of 0 or less do not count as rentals.
    const Json::Value& list = JMember(JMember(record, "SheJiao"), "zuLing");
    bool renting = false;
    for (Json::ArrayIndex i = 0; i < NetE::JSize(list); ++i)
        renting = renting || JInt(NetE::JAt(list, i), "itemid") > 0;
    if (!renting) return false;  // nothing runs; a new rental starts its own count
    Json::Value& sheJiao = record["SheJiao"];
    Json::Value& rented = sheJiao["zuLing"];
    if (!sheJiao["zuLingAt"].isIntegral()) {
        sheJiao["zuLingAt"] = static_cast<Json::Int64>(now);
        return true;
    }
    const int64_t since = sheJiao["zuLingAt"].asInt64();
    if (now <= since) return false;  // a clock set back counts on from the later time
    sheJiao["zuLingAt"] = static_cast<Json::Int64>(now);
    // The stamp is in seconds but the entries hold milliseconds. After 3600 s, 3,600,000 ms come
    // off each rental: one with 86,400,000 left keeps 82,800,000, and one with exactly 3,600,000
    // left reaches 0 and is dropped.
    const int64_t passedMs = (now - since) * 1000;
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& e : rented) {
        const int64_t left = NetE::JInt64(e, "time") - passedMs;
        if (JInt(e, "itemid") > 0 && left <= 0) continue;  // run out
        // Entries without a real itemid are copied unchanged, so they neither lose time nor leave
        // the list.
        Json::Value entry = e;
        if (JInt(e, "itemid") > 0) entry["time"] = static_cast<Json::Int64>(left);
        kept.append(entry);
    }
    rented = kept;
    return true;
}

void shop::Rent(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const Priced* rental = FindBy(Rentals(), JInt(msg, "itemid"), &Priced::itemid);
    if (rental == nullptr || SpendableKROCoin(record) < rental->price) {
        out->replies.push_back(Result(CLI_ZU_LING, kRefused));
        return;
    }
    // Rentals run out before the room for a new one is counted.
    if (CountDownRentals(record, sender.now)) out->dirty = true;
    // Taken after the countdown, so the loop below sees only rentals that still have time left.
    Json::Value& rented = ArrayMember(Member(record, "SheJiao"), "zuLing");
    Json::Value* entry = nullptr;
    int held = 0;
    for (Json::Value& e : rented) {
        if (JInt(e, "itemid") <= 0) continue;
        ++held;
        if (JInt(e, "itemid") == rental->itemid) entry = &e;
    }
    // Renting an item again adds a day; a new one needs room.
    if (entry == nullptr && held >= kRentalsMax) {
        // Result 2 means that there is no room. The countdown may already have marked the outcome
        // dirty, so even this refusal can carry a changed record to be saved.
        out->replies.push_back(Result(CLI_ZU_LING, 2));
        return;
    }
    if (entry == nullptr) {
        Json::Value e(Json::objectValue);
        e["itemid"] = rental->itemid;
        // A new entry starts at zero so that the line adding kRentalMs serves both cases: a new
        // rental gets 86,400,000 ms, and one with 10,000,000 left goes to 96,400,000.
        e["time"] = static_cast<Json::Int64>(0);
        entry = &rented.append(e);
    }
    (*entry)["time"] = static_cast<Json::Int64>(NetE::JInt64(*entry, "time") + kRentalMs);
    // When nothing was rented, CountDownRentals left an old stamp untouched; without this line the
    // new rental would be charged for that idle time at the next count. Other rentals lose nothing
    // by it, since their time up to now was just taken off.
    Member(record, "SheJiao")["zuLingAt"] = static_cast<Json::Int64>(sender.now);
    record["ConsumeKROCoin"] = JInt(record, "ConsumeKROCoin") + rental->price;
    out->dirty = true;
    Json::Value r = Result(CLI_ZU_LING, kOk);
    r["gold"] = rental->price;  // the client speaks it as the price paid
    r["itemid"] = rental->itemid;
    out->replies.push_back(r);
    out->replies.push_back(KROCoinUpdate(record));
}

void shop::Exchange(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const Priced* exchange = FindBy(Exchanges(), JInt(msg, "itemid"), &Priced::itemid);
    Json::Value& sheJiao = Member(record, "SheJiao");
    // Read once, and used for the check, the deduction and the reply. The reply's "ddq" is the
    // balance after the request in both outcomes: 12 balls spent on item 13002 at 10 answer 2, and
    // a refusal answers the unchanged number.
    const int balls = JInt(sheJiao, "DengDengQiu");
    if (exchange == nullptr || balls < exchange->price) {
        Json::Value r = Result(CLI_DUI_HUAN_DDQ, kRefused);
        r["ddq"] = balls;
        out->replies.push_back(r);
        return;
    }
    sheJiao["DengDengQiu"] = balls - exchange->price;
    AddItem(record, exchange->itemid, 1);
    out->dirty = true;
    Json::Value r = Result(CLI_DUI_HUAN_DDQ, kOk);
    r["ddq"] = balls - exchange->price;
    out->replies.push_back(r);
    out->replies.push_back(ItemsUpdate(record));
}

// [SECTION] Flash sales

std::string shop::FlashSaleDay(int64_t now) {
    // The dash closes the number, so as a prefix "2000-" does not match ids of day 20000.
    return std::to_string(now / kSecondsADay) + "-";
}

int shop::FlashSaleStock(const std::string& id) {
    // Keeps the id up to and including its dash. With no dash, find gives npos, adding 1 wraps to
    // 0, and the empty result means that no sale matches. The day itself is not compared with
    // today, so "19999-1" still gives the stock of row 1.
    const std::string day = id.substr(0, id.find('-') + 1);
    for (int n = 0; n < static_cast<int>(std::size(kFlashSales)); ++n) {
        if (!day.empty() && id == day + std::to_string(n)) return kFlashSales[n].stock;
    }
    return 0;
}

namespace {

// A null map and an id that is not in the map both count as nothing sold.
int SoldOf(const std::map<std::string, int>* sold, const std::string& id) {
    if (sold == nullptr) return 0;
    auto it = sold->find(id);
    return it != sold->end() ? it->second : 0;
}

}  // namespace

// Lists each of the day's sales, whether past, running or still to come; "over" speaks only of the
// stock, and the times are left for the client to judge. On day 20000 the noon sale runs from
// 1,728,043,200 to 1,728,046,800, and "over" turns 1 once 50 are sold.
Json::Value shop::FlashSales(int64_t now, const std::map<std::string, int>* sold) {
    const int64_t day = now / kSecondsADay;
    Json::Value list(Json::arrayValue);
    int n = 0;
    for (const FlashSale& f : kFlashSales) {
        Json::Value sale(Json::objectValue);
        sale["id"] = SaleId(day, n++);
        sale["name"] = f.name;
        sale["startTime"] = static_cast<Json::UInt64>(day * kSecondsADay + f.startOfDay);
        sale["endTime"] =
            static_cast<Json::UInt64>(day * kSecondsADay + f.startOfDay + kFlashSaleSeconds);
        sale["over"] = SoldOf(sold, sale["id"].asString()) >= f.stock ? 1 : 0;
        sale["krocoin"] = f.krocoin;
        // The client gets a list of [itemid, count] pairs, so the single pair is wrapped in an
        // outer array.
        Json::Value items(Json::arrayValue);
        Json::Value pair(Json::arrayValue);
        pair.append(f.itemid);
        pair.append(f.count);
        items.append(pair);
        sale["items"] = items;
        list.append(sale);
    }
    return list;
}

// With empty counts no sale is listed as sold out.
void shop::FlashSaleList(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    FlashSaleList(sender, {}, out);
}

void shop::FlashSaleList(Sender& sender, const std::map<std::string, int>& sold, Outcome* out) {
    Json::Value r = Msg(CLI_QIANGGOU_LIST);
    r["list"] = FlashSales(sender.now, &sold);
    out->replies.push_back(r);
}

// The count of a purchase goes into a local map and is dropped on return. Time, level, repeat
// purchases and funds are still checked, but stock carries nothing from one call to the next.
void shop::FlashSaleEnter(const Json::Value& msg, Sender& sender, Outcome* out) {
    std::map<std::string, int> sold;
    FlashSaleEnter(msg, sender, sold, out);
}

void shop::FlashSaleEnter(const Json::Value& msg, Sender& sender, std::map<std::string, int>& sold,
                          Outcome* out) {
    Json::Value& record = sender.record;
    const std::string id = JString(msg, "id");
    // The answer starts as "sale over", so an unknown id, too low a level, a wrong time and
    // sold-out stock all share it; later steps overwrite the result.
    Json::Value r = Result(CLI_QIANGGOU_ENTER, kSaleOver);
    r["id"] = id;
    const int64_t day = sender.now / kSecondsADay;
    const FlashSale* sale = nullptr;
    for (int n = 0; n < static_cast<int>(std::size(kFlashSales)); ++n) {
        // Ids are rebuilt from today's day number, so an id from another day finds no sale, even
        // at the right hour.
        if (SaleId(day, n) == id) sale = &kFlashSales[n];
    }
    // Without a sale this is only midnight and decides nothing, because the null test comes first
    // in the condition below and also guards the read of the stock.
    const int64_t start = day * kSecondsADay + (sale ? sale->startOfDay : 0);
    // The last second of a sale still sells, as the client lets it through.
    if (sale == nullptr || JInt(record, "Lev", 1) < kFlashSaleMinLev || sender.now < start ||
        sender.now > start + kFlashSaleSeconds || SoldOf(&sold, id) >= sale->stock) {
        out->replies.push_back(r);
        return;
    }
    Json::Value& bought = ArrayMember(record, "QiangGou");
    for (const Json::Value& b : bought) {
        if (JString(b) == id) {
            r["result"] = kSaleBought;
            out->replies.push_back(r);
            return;
        }
    }
    // A sale is paid in one currency: a krocoin price above 0 selects krocoin, and the gold price
    // is then ignored.
    const bool krocoin = sale->krocoin > 0;
    if (krocoin ? SpendableKROCoin(record) < sale->krocoin : SpendableGold(record) < sale->gold) {
        r["result"] = kSaleShort;
        out->replies.push_back(r);
        return;
    }
    // Only today's purchases are kept.
    Json::Value kept(Json::arrayValue);
    const std::string today = std::to_string(day) + "-";
    for (const Json::Value& b : bought) {
        if (JString(b).rfind(today, 0) == 0) kept.append(b);
    }
    kept.append(id);
    bought = kept;
    if (krocoin) {
        record["ConsumeKROCoin"] = JInt(record, "ConsumeKROCoin") + sale->krocoin;
    } else {
        record["ConsumeGold"] = JInt(record, "ConsumeGold") + sale->gold;
    }
    AddItem(record, sale->itemid, sale->count);
    // An id not yet in the map starts at 0, so the first purchase makes it 1. The caller's map is
    // changed here, which is why the server passes a copy.
    ++sold[id];
    out->dirty = true;
    r["result"] = kOk;
    r["itemname"] = sale->itemname;
    r["count"] = sale->count;
    out->replies.push_back(r);
    out->replies.push_back(krocoin ? KROCoinUpdate(record) : GoldUpdate(record));
    out->replies.push_back(ItemsUpdate(record));
}

void CGameServer::HandleFlashSaleList(const SessionPtr& s, const Json::Value& /*m*/) {
    Outcome o;
    Sender sender{s->record, s->name, s->playerId, NetE::EUnixTime(), rng_, &data_};
    shop::FlashSaleList(sender, flashSold_, &o);
    Apply(s, std::move(o));
}

void CGameServer::HandleFlashSaleEnter(const SessionPtr& s, const Json::Value& m) {
    // The purchase is tried on copies of the record and the counts, so a failed save leaves the
    // session and flashSold_ as they were.
    Json::Value record = s->record;
    std::map<std::string, int> sold = flashSold_;
    Outcome o;
    Sender sender{record, s->name, s->playerId, NetE::EUnixTime(), rng_, &data_};
    shop::FlashSaleEnter(m, sender, sold, &o);
    // A refusal changed nothing, so it is answered at once and the copies are discarded.
    if (!o.dirty) return Apply(s, std::move(o));
    // The sale's count and the buyer's record are stored together before the answer.
    const std::string id = JString(m, "id");
    // Uses the time the purchase was judged by, not a fresh reading, so the stored day agrees with
    // the sale id even when midnight passes in between.
    const std::string day = shop::FlashSaleDay(sender.now);
    if (!CommitRecords({{s->playerId, record}}, [&] {
            return context_->store.SaveFlashSale(id, sold[id], day, s->playerId, record);
        })) {
        Json::Value r = Result(CLI_QIANGGOU_ENTER, 4);  // spoken as "try again"
        r["id"] = id;
        return Send(s, std::move(r));
    }
    // Counts of other days are removed, so the map does not grow from day to day. Erasing returns
    // the next iterator, which keeps the loop valid.
    for (auto it = sold.begin(); it != sold.end();) {
        it = it->first.rfind(day, 0) == 0 ? std::next(it) : sold.erase(it);
    }
    // The shared state is replaced only after the commit succeeded: first the counts, then the
    // buyer's record through Settle.
    flashSold_ = std::move(sold);
    Settle(s, std::move(record));
    // The record is already stored, so the outcome is no longer marked as a change before its
    // replies go out.
    o.dirty = false;
    Apply(s, std::move(o));
}

// The flash sale rows go through the server members because those pass flashSold_; routing the
// shop functions of the same name directly would sell without the shared stock count.
std::vector<Route> CGameServer::ShopRoutes() {
    return {
        {CLI_BUY_MALL, shop::BuyMall},
        {CLI_BUY_XUNZHANG_MALL, shop::BuyMedalMall},
        {CLI_BUY_ITEM, Call<&CGameServer::HandleBuyItem>},
        {CLI_ZU_LING, shop::Rent},
        {CLI_DUI_HUAN_DDQ, shop::Exchange},
        {CLI_QIANGGOU_LIST, Call<&CGameServer::HandleFlashSaleList>},
        {CLI_QIANGGOU_ENTER, Call<&CGameServer::HandleFlashSaleEnter>},
        {CLI_COMMISSION_SHOP_FIND, Call<&CGameServer::HandleCommissionFind>},
        {CLI_COMMISSION_SHOP_SELL, Call<&CGameServer::HandleCommissionSell>},
        {CLI_COMMISSION_SHOP_BUY, Call<&CGameServer::HandleCommissionBuy>},
        {CLI_COMMISSION_SHOP_CANCEL, Call<&CGameServer::HandleCommissionCancel>},
        {CLI_CONVER_KROCOIN, Call<&CGameServer::HandleConverKROCoin>},
    };
}

}  // namespace vesk::world::game
