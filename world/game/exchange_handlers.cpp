/*
 * Lets two players swap items, currency or pets by way of an offer that waits for its answer.
 * HandleSwitchOffer validates a request with ReadOffer, numbers it, keeps it in the pending set
 * and the store, and sends it to the recipient. HandleSwitchEnter later looks the number up and
 * either drops the offer or has Carry move both sides between the two records. The pending set,
 * the store pointer and its user count are shared by the whole process under one mutex, taken
 * after the game lock. UseExchangeStore reloads stored offers at start, and ReleaseExchangeStore
 * lets go of them with the last user.
 */
#include "world/game/exchange_handlers.h"

#include <map>
#include <mutex>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/outcome.h"
#include "world/game/player_record.h"
#include "world/game/routes.h"
#include "world/world_store.h"

namespace vesk::world::game {

namespace exchange {

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

// The most one side of an offer may count; ReadOffer applies it to the give and, unless it is a
// gift, to the want.
constexpr int kMaxCount = 1000000;

// Currencies are kept as two growing totals, so the balance is their difference: 1000 received and
// 950 spent leave 50.
int Spendable(const Json::Value& record, const char* total, const char* spent) {
    return JInt(record, total) - JInt(record, spent);
}

// The index of the pet of kind `petid` among the record's pets, -1 when none.
int PetIndex(const Json::Value& record, int petid) {
    const Json::Value& pets = JMember(record, "Pets");
    for (Json::ArrayIndex i = 0; i < NetE::JSize(pets); ++i) {
        // The first match counts when several pets share a kind.
        if (JInt(NetE::JAt(pets, i), "petid") == petid) return static_cast<int>(i);
    }
    return -1;
}

void AddCount(Json::Value& record, const char* key, int n) {
    record[key] = JInt(record, key) + n;
}

// Moves `thing` from one record to the other; both were checked.
void Move(const Thing& thing, Json::Value& from, Json::Value& to) {
    // A gift has an empty want, so its return leg ends here.
    if (thing.id == 0) return;
    if (!thing.isItem) {
        const int i = PetIndex(from, thing.id);
        Json::Value pet;
        // The index is used unchecked: Carry must have passed Holds for this pet, or a -1 would
        // arrive here.
        from["Pets"].removeIndex(static_cast<Json::ArrayIndex>(i), &pet);
        if (!to["Pets"].isArray()) to["Pets"] = Json::Value(Json::arrayValue);
        to["Pets"].append(pet);
    } else if (thing.id == kGoldId) {
        // Neither total ever falls: for 30 gold the giver's ConsumeGold goes from 100 to 130 and
        // the receiver's Gold from 500 to 530.
        AddCount(from, "ConsumeGold", thing.count);
        AddCount(to, "Gold", thing.count);
    } else if (thing.id == kKroCoinId) {
        AddCount(from, "ConsumeKROCoin", thing.count);
        AddCount(to, "KROCoin", thing.count);
    } else {
        TakeItems(from, thing.id, thing.count);
        AddItem(to, thing.id, thing.count);
    }
}

}  // namespace

// Each kind of shortage has its own code so that the sender's client can tell them apart; Carry
// needs only yes or no and goes through Holds.
int HoldsCode(const Json::Value& record, const Thing& thing) {
    if (thing.id == 0) return kOk;
    if (!thing.isItem) {
        // The leading pet stays: a player is never left without one.
        const int i = PetIndex(record, thing.id);
        // Index 0 is the leading pet and -1 means no such pet; both answer kLacks.
        return i > 0 ? kOk : kLacks;
    }
    if (thing.id == kGoldId) {
        return Spendable(record, "Gold", "ConsumeGold") >= thing.count ? kOk : kGoldLow;
    }
    if (thing.id == kKroCoinId) {
        return Spendable(record, "KROCoin", "ConsumeKROCoin") >= thing.count ? kOk : kCoinLow;
    }
    return HeldItems(record, thing.id) >= thing.count ? kOk : kLacks;
}

bool Holds(const Json::Value& record, const Thing& thing) {
    return HoldsCode(record, thing) == kOk;
}

// Writes *out only on kOk, so after a refusal the caller's offer keeps its defaults. The serial
// number and both player names are left for HandleSwitchOffer to fill in.
int ReadOffer(const Json::Value& msg, const Json::Value& senderRecord, int fromId, Offer* out) {
    Offer o;
    o.fromId = fromId;
    o.toId = JInt(msg, "playerId");
    // The presence of the key, not its value, decides between pet and item; the wanted side is
    // read the same way from "switchItemId".
    if (NetE::JHas(msg, "petid")) {
        o.give = {false, JInt(msg, "petid"), JString(msg, "name"), 1};
    } else {
        o.give = {true, JInt(msg, "itemId"), JString(msg, "itemname"), JInt(msg, "count")};
    }
    if (NetE::JHas(msg, "switchItemId")) {
        o.want = {true, JInt(msg, "switchItemId"), JString(msg, "switchItemName"),
                  JInt(msg, "switchCount")};
    } else {
        o.want = {false, JInt(msg, "switchPetId"), JString(msg, "switchPetName"), 1};
    }
    if (o.toId == fromId) return kToSelf;
    // A want with id 0 is a gift, so its count is not checked. The same item on both sides is
    // refused, which also rules out gold for gold, while two pets of one kind may be swapped. A
    // record without "Lev" counts as level 1, below kMinLev.
    if (o.toId < 1 || o.give.id < 1 || o.give.count < 1 || o.give.count > kMaxCount ||
        o.want.id < 0 || (o.want.id > 0 && (o.want.count < 1 || o.want.count > kMaxCount)) ||
        (o.give.isItem && o.want.isItem && o.give.id == o.want.id) ||
        JInt(senderRecord, "Lev", 1) < kMinLev) {
        return kCannot;
    }
    // Only the sender's side is checked now; whether the recipient holds the want is found out in
    // Carry, on acceptance.
    const int held = HoldsCode(senderRecord, o.give);
    if (held != kOk) return held;
    *out = std::move(o);
    return kOk;
}

// Holdings may have changed since the offer was made, so both sides are checked again. Both checks
// must come before the first Move, or a failure on the second would leave a half-done exchange.
int Carry(const Offer& offer, Json::Value& from, Json::Value& to) {
    if (!Holds(from, offer.give)) return kSenderLacks;
    if (!Holds(to, offer.want)) return kRecipientLacks;
    Move(offer.give, from, to);
    Move(offer.want, to, from);
    return kDone;
}

namespace {

Json::Value ThingToJson(const Thing& t) {
    Json::Value v(Json::objectValue);
    v["isItem"] = t.isItem;
    v["id"] = t.id;
    v["name"] = t.name;
    v["count"] = t.count;
    return v;
}

// An entry without "isItem" is read as an item, the default of Thing.
Thing ThingFromJson(const Json::Value& v) {
    return {NetE::JBool(v, "isItem", true), JInt(v, "id"), JString(v, "name"), JInt(v, "count")};
}

}  // namespace

// The serial number is not part of the JSON: the store gets it separately as the key, and
// UseExchangeStore sets it again on loading.
Json::Value OfferToJson(const Offer& offer) {
    Json::Value v(Json::objectValue);
    v["fromId"] = offer.fromId;
    v["fromName"] = offer.fromName;
    v["toId"] = offer.toId;
    v["toName"] = offer.toName;
    v["give"] = ThingToJson(offer.give);
    v["want"] = ThingToJson(offer.want);
    return v;
}

bool OfferFromJson(const Json::Value& v, Offer* out) {
    if (!v.isObject() || JInt(v, "fromId") < 1 || JInt(v, "toId") < 1) return false;
    out->fromId = JInt(v, "fromId");
    out->fromName = JString(v, "fromName");
    out->toId = JInt(v, "toId");
    out->toName = JString(v, "toName");
    out->give = ThingFromJson(JMember(v, "give"));
    out->want = ThingFromJson(JMember(v, "want"));
    return true;
}

Json::Value OfferMessage(const Offer& offer) {
    Json::Value m = Result(CLI_USE_YGBH3, 0);
    m["switchSN"] = offer.sn;
    m["fromPlayerId"] = offer.fromId;
    m["toPlayerId"] = offer.toId;
    m["fromName"] = offer.fromName;
    if (offer.give.isItem) {
        m["count"] = offer.give.count;
        m["itemname"] = offer.give.name;
    } else {
        m["count"] = 0;
        m["name"] = offer.give.name;
    }
    // A gift takes the other branch even when its want is marked as an item, and is sent with
    // switchCount 0.
    if (offer.want.isItem && offer.want.id > 0) {
        m["switchCount"] = offer.want.count;
        m["switchItemName"] = offer.want.name;
    } else {
        m["switchCount"] = 0;
        m["switchPetName"] = offer.want.name;
    }
    return m;
}

// Carries no "switchSN", which sets it apart from an offer sent under the same message id.
Json::Value CompletionMessage(const Offer& offer) {
    Json::Value m = Result(CLI_USE_YGBH3, 0);
    m["fromName"] = offer.fromName;
    m["toName"] = offer.toName;
    if (offer.give.isItem) {
        m["count"] = offer.give.count;
        m["itemname"] = offer.give.name;
    } else {
        m["name"] = offer.give.name;
    }
    return m;
}

}  // namespace exchange

namespace {

// The offers forwarded and not yet answered, by serial number. One set for the process
// (tests may run two game servers): guarded by `mutex`, taken after the game lock.
struct Pending {
    std::mutex mutex;
    std::map<uint32_t, exchange::Offer> offers;
    uint32_t nextSn = 1;
};

Pending& PendingOffers() {
    static Pending pending;
    return pending;
}

CWorldStore* g_offerStore = nullptr;  // guarded by PendingOffers().mutex
// Counts the servers using g_offerStore and is guarded by the same mutex.
int g_offerStoreUsers = 0;

// Keeps a forwarded offer, or forgets an answered one, before the answer goes out.
void KeepOffer(const exchange::Offer& offer) {
    // Without a store offers live in memory only. A failed save is logged and the offer still goes
    // out.
    if (g_offerStore != nullptr &&
        !g_offerStore->SaveExchangeOffer(offer.sn, exchange::OfferToJson(offer)))
        OutLogA(NetE::kNetLog, "game: offer %u could not be stored", offer.sn);
}
void ForgetOffer(uint32_t sn) {
    if (g_offerStore != nullptr && !g_offerStore->RemoveExchangeOffer(sn))
        OutLogA(NetE::kNetLog, "game: offer %u could not be removed from the store", sn);
}

}  // namespace

void UseExchangeStore(CWorldStore* store) {
    Pending& pending = PendingOffers();
    std::lock_guard<std::mutex> lock(pending.mutex);
    // Another server on the same store joins the set already loaded; going on would clear and
    // reload it.
    if (store != nullptr && store == g_offerStore) {
        ++g_offerStoreUsers;
        return;
    }
    // A different store takes over with one user, and the offers held for the previous one leave
    // memory.
    g_offerStore = store;
    g_offerStoreUsers = store != nullptr ? 1 : 0;
    pending.offers.clear();
    // Numbers go on from the start time, so that a restart does not hand out again the
    // numbers of offers clients may still list (unless offers came faster than one a
    // second for the whole run before).
    pending.nextSn = static_cast<uint32_t>(NetE::EUnixTime());
    if (pending.nextSn == 0) pending.nextSn = 1;
    if (store == nullptr) return;
    for (auto& [sn, v] : store->ListExchangeOffers()) {
        exchange::Offer offer;
        // Number 0 and unreadable entries are skipped but not removed from the store.
        if (sn == 0 || !exchange::OfferFromJson(v, &offer)) continue;
        offer.sn = sn;
        pending.offers[sn] = offer;
        // Keeps new numbers above every loaded one: with a start value of 1000 and a stored offer
        // 1005, the next is 1006. After the highest 32-bit number the sum wraps to 0, which the
        // check below turns into 1.
        if (sn >= pending.nextSn) pending.nextSn = sn + 1;
    }
    if (pending.nextSn == 0) pending.nextSn = 1;
}

void ReleaseExchangeStore(CWorldStore* store) {
    Pending& pending = PendingOffers();
    std::lock_guard<std::mutex> lock(pending.mutex);
    // The count drops only when the first two tests let it, so releasing a store that has been
    // replaced does not disturb the current one. With two users the first release returns here and
    // the second clears.
    if (store == nullptr || store != g_offerStore || --g_offerStoreUsers > 0) return;
    g_offerStore = nullptr;
    g_offerStoreUsers = 0;
    pending.offers.clear();
}

std::vector<Route> CGameServer::ExchangeRoutes() {
    return {
        {CLI_USE_YGBH3, Call<&CGameServer::HandleSwitchOffer>},
        {CLI_SWITCH_ENTER, Call<&CGameServer::HandleSwitchEnter>},
    };
}

void CGameServer::HandleSwitchOffer(const SessionPtr& s, const Json::Value& m) {
    exchange::Offer offer;
    int result = exchange::ReadOffer(m, s->record, s->playerId, &offer);
    auto to = byPlayer_.find(offer.toId);
    // Being offline is reported only for an otherwise valid offer; an earlier refusal keeps its
    // own code. Past the return below, the recipient's entry is known to exist.
    if (result == exchange::kOk && (to == byPlayer_.end() || to->second->closed)) {
        result = exchange::kOffline;
    }
    // The sender hears only a refusal here; the offer goes to the recipient alone.
    if (result != exchange::kOk) return Send(s, Result(CLI_USE_YGBH3, result));
    Pending& pending = PendingOffers();
    std::lock_guard<std::mutex> lock(pending.mutex);
    offer.sn = pending.nextSn++;
    if (pending.nextSn == 0) pending.nextSn = 1;  // 0 marks a completion, never an offer
    offer.fromName = s->name;
    offer.toName = to->second->name;
    pending.offers[offer.sn] = offer;
    // Stored before it is sent, so the recipient does not see an offer the store was never asked
    // to keep.
    KeepOffer(offer);
    Send(to->second, exchange::OfferMessage(offer));
}

void CGameServer::HandleSwitchEnter(const SessionPtr& s, const Json::Value& m) {
    const uint32_t sn = NetE::JUInt(m, "switchSN");
    Json::Value r = Msg(CLI_SWITCH_ENTER);
    r["switchSN"] = sn;
    Pending& pending = PendingOffers();
    std::lock_guard<std::mutex> lock(pending.mutex);
    auto it = pending.offers.find(sn);
    // Only the recipient answers an offer.
    if (it == pending.offers.end() || it->second.toId != s->playerId) {
        r["result"] = exchange::kNoOffer;
        return Send(s, r);
    }
    // A copy, because the entry is erased below while the offer is still needed.
    const exchange::Offer offer = it->second;
    auto from = byPlayer_.find(offer.fromId);
    const bool fromOnline = from != byPlayer_.end() && !from->second->closed;
    // Any type other than 0 refuses. The offer is gone even if the sender is offline and cannot be
    // told.
    if (NetE::JInt(m, "type") != 0) {
        pending.offers.erase(it);
        ForgetOffer(sn);
        if (fromOnline) Send(from->second, Result(CLI_USE_YGBH3, exchange::kRefused));
        r["result"] = exchange::kNoOffer;
        return Send(s, r);
    }
    if (!fromOnline) {
        r["result"] = exchange::kSenderOffline;  // the offer waits for the sender
        return Send(s, r);
    }
    const SessionPtr sender = from->second;
    const int outcome = exchange::Carry(offer, sender->record, s->record);
    r["result"] = outcome;
    // The offer is used up even when Carry fails for lack of goods; trying again takes a new
    // offer.
    pending.offers.erase(it);
    ForgetOffer(sn);
    if (outcome != exchange::kDone) return Send(s, r);
    sender->dirty = true;
    s->dirty = true;
    Send(s, r);
    const Json::Value done = exchange::CompletionMessage(offer);
    // Both records changed, so each side gets the completion and then its new gold, krocoin and
    // pets.
    for (const SessionPtr& side : {sender, s}) {
        Send(side, done);
        SendGold(side);
        Send(side, KROCoinUpdate(side->record));
        SendPets(side);
    }
}

}  // namespace vesk::world::game
