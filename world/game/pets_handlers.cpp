// The game server's answers to the pet panels: restoring the active pet's life and
// stamina, the species change, selling a reserve pet, collecting a hatched egg, merging
// and splitting, finishing an evolution at once, opening equipment slots, the sect's
// hatch and its treatment. Each checks the pets it is named
// (by species or by place), the balance it spends and the rules the panels check, and
// answers with the fields the panels read, followed by the updates the client keeps
// its record by. Pure functions; the caller holds the game lock.
#include <algorithm>

#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/items_handlers.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JInt64;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

constexpr int kMaxHealHp = 279;   // the lobby heals a pet at this life or below
constexpr int kMaxHealTiLi = 54;  // and at this stamina or below
constexpr int kChangeGold = 200;  // a species of the first family
// The price for a target in either of the other two families.
constexpr int kChangeKROCoin = 955;
constexpr int kSellBase = 50;  // gold a sold pet brings, and per level
constexpr int kSellPerLev = 10;
constexpr int kSplitGold = 1200;
// Counts the active pet too; FuHua refuses a new pet at this number.
constexpr int kPetsMax = 10;
constexpr int kSecondsAnHour = 3600;

// Both ends belong to the range.
bool In(int v, int first, int last) {
    return v >= first && v <= last;
}

// Gives the first species id of the family a pet belongs to, or 0 for a species outside the three.
// Two pets are of one family when the results are equal and not 0: 100023 and 100025 both give
// 100021, while 100016 gives 0.
int FamilyFirst(int petid) {
    if (In(petid, 100011, 100015)) return 100011;
    if (In(petid, 100021, 100025)) return 100021;
    if (In(petid, 100026, 100030)) return 100026;
    return 0;
}

// The pets of a record, with place 0 the active one and the rest in reserve. A missing or
// malformed list is replaced by an empty array, so even a look through this function can write to
// the record.
Json::Value& Pets(Json::Value& record) {
    Json::Value& v = record["Pets"];
    if (!v.isArray()) v = Json::Value(Json::arrayValue);
    return v;
}

// Pet i when it is a pet (an object with a species), else null.
Json::Value* PetAt(Json::Value& record, int i) {
    Json::Value& pets = Pets(record);
    if (i < 0 || i >= static_cast<int>(pets.size())) return nullptr;
    Json::Value& p = pets[static_cast<Json::ArrayIndex>(i)];
    // The pointer leads into the record's own array. Removing a pet moves the later ones down, so
    // a pointer taken before RemovePet must not be used after it.
    return p.isObject() && JInt(p, "petid") > 0 ? &p : nullptr;
}

// The first reserve pet of species `petid` that `accept` takes, -1 for none.
template <typename Accept>
int FindReserve(Json::Value& record, int petid, Accept accept) {
    Json::Value& pets = Pets(record);
    // Starts at 1 because place 0 is the active pet, which is not in reserve.
    for (int i = 1; i < static_cast<int>(pets.size()); ++i) {
        const Json::Value* p = PetAt(record, i);
        if (p != nullptr && JInt(*p, "petid") == petid && accept(*p)) return i;
    }
    return -1;
}

// A slot counts as worn when it holds an item with a positive id; an empty or missing slot does
// not.
bool Wears(const Json::Value& pet, const char* slot) {
    return JInt(JMember(pet, slot), "itemid") > 0;
}

// Either of the two attack values is enough, since HeTi gives them together as one group.
bool HasAttackBonus(const Json::Value& pet) {
    const Json::Value& h = JMember(pet, "heTi");
    return JInt(h, "maxGongJi") >= 1 || JInt(h, "minGongJi") >= 1;
}

// True once the attack, fangYu and maxHp groups have all been given, so no kind of merge is left
// for this pet.
bool FullyMerged(const Json::Value& pet) {
    const Json::Value& h = JMember(pet, "heTi");
    return JInt(h, "maxHp") > 0 && JInt(h, "fangYu") > 0 && JInt(h, "maxGongJi") > 0 &&
           JInt(h, "minGongJi") > 0;
}

// Removes pet `pos` and keeps the legion naming the same pets: the slot of the removed
// pet goes, the indexes after it move down by one.
void RemovePet(Json::Value& record, int pos) {
    Json::Value removed;
    Pets(record).removeIndex(static_cast<Json::ArrayIndex>(pos), &removed);
    // Looks without writing first, so a record without a legion gets no empty one.
    if (!JMember(JMember(record, "Maps"), "junTuan").isArray()) return;
    Json::Value& maps = record["Maps"];
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& v : maps["junTuan"]) {
        const int index = JInt(v, -1);
        // With pet 2 removed, a legion of 1, 2, 3, 4 becomes 1, 2, 3: the entry 2 goes, 3 and 4
        // move down by one.
        if (index == pos) continue;
        kept.append(index > pos ? index - 1 : index);
    }
    maps["junTuan"] = kept;
}

// The most life a pet can have: the species' value from the table, the pet's own extra, the merge
// bonus and the mount's bonus. The mount counts only while its lingLi is above 0. With 200, 30, 40
// and 10 that makes 280, or 270 once the mount's lingLi is used up.
int MaxHp(const CGameData& data, const Json::Value& pet) {
    const Json::Value& mount = JMember(pet, "zuoJia");
    const int bonus =
        JInt(mount, "lingLi") > 0 ? JInt(data.Item(JInt(mount, "itemid")), "maxHp") : 0;
    return JInt(data.Pet(JInt(pet, "petid")), "maxHp") + JInt(pet, "maxHp") +
           JInt(JMember(pet, "heTi"), "maxHp") + bonus;
}

// Stamina has just the species' value and the pet's own extra; merges and mounts add nothing here.
int MaxTiLi(const CGameData& data, const Json::Value& pet) {
    return JInt(data.Pet(JInt(pet, "petid")), "maxTiLi") + JInt(pet, "maxTiLi");
}

// [SECTION] Life and stamina of the active pet

void ResumeHp(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    Json::Value* pet = PetAt(sender.record, 0);
    Json::Value reply = Result(CLI_PET_RESUME_HP, 1);
    const int max = pet != nullptr ? MaxHp(items::Data(sender), *pet) : 0;
    const int hp = pet != nullptr ? JInt(*pet, "hp") : 0;
    // The heal costs nothing, and a pet must be both below its maximum and within the limit. With
    // a maximum of 400, a pet at 279 goes to 400 and one at 280 is refused.
    if (pet == nullptr || hp >= max || hp > kMaxHealHp) {
        out->replies.push_back(reply);
        return;
    }
    (*pet)["hp"] = max;
    out->dirty = true;
    reply["result"] = 0;
    reply["hp"] = max;
    // The answer first: the lobby tells the gain from the record it still holds.
    out->replies.push_back(reply);
    out->replies.push_back(items::PetsUpdate(sender.record));
}

void ResumeTiLi(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    Json::Value* pet = PetAt(sender.record, 0);
    Json::Value reply = Result(CLI_PET_RESUME_TILI, 1);
    const int max = pet != nullptr ? MaxTiLi(items::Data(sender), *pet) : 0;
    const int tiLi = pet != nullptr ? JInt(*pet, "tiLi") : 0;
    // The same two conditions as for life: with a maximum of 100, a pet at 54 is filled up and one
    // at 55 is refused.
    if (pet == nullptr || tiLi >= max || tiLi > kMaxHealTiLi) {
        out->replies.push_back(reply);
        return;
    }
    (*pet)["tiLi"] = max;
    out->dirty = true;
    reply["result"] = 0;
    reply["tiLi"] = max;
    out->replies.push_back(reply);
    out->replies.push_back(items::PetsUpdate(sender.record));
}

// [SECTION] Species change within the family

void ChangePet(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const CGameData& data = items::Data(sender);
    Json::Value* pet = PetAt(record, 0);
    const int target = JInt(msg, "petid");
    const int active = pet != nullptr ? JInt(*pet, "petid") : 0;
    const Json::Value& row = data.Pet(target);
    // The target decides the currency. As both species must be of one family, this is the active
    // pet's family as well.
    const bool forGold = In(target, 100011, 100015);
    const int price = forGold ? kChangeGold : kChangeKROCoin;
    const int spendable = forGold ? items::SpendableGold(record) : items::SpendableKROCoin(record);
    Json::Value reply = Result(CLI_PET_CHANGE, 1);
    // The test for family 0 is needed on its own: two species outside the families would both give
    // 0 and pass as relatives.
    if (pet == nullptr || row.isNull() || target == active || FamilyFirst(active) == 0 ||
        FamilyFirst(target) != FamilyFirst(active) || spendable < price) {
        out->replies.push_back(reply);
        return;
    }
    (*pet)["petid"] = target;
    (*pet)["name"] = JString(row, "name");
    // Spending is booked by raising a consumed total, not by lowering the balance itself. The
    // other handlers here pay in the same way and ask the Spendable functions what is left.
    const char* consume = forGold ? "ConsumeGold" : "ConsumeKROCoin";
    record[consume] = JInt(record, consume) + price;
    out->dirty = true;
    reply["result"] = 0;
    // Copied after the change, so the answer carries the pet with its new species and name; no
    // separate pets' update follows.
    reply["pet"] = *pet;
    out->replies.push_back(reply);
    out->replies.push_back(forGold ? GoldUpdate(record) : KROCoinUpdate(record));
}

// [SECTION] Selling a reserve pet

void SellPet(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const int pos = JInt(msg, "pos", -1);
    const int petid = JInt(msg, "petid");
    // Place 0 is ruled out, so the active pet cannot be sold; a missing place reads as -1 and is
    // refused too.
    Json::Value* pet = pos >= 1 ? PetAt(record, pos) : nullptr;
    Json::Value reply = Result(CLI_SELL_PET, 1);
    reply["pos"] = pos;
    reply["petid"] = petid;
    // The pet at the place must still be of the species sold, and wear nothing that
    // would be lost with it.
    if (pet == nullptr || JInt(*pet, "petid") != petid || Wears(*pet, "wuQi") ||
        Wears(*pet, "huJia") || Wears(*pet, "zuoJia")) {
        reply["gold"] = 0;
        out->replies.push_back(reply);
        return;
    }
    // A pet of level 7 brings 50 + 10 * 7 = 120; a level missing or below 1 counts as 1 and brings
    // 60. The sum is taken before RemovePet, after which the pointer no longer leads to this pet.
    const int gold = kSellBase + kSellPerLev * std::max(1, JInt(*pet, "lev", 1));
    RemovePet(record, pos);
    record["Gold"] = JInt(record, "Gold") + gold;
    out->dirty = true;
    reply["result"] = 0;
    reply["gold"] = gold;
    // The answer first (the lobby removes the pet it names), then the lists as they are.
    out->replies.push_back(reply);
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(ItemsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
}

// [SECTION] Collecting a hatched egg

void FuHua(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const CGameData& data = items::Data(sender);
    Json::Value reply = Result(CLI_PET_FUHUA, 1);
    // Read without writing: a record without a hatch stays as it is.
    const Json::Value hatch = JMember(JMember(record, "Maps"), "fuHua");
    // The hatch was copied out of the record, so its fields can still be read after the entry is
    // removed further down. With the list full the egg stays where it is and can be collected
    // later.
    if (!hatch.isObject() || static_cast<int>(Pets(record).size()) >= kPetsMax) {
        out->replies.push_back(reply);
        return;
    }
    Json::Value& maps = record["Maps"];
    const int64_t left = static_cast<int64_t>(NetE::JUInt(hatch, "time")) - sender.now;
    // Ready only once the time has run out; before that it costs krocoin, at least 1.
    int price = 0;
    if (left > 0) {
        // Rounded to the nearest hour: 5400 seconds left give (5400 + 1800) / 3600 = 2, while 1200
        // give 0, which is raised to 1.
        price =
            static_cast<int>(std::max<int64_t>(1, (left + kSecondsAnHour / 2) / kSecondsAnHour));
        // An unfinished egg is opened only if the message agrees to pay; otherwise nothing is
        // spent and the hatch goes on.
        if (JInt(msg, "useKROCoin") != 1) {
            out->replies.push_back(reply);
            return;
        }
        if (items::SpendableKROCoin(record) < price) {
            reply["result"] = 2;
            out->replies.push_back(reply);
            return;
        }
    }
    int petid = JInt(hatch, "petid");
    // A species the tables do not know is replaced by the first one they have, so the new pet has
    // a row to take its values from.
    if (data.Pet(petid).isNull()) petid = data.FirstPetId();
    const Json::Value& row = data.Pet(petid);
    Json::Value pet(Json::objectValue);
    pet["petid"] = petid;
    pet["name"] = JString(hatch, "name", JString(row, "name"));
    // The starting values come from the species' row. Its maxHp and maxTiLi are left out on
    // purpose: MaxHp and MaxTiLi add the row's values themselves, and a copy on the pet would
    // count twice.
    for (const char* key : {"hp", "tiLi", "xiJin", "teShu"}) pet[key] = JInt(row, key);
    pet["lev"] = 1;
    pet["expe"] = 0;
    // Added at the end, so the places of the other pets, and with them the legion's indexes, stay
    // right.
    Pets(record).append(pet);
    // Clearing the entry frees the nest for YuShouChaoBuy and keeps the same egg from being
    // collected twice.
    maps.removeMember("fuHua");
    if (price > 0) record["ConsumeKROCoin"] = JInt(record, "ConsumeKROCoin") + price;
    out->dirty = true;
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(ItemsUpdate(record));
    if (price > 0) out->replies.push_back(KROCoinUpdate(record));
    reply["result"] = 0;
    reply["name"] = JString(pet, "name");
    out->replies.push_back(reply);
}

// [SECTION] Merging and splitting

void HeTi(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const CGameData& data = items::Data(sender);
    // The kind picks the group and the size of the share: 1 to 5 attack, 6 to 9 fangYu, 10 to 12
    // maxHp.
    const int kind = JInt(msg, "id");
    const int firstId = JInt(msg, "firstPetId");
    const int secondId = JInt(msg, "secondPetId");
    Json::Value reply = Result(CLI_PET_HE_TI, 1);
    // The pet that receives must still have a group free.
    const int first =
        FindReserve(record, firstId, [](const Json::Value& p) { return !FullyMerged(p); });
    // Two equal species are refused outright, which also keeps a pet from being merged with
    // itself. The giver must have no merge of its own, as it is removed afterwards and the bonus
    // would go with it.
    const int second =
        firstId == secondId ? -1 : FindReserve(record, secondId, [](const Json::Value& p) {
            return !NetE::JHas(p, "heTi");
        });
    if (first < 0 || second < 0 || kind < 1 || kind > 12) {
        out->replies.push_back(reply);
        return;
    }
    Json::Value& pet = *PetAt(record, first);
    const Json::Value& h = JMember(pet, "heTi");
    // A pet can take each group once. FenTi sets a group back to zero, after which it can be
    // merged anew.
    const bool limited = (kind <= 5 && HasAttackBonus(pet)) ||
                         (In(kind, 6, 9) && JInt(h, "fangYu") > 0) ||
                         (kind >= 10 && JInt(h, "maxHp") > 0);
    if (limited) {
        reply["result"] = 2;
        out->replies.push_back(reply);
        return;
    }
    // The second pet gives a share of its species' value, more for the higher kinds
    // of each group, and goes into the first.
    const Json::Value& giver = data.Pet(secondId);
    // Starts from the bonus already there, so the other groups survive this merge.
    Json::Value bonus = pet["heTi"].isObject() ? pet["heTi"] : Json::Value(Json::objectValue);
    if (kind <= 5) {
        // With a giver's value of 40, kind 3 gives 40 * 3 / 10 = 12 and kind 5 gives half. The
        // least is 1, so that even a giver with 0 leaves a mark the group checks can see.
        bonus["minGongJi"] = std::max(1, JInt(giver, "minGongJi") * kind / 10);
        bonus["maxGongJi"] = std::max(1, JInt(giver, "maxGongJi") * kind / 10);
    } else if (kind <= 9) {
        // Kind 7 with a value of 40 gives 40 * 2 / 8 = 10; kind 9, the highest of the group, gives
        // half.
        bonus["fangYu"] = std::max(1, JInt(giver, "fangYu") * (kind - 5) / 8);
    } else {
        // Kind 11 with a value of 300 gives 300 * 2 / 6 = 100; here kind 12 gives half.
        bonus["maxHp"] = std::max(1, JInt(giver, "maxHp") * (kind - 9) / 6);
    }
    // Must come before RemovePet. When the second pet stands before the first, the removal moves
    // the first down and `pet` no longer refers to it.
    pet["heTi"] = bonus;
    RemovePet(record, second);
    out->dirty = true;
    reply["result"] = 0;
    out->replies.push_back(reply);
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(ItemsUpdate(record));
}

void FenTi(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const int kind = JInt(msg, "id");
    // Finds a reserve pet with a merge to undo. The active pet is not considered, so it must be
    // put in reserve first.
    const int petIndex = FindReserve(record, JInt(msg, "petid"),
                                     [](const Json::Value& p) { return NetE::JHas(p, "heTi"); });
    Json::Value reply = Result(CLI_PET_FEN_TI, 1);
    if (petIndex < 0 || kind < 1 || kind > 3) {
        out->replies.push_back(reply);
        return;
    }
    Json::Value& pet = *PetAt(record, petIndex);
    Json::Value& h = pet["heTi"];
    // Kind 1 stands for the attack pair, 2 for fangYu, 3 for maxHp; the group asked for must
    // really hold something, or the answer is 2 and no gold is spent.
    const bool has = (kind == 1 && HasAttackBonus(pet)) || (kind == 2 && JInt(h, "fangYu") >= 1) ||
                     (kind == 3 && JInt(h, "maxHp") >= 1);
    if (!has) {
        reply["result"] = 2;
        out->replies.push_back(reply);
        return;
    }
    if (items::SpendableGold(record) < kSplitGold) {
        out->replies.push_back(reply);
        return;
    }
    // Just the chosen group is cleared; the bonuses of the others stay.
    if (kind == 1) {
        h["minGongJi"] = 0;
        h["maxGongJi"] = 0;
    } else {
        h[kind == 2 ? "fangYu" : "maxHp"] = 0;
    }
    // An emptied merge is taken off the pet altogether, because HeTi refuses a giver by the mere
    // presence of this member, even when its values are all zero.
    if (JInt(h, "minGongJi") + JInt(h, "maxGongJi") + JInt(h, "fangYu") + JInt(h, "maxHp") == 0)
        pet.removeMember("heTi");
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + kSplitGold;
    out->dirty = true;
    reply["result"] = 0;
    out->replies.push_back(reply);
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
}

// [SECTION] Finishing an evolution at once

void ActiveJinSheng(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    Json::Value* pet = PetAt(record, 0);
    Json::Value reply = Result(CLI_PET_ACTIVE_JINSHENG, 1);
    // JinSheng sets updateType when an evolution starts, so without it there is nothing to finish.
    if (pet == nullptr || JMember(*pet, "updateType").isNull()) {
        out->replies.push_back(reply);
        return;
    }
    // A gold a minute left, the started minute included, as the panel reckons it.
    const int64_t price = std::max<int64_t>(0, (JInt64(*pet, "updateTime") - sender.now) / 60 + 1);
    // With 90 seconds left the price is 90 / 60 + 1 = 2. At the very end it is still 1, and from a
    // full minute past the end it is 0.
    if (items::SpendableGold(record) < price) {
        out->replies.push_back(reply);
        return;
    }
    // Both members go together: JinSheng takes a present updateType as an evolution still running
    // and would refuse the next one.
    pet->removeMember("updateType");
    pet->removeMember("updateTime");
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + static_cast<int>(price);
    out->dirty = true;
    reply["result"] = 0;
    reply["gold"] = static_cast<int>(price);
    // Read after the payment is booked, so it is the gold that remains.
    reply["value"] = items::SpendableGold(record);
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
    out->replies.push_back(reply);
}

// [SECTION] Opening equipment slots on a reserve pet

constexpr int kSlotGold = 10000;
constexpr int kAllSlotsKROCoin = 359;
constexpr int kSlotKey = 30223;
// Kinds 1 to 3 each use one of these, picked by kind - 1, so the order must match that of
// kOpenFlags.
constexpr int kRunes[] = {12125, 12126, 12127};
// Indexed by kind - 1 for the kinds 1 to 4; kind 5 opens them all.
const char* const kOpenFlags[] = {"wuQiOpen", "huJiaOpen", "zuoJiaOpen", "peiShiOpen"};

void Jhzp(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const int kind = JInt(msg, "id");
    // Accepts a pet with at least one slot still closed. A pet with all four open is therefore not
    // found, and nobody pays for it again.
    auto closed = [](const Json::Value& p) {
        for (const char* flag : kOpenFlags) {
            if (JInt(p, flag) <= 0) return true;
        }
        return false;
    };
    const int index = FindReserve(record, JInt(msg, "petid"), closed);
    Json::Value reply = Result(CLI_PET_JHZP, 1);
    if (index < 0 || kind < 1 || kind > 5) {
        out->replies.push_back(reply);
        return;
    }
    Json::Value& pet = *PetAt(record, index);
    if (kind == 5) {
        if (items::SpendableKROCoin(record) < kAllSlotsKROCoin) {
            out->replies.push_back(reply);
            return;
        }
        // The one price covers the four slots, however many of them were open before.
        for (const char* flag : kOpenFlags) pet[flag] = 1;
        record["ConsumeKROCoin"] = JInt(record, "ConsumeKROCoin") + kAllSlotsKROCoin;
        out->replies.push_back(KROCoinUpdate(record));
    } else {
        // Every single slot takes one key and six runes: six of its own sort for kinds 1 to 3, two
        // of each sort for kind 4.
        std::vector<items::Need> needs = {{kSlotKey, 1}};
        if (kind <= 3) {
            needs.push_back({kRunes[kind - 1], 6});
        } else {
            for (int rune : kRunes) needs.push_back({rune, 2});
        }
        // The pet was chosen for having some closed slot; here the very slot asked for must be
        // closed.
        bool able =
            JInt(pet, kOpenFlags[kind - 1]) <= 0 && items::SpendableGold(record) >= kSlotGold;
        // All needs are checked before the first is taken, so a refusal leaves the bag untouched.
        for (const items::Need& n : needs)
            able = able && items::HeldCount(record, n.itemid) >= n.count;
        if (!able) {
            out->replies.push_back(reply);
            return;
        }
        for (const items::Need& n : needs) items::TakeItem(record, n.itemid, n.count);
        pet[kOpenFlags[kind - 1]] = 1;
        record["ConsumeGold"] = JInt(record, "ConsumeGold") + kSlotGold;
        out->replies.push_back(GoldUpdate(record));
        out->replies.push_back(ItemsUpdate(record));
    }
    out->dirty = true;
    out->replies.push_back(items::PetsUpdate(record));
    reply["result"] = 0;
    out->replies.push_back(reply);
}

// [SECTION] A hatch in the sect's beast nest

constexpr int kSectEgg = 30211;
// Two hours, in seconds, kept in 64 bits like the Unix time it is added to.
constexpr int64_t kHatchSeconds = 2 * kSecondsAnHour;

void YuShouChaoBuy(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const int firstId = JInt(msg, "firstPetId");
    const int secondId = JInt(msg, "secondPetId");
    Json::Value reply = Result(CLI_RPG_SHIMEM_YUSHOUCHAO_BUY, 1);
    auto any = [](const Json::Value&) { return true; };
    // Two reserve pets of different species are needed. They are merely looked up: neither is used
    // up, and the egg is the only price.
    const bool pets = firstId != secondId && FindReserve(record, firstId, any) >= 0 &&
                      FindReserve(record, secondId, any) >= 0;
    // The nest is the player's own sect's.
    if (JInt(JMember(record, "SheJiao"), "shiMenId") <= 0 || JInt(msg, "shiMenId") <= 0 || !pets) {
        out->replies.push_back(reply);
        return;
    }
    // Tested before the egg is taken, because the record has room for one hatch and a second would
    // overwrite it.
    if (JMember(JMember(record, "Maps"), "fuHua").isObject()) {
        reply["result"] = 2;  // an egg is hatching already
        out->replies.push_back(reply);
        return;
    }
    // Checks and pays in one step, so it has to be the last condition: a refusal after it would
    // cost the player the egg.
    if (!items::TakeItem(record, kSectEgg, 1)) {
        reply["result"] = 3;
        out->replies.push_back(reply);
        return;
    }
    Json::Value& maps = record["Maps"];
    if (!maps.isObject()) maps = Json::Value(Json::objectValue);
    const std::string name = JString(items::Data(sender).Pet(firstId), "name");
    Json::Value hatch(Json::objectValue);
    // Stores the moment the egg is ready, not the time left; FuHua subtracts the current time from
    // it.
    hatch["time"] = static_cast<Json::UInt>(sender.now + kHatchSeconds);
    hatch["name"] = name;
    // The first pet named decides the species that hatches; the second has no influence on it.
    hatch["petid"] = firstId;
    maps["fuHua"] = hatch;
    out->dirty = true;
    out->replies.push_back(ItemsUpdate(record));
    reply["result"] = 0;
    reply["name"] = name;
    out->replies.push_back(reply);
}

// [SECTION] The sect's treatment: 0 life, 1 stamina, 2 both

constexpr int kTreatmentGold = 20;

void MuYuPet(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const CGameData& data = items::Data(sender);
    const int kind = JInt(msg, "type", -1);
    const int petid = JInt(msg, "petid");
    Json::Value reply = Result(CLI_RPG_MUYU_PET, 1);
    reply["type"] = kind;
    Json::Value* pet = nullptr;
    // Starts at 0, unlike FindReserve, so the active pet can be treated too. The first pet of the
    // species is taken.
    for (int i = 0; pet == nullptr && i < static_cast<int>(Pets(record).size()); ++i) {
        Json::Value* p = PetAt(record, i);
        if (p != nullptr && JInt(*p, "petid") == petid) pet = p;
    }
    // The price is 20 for life, 40 for stamina and 60 for both. A missing type gives -1 and a
    // price of 0, but is refused below before the price matters.
    const int price = kTreatmentGold * (kind + 1);
    if (pet == nullptr || kind < 0 || kind > 2 ||
        JInt(JMember(record, "SheJiao"), "shiMenId") <= 0) {
        out->replies.push_back(reply);
        return;
    }
    if (items::SpendableGold(record) < price) {
        reply["result"] = 2;
        out->replies.push_back(reply);
        return;
    }
    // The two conditions overlap on purpose: kind 2 passes both and fills life and stamina.
    if (kind != 1) (*pet)["hp"] = MaxHp(data, *pet);
    if (kind != 0) (*pet)["tiLi"] = MaxTiLi(data, *pet);
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + price;
    out->dirty = true;
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
    reply["result"] = 0;
    out->replies.push_back(reply);
}

// [SECTION] Evolution, legion slots, battle cards and class change

constexpr int kEvolutionRows = 30;
constexpr int kEvolutionGold = 1;
constexpr int kEvolutionMinutes = 30;
constexpr int kEvolutionItem = 30100;  // rows after the first take one of these
constexpr int kCardGold = 100;
constexpr int kClassGold = 200000;
constexpr int kClassKROCoin = 1990;

// Starts an evolution of the active pet, one at a time. It stores the row and the moment it ends,
// 30 minutes on, which ActiveJinSheng reads to price an early finish: right after the start, 1800
// / 60 + 1 = 31 gold.
void JinSheng(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    Json::Value* pet = PetAt(record, 0);
    const int row = JInt(msg, "type");
    Json::Value reply = Result(CLI_PET_JINSHENG, 1);
    // These three rows ask for a teShu of at least 100.
    const bool needsAbility = row == 2 || row == 12 || row == 22;
    const bool needsItem = row > 1;
    // Everything is checked in one condition before anything is taken, so a refused start costs
    // neither the item nor gold.
    if (pet == nullptr || row < 1 || row > kEvolutionRows ||
        !JMember(*pet, "updateType").isNull() || (needsAbility && JInt(*pet, "teShu") <= 99) ||
        items::SpendableGold(record) < kEvolutionGold ||
        (needsItem && items::HeldCount(record, kEvolutionItem) < 1)) {
        out->replies.push_back(reply);
        return;
    }
    if (needsItem) items::TakeItem(record, kEvolutionItem, 1);
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + kEvolutionGold;
    (*pet)["updateType"] = row;
    (*pet)["updateTime"] = static_cast<Json::Int64>(sender.now + kEvolutionMinutes * 60);
    out->dirty = true;
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(ItemsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
    reply["result"] = 0;
    out->replies.push_back(reply);
}

// Opens the next legion slot for gold. Slots come strictly in order, so the number asked for must
// be one above the stored one; a repeated message no longer fits and is not charged twice.
void UpdateJunCao(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const int num = JInt(msg, "num");
    Json::Value reply = Result(CLI_UPDATE_JUNCAO, 1);
    reply["num"] = num;
    Json::Value& maps = record["Maps"];
    if (!maps.isObject()) maps = Json::Value(Json::objectValue);
    // A number outside 2 to 4 gets the price 0, which the check below takes as a refusal.
    const int price = num == 2 ? 100 : num == 3 ? 5000 : num == 4 ? 200000 : 0;
    if (price == 0 || JInt(maps, "junTuanNum") != num - 1 || items::SpendableGold(record) < price) {
        out->replies.push_back(reply);
        return;
    }
    maps["junTuanNum"] = num;
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + price;
    out->dirty = true;
    reply["result"] = 0;
    out->replies.push_back(reply);
    out->replies.push_back(ItemsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
}

// Adds one battle card to the active pet. The client names the count it expects to reach, and a
// count that is not the next one is refused, so a repeated request is not paid twice.
void UpdatePetCards(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    Json::Value* pet = PetAt(record, 0);
    const int num = JInt(msg, "num");
    Json::Value reply = Result(CLI_UPDATE_PET_CARDS, 1);
    reply["num"] = num;
    // The count is the species' cards plus those bought for this pet. With 2 and 1 it is 3, so
    // just 4 is accepted, and after that the limit of 4 ends it.
    const int cards =
        pet != nullptr
            ? JInt(items::Data(sender).Pet(JInt(*pet, "petid")), "cardNum") + JInt(*pet, "cardNum")
            : 0;
    if (pet == nullptr || num != cards + 1 || num > 4 || items::SpendableGold(record) < kCardGold) {
        out->replies.push_back(reply);
        return;
    }
    (*pet)["cardNum"] = JInt(*pet, "cardNum") + 1;
    // Only the pet's own share was raised above; the species' part stays in the table and is added
    // when counting.
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + kCardGold;
    out->dirty = true;
    reply["result"] = 0;
    // The answer first: the panel writes its count, which the pets' update then corrects
    // to the pet's own share.
    out->replies.push_back(reply);
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(GoldUpdate(record));
}

// Moves the active pet into a higher family, to the very species named, keeping its other values.
// Unlike ChangePet, which stays within a family, this crosses from one to another.
void ZhuanZhi(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    const CGameData& data = items::Data(sender);
    Json::Value* pet = PetAt(record, 0);
    const int target = JInt(msg, "petid");
    const int buyType = JInt(msg, "buyType");
    const int first = FamilyFirst(target);
    Json::Value reply = Result(CLI_PET_ZHUAN_ZHI, 1);
    reply["begin"] = first;
    reply["buyType"] = buyType;
    // Krocoin is accepted for the last family alone; for the other one gold is charged whatever
    // buyType says.
    const bool forKROCoin = first == 100026 && buyType == 1;
    const int spendable =
        forKROCoin ? items::SpendableKROCoin(record) : items::SpendableGold(record);
    // Species ids grow from family to family, so comparing with the target family's first id
    // allows moves upward only: 100013 may become 100021 or 100026, 100023 only one of the last
    // family, and 100027 neither.
    if (pet == nullptr || (first != 100021 && first != 100026) || JInt(*pet, "petid") >= first ||
        data.Pet(target).isNull() || spendable < (forKROCoin ? kClassKROCoin : kClassGold)) {
        out->replies.push_back(reply);
        return;
    }
    (*pet)["petid"] = target;
    (*pet)["name"] = JString(data.Pet(target), "name");
    const char* consume = forKROCoin ? "ConsumeKROCoin" : "ConsumeGold";
    // Uses the same choice of currency as the balance check above, so the total raised is the one
    // that was tested.
    record[consume] = JInt(record, consume) + (forKROCoin ? kClassKROCoin : kClassGold);
    out->dirty = true;
    reply["result"] = 0;
    out->replies.push_back(reply);
    out->replies.push_back(items::PetsUpdate(record));
    out->replies.push_back(forKROCoin ? KROCoinUpdate(record) : GoldUpdate(record));
}

}  // namespace

// Ties each command to its handler. The handlers are local to this file, so a new one can be
// reached from outside only through a row here. The table is built on the first call and shared
// afterwards.
const std::vector<Route>& PetsRoutes() {
    static const std::vector<Route> kRoutes = {
        {CLI_PET_RESUME_HP, ResumeHp},
        {CLI_PET_RESUME_TILI, ResumeTiLi},
        {CLI_PET_CHANGE, ChangePet},
        {CLI_SELL_PET, SellPet},
        {CLI_PET_FUHUA, FuHua},
        {CLI_PET_HE_TI, HeTi},
        {CLI_PET_FEN_TI, FenTi},
        {CLI_PET_ACTIVE_JINSHENG, ActiveJinSheng},
        {CLI_PET_JHZP, Jhzp},
        {CLI_RPG_SHIMEM_YUSHOUCHAO_BUY, YuShouChaoBuy},
        {CLI_RPG_MUYU_PET, MuYuPet},
        {CLI_PET_JINSHENG, JinSheng},
        {CLI_UPDATE_JUNCAO, UpdateJunCao},
        {CLI_UPDATE_PET_CARDS, UpdatePetCards},
        {CLI_PET_ZHUAN_ZHI, ZhuanZhi},
    };
    return kRoutes;
}

}  // namespace vesk::world::game
