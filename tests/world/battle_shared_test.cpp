// The pieces the three battle types share: the reading of a blow's cards from the
// client's request, and the packed position the reports carry.
#include "world/game/battle_shared.h"

#include <gtest/gtest.h>

#include "net/json_safe.h"

namespace vesk::world::game {
namespace {

// Plain unit checks that need no server: ReadCardPos runs over a table of parsed requests and then
// once more for its output, PackPos is compared with hand-built bit patterns, and the two monster
// helpers are followed as hit points drop. Each test builds its own data, so their order does not
// matter.
TEST(BattleShared, ReadsTheCardsOfABlowAndRefusesAnyOtherRequest) {
    static const struct {
        const char* name;
        const char* request;
        int allowed;
        bool ok;
    } kCases[] = {
        {"one card", R"({"cardPos": [2]})", 1, true},
        {"as many as allowed", R"({"cardPos": [0, 4, 1]})", 3, true},
        {"more than allowed", R"({"cardPos": [0, 1]})", 1, false},
        {"a card twice", R"({"cardPos": [3, 3]})", 3, false},
        {"past the hand", R"({"cardPos": [5]})", 3, false},
        {"below the hand", R"({"cardPos": [-1]})", 3, false},
        {"not a whole number", R"({"cardPos": [1.5]})", 3, false},
        {"a text", R"({"cardPos": ["1"]})", 3, false},
        {"no cards", R"({"cardPos": []})", 3, false},
        {"not a list", R"({"cardPos": 1})", 3, false},
        {"missing", R"({"targetPos": 0})", 3, false},
        {"not an object", R"([1])", 3, false},
    };
    for (const auto& c : kCases) {
        Json::Value request;
        ASSERT_TRUE(NetE::JParse(c.request, &request)) << c.name;
        std::vector<int> cards;
        // The hand holds 5 cards, so places 0 to 4 are valid, and both 5 and -1 are refused.
        EXPECT_EQ(ReadCardPos(request, 5, c.allowed, &cards), c.ok) << c.name;
    }
    Json::Value request;
    ASSERT_TRUE(NetE::JParse(R"({"cardPos": [4, 0]})", &request));
    // The 9 shows that a successful read replaces the list; appending would give 9, 4, 0.
    std::vector<int> cards = {9};
    ASSERT_TRUE(ReadCardPos(request, 5, 2, &cards));
    EXPECT_EQ(cards, (std::vector<int>{4, 0})) << "in the order played, nothing left over";
}

TEST(BattleShared, PacksSideGroupAndPlaceAByteEach) {
    EXPECT_EQ(PackPos(1, 0, 0), 1);
    // Group sits 8 bits up and place 16: 512 + 196608 = 197120.
    EXPECT_EQ(PackPos(0, 2, 3), (2 << 8) | (3 << 16));
    EXPECT_EQ(PackPos(1, 4, 2), 1 | (4 << 8) | (2 << 16));
}

TEST(BattleShared, CountsTheMonstersStillStanding) {
    std::vector<BattleMonster> monsters(3);
    for (auto& m : monsters) m.hp = 5;
    EXPECT_EQ(LivingMonsters(monsters), 3);
    EXPECT_EQ(FirstLivingMonster(monsters), 0);
    // Zero and below zero both count as fallen, which leaves index 1 as the one standing.
    monsters[0].hp = 0;
    monsters[2].hp = -3;
    EXPECT_EQ(LivingMonsters(monsters), 1);
    EXPECT_EQ(FirstLivingMonster(monsters), 1);
    monsters[1].hp = 0;
    EXPECT_EQ(LivingMonsters(monsters), 0);
    EXPECT_EQ(FirstLivingMonster(monsters), -1);
}

}  // namespace
}  // namespace vesk::world::game
