// Dispatch of received messages: one a frame, game-layer codes to the game layer, the
// rest to every panel bottom first, battle starts only on a map, odd fields harmless.
#include <gtest/gtest.h>

#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/session/session_fixture.h"
#include "ui/panel_registry.h"

namespace vesk_test {
namespace {

using Dispatcher = SessionTest;

// Both messages are queued before a frame runs, so the queue size after each frame tells how many
// that frame took: 2, then 1, then 0. After the first frame the log must name 4181 alone, which
// shows the older message went first.
TEST_F(Dispatcher, HandlesOneMessageAFrameInArrivalOrder) {
    PushPanel("a", 20);
    log->clear();
    G()->PushPack(ScriptedPeer::Json(R"({"cmd": 4181})"));
    G()->PushPack(ScriptedPeer::Json(R"({"cmd": 4105})"));
    game.AdvanceFrames(1);
    EXPECT_EQ(RecordingPanel::Decided(log), "main.AnalyPack(4181) a.AnalyPack(4181)");
    EXPECT_EQ(G()->GetQueueSize(), 1u);
    game.AdvanceFrames(1);
    EXPECT_EQ(G()->GetQueueSize(), 0u);
}

// A cmd that is text, absent, or sought in something other than an object counts as code 0. The
// text "4097" is the telling case: as a number that code belongs to the game layer, so converting
// the text would keep the message from the panels.
TEST_F(Dispatcher, PanelCodesAndOddMessagesReachEveryPanelBottomFirst) {
    static const struct {
        const char* name;
        const char* message;
        const char* reached;
    } kCases[] = {
        {"a panel's code", R"({"cmd": 4181, "result": 0})",
         "main.AnalyPack(4181) a.AnalyPack(4181) b.AnalyPack(4181)"},
        {"a code the table lacks", R"({"cmd": 5000})",
         "main.AnalyPack(5000) a.AnalyPack(5000) b.AnalyPack(5000)"},
        {"a cmd given as text", R"({"cmd": "4097", "result": 1})",
         "main.AnalyPack(0) a.AnalyPack(0) b.AnalyPack(0)"},
        {"no cmd", R"({"result": {"a": 1}})", "main.AnalyPack(0) a.AnalyPack(0) b.AnalyPack(0)"},
        {"not an object", R"([4097])", "main.AnalyPack(0) a.AnalyPack(0) b.AnalyPack(0)"},
    };
    PushPanel("a", 20);
    PushPanel("b", 30);
    for (const auto& c : kCases) {
        log->clear();
        Dispatch(c.message);
        EXPECT_EQ(RecordingPanel::Decided(log), c.reached) << c.name;
        // Three is the main menu with a and b on it: odd input may neither open nor close a panel.
        EXPECT_EQ(game.StackSize(), 3u) << c.name;
        EXPECT_EQ(G()->m_nMapState, CGame::kMapNoSession) << c.name;
    }
}

TEST_F(Dispatcher, GameLayerCodesDoNotReachThePanels) {
    PushPanel("a", 20);
    log->clear();
    Dispatch(R"({"cmd": 4101, "gold": 9, "consumeGold": 2})");
    Dispatch(R"({"cmd": 16385, "result": 0})");  // bound by the map module, none yet
    EXPECT_EQ(RecordingPanel::Decided(log), "");
    // The available gold is gold less consumeGold, 9 - 2 = 7. The empty log alone could also mean
    // that the message was lost; this value shows it was handled.
    EXPECT_EQ(G()->m_hPlayer.AvailableGold(), 7);
}

TEST_F(Dispatcher, AnotherFamilysRouteTakesItsCode) {
    // The map family's join answer: with a join awaited it opens the map panel.
    ASSERT_NE(vesk::FindGameRoute(vesk::cmd::CLI_RPG_JION_MAP), nullptr);
    // The awaited state is set directly, so the test needs no room request before the answer.
    G()->m_nMapState = CGame::kMapJoinAwaited;
    Dispatch(R"({"cmd": 16385, "result": 0, "bigMap": 1, "smallMap": 0})");
    EXPECT_EQ(G()->m_nMapState, CGame::kMapOnMap);
    EXPECT_EQ(G()->GetCurrUIType(), 54);
}

// Each code is sent twice to the same stack of main menu, lobby, map, items and info. In another
// kind of room no panel hears it and none closes. In a map room the two panels above the map
// close, 5 - 2 = 3, and the map panel gets the message while the lobby below it does not.
TEST_F(Dispatcher, BattleStartsReachTheMapPanelOnlyOnAMap) {
    static const int kBattles[] = {16391, 16446, 16398, 16400, 16408, 16412};
    for (int code : kBattles) {
        const std::string msg = R"({"cmd": )" + std::to_string(code) + "}";
        while (G()->GetUICount() > 1) G()->PopUI();
        PushPanel("lobby", 19);
        PushPanel("map", 54);
        PushPanel("items", 60);
        PushPanel("info", 61);

        G()->m_nRoomType = 2;  // a lobby room of another kind
        log->clear();
        Dispatch(msg);
        EXPECT_EQ(game.StackSize(), 5u) << code;
        EXPECT_EQ(RecordingPanel::Decided(log), "") << code;

        // The second pass uses the stack the first one left, which works only because the first
        // pass must close nothing.
        G()->m_nRoomType = CGame::kRoomMap;
        log->clear();
        Dispatch(msg);
        EXPECT_EQ(game.StackSize(), 3u) << code;
        EXPECT_EQ(game.TopType(), 54) << code;
        const std::string seen = RecordingPanel::Decided(log);
        EXPECT_NE(seen.find("map.AnalyPack(" + std::to_string(code) + ")"), std::string::npos)
            << code << ": " << seen;
        EXPECT_EQ(seen.find("lobby.AnalyPack"), std::string::npos) << code;
    }
}

// With no panel of type 54 to stop at, the closing goes on through the lobby, 2 - 1 = 1, and ends
// at the main menu, type 2. The message is then dropped: even the main menu's AnalyPack does not
// see it.
TEST_F(Dispatcher, ABattleStartWithoutAMapPanelKeepsTheMainMenu) {
    G()->m_nRoomType = CGame::kRoomMap;
    PushPanel("lobby", 19);
    Dispatch(R"({"cmd": 16391})");
    EXPECT_EQ(game.StackSize(), 1u);
    EXPECT_EQ(game.TopType(), 2);
    EXPECT_EQ(RecordingPanel::Decided(log).find("AnalyPack"), std::string::npos);
}

TEST(CommandTable, NamesEveryCodeAndKnowsItsOwner) {
    static const struct {
        int code;
        const char* name;
        vesk::CmdDirection direction;
        vesk::CmdOwner owner;
    } kCases[] = {
        {4097, "CLI_AUTH", vesk::CmdDirection::kBoth, vesk::CmdOwner::kGame},
        {4101, "CLI_GOLD_UPDATE", vesk::CmdDirection::kFromServer, vesk::CmdOwner::kGame},
        {4133, "CLI_GROUP_REMOVE_PLAYER", vesk::CmdDirection::kToServer, vesk::CmdOwner::kNone},
        {4181, "CLI_TIE_BA_LIST", vesk::CmdDirection::kBoth, vesk::CmdOwner::kPanel},
        {16446, "CLI_RPG_FAST_PVE", vesk::CmdDirection::kFromServer, vesk::CmdOwner::kGame},
        {32768, "CLI_GM_KILL_PLAYER", vesk::CmdDirection::kBoth, vesk::CmdOwner::kGame},
    };
    // The count is exact, so adding or removing a command means changing this number too.
    EXPECT_EQ(vesk::kCommandCount, 159u);
    for (const auto& c : kCases) {
        const vesk::CommandInfo* info = vesk::FindCommand(c.code);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_STREQ(info->name, c.name);
        EXPECT_EQ(info->direction, c.direction) << c.name;
        EXPECT_EQ(info->owner, c.owner) << c.name;
    }
    EXPECT_EQ(vesk::FindCommand(1), nullptr);  // the heartbeat is the connection's own
    EXPECT_EQ(vesk::FindCommand(4193), nullptr);
    // An unlisted code gives a null entry from FindCommand but a printable text from CommandName.
    EXPECT_STREQ(vesk::CommandName(4096), "unknown");
    static_assert(vesk::cmd::CLI_TIE_BA_LIST == 4181);
}

}  // namespace
}  // namespace vesk_test
