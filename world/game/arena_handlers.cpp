// The game server's arenas and legion changes (see arena_handlers.h) and their routes.
#include "world/game/arena_handlers.h"

#include <algorithm>
#include <map>
#include <utility>

#include "net/clock.h"
#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/legion.h"
#include "world/game/player_record.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

// The open arenas by their owner's id: {"leiTai", "bigMap", "smallMap", "joined"};
// guarded by the game lock.
std::map<int, Json::Value>& Arenas() {
    // Keyed by owner, so a player has at most one open arena. The map lives in memory;
    // RestoreLeiTai fills it again from the players' records.
    static std::map<int, Json::Value> arenas;
    return arenas;
}

// The stakes of the arena fights under way, by {owner, joiner}; guarded by the game lock.
std::map<std::pair<int, int>, Json::Value>& Fights() {
    // StakeFight adds an entry and SettleLeiTai takes it out. Unlike the arenas, these stakes are
    // not copied into a record.
    static std::map<std::pair<int, int>, Json::Value> fights;
    return fights;
}

// The rule fields copied from a create request. Fields of the request outside this list and the
// stake are dropped.
const char* const kRules[] = {"groupMode", "shiMenMode", "pkMode", "playerNum",
                              "zhuanZhi",  "zhuangBei",  "moShou", "moShouZhuangBei",
                              "resumeHp",  "tianGangQi"};

// The spent amount is a separate total: 5000 in the first field and 1200 in the second leave 3800.
// The subtraction is done in 64 bits so that it cannot overflow an int.
int64_t Available(const Json::Value& record, const char* have, const char* spent) {
    return static_cast<int64_t>(JInt(record, have)) - JInt(record, spent);
}

// Every stack of the item counts (the stake is checked against the whole holding).
int64_t Held(const Json::Value& record, int itemid) {
    // Stacks of 3 and 5 give 8; a negative count adds nothing instead of lowering the sum.
    int64_t n = 0;
    const Json::Value& items = JMember(record, "Items");
    for (Json::ArrayIndex i = 0; i < JSize(items); ++i) {
        if (JInt(items[i], "itemid") == itemid) n += std::max(0, JInt(items[i], "count"));
    }
    return n;
}

bool SlotHoldsItem(const Json::Value& pet, const char* slot) {
    return JInt(JMember(pet, slot), "itemid") > 0;
}

// Whether a record keeps the legion and equipment rules of an arena and has a living
// legion member.
bool LegionRulesHold(const Json::Value& rules, const Json::Value& record) {
    // The entries of junTuan are indexes into Pets. Place 0 is the lead, so a legion of size 1 is
    // the lead alone.
    const Json::Value& pets = JMember(record, "Pets");
    const Json::Value& legion = JMember(JMember(record, "Maps"), "junTuan");
    // With this rule set, a legion of two or more is refused.
    if (JInt(rules, "zhuangBei") >= 1 && JSize(legion) >= 2) return false;
    const Json::Value& lead = NetE::JAt(pets, 0);
    if (JInt(rules, "moShou") > 0 && (SlotHoldsItem(lead, "wuQi") || SlotHoldsItem(lead, "huJia") ||
                                      SlotHoldsItem(lead, "zuoJia")))
        return false;
    if (JInt(rules, "moShouZhuangBei") > 0) {
        // Starts at 1 because the lead falls under the moShou rule above.
        for (Json::ArrayIndex k = 1; k < JSize(legion); ++k) {
            const Json::Value& pet = NetE::JAt(pets, JInt(legion[k], -1));
            for (const char* slot : {"wuQi", "huJia", "zuoJia", "peiShi"}) {
                if (SlotHoldsItem(pet, slot)) return false;
            }
        }
    }
    return LivingLegionPets(record) > 0;
}

int LeadSpecies(const Json::Value& record) {
    return JInt(NetE::JAt(JMember(record, "Pets"), 0), "petid");
}

// Reads the map from the record, not from the session, so the record's Maps must be current when
// an arena is created or joined.
int MapOf(const Json::Value& record, const char* which) {
    return JInt(JMember(record, "Maps"), which);
}

}  // namespace

void RestoreLeiTai(int ownerId, const Json::Value& record) {
    const Json::Value& kept = JMember(record, "leiTai");
    // An arena already in memory wins over the saved copy, so calling this repeatedly is harmless.
    if (kept.isObject() && !Arenas().count(ownerId)) Arenas()[ownerId] = kept;
}

// Checks the whole request before it changes anything: a refusal leaves the record and the arena
// table as they were, apart from a restored arena. Result 2 means the sender already has an arena,
// 1 covers the other refusals.
void CreateLeiTai(const Json::Value& msg, Sender& sender, Outcome* out) {
    const Json::Value& record = sender.record;
    const Json::Value& in = JMember(msg, "leiTai");
    auto refuse = [out](int result) {
        out->replies.push_back(Result(CLI_RPG_CREATE_LEITAI, result));
    };
    // Must come before the test below, or after a restart a player could open a second arena over
    // the saved one.
    RestoreLeiTai(sender.playerId, record);
    if (Arenas().count(sender.playerId)) return refuse(2);
    if (!in.isObject() || Available(record, "Gold", "ConsumeGold") <= arena::kLeastGold)
        return refuse(1);
    Json::Value leiTai(Json::objectValue);
    // Negative rule values become 0, so the later tests need only tell zero from positive.
    for (const char* rule : kRules) leiTai[rule] = std::max(0, JInt(in, rule));
    const int group = leiTai["groupMode"].asInt(), sect = leiTai["shiMenMode"].asInt(),
              pk = leiTai["pkMode"].asInt();
    // Each comparison counts as 0 or 1, so two modes at once give 2 and are refused.
    if ((group > 0) + (sect > 0) + (pk > 0) > 1) return refuse(1);
    if (sect > 0 && JInt(JMember(record, "SheJiao"), "shiMenId") <= 0) return refuse(1);
    const int gold = JInt(in, "gold"), krocoin = JInt(in, "krocoin");
    // The stake is only checked against what the owner can spend. Nothing is deducted here;
    // payment happens in SettleLeiTai.
    if (gold < 0 || krocoin < 0 || gold > Available(record, "Gold", "ConsumeGold") ||
        krocoin > Available(record, "KROCoin", "ConsumeKROCoin"))
        return refuse(1);
    leiTai["gold"] = gold;
    leiTai["krocoin"] = krocoin;
    const Json::Value& items = JMember(in, "items");
    if (JSize(items) > static_cast<Json::ArrayIndex>(arena::kMostStakeItems)) return refuse(1);
    std::map<int, int> stake;
    for (Json::ArrayIndex i = 0; i < JSize(items); ++i) {
        const int id = JInt(items[i], "itemid"), num = JInt(items[i], "num");
        // A repeated item is refused because each entry is checked alone: with 5 held, two entries
        // of 3 would both pass and yet ask for 6.
        if (id <= 0 || num <= 0 || stake.count(id)) return refuse(1);
        stake[id] = num;
        if (Held(record, id) < num) return refuse(1);
    }
    // An arena must stake something: gold, krocoin or at least one item.
    if (gold == 0 && krocoin == 0 && stake.empty()) return refuse(1);
    Json::Value list(Json::arrayValue);
    // The map yields the items in ascending id, whatever their order in the request.
    for (const auto& [id, num] : stake) {
        Json::Value e(Json::objectValue);
        e["itemid"] = id;
        e["num"] = num;
        list.append(std::move(e));
    }
    // The member is left out when no item is staked; HandleSearchLeiTai tests for its presence.
    if (!list.empty()) leiTai["items"] = list;
    const int species = LeadSpecies(record);
    // Value 0 asks nothing of the lead's species, and values outside 0 to 3 are refused.
    switch (leiTai["zhuanZhi"].asInt()) {
        case 0:
            break;
        case 1:
            if (species <= 100020) return refuse(1);
            break;
        case 2:
            if (species < 100026) return refuse(1);
            break;
        case 3:
            if (species > 100015) return refuse(1);
            break;
        default:
            return refuse(1);
    }
    // The owner must meet the arena's own rules too.
    if (!LegionRulesHold(leiTai, record)) return refuse(1);
    // Map and name are fixed at this moment; the arena stays on this map when the owner walks on.
    Json::Value a(Json::objectValue);
    a["leiTai"] = leiTai;
    a["bigMap"] = MapOf(record, "bigMap");
    a["smallMap"] = MapOf(record, "smallMap");
    a["name"] = sender.name;
    a["joined"] = 0;
    // Kept in the owner's record too, so that a restart keeps the arena.
    sender.record["leiTai"] = a;
    out->dirty = true;
    // Moved last, after the record has received its copy.
    Arenas()[sender.playerId] = std::move(a);
    out->replies.push_back(Result(CLI_RPG_CREATE_LEITAI, 0));
}

// The pointer leads into the arena table, so it holds only until that arena is erased and must be
// used under the game lock. With several arenas on one map, the lowest owner id wins.
const Json::Value* LeiTaiOnMap(int bigMap, int smallMap, int notOwner) {
    for (const auto& [owner, a] : Arenas()) {
        if (owner == notOwner || JInt(a, "joined") != 0) continue;
        if (JInt(a, "bigMap") == bigMap && JInt(a, "smallMap") == smallMap) return &a;
    }
    return nullptr;
}

// Marks the arena on the sender's map as joined and reports its owner. Answers: 0 joined, 1
// already taken, 2 no arena here, 3 a rule is not met, 4 too little money. The fight itself is
// started by HandleJionLeiTai.
void JionLeiTai(const Json::Value& /*msg*/, Sender& sender, Outcome* out, int* ownerId) {
    const Json::Value& record = sender.record;
    auto answer = [out](int result) {
        out->replies.push_back(Result(CLI_RPG_JION_LEITAI, result));
    };
    int owner = 0;
    // Joined arenas are not skipped here, unlike in LeiTaiOnMap, so a taken arena answers 1 and
    // not 2.
    for (const auto& [id, a] : Arenas()) {
        if (id != sender.playerId && JInt(a, "bigMap") == MapOf(record, "bigMap") &&
            JInt(a, "smallMap") == MapOf(record, "smallMap")) {
            owner = id;
            break;
        }
    }
    if (owner == 0) return answer(2);
    // A reference, so that setting "joined" below changes the table's entry.
    Json::Value& a = Arenas()[owner];
    if (JInt(a, "joined") != 0) return answer(1);
    const Json::Value& leiTai = a["leiTai"];
    // The joiner must be able to cover the money stake, since the loser pays whichever side that
    // is.
    const int64_t gold = Available(record, "Gold", "ConsumeGold");
    if (gold <= arena::kLeastGold || gold < JInt(leiTai, "gold") ||
        Available(record, "KROCoin", "ConsumeKROCoin") < JInt(leiTai, "krocoin"))
        return answer(4);
    if (JInt(leiTai, "shiMenMode") > 0 && JInt(JMember(record, "SheJiao"), "shiMenId") <= 0)
        return answer(3);
    const int species = LeadSpecies(record), zhuanZhi = JInt(leiTai, "zhuanZhi");
    if ((zhuanZhi == 1 && species < 100021) || (zhuanZhi == 2 && species > 100015))
        return answer(3);
    if (!LegionRulesHold(leiTai, record)) return answer(3);
    a["joined"] = sender.playerId;
    // Written only on success; the caller starts with 0 and reads that as no join.
    if (ownerId) *ownerId = owner;
    answer(0);
}

// Toggles a pet's membership of the legion. From [0,3,5], pet 3 gives [0,5] with "add" 0; pet 4 at
// place 1 gives [0,4,5], replacing pet 3, and at place 3 gives [0,3,5,4].
void ChangeJunTuan(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const Json::Value& pets = JMember(record, "Pets");
    const int place = JInt(msg, "junTuanPos", -1), pet = JInt(msg, "petPos", -1);
    auto refuse = [out] { out->replies.push_back(Result(CLI_RPG_CHANGE_JUNTUAN, 1)); };
    // Pet 0 is refused: it is the lead and holds place 0.
    if (!record.isObject() || pet < 1 || pet >= static_cast<int>(JSize(pets)) ||
        JInt(pets[pet], "petid") <= 0)
        return refuse();
    Json::Value& maps = record["Maps"];
    if (!maps.isObject()) maps = Json::Value(Json::objectValue);
    Json::Value& legion = maps["junTuan"];
    // A record without a legion starts with the lead alone, [0], so that place 0 is filled before
    // others are added.
    if (!legion.isArray()) {
        legion = Json::Value(Json::arrayValue);
        legion.append(0);
    }
    bool add = true;
    Json::Value changed(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < legion.size(); ++i) {
        // The test on i keeps place 0 even if it holds the same index.
        if (JInt(legion[i], -1) == pet && i > 0) {
            add = false;  // a pet already in the legion leaves it
            continue;
        }
        changed.append(legion[i]);
    }
    if (add) {
        // The place matters only for an addition; a removal ignores it. Place 0 cannot be
        // overwritten.
        if (place < 1 || place >= arena::kLegionMost) return refuse();
        // A place past the end is not kept as a gap: the pet takes the next free place. As place
        // is below kLegionMost, appending cannot push the size over that limit.
        if (place < static_cast<int>(changed.size())) {
            changed[place] = pet;
        } else {
            changed.append(pet);
        }
    }
    legion = changed;
    // Raises the number and leaves a larger one alone. After an addition that makes four entries,
    // a value below 5 becomes 5, or kLegionMost if that is smaller.
    if (JInt(maps, "junTuanNum") < static_cast<int>(changed.size()) + (add ? 1 : 0)) {
        maps["junTuanNum"] = std::min(arena::kLegionMost, static_cast<int>(changed.size()) + 1);
    }
    out->dirty = true;
    Json::Value r = Result(CLI_RPG_CHANGE_JUNTUAN, 0);
    r["junTuan"] = changed;
    r["add"] = add ? 1 : 0;
    out->replies.push_back(std::move(r));
}

// A stake left over from an earlier fight of the same pair in the same roles is replaced.
void StakeFight(int ownerId, int joinerId, const Json::Value& leiTai) {
    Fights()[{ownerId, joinerId}] = leiTai;
}

// Moves the stake from loser to winner and returns the gold really paid. It returns 0 when the
// pair had no arena fight, so it can be called for an ordinary challenge as well.
int SettleLeiTai(Json::Value& winner, int winnerId, Json::Value& loser, int loserId) {
    // The key is {owner, joiner}, and either may have won, so both orders are tried.
    auto it = Fights().find({winnerId, loserId});
    if (it == Fights().end()) it = Fights().find({loserId, winnerId});
    if (it == Fights().end()) return 0;
    // A copy, because the erase below destroys the entry. Erasing before paying means that a
    // second call for the same fight pays nothing.
    const Json::Value leiTai = it->second;
    Fights().erase(it);
    if (!winner.isObject() || !loser.isObject()) return 0;
    // Money: what the stake names, never more than the loser has left to spend.
    auto pay = [&](const char* have, const char* spent, int stake) {
        // With Gold 1000, ConsumeGold 700 and a stake of 500, 300 is left, so 300 is paid and the
        // loser's Gold becomes 700, equal to what was spent.
        const int64_t left = std::max<int64_t>(0, Available(loser, have, spent));
        const int paid = static_cast<int>(std::min<int64_t>(std::max(0, stake), left));
        loser[have] = JInt(loser, have) - paid;
        winner[have] = JInt(winner, have) + paid;
        return paid;
    };
    const int gold = pay("Gold", "ConsumeGold", JInt(leiTai, "gold"));
    pay("KROCoin", "ConsumeKROCoin", JInt(leiTai, "krocoin"));
    // Items: taken from the loser's stacks in order, added to the winner's first stack.
    const Json::Value& stake = JMember(leiTai, "items");
    for (Json::ArrayIndex k = 0; k < JSize(stake); ++k) {
        const int id = JInt(stake[k], "itemid");
        // For 5 wanted from stacks of 3 and 4, the first stack is emptied and dropped, the second
        // keeps 2, and moved is 5. A loser who holds fewer gives what there is.
        int want = std::max(0, JInt(stake[k], "num")), moved = 0;
        Json::Value& items = loser["Items"];
        if (!items.isArray()) continue;
        Json::Value kept(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
            // Works on a copy and builds a new list, so entries can be dropped without disturbing
            // the loop's indexes.
            Json::Value e = items[i];
            if (want > 0 && JInt(e, "itemid") == id) {
                const int take = std::min(want, std::max(0, JInt(e, "count")));
                want -= take;
                moved += take;
                e["count"] = JInt(e, "count") - take;
                if (JInt(e, "count") <= 0) continue;
            }
            kept.append(std::move(e));
        }
        items = kept;
        // The winner gets the number taken, not the number staked, so no items are created.
        if (moved == 0) continue;
        AddItem(winner, id, moved);
    }
    return gold;
}

// Counts the pets with a positive petid, held between 1 and kLegionMost. A larger junTuanNum in
// the record wins, so places once granted remain when pets are given away.
int LegionPlaces(const Json::Value& record) {
    int pets = 0;
    const Json::Value& all = JMember(record, "Pets");
    for (Json::ArrayIndex i = 0; i < JSize(all); ++i) {
        if (JInt(all[i], "petid") > 0) ++pets;
    }
    const int offered = std::clamp(pets, 1, arena::kLegionMost);
    return std::max(offered, JInt(JMember(record, "Maps"), "junTuanNum"));
}

// Clears memory only. Arenas saved in records come back through RestoreLeiTai; the stakes of
// running fights are gone.
void ForgetArenas() {
    Arenas().clear();
    Fights().clear();
}

// [SECTION] The routes: the arena found names its stake's items; a join starts the fight

void CGameServer::RestoreLeiTaiOnMap(const SessionPtr& s) {
    if (!s->onMap) return;
    auto map = mapMembers_.find(MapKeyOf(*s));
    if (map == mapMembers_.end()) return;
    // Reopens the saved arenas of those present on this map, including the caller's own. Arenas
    // are thus restored when someone looks for them, not when the server starts.
    for (const auto& [playerId, other] : map->second) RestoreLeiTai(playerId, other->record);
}

void CGameServer::HandleSearchLeiTai(const SessionPtr& s) {
    // Must precede the search, or an arena saved before a restart would not be found.
    RestoreLeiTaiOnMap(s);
    Json::Value r = Msg(CLI_RPG_SEARCH_LEITAI);
    const Json::Value* a = s->onMap ? LeiTaiOnMap(s->bigMap, s->smallMap, s->playerId) : nullptr;
    if (a == nullptr) {
        // A null leiTai tells the client that there is no arena here.
        r["leiTai"] = Json::Value();
        return Send(s, std::move(r));
    }
    // A copy, so that the item names added for the client do not enter the stored arena.
    Json::Value leiTai = JMember(*a, "leiTai");
    if (leiTai.isMember("items")) {
        for (Json::Value& e : leiTai["items"]) {
            e["itemname"] = JString(data_.Item(JInt(e, "itemid")), "name");
        }
    }
    r["leiTai"] = leiTai;
    Send(s, std::move(r));
}

void CGameServer::HandleCreateLeiTai(const SessionPtr& s, const Json::Value& m) {
    // A group's arena is set up by the group's leader only.
    const bool leads = s->groupId != 0 && s->groupId == s->playerId;
    // Checked here because CreateLeiTai receives no group data in its arguments.
    if (JInt(JMember(m, "leiTai"), "groupMode") > 0 && !leads)
        return Send(s, Result(CLI_RPG_CREATE_LEITAI, 1));
    Outcome o;
    Sender sender{s->record, s->name, s->playerId, NetE::EUnixTime(), rng_};
    CreateLeiTai(m, sender, &o);
    Apply(s, std::move(o));
}

void CGameServer::HandleJionLeiTai(const SessionPtr& s, const Json::Value& m) {
    Outcome o;
    Sender sender{s->record, s->name, s->playerId, NetE::EUnixTime(), rng_};
    int owner = 0;
    // Restores before both lookups, the one below and the one inside JionLeiTai.
    RestoreLeiTaiOnMap(s);
    const Json::Value* open = s->onMap ? LeiTaiOnMap(s->bigMap, s->smallMap, s->playerId) : nullptr;
    const bool leads = s->groupId != 0 && s->groupId == s->playerId;
    if (!s->onMap || InBattle(s)) {
        o.replies.push_back(Result(CLI_RPG_JION_LEITAI, 2));
    } else if (open && JInt(JMember(*open, "leiTai"), "groupMode") > 0 && !leads) {
        // Only a leader may join a group arena; others get the same answer as for an unmet rule.
        o.replies.push_back(Result(CLI_RPG_JION_LEITAI, 3));
    } else {
        JionLeiTai(m, sender, &o, &owner);
    }
    Apply(s, std::move(o));
    // Still 0 after any refusal, so no fight starts.
    if (owner == 0) return;
    // The arena is fought as a challenge between the two; it closes once joined.
    const Json::Value leiTai = JMember(Arenas()[owner], "leiTai");
    Arenas().erase(owner);
    auto found = byPlayer_.find(owner);
    if (found != byPlayer_.end()) {
        // The saved copy goes too, or RestoreLeiTai would open the arena again at the next search.
        found->second->record.removeMember("leiTai");
        found->second->dirty = true;
    }
    Json::Value pk = Msg(CLI_RPG_PK);
    pk["playerId"] = owner;
    HandlePk(s, pk);
    // The stake counts only if HandlePk really put these two into the same fight. If it did not,
    // nothing is recorded and neither side can lose the stake.
    if (s->pvp && found != byPlayer_.end() && found->second->pvp == s->pvp) {
        StakeFight(owner, s->playerId, leiTai);
    }
}

// Create and join pass the message on, search needs only the session, and ChangeJunTuan is routed
// directly because it works on the sender's record alone.
std::vector<Route> CGameServer::ArenaRoutes() {
    return {
        {CLI_RPG_CREATE_LEITAI, Call<&CGameServer::HandleCreateLeiTai>},
        {CLI_RPG_SEARCH_LEITAI, CallBare<&CGameServer::HandleSearchLeiTai>},
        {CLI_RPG_JION_LEITAI, Call<&CGameServer::HandleJionLeiTai>},
        {CLI_RPG_CHANGE_JUNTUAN, ChangeJunTuan},
    };
}

}  // namespace vesk::world::game
