/*
 * Stores a player's role as plain fields and JSON documents and answers questions about it.
 * FillRole sets a whole role, ApplyPlayerUpdate and ApplyFirstPet change parts of it, and Clear
 * empties it again. Pet values are worked out on each call from the stored pet and the species and
 * item tables behind m_pRes, so a change shows at the next call. Pets are addressed by their
 * index, 0 being the leading pet.
 */
#include "data/player.h"

#include "data/res.h"
#include "net/clock.h"
#include "net/json_safe.h"

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;

namespace {

const Json::Value& Null() {
    static const Json::Value kNull;
    return kNull;
}

bool SlotHoldsItem(const Json::Value& pet, const char* slot) {
    return JInt(JMember(pet, slot), "itemid") > 0;
}

}  // namespace

// Assigns every field below without asking whether the message has it, whereas ApplyPlayerUpdate
// skips absent keys. The win, score and escape counts are not among them and keep their values.
void CPlayer::FillRole(const Json::Value& r) {
    UserName = NetE::JString(r, "UserName");
    UserID = JInt(r, "UserID");
    Sex = JInt(r, "Sex");
    SysPhoto = JInt(r, "SysPhoto");
    Expe = JInt(r, "Expe");
    Lev = JInt(r, "Lev");
    VIPLev = JInt(r, "VIPLev");
    VIPDate = NetE::JUInt(r, "VIPDate");
    Gold = JInt(r, "Gold");
    ConsumeGold = JInt(r, "ConsumeGold");
    KROCoin = JInt(r, "KROCoin");
    ConsumeKROCoin = JInt(r, "ConsumeKROCoin");
    ActivityPoint = JInt(r, "ActivityPoint");
    LoginCount = JInt(r, "LoginCount");
    OnlineTime = JInt(r, "OnlineTime");
    changeNameGold = JInt(r, "changeNameGold");
    FriendList = JMember(r, "FriendList");
    Items = JMember(r, "Items");
    Tasks = JMember(r, "Tasks");
    Pets = JMember(r, "Pets");
    Maps = JMember(r, "Maps");
    SheJiao = JMember(r, "SheJiao");
    JinYan = NetE::JUInt(r, "JinYan");
    Loaded = 1;
}

void CPlayer::ApplyPlayerUpdate(const Json::Value& m) {
    struct IntField {
        const char* key;
        int* field;
    };
    const IntField ints[] = {
        {"expe", &Expe},
        {"lev", &Lev},
        {"VIPLev", &VIPLev},
        {"activityPoint", &ActivityPoint},
        {"playerWinCount", &playerWinCount},
        {"winScoreCount", &winScoreCount},
        {"maxWinScore", &maxWinScore},
        {"playerScore", &playerScore},
        {"escapeCount", &escapeCount},
    };
    // A message with just {"lev": 5} changes Lev and leaves the other fields alone.
    for (const IntField& f : ints) {
        if (NetE::JHas(m, f.key)) *f.field = JInt(m, f.key);
    }
    if (NetE::JHas(m, "VIPDate")) VIPDate = NetE::JUInt(m, "VIPDate");
    struct DocField {
        const char* key;
        Json::Value* field;
    };
    const DocField docs[] = {
        {"items", &Items}, {"tasks", &Tasks}, {"maps", &Maps}, {"sheJiao", &SheJiao}};
    // Documents are replaced whole, not merged: an "items" list with one entry leaves the player
    // with one item.
    for (const DocField& d : docs) {
        if (NetE::JHas(m, d.key)) *d.field = JMember(m, d.key);
    }
}

void CPlayer::ApplyFirstPet(const Json::Value& reply) {
    // JsonCpp throws when a value that is neither null nor an object is indexed by name, and both
    // "junTuan" and "shengDouShi" are written into Maps below.
    if (!Maps.isObject()) Maps = Json::Value(Json::objectValue);
    int petid = JInt(reply, "petid");
    if (petid > 0) {
        if (!Pets.isArray()) Pets = Json::Value(Json::arrayValue);
        if (Pets.empty() || !Pets[0].isObject()) Pets[0] = Json::Value(Json::objectValue);
        Json::Value& pet = Pets[0];
        pet["petid"] = petid;
        const Json::Value& species =
            m_pRes != nullptr ? m_pRes->GetPets(petid) : static_cast<const Json::Value&>(Null());
        for (const char* key : {"tiLi", "hp", "xiJin", "teShu"}) pet[key] = JInt(species, key);
        Json::Value& legion = Maps["junTuan"];
        if (!legion.isArray()) legion = Json::Value(Json::arrayValue);
        // Legion entries are indexes into Pets, so 0 puts the pet just set up in the first place.
        legion[0] = 0;
    }
    Maps["shengDouShi"] = JInt(reply, "shengDouShi");
}

// The reference points into Pets and holds only until Pets is changed or replaced. A negative
// index is refused first because the cast would turn it into a huge unsigned one.
const Json::Value& CPlayer::Pet(int i) const {
    if (i < 0) return Null();
    return JAt(Pets, static_cast<Json::ArrayIndex>(i));
}

const Json::Value& CPlayer::Species(int i) const {
    if (m_pRes == nullptr) return Null();
    return m_pRes->GetPets(JInt(Pet(i), "petid"));
}

const Json::Value& CPlayer::Item(int itemId) const {
    if (m_pRes == nullptr || itemId <= 0) return Null();
    return m_pRes->GetItems(itemId);
}

int CPlayer::TableValue(int i, const char* attr) const {
    return JInt(Species(i), attr);
}

int CPlayer::SlotBonus(const Json::Value& pet, const char* slot, const char* attr) const {
    const Json::Value& s = JMember(pet, slot);
    int itemId = JInt(s, "itemid");
    // An item whose spirit is used up gives nothing.
    if (itemId < 1 || JInt(s, "lingLi") < 1) return 0;
    return JInt(Item(itemId), attr);
}

// Adds the pet's own value, the species value, the merge bonus and the worn item's bonus. With 10,
// 100, 5 and 20, pet 1 gets 135, or 115 with noItem, while pet 0 gets 130 because the merge bonus
// is left out.
int CPlayer::Effective(int i, const char* attr, const char* slot, bool noItem) const {
    const Json::Value& pet = Pet(i);
    int value = JInt(pet, attr) + TableValue(i, attr);
    // The leading pet never gets the merge bonus.
    if (i > 0) value += JInt(JMember(pet, "heTi"), attr);
    if (!noItem) value += SlotBonus(pet, slot, attr);
    return value;
}

int CPlayer::GetPetId(int i) const {
    return JInt(Pet(i), "petid");
}
std::string CPlayer::GetPetName(int i) const {
    return NetE::JString(Species(i), "name");
}
int CPlayer::GetPetHp(int i) const {
    return JInt(Pet(i), "hp");
}
// The slot name decides which worn item counts: "zuoJia" adds to maxHp, shanBiLv and xingDongLi,
// "wuQi" to both attack bounds and "huJia" to fangYu.
int CPlayer::GetPetMaxHp(int i, bool noItem) const {
    return Effective(i, "maxHp", "zuoJia", noItem);
}
int CPlayer::GetPetMinGongJi(int i, bool noItem) const {
    return Effective(i, "minGongJi", "wuQi", noItem);
}
int CPlayer::GetPetMaxGongJi(int i, bool noItem) const {
    return Effective(i, "maxGongJi", "wuQi", noItem);
}
int CPlayer::GetPetFangYu(int i, bool noItem) const {
    return Effective(i, "fangYu", "huJia", noItem);
}
int CPlayer::GetPetShanBiLv(int i) const {
    return Effective(i, "shanBiLv", "zuoJia", false);
}

// Gives the same sum as Effective() would for index 0, which has no merge bonus.
int CPlayer::GetPetXingDongLi() const {
    return JInt(Pet(0), "xingDongLi") + TableValue(0, "xingDongLi") +
           SlotBonus(Pet(0), "zuoJia", "xingDongLi");
}

int CPlayer::GetPetTiLi() const {
    return JInt(Pet(0), "tiLi");
}
int CPlayer::GetPetYuanLi() const {
    return JInt(Pet(0), "yuanLi");
}
int CPlayer::GetPetKangLi() const {
    return JInt(Pet(0), "kangLi");
}
int CPlayer::GetPetXiJin() const {
    return JInt(Pet(0), "xiJin");
}
int CPlayer::GetPetTeShu() const {
    return JInt(Pet(0), "teShu");
}
int CPlayer::GetPetMaxTiLi() const {
    return TableValue(0, "maxTiLi") + JInt(Pet(0), "maxTiLi");
}
int CPlayer::GetPetMaxYuanLi() const {
    return TableValue(0, "maxYuanLi") + JInt(Pet(0), "maxYuanLi");
}
int CPlayer::GetPetMaxKangLi() const {
    return TableValue(0, "maxKangLi") + JInt(Pet(0), "maxKangLi");
}
int CPlayer::GetPetMaxXiJin() const {
    return TableValue(0, "maxXiJin") + JInt(Pet(0), "maxXiJin");
}

int CPlayer::GetPetCardNum(int i) const {
    int n = TableValue(i, "cardNum") + JInt(Pet(i), "cardNum");
    // The leading pet gets one more card while "shengDouShi" is above 0: 3 from the table and 1 of
    // its own then make 5, not 4.
    if (i == 0 && JInt(Maps, "shengDouShi") > 0) n += 1;
    return n;
}

// Both currencies are kept as a total and a spent part: Gold 500 with ConsumeGold 450 passes for n
// = 50 and fails for n = 51.
bool CPlayer::CheckItems(int id, int n) const {
    // 64-bit differences: totals near the int limits must not wrap into a pass.
    if (id == kGoldItemId) return static_cast<int64_t>(Gold) - ConsumeGold >= n;
    if (id == kKROCoinItemId) return static_cast<int64_t>(KROCoin) - ConsumeKROCoin >= n;
    for (Json::ArrayIndex k = 0; k < JSize(Items); ++k) {
        if (JInt(Items[k], "itemid") == id) return JInt(Items[k], "count") >= n;
    }
    return false;
}

bool CPlayer::InSect() const {
    return JInt(SheJiao, "shiMenId") > 0;
}

bool CPlayer::CheckEquip() const {
    const Json::Value& pet = Pet(0);
    return SlotHoldsItem(pet, "wuQi") || SlotHoldsItem(pet, "huJia") ||
           SlotHoldsItem(pet, "zuoJia");
}

bool CPlayer::CheckPetEquip() const {
    const Json::Value& legion = JMember(Maps, "junTuan");
    // Starts at 1, so the pet in the legion's first place is left out. The fallback index -1 makes
    // Pet() answer null.
    for (Json::ArrayIndex k = 1; k < JSize(legion); ++k) {
        const Json::Value& pet = Pet(JInt(legion[k], -1));
        for (const char* slot : {"wuQi", "huJia", "zuoJia", "peiShi"}) {
            if (SlotHoldsItem(pet, slot)) return true;
        }
    }
    return false;
}

Json::Value& CPlayer::GetJunTuan() {
    static Json::Value scratch;
    if (Maps.isNull()) Maps = Json::Value(Json::objectValue);
    // Indexing a non-const object adds a missing member as null, so a legion never set up comes
    // back as null, not as an array; CheckJunTuan relies on telling the two apart.
    Json::Value* legion = Maps.isObject() ? &Maps["junTuan"] : nullptr;
    if (legion == nullptr || !(legion->isNull() || legion->isArray())) {
        // A map state or legion of the wrong kind from the server cannot be read or
        // edited as a legion (indexing it would throw); hand out an empty one.
        scratch = Json::Value(Json::arrayValue);
        return scratch;
    }
    return *legion;
}

bool CPlayer::CheckJunTuan() {
    Json::Value& legion = GetJunTuan();
    // A legion never set up gets index 0, which makes the leading pet its sole member. append()
    // turns the null into an array inside Maps, so this check can change the player's state.
    if (legion.isNull()) legion.append(0);
    for (Json::ArrayIndex k = 0; k < JSize(legion); ++k) {
        if (JInt(Pet(JInt(legion[k], -1)), "hp") > 0) return true;
    }
    return false;
}

bool CPlayer::CheckTaskIsExist(int id) const {
    for (Json::ArrayIndex k = 0; k < JSize(Tasks); ++k) {
        // The JHas test keeps an entry without "taskId" from passing for task 0.
        if (JInt(Tasks[k], "taskId") == id && NetE::JHas(Tasks[k], "taskId")) return true;
    }
    return false;
}

int CPlayer::CheckVIP() const {
    // The level holds while the clock is before VIPDate: with VIPDate 1000 it is returned at 999,
    // and 0 is returned at 1000.
    if (VIPLev > 0 && NetE::EUnixTime() < static_cast<int64_t>(VIPDate)) return VIPLev;
    return 0;
}

void CPlayer::Clear() {
    // The account values (account krocoin, its spent part, CsIntegral) belong to the
    // account log-in and stay.
    Loaded = 0;
    UserName.clear();
    // FillRole does not set the win, score and escape counts, so this list is what keeps them from
    // carrying over to the next role.
    int* ints[] = {&UserID,        &Sex,         &SysPhoto,    &Expe,           &Lev,
                   &VIPLev,        &Gold,        &ConsumeGold, &KROCoin,        &ConsumeKROCoin,
                   &ActivityPoint, &LoginCount,  &OnlineTime,  &playerWinCount, &winScoreCount,
                   &maxWinScore,   &playerScore, &escapeCount, &changeNameGold, &GroupId};
    for (int* f : ints) *f = 0;
    VIPDate = 0;
    JinYan = 0;
    for (Json::Value* d :
         {&FriendList, &Items, &Tasks, &Pets, &Maps, &SheJiao, &GroupMembers, &ShiMenInfo}) {
        *d = Json::Value();
    }
    Cards.clear();
}
