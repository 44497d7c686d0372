// A session against the scripted game server: logging in opens the lobby, broadcasts are
// heard after their bell, a lost connection is spoken and unwinds to the main menu, and
// a silent connection is opened again.
#include <gtest/gtest.h>

#include "data/format.h"
#include "data/save.h"
#include "net/json_safe.h"
#include "tests/session/session_fixture.h"

namespace vesk_test {
namespace {

TEST_F(SessionTest, TheAuthenticationCarriesTheLogInValues) {
    G()->m_nAccountID = 31;
    // Above the signed 32-bit limit of 2147483647, so the value survives only if it is handled as
    // unsigned on the whole way; hence JUInt below.
    G()->m_nLoginTime = 4000000000u;
    G()->m_strSign = "s1gn";
    G()->m_nKROCoin = 50;
    G()->m_nConsumeKROCoin = 7;
    const Json::Value auth = Connect();
    EXPECT_EQ(NetE::JInt(auth, "cmd"), 4097);
    EXPECT_EQ(NetE::JInt(auth, "accountId"), 31);
    EXPECT_EQ(NetE::JUInt(auth, "time"), 4000000000u);
    EXPECT_EQ(NetE::JString(auth, "sign"), "s1gn");
    EXPECT_EQ(NetE::JInt(auth, "playerId"), kUserId);
    EXPECT_EQ(NetE::JInt(auth, "kroCoin"), 50);
    EXPECT_EQ(NetE::JInt(auth, "consumeKroCoin"), 7);
    EXPECT_EQ(NetE::JInt(auth, "gameVer"), 188);
    EXPECT_EQ(NetE::JString(auth, "mcode"), G()->m_strMachineCode);
    // The default of -1 keeps a missing member from passing as 0.
    EXPECT_EQ(NetE::JInt(auth, "reconnect", -1), 0);
    EXPECT_EQ(NetE::JInt(auth, "platform"), 1);
    EXPECT_TRUE(G()->m_bConnected);
}

TEST_F(SessionTest, LogsInHearsABroadcastAndLosesTheConnectionBackToTheMainMenu) {
    LogIn(R"({"cmd": 4097, "result": 0, "petid": 0, "shengDouShi": 3})");
    // The main menu and the lobby above it.
    EXPECT_EQ(game.StackSize(), 2u);
    EXPECT_EQ(game.TopType(), 19);  // the lobby
    EXPECT_EQ(G()->m_nMapState, CGame::kMapLobby);
    ASSERT_FALSE(game.Spoken().empty());
    // Text and speech mode are compared together: the greeting uses mode 1, while the
    // lost-connection text is expected in mode 0.
    EXPECT_EQ(game.Spoken().back(), (HeadlessGame::Speech{Mess("linkOk", "Anna"), 1}));
    EXPECT_EQ(NetE::JInt(G()->m_hPlayer.Maps, "shengDouShi"), 3);
    // The treasure values are asked for.
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(NetE::JInt(sent.back(), "cmd"), 4110);

    // On a map now; a broadcast rings its bell, then speaks.
    PushPanel("game menu", 16);
    // Four panels stand now: main menu, lobby, game menu and map. Losing the connection must take
    // off three of them.
    PushPanel("map", 54);
    game.ClearRecords();
    ASSERT_TRUE(PeerSays(R"({"cmd": 4103, "type": 1, "mess": "Castle opens"})"));
    EXPECT_EQ(game.Sounds(), (std::vector<std::string>{"sound/dingding.ogg"}));
    // The text is held back behind the bell: still silent after 1200 ms, spoken by 1400 ms.
    game.AdvanceMs(1200);
    EXPECT_TRUE(game.TakeSpoken().empty());  // the bell rings first
    game.AdvanceMs(200);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{"Castle opens"}));

    peer.CloseClient();
    // The loss reaches the game as one queued message, so it is handled in a frame like any answer
    // from the server.
    ASSERT_TRUE(Deliver(1));
    const std::string lost = HeadlessGame::Text("disconnect");
    // Guards the check that follows: an empty text in the resource would make the comparison say
    // nothing.
    ASSERT_FALSE(lost.empty());
    ExpectLostSpoken();
    EXPECT_EQ(game.StackSize(), 1u);
    EXPECT_EQ(game.TopType(), 2);
    EXPECT_EQ(G()->m_nMapState, CGame::kMapNoSession);
    EXPECT_EQ(G()->GetSocket(), -1);
    EXPECT_FALSE(G()->m_bConnected);
}

TEST_F(SessionTest, BothLogInPathsLeaveTheMainMenuAndTheLobby) {
    static const struct {
        // Both rows must end with the same two panels, whether or not a log-in panel stood in
        // between when the answer came.
        const char* name;
        int panelAbove;  // what stands on the main menu when the answer comes; 0 none
    } kCases[] = {
        {"guest: the server list closed itself", 0},
        {"by name: the log-in panel", 3},
    };
    for (const auto& c : kCases) {
        while (G()->GetUICount() > 1) G()->PopUI();
        if (c.panelAbove != 0) PushPanel("login", c.panelAbove);
        // The row before ended in the lobby state, so each one is put back to having no session.
        G()->m_nMapState = CGame::kMapNoSession;
        LogIn();
        EXPECT_EQ(game.StackSize(), 2u) << c.name;
        EXPECT_EQ(game.TopType(), 19) << c.name;
        // Taking the lobby off must uncover the main menu; a log-in panel left buried below it
        // would show up here.
        G()->PopUI();
        EXPECT_EQ(game.TopType(), 2) << c.name;
        // Ends this row's session, so that the next LogIn() starts from a closed connection.
        G()->Disconnect();
    }
}

TEST_F(SessionTest, AnAnswerAfterTheConnectionClosedUnwindsBeforeOpeningTheLobby) {
    PushPanel("login", 3);
    PushPanel("server list", 10);
    ASSERT_EQ(G()->GetSocket(), -1);
    // Goes straight to the dispatcher, as no socket is open. Neither member has its usual type:
    // the object in "result" does not count as a refusal, and the text "1" does not count as a
    // reconnection, so the lobby opens. Of the three panels only the main menu stays below it.
    Dispatch(R"({"cmd": 4097, "result": {"odd": 1}, "reconnect": "1"})");
    EXPECT_EQ(game.StackSize(), 2u);
    EXPECT_EQ(game.TopType(), 19);
    EXPECT_EQ(G()->m_nMapState, CGame::kMapLobby);
}

TEST_F(SessionTest, ALostConnectionWithoutAMainMenuOpenLeavesANewOne) {
    Connect();
    while (G()->GetUICount() > 0) G()->PopUI();
    // The stack now holds a lobby and a map with no panel of type 2 to unwind to, so the one found
    // at the end must have been created.
    PushPanel("lobby", 19);
    PushPanel("map", 54);
    peer.CloseClient();
    ASSERT_TRUE(Deliver(1));
    EXPECT_EQ(game.StackSize(), 1u);
    EXPECT_EQ(game.TopType(), 2);
    ExpectLostSpoken();
}

TEST_F(SessionTest, AReconnectionAnswerChangesNothing) {
    LogIn();
    // Drops what the log-in itself sent, so that the last check sees only messages caused by the
    // reconnection answer.
    Sent();
    PushPanel("map", 54);
    G()->m_nMapState = CGame::kMapOnMap;
    G()->m_nRoomType = CGame::kRoomMap;
    game.ClearRecords();
    // The pet number is there to be ignored: an ordinary log-in answer with one fills Pets, as the
    // first-pet test shows.
    ASSERT_TRUE(PeerSays(R"({"cmd": 4097, "result": 0, "reconnect": 1, "petid": 5})"));
    EXPECT_TRUE(game.Spoken().empty());
    EXPECT_EQ(game.StackSize(), 3u);
    EXPECT_EQ(game.TopType(), 54);
    EXPECT_EQ(G()->m_nMapState, CGame::kMapOnMap);
    EXPECT_TRUE(G()->m_hPlayer.Pets.isNull());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SessionTest, ARefusedAuthenticationDisconnectsAndClearsThePlayer) {
    PushPanel("login", 3);
    LogIn(R"({"cmd": 4097, "result": 2})");
    // The whole list is compared, so a lost-connection text spoken on top of the refusal would
    // fail the test.
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{HeadlessGame::Text("linkFail")}));
    EXPECT_EQ(game.TopType(), 2);
    EXPECT_EQ(G()->GetSocket(), -1);
    EXPECT_EQ(G()->m_nMapState, CGame::kMapNoSession);
    EXPECT_EQ(G()->m_hPlayer.UserID, 0);
    // The closing is checked from the server's end as well, not just by the client's own socket
    // value.
    EXPECT_TRUE(peer.WaitForClientClosed());
}

TEST_F(SessionTest, TheChickNumberIsSyncedOnlyWhenItDiffers) {
    static const struct {
        const char* name;
        int mine;
        int saved;
        bool asks;
    } kCases[] = {
        {"equal", 1, 1, false},
        {"different", 1, 0, true},
    };
    for (const auto& c : kCases) {
        // Both numbers are set before the log-in, because the comparison is made while its answer
        // is handled.
        G()->m_hPlayer.SheJiao["chickNum"] = c.mine;
        CSave::get()["chickNum"] = c.saved;
        LogIn();
        const auto sent = Sent();
        std::vector<int> cmds;
        for (const Json::Value& m : sent) cmds.push_back(NetE::JInt(m, "cmd"));
        // Comparing the full list fixes the order too: the sync request goes out before the 4110
        // that follows each log-in.
        EXPECT_EQ(cmds, c.asks ? (std::vector<int>{4162, 4110}) : (std::vector<int>{4110}))
            << c.name;
        if (c.asks) {
            // The request carries the saved number, 0, and not the player's 1. A missing "state"
            // would read as -1.
            EXPECT_EQ(NetE::JInt(sent[0], "state", -1), c.saved) << c.name;
        }
        // Holds for both rows: after the log-in the save has taken over the player's number.
        EXPECT_EQ(NetE::JInt(CSave::get(), "chickNum"), c.mine) << c.name;
        G()->Disconnect();
        while (G()->GetUICount() > 1) G()->PopUI();
    }
}

TEST_F(SessionTest, AFirstPetIsAnnouncedAndTakesItsValuesFromThePetTable) {
    // The expected values are read from the game's own table, so a change of the pet's numbers
    // there does not break the test.
    const Json::Value entry = G()->m_hRes.GetPets(100001);
    ASSERT_TRUE(entry.isObject());
    LogIn(R"({"cmd": 4097, "result": 0, "petid": 100001, "shengDouShi": 1})");
    // One speech holds both texts, joined without a separator.
    EXPECT_EQ(game.LastSpoken(),
              Mess("linkOk", "Anna") + Mess("createPet", NetE::JString(entry, "name")));
    const Json::Value& pet = NetE::JAt(G()->m_hPlayer.Pets, 0);
    EXPECT_EQ(NetE::JInt(pet, "petid"), 100001);
    for (const char* key : {"tiLi", "hp", "xiJin", "teShu"}) {
        // A value missing on the pet reads as -1, so it cannot pass for a 0 in the table.
        EXPECT_EQ(NetE::JInt(pet, key, -1), NetE::JInt(entry, key)) << key;
    }
    EXPECT_EQ(NetE::JInt(NetE::JAt(NetE::JMember(G()->m_hPlayer.Maps, "junTuan"), 0), -1), 0);
    EXPECT_EQ(NetE::JInt(G()->m_hPlayer.Maps, "shengDouShi"), 1);
}

TEST_F(SessionTest, ASilentConnectionIsOpenedAgainUnlessALogInMenuIsOnTopWithoutOne) {
    static const struct {
        const char* name;
        // Two different triggers are covered: silence on an open connection, and a connection that
        // is already gone. Only the second is held back, and only with the log-in menu on top.
        bool dropFirst;  // the connection was lost before the silence
        int top;
        bool reconnects;
    } kCases[] = {
        {"silent on the map", false, 54, true}, {"silent in a log-in menu", false, 3, true},
        {"lost on the map", true, 54, true},    {"lost in a log-in menu", true, 3, false},
        {"lost in the lobby", true, 19, true},
    };
    for (const auto& c : kCases) {
        while (G()->GetUICount() > 1) G()->PopUI();
        LogIn();
        PushPanel("top", c.top);
        if (c.dropFirst) G()->Disconnect();
        // Counted after the log-in and the drop. The peer lives through all rows, so only
        // differences from these counts mean anything.
        const int before = peer.Connections();
        const size_t auths = peer.ReceivedWithCmd(4097).size();
        if (!c.dropFirst) {
            // With the 1100 ms below this makes 10100 ms of silence, so the limit lies between 9
            // and 10.1 seconds.
            game.AdvanceMs(9000);
            EXPECT_EQ(peer.ReceivedWithCmd(4097).size(), auths) << c.name;  // not yet
        }
        // A lost connection has no receive time left, so it is tried again at once.
        game.AdvanceMs(c.dropFirst ? 100 : 1100);
        if (c.reconnects) {
            ASSERT_TRUE(peer.WaitForConnections(before + 1)) << c.name;
            // Counting from `auths` skips the authentications of earlier log-ins and returns the
            // first new one.
            const Json::Value auth = Connected(auths);
            EXPECT_EQ(NetE::JInt(auth, "cmd"), 4097) << c.name;
            EXPECT_EQ(NetE::JInt(auth, "reconnect"), 1) << c.name;
            EXPECT_TRUE(G()->m_bConnected) << c.name;
        } else {
            EXPECT_EQ(G()->GetSocket(), -1) << c.name;
            EXPECT_EQ(peer.Connections(), before) << c.name;
        }
        G()->Disconnect();
    }
}

TEST_F(SessionTest, TheServerHeartbeatKeepsTheConnection) {
    LogIn();
    PushPanel("map", 54);
    // Four rounds of 4000 ms make 16 seconds, well past the silence after which the test above
    // sees a new connection. Only the heartbeats in between can prevent one.
    for (int i = 0; i < 4; ++i) {
        game.AdvanceMs(4000);
        ASSERT_TRUE(
            peer.Send(ScriptedPeer::Json(R"({"cmd": 1, "sendTime": )" + std::to_string(i) + "}")));
        // Waits for a message beyond those counted so far. The next line then counts all that has
        // arrived, so each round needs something new from the client.
        ASSERT_TRUE(peer.WaitForMessages(seen + 1));
        seen = peer.Received().size();
    }
    EXPECT_EQ(peer.Connections(), 1);
}

TEST_F(SessionTest, ALostConnectionInTheLogInPanelsIsSpokenWithoutUnwinding) {
    PushPanel("login", 3);
    PushPanel("server list", 10);
    Connect();
    game.ClearRecords();
    peer.CloseClient();
    ASSERT_TRUE(Deliver(1));
    ExpectLostSpoken();
    // Main menu, log-in panel and server list all stay, unlike a loss on the map, which unwinds to
    // the main menu.
    EXPECT_EQ(game.StackSize(), 3u);
    EXPECT_EQ(G()->GetSocket(), -1);
    EXPECT_FALSE(G()->IsQueueOpen());
}

}  // namespace
}  // namespace vesk_test
