// The store's side of the commission market and the krocoin transfer: a listing's change
// and every record it touched land in one transaction (all of it after reopening the
// file, or none of it), the market's table joins a store made before it without losing
// what the store held, and a transfer moves krocoin only when the account has it.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/json_safe.h"
#include "world/world_store.h"

namespace vesk_test {
namespace {

using NetE::JInt;
using vesk::world::AccountRow;
using vesk::world::CharacterRow;
using vesk::world::CommissionRow;
using vesk::world::CWorldStore;

// Works on a real database file, so Reopen can show what reached the disk and not just what the
// open store remembers. Each test starts with two accounts, anna and bert, each with one character
// holding 100 gold and no items.
class CommissionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the directories apart when tests run at the same
        // time. A process id can come round again, so leftovers are removed before the directory
        // is made.
        dir_ = std::filesystem::temp_directory_path() /
               ("vesk-commission-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Reopen();
        for (const char* name : {"anna", "bert"}) {
            AccountRow account;
            ASSERT_EQ(store_.CreateAccount(name, "x", false, &account), CWorldStore::Result::kOk);
            CharacterRow role;
            ASSERT_EQ(store_.CreateCharacter(account.id, name, 0, Record(100, 0), &role),
                      CWorldStore::Result::kOk);
            accounts_.push_back(account.id);
            players_.push_back(role.id);
        }
    }
    void TearDown() override {
        // The store lets go of its file before the directory is deleted.
        store_.Close();
        std::filesystem::remove_all(dir_);
    }
    std::string Path() const { return (dir_ / "world.db").string(); }
    // Serves for the first opening in SetUp as well as for later ones, so Close is also called on
    // a store that has not been opened yet.
    void Reopen() {
        store_.Close();
        std::string error;
        ASSERT_TRUE(store_.Open(Path(), &error)) << error;
    }
    // Builds the whole record as it should be after a change, since the store is handed finished
    // records and not differences. With items at 0 the array is present but empty.
    static Json::Value Record(int gold, int items) {
        Json::Value r(Json::objectValue);
        r["Gold"] = gold;
        r["KROCoin"] = 0;
        r["ConsumeKROCoin"] = 0;
        r["Items"] = Json::Value(Json::arrayValue);
        if (items > 0) {
            Json::Value e(Json::objectValue);
            e["itemid"] = 30004;
            e["count"] = items;
            r["Items"].append(e);
        }
        return r;
    }
    // An unknown player fails the test through EXPECT_TRUE but does not stop it; the record of a
    // default row is returned.
    Json::Value Stored(int playerId) {
        CharacterRow row;
        EXPECT_TRUE(store_.FindCharacter(playerId, &row));
        return row.record;
    }
    // Packs of three at 50 gold, so the records in the tests move by 3 items and 50 gold for each
    // pack sold. The count is the number of packs left.
    static CommissionRow Listing(int id, int seller, int count) {
        CommissionRow r;
        r.id = id;
        r.sellerId = seller;
        r.itemid = 30004;
        r.packSize = 3;
        r.count = count;
        r.gold = 50;
        r.time = 1700000000;
        return r;
    }

    std::filesystem::path dir_;
    CWorldStore store_;
    // Filled side by side with players_: index 0 is anna and index 1 is bert in both, so a new
    // account must be added to the two together.
    std::vector<int> accounts_;
    std::vector<int> players_;
};

TEST_F(CommissionStoreTest, ASaleToAnOfflineSellerIsInBothRecordsAfterReopening) {
    const int anna = players_[0], bert = players_[1];
    ASSERT_TRUE(store_.SaveCommissionChange(Listing(1, anna, 2), {{anna, Record(100, 0)}}));
    // Bert buys one pack while Anna is away: the listing and both records together.
    Json::Value bertAfter = Record(100, 3);
    // Spending is written as consumption: Gold stays at 100 and ConsumeGold rises to 50, which
    // leaves 50 to spend. The seller's income goes straight into Gold, 100 + 50 = 150.
    bertAfter["ConsumeGold"] = 50;
    ASSERT_TRUE(store_.SaveCommissionChange(Listing(1, anna, 1),
                                            {{bert, bertAfter}, {anna, Record(150, 0)}}));
    Reopen();
    const std::vector<CommissionRow> rows = store_.LoadCommission();
    // The second save used id 1 again, so it must have replaced the row and not added another.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].sellerId, anna);
    EXPECT_EQ(rows[0].count, 1);
    EXPECT_EQ(rows[0].packSize, 3);
    EXPECT_EQ(rows[0].gold, 50);
    EXPECT_EQ(rows[0].time, 1700000000);
    EXPECT_EQ(JInt(Stored(anna), "Gold"), 150) << "the seller is paid";
    EXPECT_EQ(JInt(Stored(bert), "ConsumeGold"), 50);
    EXPECT_EQ(JInt(Stored(bert)["Items"][0], "count"), 3);

    // The last pack sold: the listing is gone.
    ASSERT_TRUE(store_.SaveCommissionChange(Listing(1, anna, 0),
                                            {{bert, Record(50, 6)}, {anna, Record(200, 0)}}));
    Reopen();
    // Saving the listing with a count of 0 deletes its row; it is not kept as an empty listing.
    EXPECT_TRUE(store_.LoadCommission().empty());
    EXPECT_EQ(JInt(Stored(anna), "Gold"), 200);
}

TEST_F(CommissionStoreTest, AChangeNamingAnUnknownPlayerSavesNothing) {
    const int anna = players_[0];
    ASSERT_TRUE(store_.SaveCommissionChange(Listing(1, anna, 2), {{anna, Record(100, 0)}}));
    // The order matters: anna's valid record comes before the unknown id 999999, so the failure
    // comes with a good record and the listing in the same change. Both must be undone, which
    // leaves count 2 and gold 100.
    EXPECT_FALSE(store_.SaveCommissionChange(Listing(1, anna, 1),
                                             {{anna, Record(150, 0)}, {999999, Record(1, 1)}}));
    Reopen();
    const std::vector<CommissionRow> rows = store_.LoadCommission();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].count, 2) << "the listing is as it was";
    EXPECT_EQ(JInt(Stored(anna), "Gold"), 100) << "and so is the record saved first";
    // No transaction was left open.
    EXPECT_TRUE(store_.SaveCommissionChange(Listing(2, anna, 1), {{anna, Record(90, 0)}}));
}

TEST_F(CommissionStoreTest, TheMarketJoinsAStoreMadeBeforeItWithoutLosingData) {
    store_.Close();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
        // Dropping the table stands for a store made before the market. It goes through a separate
        // connection while the store is closed, and the next Open has to create the table again
        // beside the existing data.
        ASSERT_EQ(sqlite3_exec(db, "DROP TABLE commission", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    Reopen();
    AccountRow account;
    EXPECT_TRUE(store_.FindAccount("anna", &account));
    EXPECT_EQ(JInt(Stored(players_[0]), "Gold"), 100);
    EXPECT_TRUE(store_.LoadCommission().empty());
    // The list of records may be empty, in which case just the listing is saved.
    EXPECT_TRUE(store_.SaveCommissionChange(Listing(1, players_[0], 1), {}));
    EXPECT_EQ(store_.LoadCommission().size(), 1u);
}

TEST_F(CommissionStoreTest, ATransferMovesKrocoinOnlyWhenTheAccountHasIt) {
    const int account = accounts_[0], anna = players_[0];
    {
        sqlite3* db = nullptr;
        store_.Close();
        // The balance is set directly in the accounts table while the store is closed, and Reopen
        // then works from the changed file.
        ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE accounts SET krocoin = 100 WHERE id = ?", -1, &s,
                                     nullptr),
                  SQLITE_OK);
        sqlite3_bind_int(s, 1, account);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        // The statement has to be finalized before the connection, because sqlite3_close refuses
        // to close while a prepared statement is left.
        sqlite3_finalize(s);
        sqlite3_close(db);
        Reopen();
    }
    // The rows build on each other, so their order must stay. What an account can spend is krocoin
    // minus consumeKrocoin: moving 60 of 100 raises consumed to 60 and leaves 40, so 41 is refused
    // and 40 passes. A negative amount brings krocoin back by raising the total, 100 + 30 = 130,
    // and leaves consumed alone. An amount of 0 is refused.
    static const struct {
        const char* name;
        int amount;
        bool ok;
        int krocoin, consumed;  // the account's after it
        int gameKroCoin;        // the record saved with it
    } kCases[] = {
        {"into the game, 60 of 100", 60, true, 100, 60, 60},
        {"into the game, 41 of the 40 left", 41, false, 100, 60, 60},
        {"into the game, the 40 left", 40, true, 100, 100, 100},
        {"out of the game, 30", -30, true, 130, 100, 100},
        {"nothing", 0, false, 130, 100, 100},
    };
    for (const auto& c : kCases) {
        Json::Value record = Record(0, 0);
        record["KROCoin"] = c.gameKroCoin;
        AccountRow after;
        EXPECT_EQ(store_.TransferKROCoin(account, c.amount, anna, record, &after), c.ok) << c.name;
        // Each case is read back from the file, and the next transfer then starts from what was
        // stored.
        Reopen();
        AccountRow row;
        ASSERT_TRUE(store_.FindAccountById(account, &row));
        EXPECT_EQ(row.krocoin, c.krocoin) << c.name;
        EXPECT_EQ(row.consumeKrocoin, c.consumed) << c.name;
        EXPECT_EQ(JInt(Stored(anna), "KROCoin"), c.gameKroCoin) << c.name;
        if (c.ok) EXPECT_EQ(after.consumeKrocoin, c.consumed) << c.name;
    }
    // A character that does not exist leaves the account as it was.
    EXPECT_FALSE(store_.TransferKROCoin(account, -5, 999999, Record(0, 0), nullptr));
    AccountRow row;
    ASSERT_TRUE(store_.FindAccountById(account, &row));
    // Had the account been changed before the missing character was noticed, the -5 would have
    // made this 135.
    EXPECT_EQ(row.krocoin, 130);
}

TEST_F(CommissionStoreTest, AFlashSalesCountIsStoredWithTheBuyerAndOtherDaysAreForgotten) {
    const int anna = players_[0];
    // The third argument is the prefix of the keys to keep: a save drops stored counts whose key
    // does not start with it. Both keys here start with 20000-, so the second save leaves the
    // first in place.
    ASSERT_TRUE(store_.SaveFlashSale("20000-0", 1, "20000-", anna, Record(50, 5)));
    ASSERT_TRUE(store_.SaveFlashSale("20000-2", 4, "20000-", anna, Record(50, 5)));
    Reopen();
    EXPECT_EQ(store_.LoadFlashSales(), (std::map<std::string, int>{{"20000-0", 1}, {"20000-2", 4}}));
    // This save would drop the two 20000- counts, but its buyer does not exist. The deletion has
    // to be undone with the rest, so both are still there.
    EXPECT_FALSE(store_.SaveFlashSale("20001-0", 1, "20001-", 999999, Record(0, 0)));
    EXPECT_EQ(store_.LoadFlashSales().size(), 2u) << "a refused save forgets nothing either";
    // The same new prefix with a real buyer goes through: both older counts go, 20001-1 is stored
    // with 2, and the buyer's record is replaced by the one with 20 gold.
    ASSERT_TRUE(store_.SaveFlashSale("20001-1", 2, "20001-", anna, Record(20, 10)));
    Reopen();
    EXPECT_EQ(store_.LoadFlashSales(), (std::map<std::string, int>{{"20001-1", 2}}));
    EXPECT_EQ(JInt(Stored(anna), "Gold"), 20);
}

}  // namespace
}  // namespace vesk_test
