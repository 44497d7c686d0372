// The batch save the game server's saver writes each round of records with.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "net/json_safe.h"
#include "world/world_store.h"

namespace vesk::world {
namespace {

// Checks the store's batch save against a real database file. Each test starts from three fresh
// roles whose stored gold is 0, saves a batch of player id and record pairs, and compares the
// returned count with the gold read back row by row. The ids in players_ keep creation order, so
// an index there names the same role throughout a test.
class CBatchSave : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep the directories of tests running at the same time apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("vesk-batch-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        std::string error;
        ASSERT_TRUE(store_.Open((dir_ / "world.db").string(), &error)) << error;
        for (int i = 0; i < 3; ++i) {
            AccountRow account;
            ASSERT_EQ(store_.CreateAccount("acc" + std::to_string(i), "x", false, &account),
                      CWorldStore::Result::kOk);
            CharacterRow role;
            ASSERT_EQ(
                store_.CreateCharacter(account.id, "role" + std::to_string(i), 0, Record(0), &role),
                CWorldStore::Result::kOk);
            players_.push_back(role.id);
        }
    }
    void TearDown() override {
        // The store lets go of its database before the directory holding it is deleted.
        store_.Close();
        std::filesystem::remove_all(dir_);
    }

    static Json::Value Record(int gold) {
        Json::Value r(Json::objectValue);
        r["Gold"] = gold;
        return r;
    }
    int StoredGold(int playerId) {
        CharacterRow row;
        // No test stores a negative gold, so -1 marks a missing row and cannot pass for a saved
        // value.
        if (!store_.FindCharacter(playerId, &row)) return -1;
        return NetE::JInt(row.record, "Gold");
    }

    std::filesystem::path dir_;
    CWorldStore store_;
    std::vector<int> players_;
};

TEST_F(CBatchSave, WritesEveryRecordOfTheRound) {
    std::vector<std::pair<int, Json::Value>> batch;
    // Gold of 100, 101 and 102 differs per role, so a record written to the wrong player shows.
    for (size_t i = 0; i < players_.size(); ++i)
        batch.emplace_back(players_[i], Record(100 + static_cast<int>(i)));
    EXPECT_EQ(store_.SaveCharacterRecords(batch), 3);
    for (size_t i = 0; i < players_.size(); ++i)
        EXPECT_EQ(StoredGold(players_[i]), 100 + static_cast<int>(i)) << "player " << i;
}

TEST_F(CBatchSave, SkipsAnUnknownPlayerAndKeepsTheOthers) {
    std::vector<std::pair<int, Json::Value>> batch = {
        {players_[0], Record(5)}, {999999, Record(6)}, {players_[2], Record(7)}};
    EXPECT_EQ(store_.SaveCharacterRecords(batch), 2);
    EXPECT_EQ(StoredGold(players_[0]), 5);
    // This role was not in the batch and keeps the 0 from SetUp.
    EXPECT_EQ(StoredGold(players_[1]), 0);
    EXPECT_EQ(StoredGold(players_[2]), 7);
    // The store is usable after the batch: no transaction was left open.
    EXPECT_TRUE(store_.SaveCharacterRecord(players_[1], Record(8)));
    EXPECT_EQ(StoredGold(players_[1]), 8);
}

TEST_F(CBatchSave, SavesNothingOnAClosedStore) {
    // TearDown closes the store a second time after this.
    store_.Close();
    EXPECT_EQ(store_.SaveCharacterRecords({{players_[0], Record(1)}}), 0);
}

}  // namespace
}  // namespace vesk::world
