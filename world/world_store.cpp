/*
 * Maps accounts, characters, sects, market listings and the other world data onto the tables of
 * one SQLite connection. A public call takes mutex_, gives a failure or an empty answer while db_
 * is null, then runs a Stmt and turns its step code and sqlite3_changes into the result. Open
 * therefore has to succeed before anything else is useful. Changes that must land together run
 * between BEGIN IMMEDIATE and COMMIT, with ROLLBACK on failure. Exec and SaveRecordsLocked take no
 * lock of their own and rely on the caller's. Player records, sects and offers are stored as
 * compact JSON text and parsed again on reading.
 */
#include "world/world_store.h"

#include "net/json_safe.h"
#include "net/log.h"

namespace vesk::world {

// [SECTION] Statement helper

// One prepared statement; binds by position, steps, reads columns, finalises.
class CWorldStore::Stmt {
public:
    // A failed prepare is logged and leaves stmt_ null instead of throwing. Bind then does nothing
    // and Step answers SQLITE_ERROR, so callers can chain calls and check only the final result.
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            OutLogA(NetE::kNetLog, "world store: prepare failed: %s", sqlite3_errmsg(db));
            stmt_ = nullptr;
        }
    }
    // Runs before the caller's lock is released, because each method declares its lock before its
    // Stmt. Finalising a null statement does nothing.
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* raw() { return stmt_; }
    // Binding starts again at the first parameter (after a reset, to reuse the statement).
    void Rewind() { index_ = 0; }
    Stmt& Bind(int64_t v) {
        if (stmt_) sqlite3_bind_int64(stmt_, ++index_, v);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string, often the direct result of
    // JCompact, need not outlive the binding. The explicit length spares SQLite a search for a
    // terminator.
    Stmt& Bind(const std::string& v) {
        if (stmt_)
            sqlite3_bind_text(stmt_, ++index_, v.data(), static_cast<int>(v.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE, or an error code (logged).
    int Step() {
        if (!stmt_) return SQLITE_ERROR;
        int rc = sqlite3_step(stmt_);
        // A constraint failure is not logged, since callers treat it as an ordinary answer, such
        // as a name already taken. The comparison relies on extended result codes staying off;
        // with them on, a duplicate would come back as SQLITE_CONSTRAINT_UNIQUE and match neither
        // this test nor those of the callers.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT) {
            OutLogA(NetE::kNetLog, "world store: step failed: %s", sqlite3_errmsg(db_));
        }
        return rc;
    }
    // For statements that return no rows. It says that the statement ran, not that it touched a
    // row: an UPDATE whose WHERE matches nothing is done as well, which is why many callers also
    // look at sqlite3_changes.
    bool Done() { return Step() == SQLITE_DONE; }
    // Columns count from 0, unlike parameters, and hold a value only after Step has answered
    // SQLITE_ROW.
    int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) {
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        // Asked after sqlite3_column_text, so that the length is that of the UTF-8 text just
        // fetched. A NULL column gives a null pointer and is read as an empty string.
        int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    // Position of the last bound parameter. SQLite numbers parameters from 1, hence the increment
    // before each use.
    int index_ = 0;
};

namespace {

// Run in full at every Open. IF NOT EXISTS leaves a table that is already there untouched, so a
// column added to one of these texts does not reach existing files by itself. NOCASE folds ASCII
// letters only: "Anna" and "ANNA" collide, while names differing in the case of an accented letter
// do not.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " pwd_hash TEXT NOT NULL,"
    " reset_hash TEXT NOT NULL DEFAULT '',"
    " email TEXT NOT NULL DEFAULT '',"
    " krocoin INTEGER NOT NULL DEFAULT 0,"
    " consume_krocoin INTEGER NOT NULL DEFAULT 0,"
    " cs_integral INTEGER NOT NULL DEFAULT 0,"
    " guest INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS characters ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " account_id INTEGER NOT NULL UNIQUE REFERENCES accounts(id),"
    " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " sex INTEGER NOT NULL,"
    " record TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS suggestions ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " player_id INTEGER NOT NULL, name TEXT NOT NULL, content TEXT NOT NULL,"
    " time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS adverts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " title TEXT NOT NULL, content TEXT NOT NULL, url TEXT NOT NULL, score INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS advert_claims ("
    " advert_id INTEGER NOT NULL, device TEXT NOT NULL, time INTEGER NOT NULL,"
    " PRIMARY KEY (advert_id, device))",
    // The sects by their id; the joining password only as its hash.
    "CREATE TABLE IF NOT EXISTS sects ("
    " id INTEGER PRIMARY KEY, record TEXT NOT NULL, pwd_hash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS exchange_offers ("
    " sn INTEGER PRIMARY KEY, offer TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS commission ("
    " id INTEGER PRIMARY KEY, seller_id INTEGER NOT NULL, itemid INTEGER NOT NULL,"
    " pack_size INTEGER NOT NULL, count INTEGER NOT NULL, gold INTEGER NOT NULL,"
    " krocoin INTEGER NOT NULL, time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS flash_sales (id TEXT PRIMARY KEY, sold INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS board_posts ("
    " board INTEGER NOT NULL, player_id INTEGER NOT NULL, name TEXT NOT NULL,"
    " title TEXT NOT NULL, content TEXT NOT NULL, price INTEGER NOT NULL,"
    " time INTEGER NOT NULL, likers TEXT NOT NULL,"
    " PRIMARY KEY (board, player_id))",
};

// ReadAccount fetches these by position, so the order here and its column numbers must change
// together.
constexpr const char* kAccountColumns =
    "id, name, pwd_hash, reset_hash, email, krocoin, consume_krocoin, cs_integral, guest";
// Same bond as above, with ReadCharacter: record, for example, is read as column 4.
constexpr const char* kCharacterColumns = "id, account_id, name, sex, record";

}  // namespace

CWorldStore::~CWorldStore() {
    Close();
}

// Runs SQL that has no values to bind; mutex_ must be held and db_ open. A null error drops the
// reason, as the transaction statements do. The message is allocated by SQLite and has to go back
// through sqlite3_free, which accepts null.
bool CWorldStore::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? message : "unknown SQLite error";
    sqlite3_free(message);
    return false;
}

// Leaves db_ either fully set up or null, so no other method meets a half-prepared connection. The
// synchronous and foreign_keys settings belong to the connection rather than the file and must be
// made again at each open.
bool CWorldStore::Open(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A store that is already open stays on its current file, whatever path is given.
    if (db_) return true;
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. It carries the error
        // text, so the text is copied before the connection is closed; db_ is null only if no
        // connection could be allocated.
        if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open the store";
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // Waits up to 2000 milliseconds for a lock held by another connection before a statement fails
    // as busy.
    sqlite3_busy_timeout(db_, 2000);
    // WAL with full sync: a world killed mid-request keeps every answered change.
    if (!Exec("PRAGMA journal_mode=WAL", error) || !Exec("PRAGMA synchronous=FULL", error) ||
        !Exec("PRAGMA foreign_keys=ON", error)) {
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // Tables made before a failure stay in the file; the next Open passes over them and goes on
    // with the rest.
    for (const char* sql : kSchema) {
        if (!Exec(sql, error)) {
            sqlite3_close(db_);
            db_ = nullptr;
            return false;
        }
    }
    return true;
}

// May be called repeatedly, and the destructor calls it too. Afterwards the other methods find db_
// null, and Open can be used again.
void CWorldStore::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

// [SECTION] Accounts

void CWorldStore::ReadAccount(Stmt& s, AccountRow* out) {
    out->id = static_cast<int>(s.Int(0));
    out->name = s.Text(1);
    out->pwdHash = s.Text(2);
    out->resetHash = s.Text(3);
    out->email = s.Text(4);
    out->krocoin = static_cast<int>(s.Int(5));
    out->consumeKrocoin = static_cast<int>(s.Int(6));
    out->csIntegral = static_cast<int>(s.Int(7));
    out->guest = s.Int(8) != 0;
}

// Leaves uniqueness to the table instead of looking the name up first, so check and insert are one
// step. kExists means the name is taken; other failures give kFailed.
CWorldStore::Result CWorldStore::CreateAccount(const std::string& name, const std::string& pwdHash,
                                               bool guest, AccountRow* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return Result::kFailed;
    Stmt s(db_, "INSERT INTO accounts (name, pwd_hash, guest) VALUES (?, ?, ?)");
    int rc = s.Bind(name).Bind(pwdHash).Bind(guest ? 1 : 0).Step();
    if (rc == SQLITE_CONSTRAINT) return Result::kExists;
    if (rc != SQLITE_DONE) return Result::kFailed;
    // The fields not set below keep the defaults of AccountRow, which equal the column defaults of
    // the new row (no krocoin, no email), so it need not be read back.
    if (out) {
        *out = AccountRow();
        // The last row id belongs to the connection. It is this insert's id because mutex_ is
        // still held and no other insert can come between.
        out->id = static_cast<int>(sqlite3_last_insert_rowid(db_));
        out->name = name;
        out->pwdHash = pwdHash;
        out->guest = guest;
    }
    return Result::kOk;
}

// The comparison follows the column's NOCASE rule, so "ANNA" finds "Anna", and out->name gets the
// stored spelling. When nothing is found, *out is left as it was.
bool CWorldStore::FindAccount(const std::string& name, AccountRow* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    std::string sql = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE name = ?";
    Stmt s(db_, sql.c_str());
    if (s.Bind(name).Step() != SQLITE_ROW) return false;
    ReadAccount(s, out);
    return true;
}

bool CWorldStore::FindAccountById(int id, AccountRow* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    std::string sql = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?";
    Stmt s(db_, sql.c_str());
    if (s.Bind(id).Step() != SQLITE_ROW) return false;
    ReadAccount(s, out);
    return true;
}

bool CWorldStore::SetPassword(int accountId, const std::string& pwdHash) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    // Setting a password also drops a pending reset hash, in the same statement, so neither change
    // can be stored without the other.
    Stmt s(db_, "UPDATE accounts SET pwd_hash = ?, reset_hash = '' WHERE id = ?");
    // An unknown account still ends in SQLITE_DONE, with 0 rows changed, and gives false here. The
    // count is read only after a completed step, as a failed one could leave an earlier
    // statement's number.
    return s.Bind(pwdHash).Bind(accountId).Done() && sqlite3_changes(db_) == 1;
}

bool CWorldStore::SetResetHash(int accountId, const std::string& resetHash) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "UPDATE accounts SET reset_hash = ? WHERE id = ?");
    return s.Bind(resetHash).Bind(accountId).Done() && sqlite3_changes(db_) == 1;
}

bool CWorldStore::SetEmail(int accountId, const std::string& email) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "UPDATE accounts SET email = ? WHERE id = ?");
    return s.Bind(email).Bind(accountId).Done() && sqlite3_changes(db_) == 1;
}

bool CWorldStore::AddAccountPoints(int accountId, int points) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    // The sum is made inside the statement, so callers need not read the old total first and
    // cannot overwrite each other's additions. Negative points subtract.
    Stmt s(db_, "UPDATE accounts SET cs_integral = cs_integral + ? WHERE id = ?");
    return s.Bind(points).Bind(accountId).Done() && sqlite3_changes(db_) == 1;
}

// [SECTION] Characters

bool CWorldStore::ReadCharacter(Stmt& s, CharacterRow* out) {
    out->id = static_cast<int>(s.Int(0));
    out->accountId = static_cast<int>(s.Int(1));
    out->name = s.Text(2);
    out->sex = static_cast<int>(s.Int(3));
    Json::Value record;
    // A record that does not parse or is no object is logged and replaced by an empty object, so
    // the character can still be found and the answer stays true.
    if (!NetE::JParse(s.Text(4), &record) || !record.isObject()) {
        OutLogA(NetE::kNetLog, "world store: record of player %d is damaged", out->id);
        record = Json::Value(Json::objectValue);
    }
    // The columns win over whatever the stored JSON says: with Sex 0 in the text and 1 in the
    // column, the caller gets 1.
    record["UserName"] = out->name;
    record["UserID"] = out->id;
    record["Sex"] = out->sex;
    out->record = std::move(record);
    return true;
}

// The insert can break the constraint on the name or the one on account_id, and both give kExists;
// callers cannot tell from it whether the name is taken or the account already has a character.
CWorldStore::Result CWorldStore::CreateCharacter(int accountId, const std::string& name, int sex,
                                                 const Json::Value& record, CharacterRow* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return Result::kFailed;
    Stmt s(db_, "INSERT INTO characters (account_id, name, sex, record) VALUES (?, ?, ?, ?)");
    int rc = s.Bind(accountId).Bind(name).Bind(sex).Bind(NetE::JCompact(record)).Step();
    if (rc == SQLITE_CONSTRAINT) return Result::kExists;
    if (rc != SQLITE_DONE) return Result::kFailed;
    // The new id is known only after the insert, so the stored text may lack it. The copy handed
    // out is completed the same way ReadCharacter does it on later reads.
    if (out) {
        out->id = static_cast<int>(sqlite3_last_insert_rowid(db_));
        out->accountId = accountId;
        out->name = name;
        out->sex = sex;
        out->record = record;
        out->record["UserName"] = name;
        out->record["UserID"] = out->id;
        out->record["Sex"] = sex;
    }
    return Result::kOk;
}

bool CWorldStore::FindCharacterOfAccount(int accountId, CharacterRow* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    std::string sql =
        std::string("SELECT ") + kCharacterColumns + " FROM characters WHERE account_id = ?";
    Stmt s(db_, sql.c_str());
    if (s.Bind(accountId).Step() != SQLITE_ROW) return false;
    return ReadCharacter(s, out);
}

bool CWorldStore::FindCharacter(int playerId, CharacterRow* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    std::string sql = std::string("SELECT ") + kCharacterColumns + " FROM characters WHERE id = ?";
    Stmt s(db_, sql.c_str());
    if (s.Bind(playerId).Step() != SQLITE_ROW) return false;
    return ReadCharacter(s, out);
}

// Name, sex and record change in one statement, so they cannot drift apart. Changing only the
// letter case of a character's own name is allowed, as the unique rule compares it with other
// rows.
CWorldStore::Result CWorldStore::RenameCharacter(int playerId, const std::string& name, int sex,
                                                 const Json::Value& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return Result::kFailed;
    Stmt s(db_, "UPDATE characters SET name = ?, sex = ?, record = ? WHERE id = ?");
    int rc = s.Bind(name).Bind(sex).Bind(NetE::JCompact(record)).Bind(playerId).Step();
    if (rc == SQLITE_CONSTRAINT) return Result::kExists;
    if (rc != SQLITE_DONE) return Result::kFailed;
    // No constraint was broken, but the id matched no row.
    return sqlite3_changes(db_) == 1 ? Result::kOk : Result::kNotFound;
}

bool CWorldStore::SaveCharacterRecord(int playerId, const Json::Value& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "UPDATE characters SET record = ? WHERE id = ?");
    return s.Bind(NetE::JCompact(record)).Bind(playerId).Done() && sqlite3_changes(db_) == 1;
}

int CWorldStore::SaveCharacterRecords(const std::vector<std::pair<int, Json::Value>>& records) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_ || records.empty()) return 0;
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through the updates.
    if (!Exec("BEGIN IMMEDIATE", nullptr)) return 0;
    int saved = 0;
    {
        Stmt s(db_, "UPDATE characters SET record = ? WHERE id = ?");
        for (const auto& [playerId, record] : records) {
            if (!s.ok()) break;
            // A statement that has been stepped refuses new bindings until it is reset. Reset
            // keeps the old values, hence the separate clearing, and Rewind sets our own position
            // back to the first parameter.
            sqlite3_reset(s.raw());
            sqlite3_clear_bindings(s.raw());
            s.Rewind();
            // A record that fails is passed over and the others go on: of three records with an
            // unknown second player, two are saved and 2 is the answer.
            if (s.Bind(NetE::JCompact(record)).Bind(playerId).Done() && sqlite3_changes(db_) == 1)
                ++saved;
        }
    }
    // The inner block has already finalised the statement. Without the rollback, a failed commit
    // could leave the transaction open, and the next BEGIN on this connection would fail.
    if (!Exec("COMMIT", nullptr)) {
        Exec("ROLLBACK", nullptr);
        return 0;
    }
    return saved;
}

// [SECTION] Suggestions and advertisements

bool CWorldStore::AddSuggestion(int playerId, const std::string& name, const std::string& content,
                                int64_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "INSERT INTO suggestions (player_id, name, content, time) VALUES (?, ?, ?, ?)");
    return s.Bind(playerId).Bind(name).Bind(content).Bind(time).Done();
}

int CWorldStore::CountSuggestions() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return 0;
    Stmt s(db_, "SELECT COUNT(*) FROM suggestions");
    // 0 can mean an empty table, a closed store or a failed query.
    return s.Step() == SQLITE_ROW ? static_cast<int>(s.Int(0)) : 0;
}

std::vector<AdvertRow> CWorldStore::ListAdverts(int begin, int count) {
    std::vector<AdvertRow> out;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return out;
    // A begin of 10 and a count of 5 give the 11th to the 15th advertisement. SQLite reads a
    // negative LIMIT as no limit.
    Stmt s(db_, "SELECT id, title, content, url, score FROM adverts ORDER BY id LIMIT ? OFFSET ?");
    s.Bind(count).Bind(begin);
    while (s.Step() == SQLITE_ROW) {
        out.push_back(AdvertRow{static_cast<int>(s.Int(0)), s.Text(1), s.Text(2), s.Text(3),
                                static_cast<int>(s.Int(4))});
    }
    return out;
}

// a.id is not used; the table assigns the number.
bool CWorldStore::AddAdvert(const AdvertRow& a) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "INSERT INTO adverts (title, content, url, score) VALUES (?, ?, ?, ?)");
    return s.Bind(a.title).Bind(a.content).Bind(a.url).Bind(a.score).Done();
}

bool CWorldStore::FindAdvert(int id, AdvertRow* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "SELECT id, title, content, url, score FROM adverts WHERE id = ?");
    if (s.Bind(id).Step() != SQLITE_ROW) return false;
    *out = AdvertRow{static_cast<int>(s.Int(0)), s.Text(1), s.Text(2), s.Text(3),
                     static_cast<int>(s.Int(4))};
    return true;
}

// The primary key over advert_id and device refuses a second row, which makes Done false. No
// earlier lookup is needed, so two claims at once cannot both succeed.
bool CWorldStore::ClaimAdvert(int advertId, const std::string& device, int64_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "INSERT INTO advert_claims (advert_id, device, time) VALUES (?, ?, ?)");
    return s.Bind(advertId).Bind(device).Bind(time).Done();
}

// [SECTION] Sects

bool CWorldStore::SaveSect(int id, const Json::Value& record, const std::string& pwdHash) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "INSERT OR REPLACE INTO sects (id, record, pwd_hash) VALUES (?, ?, ?)");
    return s.Bind(id).Bind(NetE::JCompact(record)).Bind(pwdHash).Done();
}

bool CWorldStore::RemoveSect(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "DELETE FROM sects WHERE id = ?");
    // True even if there was no such sect: the wanted state is reached either way.
    return s.Bind(id).Done();
}

std::vector<SectRow> CWorldStore::LoadSects() {
    std::vector<SectRow> out;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return out;
    Stmt s(db_, "SELECT id, record, pwd_hash FROM sects ORDER BY id");
    while (s.Step() == SQLITE_ROW) {
        SectRow row;
        row.id = static_cast<int>(s.Int(0));
        // The damaged row is left out of the answer but stays in the table.
        if (!NetE::JParse(s.Text(1), &row.record) || !row.record.isObject()) continue;
        row.pwdHash = s.Text(2);
        out.push_back(std::move(row));
    }
    return out;
}

// Shares the table of ClaimAdvert, with the claimer stored in the device column. A first claim
// inserts a row; a later one moves its time forward only if the old time is at most time - pause.
// With the last claim at 1000 and a pause of 60, a claim at 1050 compares 1000 with 990 and is
// refused, while one at 1060 compares 1000 with 1000 and is taken.
bool CWorldStore::ClaimAdvertAfter(int advertId, const std::string& claimer, int64_t time,
                                   int64_t pause) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_,
           "INSERT INTO advert_claims (advert_id, device, time) VALUES (?, ?, ?)"
           " ON CONFLICT (advert_id, device) DO UPDATE SET time = excluded.time"
           " WHERE advert_claims.time <= ?");
    if (!s.Bind(advertId).Bind(claimer).Bind(time).Bind(time - pause).Done()) return false;
    // When the WHERE of the upsert holds the update back, the statement still completes without an
    // error; only the count of 0 shows the refusal.
    return sqlite3_changes(db_) > 0;
}

int64_t CWorldStore::LastAdvertClaim(int advertId, const std::string& claimer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return 0;
    Stmt s(db_, "SELECT time FROM advert_claims WHERE advert_id = ? AND device = ?");
    if (s.Bind(advertId).Bind(claimer).Step() != SQLITE_ROW) return 0;
    return s.Int(0);
}

// [SECTION] Exchange offers

bool CWorldStore::SaveExchangeOffer(uint32_t sn, const Json::Value& offer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "INSERT OR REPLACE INTO exchange_offers (sn, offer) VALUES (?, ?)");
    // Widened to 64 bits, a serial number above the int range, such as 4000000000, is stored as a
    // positive number and comes back unchanged in ListExchangeOffers.
    return s.Bind(static_cast<int64_t>(sn)).Bind(NetE::JCompact(offer)).Done();
}

bool CWorldStore::RemoveExchangeOffer(uint32_t sn) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return false;
    Stmt s(db_, "DELETE FROM exchange_offers WHERE sn = ?");
    return s.Bind(static_cast<int64_t>(sn)).Done();
}

std::vector<std::pair<uint32_t, Json::Value>> CWorldStore::ListExchangeOffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<uint32_t, Json::Value>> out;
    if (!db_) return out;
    Stmt s(db_, "SELECT sn, offer FROM exchange_offers ORDER BY sn");
    while (s.Step() == SQLITE_ROW) {
        Json::Value offer;
        // Unlike LoadSects, this takes any JSON that parses, not just objects.
        if (!NetE::JParse(s.Text(1), &offer)) continue;
        out.emplace_back(static_cast<uint32_t>(s.Int(0)), std::move(offer));
    }
    return out;
}

// [SECTION] Message boards

std::vector<BoardPostRow> CWorldStore::ListBoardPosts() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<BoardPostRow> out;
    if (!db_) return out;
    // New rows get rising rowids, so within a board the posts come back in the order in which
    // ReplaceBoardPosts was given them.
    Stmt s(db_,
           "SELECT board, player_id, name, title, content, price, time, likers FROM board_posts"
           " ORDER BY board, rowid");
    while (s.Step() == SQLITE_ROW) {
        BoardPostRow r;
        r.board = static_cast<int>(s.Int(0));
        r.playerId = static_cast<int>(s.Int(1));
        r.name = s.Text(2);
        r.title = s.Text(3);
        r.content = s.Text(4);
        r.price = static_cast<int>(s.Int(5));
        r.time = s.Int(6);
        r.likers = s.Text(7);
        out.push_back(std::move(r));
    }
    return out;
}

// Deletes the board's posts and inserts the new list in one transaction, so a failure leaves the
// old posts in place. An empty list just clears the board. Two posts by one player break the
// primary key and undo the whole replacement.
bool CWorldStore::ReplaceBoardPosts(int board, const std::vector<BoardPostRow>& posts) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_ || !Exec("BEGIN IMMEDIATE", nullptr)) return false;
    bool ok = false;
    {
        Stmt clear(db_, "DELETE FROM board_posts WHERE board = ?");
        ok = clear.Bind(board).Done();
        Stmt s(db_,
               "INSERT INTO board_posts (board, player_id, name, title, content, price, time,"
               " likers) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const BoardPostRow& r : posts) {
            if (!ok || !s.ok()) break;
            sqlite3_reset(s.raw());
            sqlite3_clear_bindings(s.raw());
            s.Rewind();
            // The board argument is stored, and r.board is not looked at.
            ok = s.Bind(board)
                     .Bind(r.playerId)
                     .Bind(r.name)
                     .Bind(r.title)
                     .Bind(r.content)
                     .Bind(r.price)
                     .Bind(r.time)
                     .Bind(r.likers)
                     .Done();
        }
    }
    if (!ok || !Exec("COMMIT", nullptr)) {
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

// [SECTION] The commission market and the krocoin transfer

bool CWorldStore::SaveRecordsLocked(const std::vector<std::pair<int, Json::Value>>& records) {
    // The caller holds mutex_, which cannot be locked twice by one thread, so SaveCharacterRecord
    // must not be called from here. Records written before a failure are undone only by the
    // caller's ROLLBACK. An empty list succeeds.
    Stmt s(db_, "UPDATE characters SET record = ? WHERE id = ?");
    for (const auto& [playerId, record] : records) {
        if (!s.ok()) return false;
        sqlite3_reset(s.raw());
        sqlite3_clear_bindings(s.raw());
        s.Rewind();
        if (!s.Bind(NetE::JCompact(record)).Bind(playerId).Done() || sqlite3_changes(db_) != 1)
            return false;
    }
    return true;
}

bool CWorldStore::SaveCommissionChange(const CommissionRow& row,
                                       const std::vector<std::pair<int, Json::Value>>& records) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_ || !Exec("BEGIN IMMEDIATE", nullptr)) return false;
    bool ok = false;
    // The row carries the state after the change. If one of 3 packs is sold, it comes with count 2
    // and replaces the listing; when the last goes, it comes with 0 and the listing is deleted.
    if (row.count > 0) {
        Stmt s(db_,
               "INSERT OR REPLACE INTO commission (id, seller_id, itemid, pack_size, count, gold,"
               " krocoin, time) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        ok = s.Bind(row.id)
                 .Bind(row.sellerId)
                 .Bind(row.itemid)
                 .Bind(row.packSize)
                 .Bind(row.count)
                 .Bind(row.gold)
                 .Bind(row.kroCoin)
                 .Bind(row.time)
                 .Done();
    } else {
        Stmt s(db_, "DELETE FROM commission WHERE id = ?");
        ok = s.Bind(row.id).Done();
    }
    // Skipped if the listing could not be written; a false from either part leads to the rollback
    // below, so goods and player records cannot part ways.
    ok = ok && SaveRecordsLocked(records);
    if (!ok || !Exec("COMMIT", nullptr)) {
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

std::vector<CommissionRow> CWorldStore::LoadCommission() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CommissionRow> out;
    if (!db_) return out;
    Stmt s(db_,
           "SELECT id, seller_id, itemid, pack_size, count, gold, krocoin, time FROM commission"
           " ORDER BY id");
    while (s.Step() == SQLITE_ROW) {
        CommissionRow r;
        r.id = static_cast<int>(s.Int(0));
        r.sellerId = static_cast<int>(s.Int(1));
        r.itemid = static_cast<int>(s.Int(2));
        r.packSize = static_cast<int>(s.Int(3));
        r.count = static_cast<int>(s.Int(4));
        r.gold = static_cast<int>(s.Int(5));
        r.kroCoin = static_cast<int>(s.Int(6));
        r.time = s.Int(7);
        out.push_back(r);
    }
    return out;
}

bool CWorldStore::TransferKROCoin(int accountId, int amount, int playerId,
                                  const Json::Value& record, AccountRow* account) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A move of 0 is refused before a transaction is begun.
    if (!db_ || amount == 0 || !Exec("BEGIN IMMEDIATE", nullptr)) return false;
    bool ok = false;
    {
        // Into the game: spent on the account, which must have it. Out of the game: added
        // to the account's total. Either total stays an int.
        const int64_t moved = amount > 0 ? amount : -static_cast<int64_t>(amount);
        // Spending raises consume_krocoin and leaves krocoin alone, so the spendable sum is their
        // difference. With 100 and 30, 70 can be spent: an amount of 50 makes the second number
        // 80, while 80 matches no row and fails. An amount of -50 makes the first number 150. The
        // checks sit in the WHERE, so test and change are one step, and ?1 is bound once for all
        // its uses.
        if (amount > 0) {
            Stmt s(db_,
                   "UPDATE accounts SET consume_krocoin = consume_krocoin + ?1"
                   " WHERE id = ?2 AND krocoin - consume_krocoin >= ?1"
                   " AND consume_krocoin + ?1 <= 2147483647");
            ok = s.Bind(moved).Bind(accountId).Done() && sqlite3_changes(db_) == 1;
        } else {
            Stmt s(db_,
                   "UPDATE accounts SET krocoin = krocoin + ?1"
                   " WHERE id = ?2 AND krocoin + ?1 <= 2147483647");
            ok = s.Bind(moved).Bind(accountId).Done() && sqlite3_changes(db_) == 1;
        }
    }
    ok = ok && SaveRecordsLocked({{playerId, record}});
    // Read inside the transaction, so the row already shows the move, and a failed read undoes it.
    // The commit can still fail after this, so *account counts only when the method answers true.
    if (ok && account != nullptr) {
        std::string sql = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?";
        Stmt s(db_, sql.c_str());
        ok = s.Bind(accountId).Step() == SQLITE_ROW;
        if (ok) ReadAccount(s, account);
    }
    if (!ok || !Exec("COMMIT", nullptr)) {
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

bool CWorldStore::SaveFlashSale(const std::string& id, int sold, const std::string& day,
                                int playerId, const Json::Value& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_ || !Exec("BEGIN IMMEDIATE", nullptr)) return false;
    bool ok = false;
    {
        // Keeps the ids that begin with day, comparing as many characters as day has: for "d7",
        // "d7-a" stays and "d6-a" goes. Deleting nothing is no failure.
        Stmt gone(db_, "DELETE FROM flash_sales WHERE substr(id, 1, length(?1)) != ?1");
        Stmt put(db_, "INSERT OR REPLACE INTO flash_sales (id, sold) VALUES (?, ?)");
        // The order matters: old counts go first, then the new count is put, and the buyer's
        // record comes last. The first failure stops the chain, and the rollback brings back the
        // deleted counts as well.
        ok = gone.Bind(day).Done() && put.Bind(id).Bind(sold).Done() &&
             SaveRecordsLocked({{playerId, record}});
    }
    if (!ok || !Exec("COMMIT", nullptr)) {
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

std::map<std::string, int> CWorldStore::LoadFlashSales() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, int> out;
    if (!db_) return out;
    Stmt s(db_, "SELECT id, sold FROM flash_sales");
    while (s.Step() == SQLITE_ROW) out[s.Text(0)] = static_cast<int>(s.Int(1));
    return out;
}

}  // namespace vesk::world
