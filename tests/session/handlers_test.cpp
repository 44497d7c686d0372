// The session-wide handlers: broadcasts and their history, removal notices, leaving a
// room, the room requests and answers, and the answers whose panels have closed.
#include <gtest/gtest.h>

#include "data/format.h"
#include "data/save.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "tests/session/session_fixture.h"

namespace vesk_test {
namespace {

using Handlers = SessionTest;

// The text goes into the JSON as it is, without escaping, so mess must hold no quotes or
// backslashes. The fixed "value" object lets a test check what the history stores beside the text.
std::string Broadcast(int type, const std::string& mess) {
    return R"({"cmd": 4103, "type": )" + std::to_string(type) + R"(, "mess": ")" + mess +
           R"(", "value": {"id": 1}})";
}

// A ringing broadcast becomes one sequence of two cards: the sound, always of type 0, then the
// text. Each card has its own delay. A type that is missing or given as text counts as 0, so "2"
// as text rings the type 0 bell and does not become the plain speech of a numeric 2.
TEST_F(Handlers, EachBroadcastKindRingsItsBellThenSpeaks) {
    static const struct {
        const char* name;
        std::string message;
        const char* sound;  // nullptr: no sequence
        float soundSeconds;
        float textSeconds;
        int textStep;
    } kCases[] = {
        {"type 0", Broadcast(0, "m"), "sound/zhongsheng.ogg", 1.587f, 1.0f, 1},
        {"no type", R"({"cmd": 4103, "mess": "m"})", "sound/zhongsheng.ogg", 1.587f, 1.0f, 1},
        {"type as text", R"({"cmd": 4103, "type": "2", "mess": "m"})", "sound/zhongsheng.ogg",
         1.587f, 1.0f, 1},
        {"type 1", Broadcast(1, "m"), "sound/dingding.ogg", 1.304f, 2.0f, 1},
        {"type 3", Broadcast(3, "m"), "sound/jinggao.ogg", 1.724f, 2.0f, 1},
        {"type 4", Broadcast(4, "m"), "sound/guangbo.ogg", 1.6f, 2.0f, 2},
    };
    for (const auto& c : kCases) {
        Dispatch(c.message);
        const auto& queue = G()->GetSoundQueue().sequences();
        ASSERT_EQ(queue.size(), 1u) << c.name;
        const auto& cards = queue.back().cards;
        ASSERT_EQ(cards.size(), 2u) << c.name;
        EXPECT_EQ(cards[0].name, c.sound) << c.name;
        EXPECT_EQ(cards[0].type, 0) << c.name;
        EXPECT_FLOAT_EQ(cards[0].delay, c.soundSeconds) << c.name;
        EXPECT_EQ(cards[1].name, "m") << c.name;
        EXPECT_EQ(cards[1].type, c.textStep) << c.name;
        EXPECT_FLOAT_EQ(cards[1].delay, c.textSeconds) << c.name;
        // The longest sequence here lasts 1.724 + 2.0 = 3.724 seconds, so five seconds are enough
        // for each. Without this wait the next case would find more than one sequence in the
        // queue.
        game.AdvanceMs(5000);  // the sequence plays out
        EXPECT_TRUE(G()->GetSoundQueue().empty()) << c.name;
    }
}

// Type 2 has to stay the last case: the records are cleared at the start of each round, and the
// checks after the loop look at what the last round left behind.
TEST_F(Handlers, SomeBroadcastsAreOnlyKeptAndTypeTwoIsQueuedSpeechAlone) {
    static const struct {
        const char* name;
        std::string message;
        bool spoken;
    } kCases[] = {
        {"type 5", Broadcast(5, "five"), false},
        {"type -1", Broadcast(-1, "minus"), false},
        {"type 2", Broadcast(2, "two"), true},
    };
    for (const auto& c : kCases) {
        game.ClearRecords();
        const size_t kept = G()->m_hSysBroadcast.size();
        Dispatch(c.message);
        EXPECT_EQ(G()->m_hSysBroadcast.size(), kept + 1) << c.name;
        EXPECT_TRUE(G()->GetSoundQueue().empty()) << c.name;
        EXPECT_TRUE(game.Sounds().empty()) << c.name;
        if (!c.spoken) {
            EXPECT_TRUE(game.Spoken().empty()) << c.name;
        }
        // The speech is checked only after this frame, so type 2 need not be spoken at the moment
        // of dispatch.
        game.AdvanceFrames(1);
    }
    // Type 2 is spoken queued behind current speech (mode 1).
    ASSERT_FALSE(game.Spoken().empty());
    EXPECT_EQ(game.Spoken().back(), (HeadlessGame::Speech{"two", 1}));
    // The newest entry is at the front. Each entry pairs the text with the "value" member of its
    // broadcast.
    EXPECT_EQ(G()->m_hSysBroadcast.front().first, "two");
    EXPECT_EQ(NetE::JInt(G()->m_hSysBroadcast.front().second, "id"), 1);
}

// Odd numbers are type 5 broadcasts and even ones removal notices, so both kinds must share one
// limit. Of 60 messages the entries 11 to 60 stay, with notice 60 at the front and b11 at the
// back. One more, b61, pushes out b11 and leaves notice 12 as the oldest.
TEST_F(Handlers, TheHistoryKeepsTheNewestFiftyAlsoWithRemovalNotices) {
    for (int i = 1; i <= 60; ++i) {
        if (i % 2 == 0) {
            Dispatch(R"({"cmd": 32768, "playerId": )" + std::to_string(i) + R"(, "time": 5})");
        } else {
            Dispatch(Broadcast(5, "b" + std::to_string(i)));
        }
        EXPECT_LE(G()->m_hSysBroadcast.size(), CGame::kBroadcastHistory) << i;
    }
    ASSERT_EQ(G()->m_hSysBroadcast.size(), 50u);
    EXPECT_EQ(G()->m_hSysBroadcast.front().first, Mess("killPlayer", 60, 5));
    // A removal notice has no "value" to keep, so the second half of its entry is null.
    EXPECT_TRUE(G()->m_hSysBroadcast.front().second.isNull());
    EXPECT_EQ(G()->m_hSysBroadcast.back().first, "b11");
    // The 51st of a run drops exactly the oldest.
    Dispatch(Broadcast(5, "b61"));
    EXPECT_EQ(G()->m_hSysBroadcast.back().first, Mess("killPlayer", 12, 5));
    // Type 5 is kept but not spoken, so after b61 the last speech is still the notice for player
    // 60.
    EXPECT_EQ(game.LastSpoken(), Mess("killPlayer", 60, 5));
}

TEST_F(Handlers, AnAttentionBroadcastPutsTheCheckAMinuteAhead) {
    Dispatch(Broadcast(4, "check"));
    // The check time is compared as a distance from the current tick, so the clock's starting
    // value does not matter.
    EXPECT_EQ(G()->m_nNextCheckTime - EGetTickCount(), 60000u);
}

// The stack is main menu, lobby, game menu and map, four panels. When the player leaves while on a
// map, the map panel closes, 4 - 1 = 3, and the game menu of type 16 is on top. In the other two
// states nothing closes, although a map panel is open: the state decides, not the stack. In all
// three the state ends at 1, the lobby, and the room type at 0.
TEST_F(Handlers, LeavingARoomDependsOnWhoLeftAndWhereThePlayerWas) {
    static const struct {
        const char* name;
        int playerId;
        int mapState;
        size_t stackAfter;
        int topAfter;
        int stateAfter;
        int roomAfter;
        bool panelsSawIt;
    } kCases[] = {
        {"another player", 12, CGame::kMapOnMap, 4, 54, CGame::kMapOnMap, 1, true},
        {"the player on a map", SessionTest::kUserId, CGame::kMapOnMap, 3, 16, 1, 0, false},
        {"the player in the lobby", SessionTest::kUserId, CGame::kMapLobby, 4, 54, 1, 0, false},
        {"the player awaiting a join", SessionTest::kUserId, CGame::kMapJoinAwaited, 4, 54, 1, 0,
         false},
    };
    for (const auto& c : kCases) {
        while (G()->GetUICount() > 1) G()->PopUI();
        PushPanel("lobby", 19);
        PushPanel("game menu", 16);
        PushPanel("map", 54);
        G()->m_nMapState = c.mapState;
        G()->m_nRoomType = 1;
        log->clear();
        game.ClearRecords();
        Dispatch(R"({"cmd": 4099, "playerId": )" + std::to_string(c.playerId) + "}");
        EXPECT_EQ(game.StackSize(), c.stackAfter) << c.name;
        EXPECT_EQ(game.TopType(), c.topAfter) << c.name;
        EXPECT_EQ(G()->m_nMapState, c.stateAfter) << c.name;
        EXPECT_EQ(G()->m_nRoomType, c.roomAfter) << c.name;
        // One flag serves two checks that are opposites: another player's leaving goes on to the
        // panels in silence, while the player's own is spoken and kept from them.
        EXPECT_EQ(RecordingPanel::Decided(log).find("map.AnalyPack(4099)") != std::string::npos,
                  c.panelsSawIt)
            << c.name;
        EXPECT_EQ(game.Spoken().empty(), c.panelsSawIt) << c.name;
    }
}

TEST_F(Handlers, RoomRequestsGoOnlyFromTheLobby) {
    LogIn();
    // Takes away whatever logging in sent, so each case below counts only its own request.
    Sent();
    static const struct {
        const char* name;
        int state;
        bool join;  // SendJionRoom, else SendRequestRoom
        int cmd;    // 0: nothing is sent
    } kCases[] = {
        {"join from the lobby", CGame::kMapLobby, true, 4098},
        {"request from the lobby", CGame::kMapLobby, false, 4100},
        {"join with no session", CGame::kMapNoSession, true, 0},
        {"join while one is awaited", CGame::kMapJoinAwaited, true, 0},
        {"request while one is awaited", CGame::kMapJoinAwaited, false, 0},
        {"join on a map", CGame::kMapOnMap, true, 0},
    };
    for (const auto& c : kCases) {
        // The state is set anew for each case because a request that goes out changes it to join
        // awaited, which would block the next one.
        G()->m_nMapState = c.state;
        G()->m_nRoomType = 0;
        if (c.join) {
            G()->SendJionRoom(7, 300);
        } else {
            G()->SendRequestRoom(7, 50, 15);
        }
        const auto sent = Sent();
        if (c.cmd == 0) {
            // A refused request must leave no trace: nothing sent, the state as it was and the
            // room type still 0. Changing the state without sending would leave the client waiting
            // for an answer that cannot come.
            EXPECT_TRUE(sent.empty()) << c.name;
            EXPECT_EQ(G()->m_nMapState, c.state) << c.name;
            EXPECT_EQ(G()->m_nRoomType, 0) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(NetE::JInt(sent[0], "cmd"), c.cmd) << c.name;
        EXPECT_EQ(NetE::JInt(sent[0], "type"), 7) << c.name;
        if (c.join) {
            EXPECT_EQ(NetE::JInt(sent[0], "roomId"), 300) << c.name;
        } else {
            EXPECT_EQ(NetE::JInt(sent[0], "baseGold"), 50) << c.name;
            EXPECT_EQ(NetE::JInt(sent[0], "outCardTime"), 15) << c.name;
        }
        // Both kinds of request leave the same state, and the room type is taken from the request
        // at once, before an answer arrives.
        EXPECT_EQ(G()->m_nMapState, CGame::kMapJoinAwaited) << c.name;
        EXPECT_EQ(G()->m_nRoomType, 7) << c.name;
    }
}

// A pending join ends the same way whatever "result" holds, be it 1, 0 or an object: state 1, room
// type 0, then the sound and the failure text. In the lobby or on a map the same answer is
// ignored, so the room type stays 7 and nothing is spoken.
TEST_F(Handlers, AJoinAnswerEndsOnlyAPendingJoin) {
    static const struct {
        const char* name;
        int state;
        const char* answer;
        int stateAfter;
        bool heard;
    } kCases[] = {
        {"pending, refused", CGame::kMapJoinAwaited, R"({"cmd": 4098, "result": 1})", 1, true},
        {"pending, accepted", CGame::kMapJoinAwaited, R"({"cmd": 4098, "result": 0})", 1, true},
        {"pending, result an object", CGame::kMapJoinAwaited, R"({"cmd": 4098, "result": {}})", 1,
         true},
        {"in the lobby", CGame::kMapLobby, R"({"cmd": 4098, "result": 1})", 1, false},
        {"on a map", CGame::kMapOnMap, R"({"cmd": 4098, "result": 1})", 3, false},
    };
    for (const auto& c : kCases) {
        G()->m_nMapState = c.state;
        G()->m_nRoomType = 7;
        game.ClearRecords();
        Dispatch(c.answer);
        EXPECT_EQ(G()->m_nMapState, c.stateAfter) << c.name;
        EXPECT_EQ(G()->m_nRoomType, c.heard ? 0 : 7) << c.name;
        if (c.heard) {
            EXPECT_EQ(game.Sounds(), (std::vector<std::string>{"sound/beginStart.ogg"})) << c.name;
            EXPECT_EQ(game.TakeSpoken(),
                      (std::vector<std::string>{HeadlessGame::Text("jionRoomFail")}))
                << c.name;
        } else {
            EXPECT_TRUE(game.Spoken().empty()) << c.name;
        }
    }
    Dispatch(R"({"cmd": 4100, "result": 0})");  // the request answer changes nothing
    // The last case left the state on a map, so this value shows that code 4100 did not touch it.
    EXPECT_EQ(G()->m_nMapState, CGame::kMapOnMap);
}

// A missing "result" counts as 0, so 4189 without one speaks the success text. The amount goes
// into the text only when the recharge succeeded: 500 is spoken, while the 5 of the refused one is
// not.
TEST_F(Handlers, AnswersWhosePanelsClosedSpeakTheirResult) {
    static const struct {
        const char* name;
        const char* message;
        std::string spoken;
    } kCases[] = {
        {"recharge refused", R"({"cmd": 4109, "result": 3, "gold": 5})", MessText("rechargeFail")},
        {"recharge done", R"({"cmd": 4109, "result": 0, "gold": 500})", Mess("rechargeOk", 500)},
        {"safe open", R"({"cmd": 4188, "result": 0})", MessText("zcPwdOpenOk")},
        {"safe refused", R"({"cmd": 4188, "result": 1})", MessText("zcPwdOpenFail")},
        {"safe changed", R"({"cmd": 4189})", MessText("zcPwdChangeOk")},
        {"safe not changed", R"({"cmd": 4189, "result": -1})", MessText("zcPwdChangeFail")},
    };
    for (const auto& c : kCases) {
        // An empty expected text would match a speech that is just as empty, so the case stops
        // here first.
        ASSERT_FALSE(c.spoken.empty()) << c.name;
        game.ClearRecords();
        Dispatch(c.message);
        // The whole list is compared, so a second speech would fail too. The mode is 0 here,
        // unlike the 1 of a type 2 broadcast.
        EXPECT_EQ(game.Spoken(), (std::vector<HeadlessGame::Speech>{{c.spoken, 0}})) << c.name;
    }
}

// The pets are set first and no message names them, so an update that replaced the whole record
// would lose them.
TEST_F(Handlers, UpdatesWriteThePlayerRecord) {
    G()->m_hPlayer.Pets = ScriptedPeer::Json(R"([{"petid": 3}])");
    Dispatch(R"({"cmd": 4101, "gold": 900, "consumeGold": 100})");
    Dispatch(R"({"cmd": 4128, "krocoin": 70, "consumeKrocoin": 20})");
    // This message also has a "gold" member, but it belongs to the treasure. Coming after the gold
    // update, it would spoil the 800 below if it were written to the player's gold.
    Dispatch(R"({"cmd": 4110, "gold": 12, "count": 3})");
    Dispatch(R"({"cmd": 4102, "lev": 9, "expe": 40, "VIPDate": 4000000000, "maps": {"a": 1},
                 "sheJiao": {"chickNum": 1}})");
    // Both amounts are what is left after spending: 900 - 100 = 800 gold and 70 - 20 = 50 coins.
    EXPECT_EQ(G()->m_hPlayer.AvailableGold(), 800);
    EXPECT_EQ(G()->m_hPlayer.AvailableKROCoin(), 50);
    EXPECT_EQ(G()->m_nTreasureGold, 12);
    EXPECT_EQ(G()->m_nTreasureCount, 3);
    EXPECT_EQ(G()->m_hPlayer.Lev, 9);
    // 4000000000 is above the signed 32-bit limit of 2147483647, so reading the date as a signed
    // int would fail here.
    EXPECT_EQ(G()->m_hPlayer.VIPDate, 4000000000u);
    EXPECT_EQ(NetE::JInt(G()->m_hPlayer.Maps, "a"), 1);
    EXPECT_EQ(NetE::JInt(NetE::JAt(G()->m_hPlayer.Pets, 0), "petid"), 3);  // left alone

    // The confirmed attention state is kept and saved.
    Dispatch(R"({"cmd": 4162, "state": 0})");
    // The earlier update set chickNum to 1, so 0 must come from this message. The default of -1
    // tells a missing member from a real 0.
    EXPECT_EQ(NetE::JInt(G()->m_hPlayer.SheJiao, "chickNum", -1), 0);
    CSave::Reset();
    // The state has to be there after CSave::Reset as well; -1 would mean it was kept only in the
    // player record.
    EXPECT_EQ(NetE::JInt(CSave::get(), "chickNum", -1), 0);
}

}  // namespace
}  // namespace vesk_test
