// A logged-in session in the lobby signs in daily and digs for treasure: the client's
// panels talk to a scripted game server on loopback that answers with the world's
// lobby handlers, so both ends of each exchange are the real ones.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "account/update.h"
#include "tests/support/scripted_peer.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/game_host.h"
#include "ui/panels/login.h"
#include "world/game/lobby_handlers.h"

namespace vesk_test {
namespace {

using Clock = std::chrono::steady_clock;

class LobbyPeerTest : public ::testing::Test {
protected:
    LobbyPeerTest() : game(Files()) {}
    static HeadlessGame::Options Files() {
        HeadlessGame::Options o;
        o.files = LobbyMenuFiles();
        return o;
    }

    void SetUp() override {
        ASSERT_NE(GM, nullptr);
        GM->Unschedule(vesk::account::kUpdateCheckKey);
        GM->StartPlayingAfterUpdate();
        ClearPanels(game);
        game.Push(new CMainUI());
        ASSERT_TRUE(peer.Start());
        ASSERT_TRUE(Host().ConnectGame(peer.Address(), peer.Port()));
        ASSERT_TRUE(peer.WaitForMessages(1)) << "the authentication";
        seen = 1;
        GM->m_hPlayer.UserName = "Anna";
        GM->m_hPlayer.UserID = 7;
        GM->m_hPlayer.Lev = 5;
        GM->m_hPlayer.Gold = 500;
        record["Lev"] = 5;
        record["Gold"] = 500;
        record["ConsumeGold"] = 0;
        ASSERT_TRUE(peer.Send(ScriptedPeer::Json(R"({"cmd": 4097, "result": 0})")));
        ASSERT_TRUE(Deliver(1));
        ASSERT_EQ(game.TopType(), CLobbyUI::kType);
        Serve();  // the log-in asks for the treasure values
        game.ClearRecords();
    }

    // Waits (bounded, real time) until the client has queued `n` messages, then runs a
    // frame for each.
    bool Deliver(size_t n) {
        const auto end = Clock::now() + std::chrono::milliseconds(ScriptedPeer::kWaitMs);
        while (GM->GetQueueSize() < n) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        game.AdvanceFrames(static_cast<int>(n));
        return true;
    }

    // Answers the lobby requests the client sent since the last call, as the game
    // server does, and hands the answers to the game. Answers how many were served.
    int Serve() {
        std::vector<Json::Value> got = peer.Received();
        // The client's requests go out on the reactor thread: wait briefly for one.
        if (got.size() <= seen && peer.WaitForMessages(seen + 1, 500)) got = peer.Received();
        int served = 0;
        size_t answers = 0;
        for (; seen < got.size(); ++seen) {
            const Json::Value& m = got[seen];
            vesk::world::game::Outcome o = vesk::world::game::HandleLobbyCommand(
                NetE::JInt(m, "cmd"), m, record, "Anna", now, rng);
            if (!o.handled) continue;
            ++served;
            for (const Json::Value& r : o.replies) {
                EXPECT_TRUE(peer.Send(r));
                ++answers;
            }
        }
        EXPECT_TRUE(Deliver(answers));
        return served;
    }

    void Choose(int index) {
        game.FocusByKeys(index);
        game.ClearRecords();
        game.Key(engine::kKeyRightArrow);
    }

    ScopedLoopbackHosts hosts;  // in force before the game starts, until it is gone
    HeadlessGame game;
    ScriptedPeer peer;
    size_t seen = 0;
    Json::Value record{Json::objectValue};
    int64_t now = 20000LL * 24 * 3600;
    std::mt19937 rng{11};
};

TEST_F(LobbyPeerTest, TheDailySignInCountsOnceADay) {
    Choose(0);
    ASSERT_EQ(game.TopType(), CLobby2UI::kType);
    static const struct {
        const char* name;
        int64_t at;
        std::string heard;
    } kSteps[] = {
        {"the first sign-in", 0, Mess("qianDaoOk", 1)},
        {"again the same day", 600, Mess("qianDaoError")},
        {"the next day", 24 * 3600, Mess("qianDaoOk", 2)},
    };
    const int64_t start = now;
    for (const auto& s : kSteps) {
        now = start + s.at;
        game.AdvanceMs(600);  // the client drops a repeated request within 500 ms
        Choose(2);
        EXPECT_EQ(Serve(), 1) << s.name;
        EXPECT_EQ(game.LastSpoken(), s.heard) << s.name;
    }
}

TEST_F(LobbyPeerTest, EachDigIsHeardAndTheTreasureItemFollowsThePot) {
    Choose(0);
    Choose(9);
    ASSERT_EQ(game.TopType(), CSmallGameUI::kType);
    auto* panel = static_cast<CSmallGameUI*>(game.Top());
    bool won = false;
    int paid = 0;
    for (int dig = 1; dig <= 30 && !won; ++dig) {
        game.AdvanceMs(600);  // the client drops a repeated request within 500 ms
        game.ClearRecords();
        game.Key(engine::kKeyRightArrow);
        ASSERT_EQ(Serve(), 1) << "dig " << dig;
        paid += vesk::world::game::lobby::kDigPrice;
        const std::vector<std::string> heard = game.TakeSpoken();
        ASSERT_EQ(heard.size(), 2u) << "dig " << dig << ": " << ::testing::PrintToString(heard);
        won = heard[0] == Mess("treasureWin", paid);
        if (!won) {
            EXPECT_EQ(heard[0], Mess("treasureFail")) << "dig " << dig;
        }
        const int count = won ? 0 : dig;
        const int gold = won ? 0 : paid;
        EXPECT_EQ(heard[1], vesk::Format(panel->m_strTemplate, count, gold)) << "dig " << dig;
        EXPECT_EQ(GM->m_hPlayer.ConsumeGold, dig * vesk::world::game::lobby::kDigPrice)
            << "the server's gold update";
    }
    EXPECT_TRUE(won) << "one dig in " << vesk::world::game::lobby::kDigWinOneIn << " wins";
}

}  // namespace
}  // namespace vesk_test
