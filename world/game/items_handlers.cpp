/*
 * Moves equipment between a player's inventory and the pets that wear it, refills worn equipment
 * for gold and composes items from recipes. HandleItemsCommand picks the handler from one table of
 * routes, and the handler works directly on the sender's record. Each handler finishes its checks
 * before it spends or moves anything, then queues the updated records and, last, its own answer.
 * Inventory entries may share an id when their "lingLi" or "num" differ; counting and taking look
 * at the first such entry only, so the two agree.
 */
#include "world/game/items_handlers.h"

#include <algorithm>

#include "net/json_safe.h"
#include "world/game/game_data.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JSize;

constexpr int kKinds = 5;
constexpr int kToolKind = 4;
// Both tables are indexed by the slot kind a message sends, so their order is fixed. kOpenFlags
// has no entry for kToolKind and must not be read with it.
const char* const kSlots[] = {"wuQi", "huJia", "zuoJia", "peiShi", "shengChan"};
const char* const kOpenFlags[] = {"wuQiOpen", "huJiaOpen", "zuoJiaOpen", "peiShiOpen"};

// The answers of an equipment change.
constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kNotFullSpirit = 2;  // a worn weapon, armour or mount must be whole

bool In(int v, int first, int last) {
    return v >= first && v <= last;
}

// Returns a reference into the record that can be changed in place. A missing member, or one of
// another type, is replaced by an empty array, so whatever it held is dropped.
Json::Value& ArrayMember(Json::Value& record, const char* key) {
    Json::Value& v = record[key];
    if (!v.isArray()) v = Json::Value(Json::arrayValue);
    return v;
}

// The legion slot that holds pet `petIndex`, -1 when the pet is in none.
int LegionSlotOf(const Json::Value& record, int petIndex) {
    const Json::Value& legion = JMember(JMember(record, "Maps"), "junTuan");
    for (Json::ArrayIndex i = 0; i < JSize(legion); ++i) {
        if (JInt(legion[i], -1) == petIndex) return static_cast<int>(i);
    }
    return -1;
}

// [SECTION] Putting equipment on and taking it off

void InstallEquip(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const CGameData& data = items::Data(sender);
    // Mode 1 puts an item on; 0 takes the worn one off, and any other non-zero number counts as 1.
    const int mode = JInt(msg, "mode") != 0 ? 1 : 0;
    const int kind = JInt(msg, "type", -1);
    const int petIndex = JInt(msg, "junTuanPos", -1);
    Json::Value reply = Msg(CLI_RPG_INSTALL_EQUIP);
    reply["mode"] = mode;
    reply["type"] = kind;
    // The answer starts as a refusal, so an early exit only has to queue it.
    reply["result"] = kRefused;
    Json::Value& pets = ArrayMember(record, "Pets");
    const int legionSlot = LegionSlotOf(record, petIndex);
    // Tested apart from the legion slot because a missing "junTuanPos" reads as -1, which
    // LegionSlotOf would match with a legion entry that also reads as -1. The index must be proven
    // before pets[petIndex] is used below.
    const bool petThere = petIndex >= 0 && petIndex < static_cast<int>(pets.size()) &&
                          pets[petIndex].isObject() && JInt(pets[petIndex], "petid") > 0;
    // A tool goes only to the pet in legion slot 0. This also keeps the later kOpenFlags[kind] in
    // range: for kind 4 the slot is 0 here, so the lookup is short-circuited.
    if (!petThere || legionSlot < 0 || kind < 0 || kind >= kKinds ||
        (kind == kToolKind && legionSlot != 0)) {
        out->replies.push_back(reply);
        return;
    }
    Json::Value& pet = pets[petIndex];
    const char* member = kSlots[kind];
    const int worn = JInt(JMember(pet, member), "itemid");
    if (mode == 1) {
        const int id = JInt(msg, "itemid");
        const Json::Value& row = data.Item(id);
        // The pet in legion slot 0 may use its slots without a flag; the others need the pet's own
        // open flag for that kind.
        const bool open = legionSlot == 0 || JInt(pet, kOpenFlags[kind]) >= 1;
        // A filled slot is refused rather than swapped, so the worn item has to be taken off
        // first. The id range and the table row's "slot" must both agree with the kind.
        if (worn != 0 || !open || !items::FitsSlot(kind, legionSlot, id) ||
            NetE::JString(row, "slot") != member || items::HeldCount(record, id) < 1) {
            out->replies.push_back(reply);
            return;
        }
        // The entry's own spirit and charge go on with it; a new item is whole.
        Json::Value entry;
        // Copied before TakeItem, which may remove the entry. Both pick the first entry with this
        // id, so the values copied belong to the piece that is taken.
        for (const Json::Value& e : JMember(record, "Items")) {
            if (JInt(e, "itemid") == id) {
                entry = e;
                break;
            }
        }
        items::TakeItem(record, id, 1);
        Json::Value slot(Json::objectValue);
        slot["itemid"] = id;
        slot["lingLi"] =
            NetE::JHas(entry, "lingLi") ? JInt(entry, "lingLi") : JInt(row, "maxLingLi");
        slot["count"] = 1;
        slot["num"] = JInt(entry, "num");
        pet[member] = slot;
    } else {
        if (worn == 0) {
            out->replies.push_back(reply);
            return;
        }
        const Json::Value slot = JMember(pet, member);
        // Only kinds 0 to 2 are held back when worn down; the other two come off in any state.
        // With a maximum of 100, a weapon at 99 stays on and one at 100 comes off.
        if (kind <= 2 && JInt(slot, "lingLi") < JInt(data.Item(worn), "maxLingLi")) {
            reply["result"] = kNotFullSpirit;
            out->replies.push_back(reply);
            return;
        }
        Json::Value entry(Json::objectValue);
        entry["itemid"] = worn;
        entry["count"] = 1;
        // The remaining spirit returns with the item, and GiveItem uses it to decide which entry
        // the piece may join.
        entry["lingLi"] = JInt(slot, "lingLi");
        if (kind == kToolKind) entry["num"] = JInt(slot, "num");
        items::GiveItem(record, entry);
        Json::Value empty(Json::objectValue);
        empty["itemid"] = 0;
        pet[member] = empty;
    }
    out->dirty = true;
    // The records first: the panel rebuilds its texts from them when the answer comes.
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(ItemsUpdate(record));
    reply["result"] = kDone;
    out->replies.push_back(reply);
}

// [SECTION] The sect restores the spirit of worn equipment

void ResumeEquip(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const CGameData& data = items::Data(sender);
    const int kind = JInt(msg, "type", -1);
    const int sect = JInt(JMember(record, "SheJiao"), "shiMenId");
    Json::Value reply = Result(CLI_RPG_RESUME_EQUIP, 1);
    // The player must belong to a sect and name that same one; only kinds 0 to 2 can be restored.
    if (sect <= 0 || JInt(msg, "shiMenId") != sect || kind < 0 || kind > 2) {
        out->replies.push_back(reply);
        return;
    }
    Json::Value& pets = ArrayMember(record, "Pets");
    // Summed over every pet in the record, not just those in the legion. Each piece counts from
    // zero up, so one above its maximum does not lower the price: pieces lacking 30 and 12 give
    // 42, which costs 42 gold.
    int64_t missing = 0;
    for (const Json::Value& pet : pets) {
        const Json::Value& slot = JMember(pet, kSlots[kind]);
        const int id = JInt(slot, "itemid");
        if (id != 0)
            missing += std::max(0, JInt(data.Item(id), "maxLingLi") - JInt(slot, "lingLi"));
    }
    if (missing == 0) {
        reply["result"] = 2;  // nothing to restore
        out->replies.push_back(reply);
        return;
    }
    const int64_t price = missing * items::kResumeGoldPerPoint;
    if (items::SpendableGold(record) < price) {
        reply["result"] = 3;
        out->replies.push_back(reply);
        return;
    }
    for (Json::Value& pet : pets) {
        // Skips pets without this slot, so that the operator[] below does not add an empty member
        // to them.
        if (!pet.isObject() || !JMember(pet, kSlots[kind]).isObject()) continue;
        Json::Value& slot = pet[kSlots[kind]];
        const int id = JInt(slot, "itemid");
        if (id != 0)
            slot["lingLi"] = std::max(JInt(slot, "lingLi"), JInt(data.Item(id), "maxLingLi"));
    }
    // The cast loses nothing: price was just found to be no more than an int. Gold is spent by
    // raising "ConsumeGold"; "Gold" itself stays as it is.
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + static_cast<int>(price);
    out->dirty = true;
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
    reply["result"] = 0;
    out->replies.push_back(reply);
}

// [SECTION] Recipes

void PeiFang(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const int product = JInt(msg, "itemid");
    Json::Value reply = Result(CLI_PEI_FANG, 1);
    const items::Recipe* recipe = nullptr;
    for (const items::Recipe& r : items::Recipes()) {
        if (r.product == product) recipe = &r;
    }
    bool able = recipe != nullptr && items::SpendableGold(record) >= items::kComposeGold;
    // All ingredients are checked before the first is taken, so a recipe short of its second one
    // costs nothing. The recipe pointer is read only while `able` holds, which keeps a null one
    // from being followed.
    for (size_t i = 0; able && i < recipe->needs.size(); ++i) {
        able = items::HeldCount(record, recipe->needs[i].itemid) >= recipe->needs[i].count;
    }
    if (!able) {
        out->replies.push_back(reply);
        return;
    }
    for (const items::Need& n : recipe->needs) items::TakeItem(record, n.itemid, n.count);
    Json::Value made(Json::objectValue);
    made["itemid"] = product;
    made["count"] = 1;
    // A product with a maximum spirit is made whole. Without the member it would read as 0 and
    // join no entry of whole pieces.
    const int lingLi = JInt(items::Data(sender).Item(product), "maxLingLi");
    if (lingLi > 0) made["lingLi"] = lingLi;
    items::GiveItem(record, made);
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + items::kComposeGold;
    out->dirty = true;
    out->replies.push_back(ItemsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
    reply["result"] = 0;
    out->replies.push_back(reply);
}

}  // namespace

// [SECTION] Tables and shared helpers

const std::vector<items::Recipe>& items::Recipes() {
    static const std::vector<Recipe> kRecipes = {
        {30002, {{30000, 3}}},              // large life potion
        {30102, {{30100, 3}}},              // dried meat
        {40101, {{13010, 2}}},              // iron sword
        {42101, {{13011, 2}}},              // leather armour
        {48001, {{13010, 1}, {13012, 1}}},  // pickaxe
    };
    return kRecipes;
}

// Each kind below the tool owns 2000 ids: the first 1000 for legion slot 0, the rest for the other
// slots. Kind 1 gives 42000 to 42999 in slot 0 and 43000 to 43999 in slot 2. Tools take 48000 to
// 49999, in slot 0 only.
bool items::FitsSlot(int kind, int legionSlot, int id) {
    if (kind < 0 || kind >= kKinds || legionSlot < 0) return false;
    if (kind == kToolKind) return legionSlot == 0 && In(id, 48000, 49999);
    const int first = 40000 + kind * 2000 + (legionSlot == 0 ? 0 : 1000);
    return In(id, first, first + 999);
}

const char* items::SlotMember(int kind) {
    return kind >= 0 && kind < kKinds ? kSlots[kind] : nullptr;
}

Json::Value items::PetsUpdate(const Json::Value& record) {
    Json::Value u = Msg(CLI_RPG_UPDATE_PETS);
    const Json::Value& pets = JMember(record, "Pets");
    u["pets"] = pets.isArray() ? pets : Json::Value(Json::arrayValue);
    return u;
}

int items::SpendableGold(const Json::Value& record) {
    return JInt(record, "Gold") - JInt(record, "ConsumeGold");
}

int items::SpendableKROCoin(const Json::Value& record) {
    return JInt(record, "KROCoin") - JInt(record, "ConsumeKROCoin");
}

// Entries are not added up: if the first holds 1 and a later one with other spirit holds 5, the
// result is 1.
int items::HeldCount(const Json::Value& record, int id) {
    const Json::Value& held = JMember(record, "Items");
    for (Json::ArrayIndex i = 0; i < JSize(held); ++i) {
        if (JInt(held[i], "itemid") == id) return JInt(held[i], "count");
    }
    return 0;
}

bool items::TakeItem(Json::Value& record, int id, int count) {
    // A count below 1 is refused, since subtracting a negative one would add items.
    if (count < 1 || HeldCount(record, id) < count) return false;
    Json::Value& held = ArrayMember(record, "Items");
    for (Json::ArrayIndex i = 0; i < held.size(); ++i) {
        if (JInt(held[i], "itemid") != id) continue;
        const int left = JInt(held[i], "count") - count;
        if (left > 0) {
            held[i]["count"] = left;
        } else {
            Json::Value removed;
            // An entry that reaches zero is removed, so none is left behind to be found first and
            // hide a later one of the same id.
            held.removeIndex(i, &removed);
        }
        return true;
    }
    return false;
}

void items::GiveItem(Json::Value& record, const Json::Value& entry) {
    Json::Value& held = ArrayMember(record, "Items");
    const int id = JInt(entry, "itemid");
    for (Json::Value& e : held) {
        // Pieces merge only when spirit and charge match, because an entry has one value of each
        // for its whole count. A missing member reads as 0.
        if (JInt(e, "itemid") == id && JInt(e, "lingLi") == JInt(entry, "lingLi") &&
            JInt(e, "num") == JInt(entry, "num")) {
            e["count"] = JInt(e, "count") + std::max(1, JInt(entry, "count"));
            return;
        }
    }
    held.append(entry);
}

// The fallback is static, so the returned reference stays valid after the call.
const CGameData& items::Data(const Sender& sender) {
    static const CGameData kNone;
    return sender.data != nullptr ? *sender.data : kNone;
}

const std::vector<Route>& ItemsFamilyRoutes() {
    // Built once, on the first call, with the pets' routes appended after the three here.
    static const std::vector<Route> kRoutes = [] {
        std::vector<Route> routes = {
            {CLI_RPG_INSTALL_EQUIP, InstallEquip},
            {CLI_RPG_RESUME_EQUIP, ResumeEquip},
            {CLI_PEI_FANG, PeiFang},
        };
        const std::vector<Route>& pets = PetsRoutes();
        routes.insert(routes.end(), pets.begin(), pets.end());
        return routes;
    }();
    return kRoutes;
}

Outcome HandleItemsCommand(int cmd, const Json::Value& msg, Sender& sender) {
    Outcome out;
    // Handlers reach members by key at once, which needs an object, so a record of another type
    // starts over as an empty one.
    if (!sender.record.isObject()) sender.record = Json::Value(Json::objectValue);
    RunPureRoute(ItemsFamilyRoutes(), cmd, msg, sender, &out);
    return out;
}

}  // namespace vesk::world::game
