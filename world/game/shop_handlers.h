// The game server's shops: the krocoin mall, the medal mall, the gold item shop, the
// flash sales, the rentals and the lucky-ball exchange. Each handler re-checks the price
// against the player's record, changes the record (the answer then waits until it is
// saved) and follows the answer with the balance update the client expects. Pure
// functions of their arguments; the caller holds the game lock. The route table is
// CGameServer::ShopRoutes (the gold shop's row reads the server's items table; the rows of
// the commission market and the krocoin transfer are server members, in
// commission_handlers.cpp).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "world/game/outcome.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace shop {

// What the world sells; the client's menu files list the same goods and prices.
struct MallGoods {
    int id;
    int price;   // krocoin (the mall) or medals (the medal mall)
    int itemid;  // 0: VIP time
    int count;   // items, or days of VIP time
};
const std::vector<MallGoods>& Mall();       // "mallcmd.json"
const std::vector<MallGoods>& MedalMall();  // "xunzhangmallcmd.json"
// Pure handlers of the shops' requests, for the route table and the tests.
void BuyMall(const Json::Value& msg, Sender& sender, Outcome* out);
void BuyMedalMall(const Json::Value& msg, Sender& sender, Outcome* out);
void Rent(const Json::Value& msg, Sender& sender, Outcome* out);
void Exchange(const Json::Value& msg, Sender& sender, Outcome* out);
void FlashSaleList(const Json::Value& msg, Sender& sender, Outcome* out);
void FlashSaleEnter(const Json::Value& msg, Sender& sender, Outcome* out);
// The same with the sales' stock: `sold` counts what each sale (by id) sold so far, and a
// sale whose stock is sold is over. A purchase counts itself in `sold`.
void FlashSaleList(Sender& sender, const std::map<std::string, int>& sold, Outcome* out);
void FlashSaleEnter(const Json::Value& msg, Sender& sender, std::map<std::string, int>& sold,
                    Outcome* out);

struct Priced {
    int itemid;
    int price;  // krocoin a rental costs, lucky balls an exchange costs
};
const std::vector<Priced>& Rentals();    // "zulingcmd.json"
const std::vector<Priced>& Exchanges();  // "ddqduihuan.json"

constexpr int64_t kRentalMs = 24LL * 60 * 60 * 1000;  // one rental lasts a day
constexpr int kRentalsMax = 5;                        // items rented at once
constexpr int kFlashSaleMinLev = 5;

// Counts the rentals of the record down to `now` (Unix seconds): each entry's time left
// loses the time since the last count ("SheJiao"."zuLingAt"), and those run out leave the
// list. A record that never counted starts counting now; one renting nothing is left
// alone. True when the record changed.
bool CountDownRentals(Json::Value& record, int64_t now);

// The flash sales of the day of `now` (UTC), as the list answer carries them; those whose
// stock `sold` (when given) says is sold are over.
Json::Value FlashSales(int64_t now, const std::map<std::string, int>* sold = nullptr);
// How many one sale of the day has to sell (0 for an id of no sale).
int FlashSaleStock(const std::string& id);
// The start of the ids of the day of `now`: the sales of other days are gone.
std::string FlashSaleDay(int64_t now);

// The gold shop: buys one of `item` (its items table row) at its "gold" price.
void BuyItem(const Json::Value& item, Sender& sender, Outcome* out);

}  // namespace shop

}  // namespace vesk::world::game
