// The game server's lobby answers: the daily sign-in once a day, the treasure pot, and
// the horn with its limits and price.
#include "world/game/lobby_handlers.h"

#include <gtest/gtest.h>

#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/outcome.h"

namespace vesk::world::game {
namespace {

// Times in these tests are whole multiples of kDay plus an offset. One hour past such a multiple,
// kNow + 600 is still in the same 86400-second day, and kNow + kDay is in the next.
constexpr int64_t kDay = 24 * 60 * 60;
constexpr int64_t kNow = 20000 * kDay + 3600;

// Both spent counters start at 0, so the whole of gold and krocoin can be spent at first. A
// shiMenId of 0 stands for no sect, and a test that needs one writes it afterwards.
Json::Value Record(int lev, int gold, int krocoin) {
    Json::Value r(Json::objectValue);
    r["Lev"] = lev;
    r["Gold"] = gold;
    r["ConsumeGold"] = 0;
    r["KROCoin"] = krocoin;
    r["ConsumeKROCoin"] = 0;
    r["SheJiao"]["shiMenId"] = 0;
    return r;
}

// Run hands the fixture's own record and rng to the handler, which changes them in place. A later
// call therefore sees what an earlier one paid or won, and the checks read the outcome from the
// record as well as from the replies. Each test gets a new fixture, so nothing carries over
// between tests.
class LobbyHandlersTest : public ::testing::Test {
protected:
    Outcome Run(int cmd, const Json::Value& msg, int64_t now = kNow) {
        return HandleLobbyCommand(cmd, msg, record, "Anna", now, rng);
    }
    Json::Value record = Record(10, 1000, 100);
    // The fixed seed gives the same generator sequence on every run, so the number of digs until a
    // win does not vary from run to run.
    std::mt19937 rng{7};
};

TEST_F(LobbyHandlersTest, TheSignInCountsOnceADayAndGrowsWithTheStreak) {
    // The steps share one record and must run in this order. The last one skips the day at kNow +
    // 3 * kDay, which breaks the streak and drops the reward from 3 back to 1.
    static const struct {
        const char* name;
        int64_t at;
        int resule;
        int ddq;
    } kSteps[] = {
        {"the first day", kNow, 0, 1},
        {"again that day", kNow + 600, 1, 0},
        {"the next day", kNow + kDay, 0, 2},
        {"the day after", kNow + 2 * kDay, 0, 3},
        {"after a day off", kNow + 4 * kDay, 0, 1},
    };
    // Running total the record must match after each step: 1, 1, 3, 6, 7. The refused second
    // sign-in adds 0.
    int balls = 0;
    for (const auto& s : kSteps) {
        Outcome o = Run(CLI_QIAN_DAO, Msg(CLI_QIAN_DAO), s.at);
        ASSERT_TRUE(o.handled) << s.name;
        // An assert, because the lines below index the first reply.
        ASSERT_EQ(o.replies.size(), 1u) << s.name;
        EXPECT_EQ(NetE::JInt(o.replies[0], "resule", -1), s.resule) << s.name;
        EXPECT_EQ(NetE::JInt(o.replies[0], "ddq", -1), s.ddq) << s.name;
        balls += s.ddq;
        EXPECT_EQ(NetE::JInt(record["SheJiao"], "DengDengQiu"), balls) << s.name;
    }
}

TEST_F(LobbyHandlersTest, TheSignInNeedsLevelFive) {
    record["Lev"] = 4;
    Outcome o = Run(CLI_QIAN_DAO, Msg(CLI_QIAN_DAO));
    EXPECT_EQ(NetE::JInt(o.replies.at(0), "resule"), 1);
    // A refusal leaves the record as it was, so it is not marked as changed.
    EXPECT_FALSE(o.dirty);
}

TEST_F(LobbyHandlersTest, EachDigPaysIntoThePotUntilOneFindsIt) {
    int digs = 0;
    int paid = 0;
    bool won = false;
    // The cap ends the loop if no dig ever wins, and the check on won after it then fails.
    while (!won && digs < 200) {
        Outcome o = Run(CLI_DIG_TREASURE, Msg(CLI_DIG_TREASURE));
        ++digs;
        paid += lobby::kDigPrice;
        // The first reply carries the dig's result and the pot, the second the player's new total
        // of spent gold.
        ASSERT_EQ(o.replies.size(), 2u);
        const Json::Value& r = o.replies[0];
        // The pot in the reply includes the price of the dig just made, also on the winning dig,
        // although the stored pot is already back at 0 by then.
        EXPECT_EQ(NetE::JInt(r, "gold"), paid) << "dig " << digs;
        EXPECT_EQ(NetE::JInt(o.replies[1], "consumeGold"), digs * lobby::kDigPrice);
        if (NetE::JInt(r, "result") == 0) {
            won = true;
            // The prize goes onto Gold while the spent total stays. With one player feeding the
            // pot, Gold - ConsumeGold is (1000 + paid) - paid, which is the 1000 he began with.
            EXPECT_EQ(NetE::JInt(record, "Gold"), 1000 + paid);
            EXPECT_EQ(NetE::JInt(TreasureValues(record), "gold"), 0);
            EXPECT_EQ(NetE::JInt(TreasureValues(record), "count"), 0);
        } else {
            EXPECT_EQ(NetE::JInt(r, "count"), digs);
            EXPECT_EQ(NetE::JInt(TreasureValues(record), "count"), digs);
        }
    }
    EXPECT_TRUE(won) << "one dig in " << lobby::kDigWinOneIn << " finds the pot";
}

TEST_F(LobbyHandlersTest, ADigWithoutFiftySpendableGoldCostsNothing) {
    record["ConsumeGold"] = 951;  // 49 left
    Outcome o = Run(CLI_DIG_TREASURE, Msg(CLI_DIG_TREASURE));
    // Result 2 is neither the win (0) nor a dig that was paid for, and the spent total stays at
    // 951.
    EXPECT_EQ(NetE::JInt(o.replies.at(0), "result"), 2);
    EXPECT_EQ(NetE::JInt(record, "ConsumeGold"), 951);
    EXPECT_FALSE(o.dirty);
}

TEST_F(LobbyHandlersTest, AHornIsBroadcastOnlyWithinItsLimits) {
    // Neighbouring cases pin each limit from both sides: 100 characters pass and 101 fail, 16
    // krocoin pay for a world horn and 15 do not, and a ban counts while its end lies after kNow.
    static const struct {
        const char* name;
        int type;
        std::string mess;
        int lev;
        int krocoin;
        int sect;
        int64_t banEnd;
        bool sent;
    } kCases[] = {
        {"world horn", 2, "hello all", 10, 16, 0, 0, true},
        {"100 characters", 2, std::string(100, 'a'), 10, 100, 0, 0, true},
        {"101 characters", 2, std::string(101, 'a'), 10, 100, 0, 0, false},
        {"four bytes", 2, "abcd", 10, 100, 0, 0, false},
        {"world horn, 15 krocoin", 2, "hello all", 10, 15, 0, 0, false},
        {"level one", 2, "hello all", 1, 100, 0, 0, false},
        {"banned", 2, "hello all", 10, 100, 0, kNow + 60, false},
        {"a ban that ended", 2, "hello all", 10, 100, 0, kNow - 60, true},
        {"sect horn", 1, "hello sect", 10, 6, 9, 0, true},
        {"sect horn, no sect", 1, "hello sect", 10, 100, 0, 0, false},
        {"another kind", 3, "hello all", 10, 100, 9, 0, false},
    };
    for (const auto& c : kCases) {
        // A new record for each case keeps the price of one horn from reducing the next case's
        // krocoin.
        record = Record(c.lev, 0, c.krocoin);
        record["SheJiao"]["shiMenId"] = c.sect;
        record["JinYan"] = static_cast<Json::UInt>(c.banEnd);
        Json::Value m = Msg(CLI_LA_BA);
        m["type"] = c.type;
        m["mess"] = c.mess;
        Outcome o = Run(CLI_LA_BA, m);
        // A refused horn still counts as handled. Only the null broadcast shows that it was not
        // sent.
        EXPECT_TRUE(o.handled) << c.name;
        EXPECT_EQ(!o.broadcast.isNull(), c.sent) << c.name;
        if (!c.sent) {
            EXPECT_EQ(NetE::JInt(record, "ConsumeKROCoin"), 0) << c.name << ": nothing paid";
            continue;
        }
        EXPECT_EQ(NetE::JString(o.broadcast, "mess"), "Anna: " + c.mess) << c.name;
        EXPECT_EQ(NetE::JInt(o.broadcast, "cmd"), CLI_SYS_BROADCAST) << c.name;
        // A world horn leaves broadcastSect at 0, so a sect number there is what narrows the
        // audience.
        EXPECT_EQ(o.broadcastSect, c.type == 1 ? c.sect : 0) << c.name;
        const int price = c.type == 1 ? lobby::kSectHornPrice : lobby::kWorldHornPrice;
        EXPECT_EQ(NetE::JInt(record, "ConsumeKROCoin"), price) << c.name;
        EXPECT_EQ(NetE::JInt(o.replies.at(0), "consumeKrocoin"), price) << c.name;
    }
}

TEST_F(LobbyHandlersTest, ASectHornReachesOnlyThatSect) {
    record["SheJiao"]["shiMenId"] = 9;
    Json::Value m = Msg(CLI_LA_BA);
    m["type"] = 1;
    m["mess"] = "hello sect";
    Outcome o = Run(CLI_LA_BA, m);
    Json::Value sameSect = Record(3, 0, 0);
    sameSect["SheJiao"]["shiMenId"] = 9;
    Json::Value otherSect = Record(3, 0, 0);
    otherSect["SheJiao"]["shiMenId"] = 8;
    EXPECT_TRUE(BroadcastReaches(o, sameSect));
    EXPECT_FALSE(BroadcastReaches(o, otherSect));
    EXPECT_FALSE(BroadcastReaches(o, Json::Value())) << "a record without a sect";

    // The sender is still in sect 9 here. The type alone decides that the horn now reaches sect 8
    // too.
    m["type"] = 2;
    Outcome world = Run(CLI_LA_BA, m);
    EXPECT_TRUE(BroadcastReaches(world, otherSect));
}

TEST_F(LobbyHandlersTest, OtherCommandsAreLeftToTheGameServer) {
    // For a command that is not the lobby's, handled stays false and no reply is made, so the
    // caller can tell it from a refusal.
    Outcome o = Run(16386, Msg(16386));
    EXPECT_FALSE(o.handled);
    EXPECT_TRUE(o.replies.empty());
}

}  // namespace
}  // namespace vesk::world::game
