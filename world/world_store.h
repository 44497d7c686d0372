// The world's store of accounts, characters, suggestions and advertisements: one
// SQLite file under the data folder, created on first open. Every statement binds
// its values; nothing is pasted into SQL. All methods lock mutex_, so the account
// service threads and the game server may call them from any thread.
#pragma once

#include <json/json.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vesk::world {

struct AccountRow {
    int id = 0;
    std::string name;
    std::string pwdHash;    // HashPassword text
    std::string resetHash;  // pending reset password (HashPassword text) or empty
    std::string email;      // empty while none is bound
    int krocoin = 0;
    int consumeKrocoin = 0;
    int csIntegral = 0;
    bool guest = false;
};

struct CharacterRow {
    int id = 0;  // the player id ("UserID")
    int accountId = 0;
    std::string name;
    int sex = 0;
    // The player record as the account service hands it out ("Gold", "Items", ...);
    // "UserName", "UserID" and "Sex" always mirror the columns above.
    Json::Value record;
};

struct AdvertRow {
    int id = 0;
    std::string title;
    std::string content;
    std::string url;
    int score = 0;
};

struct SectRow {
    int id = 0;  // the sect's number
    Json::Value record;
    std::string pwdHash;  // HashPassword text of the joining password
};

// A post of the game's message boards: its board, the poster, the texts, the price,
// when it runs out, and who liked it (player ids as a JSON array).
struct BoardPostRow {
    int board = 0;
    int playerId = 0;
    std::string name;
    std::string title;
    std::string content;
    int price = 0;
    int64_t time = 0;
    std::string likers = "[]";
};

// A listing of the commission market: `count` packs of `packSize` of item `itemid`, each
// for `gold` or for `kroCoin` (the other is 0), the items held back from the seller.
struct CommissionRow {
    int id = 0;  // the listing's number ("commodityId")
    int sellerId = 0;
    int itemid = 0;
    int packSize = 0;
    int count = 0;  // packs left; a row saved with 0 is removed
    int gold = 0;
    int kroCoin = 0;
    int64_t time = 0;  // when it was listed (Unix time)
};

class CWorldStore {
public:
    enum class Result { kOk, kExists, kNotFound, kFailed };

    CWorldStore() = default;
    ~CWorldStore();
    CWorldStore(const CWorldStore&) = delete;
    CWorldStore& operator=(const CWorldStore&) = delete;

    // Opens or creates the file and its tables. False with a reason in *error.
    bool Open(const std::string& path, std::string* error);
    void Close();

    // Accounts. Names are unique regardless of letter case.
    Result CreateAccount(const std::string& name, const std::string& pwdHash, bool guest,
                         AccountRow* out);
    bool FindAccount(const std::string& name, AccountRow* out);
    bool FindAccountById(int id, AccountRow* out);
    bool SetPassword(int accountId, const std::string& pwdHash);
    bool SetResetHash(int accountId, const std::string& resetHash);
    bool SetEmail(int accountId, const std::string& email);
    bool AddAccountPoints(int accountId, int points);

    // Characters: at most one per account; names unique regardless of letter case.
    Result CreateCharacter(int accountId, const std::string& name, int sex,
                           const Json::Value& record, CharacterRow* out);
    bool FindCharacterOfAccount(int accountId, CharacterRow* out);
    bool FindCharacter(int playerId, CharacterRow* out);
    // Renames; kExists when another character has the name.
    Result RenameCharacter(int playerId, const std::string& name, int sex,
                           const Json::Value& record);
    // Replaces the stored record (the game server saves progress with it).
    bool SaveCharacterRecord(int playerId, const Json::Value& record);
    // Replaces many stored records in one transaction, so that one disk sync covers
    // them all. Answers how many were saved; a record of an unknown player is
    // skipped, and a failed commit saves none (answers 0).
    int SaveCharacterRecords(const std::vector<std::pair<int, Json::Value>>& records);

    bool AddSuggestion(int playerId, const std::string& name, const std::string& content,
                       int64_t time);
    int CountSuggestions();

    // Advertisements, in id order, starting after the first `begin`.
    std::vector<AdvertRow> ListAdverts(int begin, int count);
    bool AddAdvert(const AdvertRow& advert);
    bool FindAdvert(int id, AdvertRow* out);
    // Records a reward claim; false when this device already claimed this advertisement.
    bool ClaimAdvert(int advertId, const std::string& device, int64_t time);
    // Records a reward claim at `time` unless the claimer's last one of this
    // advertisement is less than `pause` seconds older; false then.
    bool ClaimAdvertAfter(int advertId, const std::string& claimer, int64_t time, int64_t pause);
    // The time of the claimer's last claim of the advertisement, 0 when none.
    int64_t LastAdvertClaim(int advertId, const std::string& claimer);

    // The exchange offers forwarded and not yet answered: serial number, the offer as
    // JSON. Saving an offer of a serial number already stored replaces it.
    bool SaveExchangeOffer(uint32_t sn, const Json::Value& offer);
    bool RemoveExchangeOffer(uint32_t sn);
    std::vector<std::pair<uint32_t, Json::Value>> ListExchangeOffers();

    // The message boards: every post, and one board's posts replaced at once.
    std::vector<BoardPostRow> ListBoardPosts();
    bool ReplaceBoardPosts(int board, const std::vector<BoardPostRow>& posts);

    // The commission market: one change of a listing (put, or removed when its count is
    // 0) saved with every player record it touched, in one transaction: all or nothing.
    // False (and nothing saved) when a record's player is unknown or the commit fails.
    bool SaveCommissionChange(const CommissionRow& row,
                              const std::vector<std::pair<int, Json::Value>>& records);
    // Every listing, in number order.
    std::vector<CommissionRow> LoadCommission();

    // Moves `amount` krocoin from the account to its character's record (negative: from
    // the record to the account), saving the account and `record` (the character's
    // record with the move already made) in one transaction. False, and nothing saved,
    // when the account's spendable krocoin is short of a positive amount, a total would
    // pass the int range, or the account or character is unknown. *account (when given)
    // gets the account's row after the move.
    bool TransferKROCoin(int accountId, int amount, int playerId, const Json::Value& record,
                         AccountRow* account);

    // The flash sales' stock: what each sale sold, by its id. One sale's count is saved
    // with the buyer's record in one transaction, which also forgets the counts of the
    // sales whose ids do not start with `day` (other days' sales). False, and nothing
    // saved, when the player is unknown or the commit fails.
    bool SaveFlashSale(const std::string& id, int sold, const std::string& day, int playerId,
                       const Json::Value& record);
    std::map<std::string, int> LoadFlashSales();

    // Sects: the record replaced whole; a record that is no object is not loaded.
    bool SaveSect(int id, const Json::Value& record, const std::string& pwdHash);
    bool RemoveSect(int id);
    std::vector<SectRow> LoadSects();

private:
    class Stmt;
    bool Exec(const char* sql, std::string* error);
    static void ReadAccount(Stmt& stmt, AccountRow* out);
    bool ReadCharacter(Stmt& stmt, CharacterRow* out);
    // Replaces the records inside a transaction the caller holds; false at the first
    // that fails or names an unknown player.
    bool SaveRecordsLocked(const std::vector<std::pair<int, Json::Value>>& records);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;  // guarded by mutex_
};

}  // namespace vesk::world
