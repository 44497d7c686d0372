// The battles and the map layout on their own: blows the server refuses, a battle
// played to its end, the real-time cool-down, and gates that lead somewhere and back.
#include "world/game/game_battle.h"

#include <gtest/gtest.h>

#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_data.h"

namespace vesk::world::game {
namespace {

using NetE::JInt;
using NetE::JMember;

// Drives CBattle directly, with no server or connection: the tests pass in the time as a number
// and read what happened from the outbox. The game data comes from the source tree, and the record
// holds one pet whose life the battle changes in place. A battle has to be started before blows
// are played, and the record, hand and random generator are shared by the battles of one test. The
// last test fights nothing and walks the loaded maps instead.
class GameBattleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(data_.Load(std::string(VESK_SOURCE_DIR) + "/res", &error)) << error;
        const int petid = data_.FirstPetId();
        Json::Value pet(Json::objectValue);
        pet["petid"] = petid;
        pet["name"] = "Fox";
        pet["hp"] = JInt(data_.Pet(petid), "hp");
        // The record starts as JSON null; naming a member turns it into an object, and append
        // turns the missing member into an array.
        record_["Pets"].append(pet);
        record_["Maps"]["junTuan"].append(0);
        hand_.Deal(&rng_);
    }

    // The weakest monster of the first adventure map, `count` times.
    std::vector<int> Rats(int count) {
        // The choice follows the order of the map: the first monster listed at the first position
        // that has any, repeated so that all have the same data entry.
        const MapLayout* map = data_.Map(1, 0);
        for (const MapSpot& spot : map->spots) {
            if (!spot.monsters.empty()) return std::vector<int>(count, spot.monsters[0]);
        }
        return {};
    }

    static Json::Value Attack(std::vector<int> cards, int target) {
        Json::Value m(Json::objectValue);
        m["cmd"] = CLI_RPG_ATTACK;
        // Set even when there are no cards, so an empty list stays distinct from a missing one.
        m["cardPos"] = Json::Value(Json::arrayValue);
        for (int c : cards) m["cardPos"].append(c);
        m["targetPos"] = target;
        return m;
    }

    CGameData data_;
    // The seed is fixed, and the hand and the battles take the generator by pointer, so adding or
    // reordering calls in a test can change the numbers that later ones draw.
    std::mt19937 rng_{11};
    Json::Value record_;
    CHand hand_;
};

TEST_F(GameBattleTest, RefusesBlowsThatAreNotValidMoves) {
    // Two monsters make 0 and 1 the valid targets, so the case with target 2 is the first one past
    // the end.
    CBattle battle(data_, CBattle::kPve, Rats(2), 0, &rng_);
    CBattle::Outbox out;
    ASSERT_TRUE(battle.Start(record_, "Walker", 1000, &out));
    ASSERT_EQ(battle.readyMember(), 0);
    Json::Value wrongKind = Attack({0}, 0);
    wrongKind["cardPos"][0] = "0";
    Json::Value noCards = Attack({}, 0);
    noCards.removeMember("cardPos");
    const int allowed = JInt(data_.Pet(data_.FirstPetId()), "cardNum");
    std::vector<int> tooMany;
    // Runs up to and including the limit: with 2 cards allowed it gives 0, 1, 2. The cards differ
    // and lie within the hand, so only their number can be the reason for refusal; this needs a
    // limit below CHand::kSize.
    for (int i = 0; i <= allowed && i < CHand::kSize; ++i) tooMany.push_back(i);
    const struct {
        const char* name;
        Json::Value request;
    } kCases[] = {
        {"no card", Attack({}, 0)},
        {"no card list", noCards},
        {"a card given as text", wrongKind},
        {"the same card twice", Attack({1, 1}, 0)},
        {"a card beyond the hand", Attack({CHand::kSize}, 0)},
        {"a negative card", Attack({-1}, 0)},
        {"more cards than the pet may play", Attack(tooMany, 0)},
        {"a target beyond the monsters", Attack({0}, 2)},
        {"a negative target", Attack({0}, -1)},
    };
    // Taken once, because all the cases run against the same battle and none of them may cost the
    // pet life.
    const int hp = JInt(record_["Pets"][0], "hp");
    for (const auto& c : kCases) {
        out.clear();
        EXPECT_FALSE(battle.PlayerAttack(record_, &hand_, c.request, 2000, &out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_EQ(battle.readyMember(), 0) << c.name << ": still the player's turn";
    }
    EXPECT_EQ(JInt(record_["Pets"][0], "hp"), hp);
}

TEST_F(GameBattleTest, AWonBattleReportsEveryBlowAndPaysForEveryMonster) {
    const std::vector<int> rats = Rats(2);
    CBattle battle(data_, CBattle::kPve, rats, 0, &rng_);
    CBattle::Outbox out;
    ASSERT_TRUE(battle.Start(record_, "Walker", 1000, &out));
    ASSERT_EQ(JInt(out[0], "cmd"), CLI_RPG_PVE);
    ASSERT_EQ(JInt(out[1], "cmd"), CLI_RPG_ATTACK_REDAY);
    EXPECT_EQ(JInt(out[1], "pos"), 1) << "side 1, group 0, member 0";

    // Every monster has the same id, so the life of the first one's data entry serves for all.
    std::vector<int> monsterHp(rats.size(), JInt(data_.Monster(rats[0]), "hp"));
    int lastPetHp = JInt(record_["Pets"][0], "hp");
    bool sawMonsterTurn = false;
    // The bound stops a battle that never ends after 1980 rounds, from 2000 to 199900 in steps of
    // 100.
    for (uint32_t now = 2000; !battle.Over() && now < 200000; now += 100) {
        // Cleared each round, so after the loop the outbox holds just the final call's messages,
        // whose last one is checked below.
        out.clear();
        // Must succeed every round although nothing calls Tick, so the monsters' turns have to be
        // played within this call and leave the player ready again.
        ASSERT_TRUE(battle.PlayerAttack(record_, &hand_, Attack({0}, 0), now, &out));
        for (const Json::Value& m : out) {
            // The low byte of pos is the side, 0 for the monsters, and the bits from 16 up are the
            // member: 0x10000 is the monsters' member 1.
            if (JInt(m, "cmd") == CLI_RPG_ATTACK_REDAY && (JInt(m, "pos") & 0xFF) == 0) {
                sawMonsterTurn = true;
                EXPECT_LT(JInt(m, "pos") >> 16, static_cast<int>(rats.size()));
            }
            if (JInt(m, "cmd") != CLI_RPG_ATTACK) continue;
            const Json::Value& r = JMember(m, "result");
            if (JInt(m, "sourceVSPos") == 1) {
                // The request always names target 0, but the blow may land on another monster, so
                // the reported position picks the life to compare. With 5 life left, a blow of 8
                // must report 0, not -3.
                const int t = JInt(m, "targetMemberPos");
                // A blow lands for its damage or is dodged, never both.
                if (JInt(r, "dmg") > 0)
                    EXPECT_EQ(JInt(r, "targetHp"), std::max(0, monsterHp[t] - JInt(r, "dmg")));
                else
                    EXPECT_EQ(JInt(r, "targetHp"), monsterHp[t]);
                // Carried forward, so each report is checked against the one before it.
                monsterHp[t] = JInt(r, "targetHp");
            } else {
                lastPetHp = JInt(r, "targetHp");
            }
        }
    }
    ASSERT_TRUE(battle.Over());
    EXPECT_TRUE(sawMonsterTurn);
    EXPECT_EQ(JInt(record_["Pets"][0], "hp"), lastPetHp) << "the record holds the reported life";
    EXPECT_EQ(JInt(out.back(), "cmd"), CLI_RPG_ZHANDOU_SIWANG);
    const BattleOutcome& o = battle.outcome();
    ASSERT_TRUE(o.win);
    EXPECT_EQ(o.killed.size(), rats.size());
    EXPECT_EQ(o.gold, JInt(data_.Monster(rats[0]), "gold") * static_cast<int>(rats.size()));
    out.clear();
    EXPECT_FALSE(battle.PlayerAttack(record_, &hand_, Attack({0}, 0), 300000, &out))
        << "no blows after the end";
}

TEST_F(GameBattleTest, TheRealTimeBattleKeepsItsCoolDownAndItsMonstersStrikeOnTheClock) {
    CBattle battle(data_, CBattle::kFastPve, Rats(1), 0, &rng_);
    CBattle::Outbox out;
    ASSERT_TRUE(battle.Start(record_, "Walker", 10000, &out));
    ASSERT_EQ(JInt(out[0], "cmd"), CLI_RPG_FAST_PVE);
    EXPECT_EQ(JInt(out[0], "FastTime"), CBattle::kFastSeconds);
    EXPECT_EQ(out.size(), 1u) << "no turns in real time";

    // The battle's times are in milliseconds, while kFastSeconds is in seconds.
    const uint32_t coolDown = CBattle::kFastSeconds * 1000;
    static const struct {
        const char* name;
        uint32_t after;  // since the previous blow that counted
        bool counts;
    } kCases[] = {
        {"the first blow", 0, true},
        {"far too soon", 500, false},
        {"just outside the slack for the two clocks", coolDown - 201, false},
        {"within the slack", coolDown - 200, true},
        {"a whole cool-down later", coolDown, true},
    };
    // The same moment as the start, so the first case also shows that no cool-down has to pass
    // before the first blow.
    uint32_t last = 10000;
    for (const auto& c : kCases) {
        out.clear();
        // A blow struck too soon is still accepted and answered, unlike an invalid move;
        // sourceNonuse 1 is what marks it as void.
        ASSERT_TRUE(battle.PlayerAttack(record_, &hand_, Attack({0}, 0), last + c.after, &out))
            << c.name;
        ASSERT_FALSE(out.empty()) << c.name;
        EXPECT_EQ(JInt(out[0], "sourceNonuse"), c.counts ? 0 : 1) << c.name;
        // A void blow does not restart the cool-down. With one of 3000 ms, blows at 500 and 2799
        // after the first are void, and one at 2800 counts.
        if (c.counts) last += c.after;
        // A counted blow may fell the only monster, and the remaining cases need a battle that is
        // still running.
        if (battle.Over()) break;
    }
    // The monster strikes on its own clock.
    CBattle again(data_, CBattle::kFastPve, Rats(1), 0, &rng_);
    // Started at time 0, so the times given to Tick equal the time elapsed. The outbox is emptied
    // again after the start, leaving only what Tick adds.
    out.clear();
    ASSERT_TRUE(again.Start(record_, "Walker", 0, &out));
    out.clear();
    again.Tick(record_, &hand_, CBattle::kMonsterEveryMs - 1, &out);
    EXPECT_TRUE(out.empty());
    again.Tick(record_, &hand_, CBattle::kMonsterEveryMs, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(JInt(out[0], "sourceVSPos"), 0);
}

TEST_F(GameBattleTest, NoBattleStartsWithoutALivingPet) {
    // This is the only pet, so no other can take its place.
    record_["Pets"][0]["hp"] = 0;
    CBattle battle(data_, CBattle::kPve, Rats(1), 0, &rng_);
    CBattle::Outbox out;
    EXPECT_FALSE(battle.Start(record_, "Walker", 0, &out));
    EXPECT_TRUE(out.empty());
}

TEST_F(GameBattleTest, EveryGateLeadsToAMapThatLeadsBack) {
    int gates = 0, bosses = 0, npcs = 0, zhenFa = 0, kaoJi = 0;
    for (int big = 0; big < 8; ++big) {
        for (int small = 0; small < 8; ++small) {
            // Ids in the 8 by 8 range without a map give null and are skipped.
            const MapLayout* map = data_.Map(big, small);
            if (!map) continue;
            for (size_t pos = 0; pos < map->spots.size(); ++pos) {
                const MapSpot& spot = map->spots[pos];
                npcs += !spot.npc.isNull();
                zhenFa += !spot.zhenFa.isNull();
                kaoJi += !spot.kaoJi.isNull();
                if (spot.bossId) {
                    ++bosses;
                    EXPECT_FALSE(data_.Monster(spot.bossId).isNull());
                }
                for (int id : spot.monsters) EXPECT_FALSE(data_.Monster(id).isNull()) << id;
                // 0 stands for no task, which also covers a position without an NPC.
                const int task = JInt(spot.npc, "sTaskId");
                if (task) {
                    EXPECT_FALSE(data_.Task(task).isNull()) << task;
                }
                // The checks above apply to every position, those below only to gates.
                if (spot.transmit.isNull()) continue;
                ++gates;
                const std::string where = map->name + " position " + std::to_string(pos);
                const MapLayout* to =
                    data_.Map(JInt(spot.transmit, "bigMap"), JInt(spot.transmit, "smallMap"));
                ASSERT_NE(to, nullptr) << where;
                ASSERT_LT(spot.transmitPos, static_cast<int>(to->spots.size())) << where;
                // Example: if position 9 of map 0,0 leads to position 0 of map 0,1, then that
                // position must hold a gate naming map 0,0 and position 9.
                const MapSpot& arrival = to->spots[spot.transmitPos];
                ASSERT_FALSE(arrival.transmit.isNull()) << where << ": no way back";
                EXPECT_EQ(JInt(arrival.transmit, "bigMap"), big) << where;
                EXPECT_EQ(JInt(arrival.transmit, "smallMap"), small) << where;
                EXPECT_EQ(arrival.transmitPos, static_cast<int>(pos)) << where;
            }
        }
    }
    // Without these minimums the test would also pass if the data held no maps or none of these
    // things. Both ends of a passage count as gates.
    EXPECT_GT(gates, 10);
    EXPECT_GT(npcs, 3);
    EXPECT_GT(bosses, 0);
    EXPECT_GT(zhenFa, 0);
    EXPECT_GT(kaoJi, 0);
}

}  // namespace
}  // namespace vesk::world::game
