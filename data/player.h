// CPlayer: the client's copy of the logged-in player (scalar values, the documents
// as the server sent them, the hand of cards, group and sect) and the questions the
// panels ask of it. Owned by the game layer; borrows the game tables (CRes) for
// species and item values. Main thread only.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

class CRes;

struct _tagRPG_CARD {
    int num = 0;   // the card's value
    int type = 0;  // its kind, 1-based
};

class CPlayer {
public:
    // Pseudo item ids that stand for the currencies in price checks.
    static constexpr int kGoldItemId = 876543210;
    static constexpr int kKROCoinItemId = 876543211;

    CPlayer() = default;
    virtual ~CPlayer() = default;

    // The tables that species and item values are read from (may be null: no bonus).
    void SetRes(CRes* res) { m_pRes = res; }

    int Loaded = 0;
    std::string UserName;
    int UserID = 0;
    int AccountKROCoin = 0;         // "KROCoin" of the account log-in reply
    int AccountConsumeKROCoin = 0;  // "ConsumeKROCoin" of the account log-in reply
    int CsIntegral = 0;
    int Sex = 0;
    int SysPhoto = 0;
    int Expe = 0;
    int Lev = 0;
    int VIPLev = 0;
    unsigned int VIPDate = 0;
    int Gold = 0;
    int ConsumeGold = 0;
    int KROCoin = 0;
    int ConsumeKROCoin = 0;
    int ActivityPoint = 0;
    int LoginCount = 0;
    int OnlineTime = 0;
    int playerWinCount = 0;
    int winScoreCount = 0;
    int maxWinScore = 0;
    int playerScore = 0;
    int escapeCount = 0;
    int changeNameGold = 0;
    Json::Value FriendList;
    Json::Value Items;
    Json::Value Tasks;
    Json::Value Pets;
    Json::Value Maps;
    Json::Value SheJiao;
    unsigned int JinYan = 0;
    std::vector<_tagRPG_CARD> Cards;
    int GroupId = 0;
    Json::Value GroupMembers;
    Json::Value ShiMenInfo;

    // Fills the role values (UserName to JinYan, by their capitalised keys) from the
    // account service's role record and sets Loaded.
    void FillRole(const Json::Value& role);
    // Applies a player update ("expe", "lev", "VIPLev", "VIPDate", "activityPoint", the
    // five scores, "items", "tasks", "maps", "sheJiao"); members it lacks are kept.
    void ApplyPlayerUpdate(const Json::Value& msg);
    // The authentication answer of a new role: a "petid" above 0 becomes the leading
    // pet with the species' "tiLi", "hp", "xiJin" and "teShu", and legion place 0 holds
    // it; "shengDouShi" is copied into Maps whatever "petid" was.
    void ApplyFirstPet(const Json::Value& authReply);

    // Available amounts: always received minus spent.
    int AvailableGold() const { return Gold - ConsumeGold; }
    int AvailableKROCoin() const { return KROCoin - ConsumeKROCoin; }
    // Membership as the server last told it: a group number, a sect number in SheJiao.
    bool InGroup() const { return GroupId != 0; }
    bool LeadsGroup() const { return GroupId != 0 && GroupId == UserID; }
    bool InSect() const;
    int AvailableAccountKROCoin() const { return AccountKROCoin - AccountConsumeKROCoin; }

    int GetPetId(int i) const;
    std::string GetPetName(int i) const;
    int GetPetHp(int i) const;
    int GetPetMaxHp(int i, bool noItem = false) const;
    int GetPetMinGongJi(int i, bool noItem = false) const;
    int GetPetMaxGongJi(int i, bool noItem = false) const;
    int GetPetFangYu(int i, bool noItem = false) const;
    int GetPetShanBiLv(int i) const;
    int GetPetXingDongLi() const;
    int GetPetTiLi() const;
    int GetPetYuanLi() const;
    int GetPetKangLi() const;
    int GetPetXiJin() const;
    int GetPetTeShu() const;
    int GetPetMaxTiLi() const;
    int GetPetMaxYuanLi() const;
    int GetPetMaxKangLi() const;
    int GetPetMaxXiJin() const;
    int GetPetCardNum(int i) const;

    bool CheckItems(int id, int n) const;
    bool CheckEquip() const;
    bool CheckPetEquip() const;
    bool CheckJunTuan();
    bool CheckTaskIsExist(int id) const;
    int CheckVIP() const;
    // The legion, Maps."junTuan", for reading and editing.
    Json::Value& GetJunTuan();

    void Clear();

private:
    const Json::Value& Pet(int i) const;
    // The pet table entry of pet i's species, and the item table entry of an item id.
    const Json::Value& Species(int i) const;
    const Json::Value& Item(int itemId) const;
    // Item value `attr` of pet i's slot `slot` when it holds an item with spirit left.
    int SlotBonus(const Json::Value& pet, const char* slot, const char* attr) const;
    int Effective(int i, const char* attr, const char* slot, bool noItem) const;
    int TableValue(int i, const char* attr) const;

    CRes* m_pRes = nullptr;
};
