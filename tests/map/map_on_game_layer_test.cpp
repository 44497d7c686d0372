// The map on the game layer itself as its host (no recording stand-in): the attention
// check before a move, the search panel of the bottom bar and the broadcast history of
// territory news.
#include <gtest/gtest.h>

#include "data/format.h"
#include "net/clock.h"
#include "tests/map/map_fixture.h"

namespace vesk_test {
namespace {

class GameMapHostTest : public MapTest {
protected:
    CMapsUI* JoinWithGameHost() {
        CMapsUI* maps = Join();
        InstallHost(nullptr);  // the game layer answers from here on
        return maps;
    }
};

TEST_F(GameMapHostTest, TheAttentionCheckOpensBeforeAMoveOnlyWhenDue) {
    static const struct {
        const char* name;
        int chickNum;
        int64_t nextCheckInMs;
        bool opens;
    } kCases[] = {
        {"due", 1, 0, true},
        {"not yet due", 1, 1000, false},
        {"checks switched off", 0, 0, false},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = JoinWithGameHost();
        host.player.SheJiao["chickNum"] = c.chickNum;
        CSave::get()["zhanDouCount"] = 6;
        GM->m_nNextCheckTime = static_cast<uint32_t>(EGetTickCount() + c.nextCheckInMs);
        MoveUp(maps);
        EXPECT_EQ(game.TopType() == 121, c.opens) << c.name;
        EXPECT_EQ(maps->m_bMoved, !c.opens) << c.name;
        while (GM->GetUICount() > 0) GM->PopUI();
    }
}

TEST_F(GameMapHostTest, TheAttentionCheckIsDueOnAnyHalfOfTheTickAndAcrossItsWrap) {
    // Clock readings are milliseconds since 1970 cut to 32 bits: about half of all days
    // read at or above 2^31, and every 49.7 days the reading wraps to 0.
    static const struct {
        const char* name;
        uint64_t clockMs;    // the 64-bit clock the tick is cut from
        bool set;            // whether a check time was handed out
        int64_t dueInMs;     // when set: the check time relative to the clock
        bool opens;
    } kCases[] = {
        {"never set, tick below 2^31", (uint64_t{400} << 32) + 1000, false, 0, true},
        {"never set, tick above 2^31", (uint64_t{400} << 32) + 0x9000'0000u, false, 0, true},
        {"set a minute ahead, above 2^31", (uint64_t{400} << 32) + 0x9000'0000u, true, 60000,
         false},
        {"set a minute ahead across the wrap", (uint64_t{401} << 32) - 1000, true, 60000,
         false},
        {"reached just after the wrap", (uint64_t{401} << 32) + 5, true, -10, true},
    };
    for (const auto& c : kCases) {
        game.clock().SetMs(c.clockMs);
        CMapsUI* maps = JoinWithGameHost();
        host.player.SheJiao["chickNum"] = 1;
        CSave::get()["zhanDouCount"] = 6;
        GM->m_nNextCheckTime =
            c.set ? static_cast<uint32_t>(static_cast<int64_t>(EGetTickCount()) + c.dueInMs) : 0;
        MoveUp(maps);
        EXPECT_EQ(game.TopType() == 121, c.opens) << c.name;
        while (GM->GetUICount() > 0) GM->PopUI();
    }
}

TEST_F(GameMapHostTest, TheFirstColumnOpensTheSearchWithFifteenGold) {
    CMapsUI* maps = JoinWithGameHost();
    Touch(maps, 0, kBottomY);
    maps->OnOneChick(0);
    EXPECT_EQ(game.TopType(), 89);
}

TEST_F(GameMapHostTest, TerritoryNewsGoesToTheFrontOfTheBroadcastHistory) {
    JoinWithGameHost();
    GM->m_hSysBroadcast.emplace_front("older", Json::Value());
    Feed(R"({"cmd": 16432, "bigMap": 2, "smallMap": 1, "lingDi": {"shiMenName": "Owls"}})");
    ASSERT_EQ(GM->m_hSysBroadcast.size(), 2u);
    EXPECT_EQ(GM->m_hSysBroadcast.front().first, Mess("zhanLingOk", "Owls", CMapInfo::Name(2, 1)));
    EXPECT_TRUE(GM->m_hSysBroadcast.front().second.isNull());
}

}  // namespace
}  // namespace vesk_test
