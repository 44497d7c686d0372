// Fights between two players on a map, through the server with a client for each:
// the challenge and its refusals, the turns fought to the end, a player leaving the
// fight, and the player search that finds the opponents.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/world/game_fixture.h"

namespace vesk::world::testing {
namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

constexpr int kPlayers = 3;

class GamePvpTest : public GameServerTest {
protected:
    void SetUp() override {
        GameServerTest::SetUp();
        if (HasFatalFailure()) return;
        // A first sign-in gives each role its pet; the server saves it when it stops.
        const char* const names[kPlayers] = {"Asha", "Bren", "Cato"};
        for (int i = 0; i < kPlayers; ++i) {
            logins_[i] = NewPlayer(names[i]);
            Json::Value answer;
            ASSERT_TRUE(SignIn(&clients_[i], logins_[i], &answer)) << names[i];
        }
        for (GameTestClient& c : clients_) c.Close();
        StopGame();
    }

    // Edits the stored records (the server is stopped), starts it, and signs everyone
    // in and onto their map again.
    void PlaceAndJoin(const std::function<void(int, Json::Value&)>& edit) {
        for (int i = 0; i < kPlayers; ++i) {
            CharacterRow row;
            ASSERT_TRUE(world_->store().FindCharacter(logins_[i].playerId, &row));
            row.record["Maps"]["bigMap"] = 1;
            row.record["Maps"]["smallMap"] = 0;
            row.record["Maps"]["pos"] = 0;
            edit(i, row.record);
            ASSERT_TRUE(world_->store().SaveCharacterRecord(logins_[i].playerId, row.record));
        }
        StartGame();
        for (int i = 0; i < kPlayers; ++i) {
            Json::Value answer;
            ASSERT_TRUE(SignIn(&clients_[i], logins_[i], &answer));
            clients_[i].Send(Cmd(game::CLI_RPG_JION_MAP));
            ASSERT_TRUE(clients_[i].WaitFor(game::CLI_RPG_JION_MAP, &answer));
            ASSERT_TRUE(clients_[i].WaitFor(game::CLI_RPG_UPDATE_CARDS, &answer));
        }
    }

    int Challenge(int from, int playerId, Json::Value* answer = nullptr) {
        Json::Value m = Cmd(game::CLI_RPG_PK);
        m["playerId"] = playerId;
        clients_[from].Send(m);
        Json::Value a;
        EXPECT_TRUE(clients_[from].WaitFor(game::CLI_RPG_PK, &a));
        if (answer) *answer = a;
        return JInt(a, "result", -1);
    }

    static Json::Value Attack(int target) {
        Json::Value m = Cmd(game::CLI_RPG_ATTACK);
        m["cardPos"].append(0);
        m["targetPos"] = target;
        return m;
    }

    // Waits for the fight's start on the client, answers its message.
    Json::Value Started(int i) {
        Json::Value start;
        EXPECT_TRUE(clients_[i].WaitFor(game::CLI_RPG_PVP, &start));
        return start;
    }

    GameLogin logins_[kPlayers];
    GameTestClient clients_[kPlayers];
};

TEST_F(GamePvpTest, AFightIsFoughtTurnByTurnToItsEndAndBothHearTheResult) {
    PlaceAndJoin([](int, Json::Value& r) { r["Pets"][0]["hp"] = 8; });
    ASSERT_EQ(Challenge(0, logins_[1].playerId), 0);
    // The challenger stands on side 1 and sees the opponent on side 0; the other way
    // round for the one challenged, so both read the same reports.
    const Json::Value mine = Started(0), theirs = Started(1);
    EXPECT_EQ(JInt(mine, "vsPos"), 0);
    EXPECT_EQ(JString(mine, "name"), "Bren");
    EXPECT_EQ(JInt(mine, "playerId"), logins_[1].playerId);
    EXPECT_EQ(JInt(theirs, "vsPos"), 1);
    EXPECT_EQ(JString(theirs, "name"), "Asha");
    EXPECT_EQ(JInt(JAt(JMember(theirs, "pets"), 0), "hp"), 8);

    // A blow out of turn changes nothing: the challenger moves first.
    clients_[1].Send(Attack(0));
    int loserSide = -1;
    int turns = 0;
    for (; turns < 100 && loserSide < 0; ++turns) {
        Json::Value ready;
        std::vector<Json::Value> seen;
        ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_ATTACK_REDAY, &ready, &seen));
        for (const Json::Value& m : seen) ASSERT_NE(JInt(m, "cmd"), game::CLI_RPG_ZHANDOU_SIWANG);
        const int side = JInt(ready, "pos") & 0xFF;
        if (turns == 0) {
            EXPECT_EQ(side, 1) << "the challenger strikes first";
        }
        // Side 1 is the challenger (client 0), side 0 the one challenged (client 1).
        const int striker = side == 1 ? 0 : 1;
        clients_[striker].Send(Attack(0));
        // Both hear the blow, with the striker's side and the target's life.
        Json::Value report[2];
        for (int c = 0; c < 2; ++c) {
            ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_ATTACK, &report[c])) << "turn " << turns;
            EXPECT_EQ(JInt(report[c], "sourceVSPos"), side);
            EXPECT_EQ(JInt(report[c], "targetVSPos"), 1 - side);
        }
        EXPECT_EQ(NetE::JCompact(report[0]), NetE::JCompact(report[1]));
        if (JInt(JMember(report[0], "result"), "targetHp") == 0) loserSide = 1 - side;
    }
    ASSERT_GE(loserSide, 0) << "the fight never ended";
    for (int c = 0; c < 2; ++c) {
        Json::Value siWang, result;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_ZHANDOU_SIWANG, &siWang));
        EXPECT_EQ(JInt(siWang, "vsPos"), loserSide);
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_ZHANDOU_RESULT, &result));
        const int side = c == 0 ? 1 : 0;
        EXPECT_EQ(JInt(result, "win"), side == loserSide ? 0 : 1) << "client " << c;
        Json::Value update;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_PLAYER_UPDATE, &update));
        EXPECT_EQ(JInt(update, "playerWinCount"), side == loserSide ? 0 : 1);
        Json::Value pets;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_UPDATE_PETS, &pets));
        EXPECT_GT(JInt(JAt(JMember(pets, "pets"), 0), "hp"), 0) << "the beaten pet is carried back";
    }
    // Over for both: they may walk and be challenged again.
    EXPECT_EQ(Challenge(1, logins_[0].playerId), 0);
}

TEST_F(GamePvpTest, AChallengeIsRefusedWithTheReasonTheClientSpeaks) {
    PlaceAndJoin([](int i, Json::Value& r) {
        if (i == 2) r["Lev"] = 1 + game::CGameServer::kPkLevelSpace + 1;
    });
    static const struct {
        const char* name;
        int target;  // index of the player challenged, -1 for nobody known
        int result;
    } kCases[] = {
        {"oneself", 0, 1},
        {"a player who is not online", -1, 1},
        {"a player too far apart in level", 2, 6},
    };
    for (const auto& c : kCases) {
        Json::Value answer;
        const int id = c.target < 0 ? 999999 : logins_[c.target].playerId;
        EXPECT_EQ(Challenge(0, id, &answer), c.result) << c.name;
        if (c.result == 6) {
            EXPECT_EQ(JInt(answer, "space"), game::CGameServer::kPkLevelSpace) << c.name;
        }
    }
    // A player already fighting is busy; the one fighting cannot challenge either.
    ASSERT_EQ(Challenge(0, logins_[1].playerId), 0);
    Json::Value start;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_PVP, &start));
    EXPECT_EQ(Challenge(2, logins_[1].playerId), 4);
    EXPECT_EQ(Challenge(1, logins_[2].playerId), 1);
}

TEST_F(GamePvpTest, NoFightInTheTownNorWithoutALivingPet) {
    PlaceAndJoin([](int i, Json::Value& r) {
        if (i == 2) r["Pets"][0]["hp"] = 0;
    });
    EXPECT_EQ(Challenge(0, logins_[2].playerId), 1) << "a beaten legion";
    // Both walk through to the town: nobody fights there.
    for (int i = 0; i < 2; ++i) {
        clients_[i].Close();
    }
    StopGame();
    PlaceAndJoin([](int, Json::Value& r) { r["Maps"]["bigMap"] = 0; });
    EXPECT_EQ(Challenge(0, logins_[1].playerId), 2);
}

TEST_F(GamePvpTest, APlayerWhoLeavesTheFightLosesIt) {
    PlaceAndJoin([](int, Json::Value&) {});
    ASSERT_EQ(Challenge(0, logins_[1].playerId), 0);
    Started(0);
    Started(1);
    clients_[1].Send(Cmd(game::CLI_QUIT_ROOM));
    Json::Value siWang, result;
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_ZHANDOU_SIWANG, &siWang));
    EXPECT_EQ(JInt(siWang, "vsPos"), 0) << "the one who left is beaten";
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_ZHANDOU_RESULT, &result));
    EXPECT_EQ(JInt(result, "win"), 1);
    // The one left on the map walks on.
    Json::Value move = Cmd(game::CLI_RPG_MOVE);
    move["direction"] = 1;
    move["cardPos"] = 0;
    move["zuoJia"] = 0;
    clients_[0].Send(move);
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_MOVE, &result));
}

TEST_F(GamePvpTest, TheSearchListsThePlayersOnTheMapAndNullWhenAlone) {
    PlaceAndJoin([](int i, Json::Value& r) {
        if (i == 2) r["Maps"]["smallMap"] = 1;  // elsewhere
    });
    clients_[0].Send(Cmd(game::CLI_RPG_SEARCH));
    Json::Value found;
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_SEARCH, &found));
    const Json::Value& list = JMember(found, "playerInfo");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(JInt(list[0], "playerId"), logins_[1].playerId);
    EXPECT_EQ(JString(list[0], "name"), "Bren");
    EXPECT_EQ(JInt(list[0], "junTuanNum"), 1);
    EXPECT_TRUE(JMember(list[0], "shiMenName").isNull()) << "no sect";
    EXPECT_TRUE(found.isMember("fqName"));

    clients_[2].Send(Cmd(game::CLI_RPG_SEARCH));
    ASSERT_TRUE(clients_[2].WaitFor(game::CLI_RPG_SEARCH, &found));
    EXPECT_TRUE(JMember(found, "playerInfo").isNull());
}

}  // namespace
}  // namespace vesk::world::testing
