// The world's dungeon, arena and legion answers called directly: prices and terms
// re-checked, the owner's rights, the password and the member count of a join, a
// dungeon kept in its owner's record across a restart of the directory, the arena's
// modes and stake checked against the record, and the legion change.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/json_safe.h"
#include "world/game/arena_handlers.h"
#include "world/game/dungeon_handlers.h"
#include "world/game/game_data.h"
#include "world/game/outcome.h"

namespace vesk::world::game {
namespace {

using NetE::JCompact;
using NetE::JInt;
using NetE::JParse;

// Calls the handlers as plain functions, with no socket or server loop: a message is parsed, a
// Sender is built around a player's record, and the Outcome is read for replies and the dirty
// flag. Two kinds of state carry over between calls, the players' records and the directories of
// open dungeons and arenas, so the order of calls within a test matters. Time is an argument
// counted in seconds from this fixed moment, which lets a test reach an expiry without waiting.
constexpr int64_t kNow = 1700000000;

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; a bad literal is
// reported with its text and the test goes on.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(JParse(text, &v)) << text;
    return v;
}

// Holds the record itself. The Sender built from it works on this same record, so after a call the
// tests read the handler's changes straight from here.
struct Player {
    int id;
    std::string name;
    Json::Value record;
};

// The directories live outside the fixture and would outlast it, so they are emptied both before
// and after each test. An arena or dungeon left by player 10 would otherwise turn the next
// creation into a refusal.
class AdventureHandlersTest : public ::testing::Test {
protected:
    AdventureHandlersTest() {
        ForgetDungeons();
        ForgetArenas();
    }
    ~AdventureHandlersTest() override {
        ForgetDungeons();
        ForgetArenas();
    }
    // The tables below count against these holdings: 20 krocoin, five of item 20001 split over two
    // stacks, no sect, and an empty place at index 2 between the pets. What can be spent is Gold
    // less ConsumeGold, so both are set.
    static Player Make(int id, const char* name, int gold) {
        Player p{id, name, Json::Value(Json::objectValue)};
        p.record["Gold"] = gold;
        p.record["ConsumeGold"] = 0;
        p.record["KROCoin"] = 20;
        p.record["ConsumeKROCoin"] = 0;
        p.record["VIPLev"] = 0;
        p.record["Pets"] = Parse(R"([{"petid": 100001, "hp": 40}, {"petid": 100002, "hp": 10},
                                     {"petid": 0}, {"petid": 100003, "hp": 5}])");
        p.record["Maps"] =
            Parse(R"({"bigMap": 2, "smallMap": 1, "junTuan": [0], "junTuanNum": 1})");
        p.record["Items"] =
            Parse(R"([{"itemid": 20001, "count": 2}, {"itemid": 20001, "count": 3}])");
        p.record["SheJiao"] = Parse(R"({"shiMenId": 0})");
        return p;
    }
    // A template, so that any handler taking message, sender and outcome fits. The player is
    // passed by reference because the handler's changes to the record must survive the call.
    template <typename F>
    Outcome Run(F handler, Player& p, const std::string& msg, int64_t now = kNow) {
        Outcome o;
        Sender s{p.record, p.name, p.id, now, rng};
        handler(Parse(msg), s, &o);
        return o;
    }
    // Joining has a fourth parameter and so does not fit Run; these tests have no use for it and
    // pass null.
    Outcome Join(Player& p, const std::string& msg, int64_t now = kNow) {
        Outcome o;
        Sender s{p.record, p.name, p.id, now, rng};
        JionFuBen(Parse(msg), s, &o, nullptr);
        return o;
    }
    // Keeps two failures apart from the handlers' own codes: -99 means there was no reply at all,
    // -1 a reply without a result.
    static int ResultOf(const Outcome& o) {
        return o.replies.empty() ? -99 : JInt(o.replies[0], "result", -1);
    }

    // A fixed seed makes every run draw the same numbers.
    std::mt19937 rng{3};
    Player owner = Make(10, "Anna", 100000);
    Player bo = Make(20, "Bo", 1000);
    Player cy = Make(30, "Cy", 1000);
};

// Result 0 is created, 2 refused terms and 3 too little gold. Two players for time 1 cost 2 * 1 *
// 20000 = 40000, so 39999 falls one short. With VIP, time 2 costs the same, 2 * 2 * 10000. The
// rows refused for their terms hold 900000, so gold cannot be the cause. The price is booked on
// ConsumeGold, which stays 0 after a refusal.
TEST_F(AdventureHandlersTest, CreatingReChecksTermsPriceAndGold) {
    static const struct {
        const char* name;
        const char* msg;
        int vip;
        int gold;
        int result;
    } kCases[] = {
        {"plain",
         R"({"bigMap": 2, "smallMap": 3, "playerNum": 2, "fuBenType": 0, "time": 1, "pwd": "abc"})",
         0, 40000, 0},
        {"a gold short",
         R"({"bigMap": 2, "smallMap": 3, "playerNum": 2, "fuBenType": 0, "time": 1, "pwd": "abc"})",
         0, 39999, 3},
        {"marriage for 3",
         R"({"bigMap": 2, "smallMap": 3, "playerNum": 3, "fuBenType": 100, "time": 1, "pwd": "abc"})",
         5, 900000, 2},
        {"time 2 without VIP",
         R"({"bigMap": 2, "smallMap": 3, "playerNum": 2, "fuBenType": 0, "time": 2, "pwd": "abc"})",
         0, 900000, 2},
        {"time 2 with VIP",
         R"({"bigMap": 2, "smallMap": 3, "playerNum": 2, "fuBenType": 0, "time": 2, "pwd": "abc"})",
         5, 40000, 0},
        {"a 2-byte password",
         R"({"bigMap": 2, "smallMap": 3, "playerNum": 2, "fuBenType": 0, "time": 1, "pwd": "ab"})",
         0, 900000, 2},
        {"an unknown kind",
         R"({"bigMap": 2, "smallMap": 3, "playerNum": 2, "fuBenType": 5000, "time": 1, "pwd": "abc"})",
         0, 900000, 2},
    };
    for (const auto& c : kCases) {
        // Each row creates as player 10, and an owner may hold only one dungeon, so the previous
        // row's has to go first.
        ForgetDungeons();
        Player p = Make(10, "Anna", c.gold);
        p.record["VIPLev"] = c.vip;
        p.record["VIPDate"] = static_cast<Json::Int64>(kNow + 3600);
        Outcome o = Run(CreateFuBen, p, c.msg);
        EXPECT_EQ(ResultOf(o), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_TRUE(o.dirty) << c.name;
            EXPECT_EQ(JInt(p.record, "ConsumeGold"), 40000) << c.name;
            EXPECT_TRUE(p.record.isMember("fuBen")) << c.name;
        } else {
            EXPECT_EQ(JInt(p.record, "ConsumeGold"), 0) << c.name;
        }
    }
}

// Starts each test with Anna's dungeon open: two places, password abc, one hour from kNow. A
// dungeon goes by its owner's id, which is why the joins below ask for bianHao 10. Creating it
// took 40000 of her 100000 gold.
class DungeonWorldTest : public AdventureHandlersTest {
protected:
    DungeonWorldTest() {
        Outcome o = Run(
            CreateFuBen, owner,
            R"({"bigMap": 2, "smallMap": 3, "playerNum": 2, "fuBenType": 0, "time": 1, "pwd": "abc"})");
        EXPECT_EQ(ResultOf(o), 0);
    }
};

// Result 1 is no such dungeon, 2 full and 3 a wrong password. The owner takes up a place like
// anyone else: Bo and Anna fill both, so Cy is turned away even with the right password. Bo's
// second join uses no new place and passes while the dungeon is full.
TEST_F(DungeonWorldTest, JoinsCheckThePasswordAndTheCount) {
    EXPECT_EQ(ResultOf(Join(bo, R"({"bianHao": 99, "pwd": "abc"})")), 1);
    EXPECT_EQ(ResultOf(Join(bo, R"({"bianHao": 10, "pwd": "abd"})")), 3);
    EXPECT_EQ(ResultOf(Join(bo, R"({"bianHao": 10, "pwd": "abc"})")), 0);
    // The owner needs no password; then the two places are taken.
    EXPECT_EQ(ResultOf(Join(owner, R"({"bianHao": 10})")), 0);
    EXPECT_EQ(ResultOf(Join(cy, R"({"bianHao": 10, "pwd": "abc"})")), 2);
    // One already in may join again.
    EXPECT_EQ(ResultOf(Join(bo, R"({"bianHao": 10, "pwd": "abc"})")), 0);
    // After its time it is gone.
    EXPECT_EQ(ResultOf(Join(bo, R"({"bianHao": 10, "pwd": "abc"})", kNow + 3601)), 1);
}

// Being a member gives Bo no rights: his attempts to destroy or change the password get 1, and his
// member request comes back without players. The owner gets 1 as well for a password that is too
// short.
TEST_F(DungeonWorldTest, OnlyTheOwnerManagesTheDungeon) {
    Join(bo, R"({"bianHao": 10, "pwd": "abc"})");
    EXPECT_EQ(ResultOf(Run(DestoryFuBen, bo, "{}")), 1);
    EXPECT_EQ(ResultOf(Run(ChangeFuBenPwd, bo, R"({"pwd": "zzzz"})")), 1);
    EXPECT_FALSE(Run(FuBenMembers, bo, "{}").replies[0].isMember("players"));
    Outcome members = Run(FuBenMembers, owner, "{}");
    EXPECT_EQ(JCompact(members.replies[0]["players"]), R"([{"name":"Bo","playerId":20}])");
    EXPECT_EQ(ResultOf(Run(ChangeFuBenPwd, owner, R"({"pwd": "ab"})")), 1);
    EXPECT_EQ(ResultOf(Run(ChangeFuBenPwd, owner, R"({"pwd": "newpw"})")), 0);
    // The old password now fails with 3, which shows the change took effect and also keeps Cy out
    // of the member count.
    EXPECT_EQ(ResultOf(Join(cy, R"({"bianHao": 10, "pwd": "abc"})")), 3);
    // The reply carries the list as it stands after the kick. Bo was the only member, and an empty
    // list is sent by leaving players out.
    Outcome kicked = Run(KickFuBen, owner, R"({"playerId": 20})");
    EXPECT_FALSE(kicked.replies[0].isMember("players"));
    EXPECT_EQ(ResultOf(Run(DestoryFuBen, owner, "{}")), 0);
    // The copy in the record must go too, since a copy left there would bring the dungeon back at
    // the owner's next request.
    EXPECT_FALSE(owner.record.isMember("fuBen"));
    EXPECT_EQ(ResultOf(Join(bo, R"({"bianHao": 10, "pwd": "newpw"})")), 1);
}

// Kind 0 is listed under type 1 and not under type 2. The players count is 1 because only Bo has
// joined; the owner does not count until she enters.
TEST_F(DungeonWorldTest, TheListShowsEachOpenDungeonOfItsKind) {
    Join(bo, R"({"bianHao": 10, "pwd": "abc"})");
    Outcome plain = Run(FuBenList, cy, R"({"type": 1})", kNow + 600);
    ASSERT_EQ(plain.replies[0]["fuBen"].size(), 1u);
    const Json::Value& d = plain.replies[0]["fuBen"][0];
    EXPECT_EQ(JInt(d, "playerId"), 10);
    EXPECT_EQ(JInt(d, "players"), 1);
    EXPECT_EQ(JInt(d, "playerNum"), 2);
    // The time left is sent in milliseconds: 600 of the 3600 seconds have passed, 3000 remain, and
    // 3000000 / 60000 = 50 minutes.
    EXPECT_EQ(JInt(d, "time") / 60000, 50);
    EXPECT_EQ(NetE::JString(d, "name"), "Anna");
    EXPECT_FALSE(d.isMember("pwd"));
    EXPECT_EQ(Run(FuBenList, cy, R"({"type": 2})").replies[0]["fuBen"].size(), 0u);
}

// Until the owner sends something, the directory does not know her dungeon and Bo gets 1. Her
// member request is made only for its side effect, which is to register the dungeon again from her
// record. Bo's old password then works, so it was restored as well. The last creation gets 1 for a
// dungeon already held; with 60000 gold left she could have paid.
TEST_F(DungeonWorldTest, TheOwnersRecordBringsTheDungeonBackAfterARestart) {
    ForgetDungeons();  // the server restarted; the record was saved
    EXPECT_EQ(ResultOf(Join(bo, R"({"bianHao": 10, "pwd": "abc"})")), 1);
    Run(FuBenMembers, owner, "{}");  // the owner comes back
    EXPECT_EQ(ResultOf(Join(bo, R"({"bianHao": 10, "pwd": "abc"})")), 0);
    EXPECT_EQ(
        ResultOf(Run(
            CreateFuBen, owner,
            R"({"bigMap": 2, "smallMap": 3, "playerNum": 2, "fuBenType": 0, "time": 1, "pwd": "abc"})")),
        1);
}

// [SECTION] Arenas and the legion

TEST_F(AdventureHandlersTest, ArenaCreationReChecksModesAndStake) {
    // The stakes are measured against what Make hands out: 4 of item 20001 fit into the stacks of
    // 2 and 3, 6 do not. Naming an item twice is refused even though the sum of 2 is held. The
    // negative gold comes with a valid krocoin stake, so the refusal cannot be put down to a
    // missing stake.
    static const struct {
        const char* name;
        const char* leiTai;
        int result;
    } kCases[] = {
        {"gold stake", R"({"gold": 500})", 0},
        {"item stake from two stacks", R"({"items": [{"itemid": 20001, "num": 4}]})", 0},
        {"more items than held", R"({"items": [{"itemid": 20001, "num": 6}]})", 1},
        {"an item twice",
         R"({"items": [{"itemid": 20001, "num": 1}, {"itemid": 20001, "num": 1}]})", 1},
        {"no stake", R"({"pkMode": 1})", 1},
        {"group with PK", R"({"groupMode": 1, "pkMode": 1, "gold": 10})", 1},
        {"sect without one", R"({"shiMenMode": 1, "gold": 10})", 1},
        {"more gold than held", R"({"gold": 100001})", 1},
        {"more krocoin than held", R"({"krocoin": 21})", 1},
        {"negative gold", R"({"gold": -5, "krocoin": 1})", 1},
        {"changed class, leader unchanged", R"({"zhuanZhi": 1, "gold": 10})", 1},
        {"unchanged class, leader unchanged", R"({"zhuanZhi": 3, "gold": 10})", 0},
        {"an unknown class rule", R"({"zhuanZhi": 7, "gold": 10})", 1},
        {"leader only, a legion of one", R"({"zhuangBei": 1, "gold": 10})", 0},
        {"no equipment, the leader wears some", R"({"moShou": 1, "gold": 10})", 1},
    };
    for (const auto& c : kCases) {
        ForgetArenas();
        Player p = Make(10, "Anna", 100000);
        // Gives the first pet a weapon, which the last row needs: its rule forbids equipment on
        // the leader.
        p.record["Pets"][0]["wuQi"]["itemid"] = 40001;
        Outcome o = Run(CreateLeiTai, p, std::string(R"({"leiTai": )") + c.leiTai + "}");
        EXPECT_EQ(ResultOf(o), c.result) << c.name;
    }
    ForgetArenas();
    // A stake of 1 is well within 999 gold and is still refused, so holding the stake is not the
    // only condition on gold.
    Player poor = Make(10, "Anna", 999);
    EXPECT_EQ(ResultOf(Run(CreateLeiTai, poor, R"({"leiTai": {"gold": 1}})")), 1);
}

// Creating a second arena gives 2. For a join, 2 means no arena on the player's map, 4 too little
// gold and 1 already taken. The refused joins must come before Fay's, since a successful one
// closes the arena to those after it.
TEST_F(AdventureHandlersTest, AnArenaIsFoundAndJoinedOnItsMapOnly) {
    EXPECT_EQ(ResultOf(Run(CreateLeiTai, owner, R"({"leiTai": {"gold": 500}})")), 0);
    EXPECT_EQ(ResultOf(Run(CreateLeiTai, owner, R"({"leiTai": {"gold": 500}})")), 2);
    EXPECT_NE(LeiTaiOnMap(2, 1, 20), nullptr);
    EXPECT_EQ(LeiTaiOnMap(2, 1, 10), nullptr);  // not one's own
    EXPECT_EQ(LeiTaiOnMap(2, 2, 20), nullptr);
    Player far = Make(40, "Di", 5000);
    far.record["Maps"]["smallMap"] = 4;
    auto join = [this](Player& p, int* owner) {
        Outcome o;
        Sender s{p.record, p.name, p.id, kNow, rng};
        JionLeiTai(Json::Value(), s, &o, owner);
        return ResultOf(o);
    };
    int found = 0;
    EXPECT_EQ(join(far, &found), 2);
    Player poor = Make(50, "Ed", 900);
    // Ed's 900 gold would cover the 500 at stake, yet he is refused. The out parameter stays 0 on
    // a refusal and receives the arena owner's id only when the join succeeds.
    EXPECT_EQ(join(poor, &found), 4);
    EXPECT_EQ(found, 0);
    Player rich = Make(60, "Fay", 5000);
    EXPECT_EQ(join(rich, &found), 0);
    EXPECT_EQ(found, 10);
    EXPECT_EQ(join(bo, &found), 1);  // already taken
}

// The gold paid is the smaller of the stake and what the loser can spend: 300 less 100 consumed
// leaves 200, below the 500 staked, so 200 moves and is returned. Item 20009, which the loser does
// not hold, is passed over without stopping the rest. The unrelated fight before it must leave the
// stake waiting, or the real settlement would find nothing.
TEST_F(AdventureHandlersTest, TheArenaFightsLoserPaysTheStakeAsFarAsItHoldsIt) {
    Player loser = Make(10, "Anna", 300);
    loser.record["ConsumeGold"] = 100;  // 200 left to spend
    Player winner = Make(20, "Bo", 1000);
    winner.record["Items"] = Parse(R"([{"itemid": 20001, "count": 1}])");
    StakeFight(10, 20, Parse(R"({"gold": 500, "krocoin": 5,
                                 "items": [{"itemid": 20001, "num": 4}, {"itemid": 20009, "num": 1}]})"));
    // A fight of two others is no arena's.
    EXPECT_EQ(SettleLeiTai(winner.record, 20, cy.record, 30), 0);
    EXPECT_EQ(SettleLeiTai(winner.record, 20, loser.record, 10), 200);
    EXPECT_EQ(JInt(loser.record, "Gold"), 100);
    EXPECT_EQ(JInt(winner.record, "Gold"), 1200);
    EXPECT_EQ(JInt(loser.record, "KROCoin"), 15);
    EXPECT_EQ(JInt(winner.record, "KROCoin"), 25);
    // Four taken from the stacks of 2 and 3, one left; the winner's stack grows by four.
    EXPECT_EQ(JCompact(loser.record["Items"]), R"([{"count":1,"itemid":20001}])");
    EXPECT_EQ(JCompact(winner.record["Items"]), R"([{"count":5,"itemid":20001}])");
    // Settled once only.
    EXPECT_EQ(SettleLeiTai(winner.record, 20, loser.record, 10), 0);
}

// The result is the larger of the stored count and the number of pets with an id other than 0,
// where the pets count for at most 5 and at least one place is given. Four entries with one empty
// make 3, six pets make 5, and a stored 4 stays 4 beside a single pet.
TEST_F(AdventureHandlersTest, TheLegionOffersAPlaceForEveryPetHeld) {
    static const struct {
        const char* name;
        const char* pets;
        int junTuanNum;
        int places;
    } kCases[] = {
        {"three pets, one empty place",
         R"([{"petid": 1}, {"petid": 0}, {"petid": 2}, {"petid": 3}])", 1, 3},
        {"no pets yet", R"([{"petid": 0}])", 0, 1},
        {"more than five",
         R"([{"petid": 1}, {"petid": 1}, {"petid": 1}, {"petid": 1}, {"petid": 1}, {"petid": 1}])",
         1, 5},
        {"a count above the pets stays", R"([{"petid": 1}])", 4, 4},
    };
    for (const auto& c : kCases) {
        Json::Value r(Json::objectValue);
        r["Pets"] = Parse(c.pets);
        r["Maps"]["junTuanNum"] = c.junTuanNum;
        EXPECT_EQ(LegionPlaces(r), c.places) << c.name;
    }
}

// The steps build on each other: all work on the same owner, and each starts from the legion the
// last one left, so they cannot be reordered. The petPos values index Pets, where 0 is the leader,
// 2 the empty place and 9 past the end. Naming a pet already in the legion takes it out, and those
// behind it move up, from [0,1,3] to [0,3].
TEST_F(AdventureHandlersTest, TheLegionChangeAddsAndTakesOutPets) {
    static const struct {
        const char* name;
        const char* msg;
        int result;
        const char* legion;
        int add;
    } kSteps[] = {
        {"add pet 1 at place 1", R"({"junTuanPos": 1, "petPos": 1})", 0, "[0,1]", 1},
        {"add pet 3 at place 2", R"({"junTuanPos": 2, "petPos": 3})", 0, "[0,1,3]", 1},
        {"the empty pet 2", R"({"junTuanPos": 3, "petPos": 2})", 1, "[0,1,3]", 0},
        {"the leader", R"({"junTuanPos": 3, "petPos": 0})", 1, "[0,1,3]", 0},
        {"beyond the pets", R"({"junTuanPos": 3, "petPos": 9})", 1, "[0,1,3]", 0},
        {"pet 1 again takes it out", R"({"junTuanPos": 1, "petPos": 1})", 0, "[0,3]", 0},
    };
    for (const auto& s : kSteps) {
        Outcome o = Run(ChangeJunTuan, owner, s.msg);
        EXPECT_EQ(ResultOf(o), s.result) << s.name;
        EXPECT_EQ(JCompact(owner.record["Maps"]["junTuan"]), s.legion) << s.name;
        if (s.result == 0) {
            EXPECT_EQ(JCompact(o.replies[0]["junTuan"]), s.legion) << s.name;
            EXPECT_EQ(JInt(o.replies[0], "add"), s.add) << s.name;
            EXPECT_TRUE(o.dirty) << s.name;
            // The stored count starts at 1 and has to grow with the legion, to at least 3 after
            // the second step.
            EXPECT_GE(JInt(owner.record["Maps"], "junTuanNum"),
                      static_cast<int>(owner.record["Maps"]["junTuan"].size()))
                << s.name;
        } else {
            EXPECT_FALSE(o.replies[0].isMember("junTuan")) << s.name;
        }
    }
}

}  // namespace
}  // namespace vesk::world::game
