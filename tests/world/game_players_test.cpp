// Several players on one map, through the server with a client for each: fights
// between two players (the challenge and its refusals, the turns fought to the end,
// a player leaving), the player search, groups with their chat, and a group's battle
// against monsters.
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

class GamePlayersTest : public GameServerTest {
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

    // The first position of the first adventure map where monsters stand.
    int MonsterPos() {
        const game::MapLayout* map = server_->data().Map(1, 0);
        for (size_t pos = 0; map && pos < map->spots.size(); ++pos) {
            if (!map->spots[pos].monsters.empty()) return static_cast<int>(pos);
        }
        ADD_FAILURE() << "no monsters on the first adventure map";
        return 0;
    }

    // Player `member` joins the group of player `leader`; answers the join's answer.
    Json::Value JoinGroup(int member, int leader) {
        Json::Value m = Cmd(game::CLI_JION_GROUP);
        m["groupPlayerId"] = logins_[leader].playerId;
        clients_[member].Send(m);
        Json::Value answer;
        EXPECT_TRUE(clients_[member].WaitFor(game::CLI_JION_GROUP, &answer));
        return answer;
    }

    int CreateGroup(int leader, int junTuanLimit, int num) {
        Json::Value m = Cmd(game::CLI_CREATE_GROUP);
        m["junTuanLimit"] = junTuanLimit;
        m["num"] = num;
        clients_[leader].Send(m);
        Json::Value answer;
        EXPECT_TRUE(clients_[leader].WaitFor(game::CLI_CREATE_GROUP, &answer));
        return JInt(answer, "result", -1);
    }

    GameLogin logins_[kPlayers];
    GameTestClient clients_[kPlayers];
};

TEST_F(GamePlayersTest, AFightIsFoughtTurnByTurnToItsEndAndBothHearTheResult) {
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

TEST_F(GamePlayersTest, ATurnLetPassIsPlayedOnTheClockAndAutomaticPlayPlaysSooner) {
    PlaceAndJoin([](int, Json::Value&) {});
    ASSERT_EQ(Challenge(0, logins_[1].playerId), 0);
    Started(0);
    Started(1);
    Json::Value report;
    // The challenger lets the turn pass: a tick short of it nothing is played.
    Advance(game::CPvpBattle::kTurnMs - 1);
    // Both speak meanwhile (a search answered), so neither falls silent for the server.
    for (GameTestClient& c : clients_) {
        c.Send(Cmd(game::CLI_RPG_SEARCH));
        std::vector<Json::Value> before;
        ASSERT_TRUE(c.WaitFor(game::CLI_RPG_SEARCH, &report, &before));
        for (const Json::Value& b : before) EXPECT_NE(JInt(b, "cmd"), game::CLI_RPG_ATTACK);
    }
    Advance(1);
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_ATTACK, &report));
    EXPECT_EQ(JInt(report, "sourceVSPos"), 1) << "the challenger's turn was played";
    // The one challenged plays automatically: its turn comes after the short pause.
    clients_[1].Send(Cmd(game::CLI_RPG_OPEN_AI));
    Json::Value ai;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_OPEN_AI, &ai));
    EXPECT_EQ(JInt(ai, "result"), 1);
    Advance(game::CPvpBattle::kAutoDelayMs);
    do {
        ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_ATTACK, &report));
    } while (JInt(report, "sourceVSPos") != 0);
}

TEST_F(GamePlayersTest, AChallengeIsRefusedWithTheReasonTheClientSpeaks) {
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

TEST_F(GamePlayersTest, NoFightInTheTownNorWithoutALivingPet) {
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

TEST_F(GamePlayersTest, APlayerWhoLeavesTheFightLosesIt) {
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

TEST_F(GamePlayersTest, AReconnectionGoesOnWithTheFight) {
    PlaceAndJoin([](int, Json::Value&) {});
    ASSERT_EQ(Challenge(0, logins_[1].playerId), 0);
    Started(0);
    Started(1);
    // The one challenged comes back on a new connection after silence.
    GameTestClient again;
    ASSERT_TRUE(again.Connect(address_, server_->port()));
    Json::Value auth = AuthMessage(logins_[1]);
    auth["reconnect"] = 1;
    again.Send(auth);
    Json::Value answer;
    ASSERT_TRUE(again.WaitFor(game::CLI_AUTH, &answer));
    ASSERT_EQ(JInt(answer, "result"), 0);
    EXPECT_TRUE(clients_[1].ClosedByServer()) << "the old connection is replaced";
    // The challenger's blow reaches the new connection, and the fight is still on.
    clients_[0].Send(Attack(0));
    ASSERT_TRUE(again.WaitFor(game::CLI_RPG_ATTACK, &answer));
    EXPECT_EQ(JInt(answer, "sourceVSPos"), 1);
    Json::Value ready;
    ASSERT_TRUE(again.WaitFor(game::CLI_RPG_ATTACK_REDAY, &ready));
    EXPECT_EQ(JInt(ready, "pos") & 0xFF, 0) << "the turn of the one who came back";
}

TEST_F(GamePlayersTest, TheSearchListsThePlayersOnTheMapAndNullWhenAlone) {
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

TEST_F(GamePlayersTest, AGroupIsCreatedJoinedUpToItsSizeAndChatsAmongItself) {
    PlaceAndJoin([](int, Json::Value&) {});
    static const struct {
        const char* name;
        int junTuanLimit, num;
    } kRefused[] = {
        {"no legion allowed", 0, 3},
        {"a legion limit above five", 6, 3},
        {"a group of one", 1, 1},
        {"a group above five", 1, 6},
    };
    for (const auto& c : kRefused) EXPECT_EQ(CreateGroup(0, c.junTuanLimit, c.num), 1) << c.name;
    EXPECT_EQ(JInt(JoinGroup(1, 0), "groupPlayerId"), 0) << "no group yet";

    ASSERT_EQ(CreateGroup(0, 1, 2), 0);
    EXPECT_EQ(CreateGroup(0, 1, 2), 1) << "already leading one";
    const Json::Value joined = JoinGroup(1, 0);
    EXPECT_EQ(JInt(joined, "groupPlayerId"), logins_[0].playerId);
    ASSERT_EQ(JMember(joined, "playerInfo").size(), 2u) << "the newcomer hears of everyone";
    Json::Value news;
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_JION_GROUP, &news));
    ASSERT_EQ(JMember(news, "playerInfo").size(), 1u);
    EXPECT_EQ(JString(JAt(JMember(news, "playerInfo"), 0), "name"), "Bren");
    EXPECT_EQ(JInt(JoinGroup(2, 0), "groupPlayerId"), -2) << "the group is full";

    Json::Value line = Cmd(game::CLI_CHAT_GROUP);
    line["mess"] = "to the cave";
    clients_[1].Send(line);
    for (int c = 0; c < 2; ++c) {
        Json::Value heard;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_CHAT_GROUP, &heard)) << "client " << c;
        EXPECT_EQ(JString(heard, "mess"), "to the cave");
        EXPECT_EQ(JString(heard, "name"), "Bren");
    }

    // The leader leaving ends the group for everyone in it.
    clients_[0].Send(Cmd(game::CLI_QUIT_GROUP));
    Json::Value gone;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_QUIT_GROUP, &gone));
    EXPECT_EQ(JInt(gone, "playerId"), logins_[0].playerId);
    EXPECT_EQ(JInt(JoinGroup(2, 0), "groupPlayerId"), 0) << "no group any more";
}

class GameGroupBattleTest : public GamePlayersTest {
protected:
    // Asha and Bren in one group on a position with monsters, their pets strong enough
    // to win; Cato elsewhere.
    void SetUp() override {
        GamePlayersTest::SetUp();
        if (HasFatalFailure()) return;
        StartGame();
        const int pos = MonsterPos();
        StopGame();
        PlaceAndJoin([pos](int i, Json::Value& r) {
            r["Maps"]["pos"] = i < 2 ? pos : 0;
            r["Pets"][0]["minGongJi"] = 400;
            r["Pets"][0]["maxGongJi"] = 400;
            r["Pets"][0]["maxHp"] = 1000;
            r["Pets"][0]["hp"] = 900;  // a little hurt, and one life potion each
            Json::Value potion(Json::objectValue);
            potion["itemid"] = 30000;
            potion["count"] = 1;
            r["Items"].append(potion);
        });
        ASSERT_EQ(CreateGroup(0, 1, 3), 0);
        ASSERT_EQ(JInt(JoinGroup(1, 0), "groupPlayerId"), logins_[0].playerId);
    }

    // Both start the group battle; answers the number of monsters.
    int StartTogether() {
        clients_[0].Send(Cmd(game::CLI_RPG_ATTACK_MONSTERS));
        int monsters = 0;
        for (int c = 0; c < 2; ++c) {
            Json::Value start;
            EXPECT_TRUE(clients_[c].WaitFor(game::CLI_RPG_MPVE, &start)) << "client " << c;
            EXPECT_EQ(JInt(start, "pos"), c) << "each member's own group";
            EXPECT_EQ(JMember(start, "players").size(), 2u);
            EXPECT_EQ(JString(JAt(JMember(start, "players"), 1), "name"), "Bren");
            monsters = static_cast<int>(JMember(start, "monsters").size());
        }
        return monsters;
    }
};

TEST_F(GameGroupBattleTest, TheGroupFightsTogetherAndEachMemberIsPaid) {
    const int monsters = StartTogether();
    ASSERT_GT(monsters, 0);
    std::vector<int> turnsOf(2, 0);
    bool won = false;
    Json::Value m;
    while (!won && clients_[0].Next(&m)) {
        if (JInt(m, "cmd") == game::CLI_RPG_ZHANDOU_SIWANG) won = JInt(m, "vsPos") == 0;
        if (JInt(m, "cmd") != game::CLI_RPG_ATTACK_REDAY) continue;
        const int pos = JInt(m, "pos");
        if ((pos & 0xFF) != 1) continue;  // a monster's turn: nothing to play
        const int group = (pos >> 8) & 0xFF;
        ASSERT_LT(group, 2);
        ++turnsOf[group];
        clients_[group].Send(Attack(0));
        // Every member hears the blow, told by the group of the member who struck.
        // (the monsters' blows before it are skipped).
        Json::Value report;
        do {
            ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_ATTACK, &report));
        } while (JInt(report, "sourceVSPos") != 1);
        EXPECT_EQ(JInt(report, "sourceObjsPos"), group);
        ASSERT_LT(turnsOf[0] + turnsOf[1], 100) << "the battle never ended";
    }
    ASSERT_TRUE(won);
    EXPECT_GT(turnsOf[0], 0) << "the first member played";
    if (monsters > 1) {
        EXPECT_GT(turnsOf[1], 0) << "the second member played";
    }
    for (int c = 0; c < 2; ++c) {
        Json::Value result;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_ZHANDOU_RESULT, &result)) << "client " << c;
        EXPECT_EQ(JInt(result, "win"), 1) << "client " << c;
        EXPECT_GE(JInt(result, "gold"), 0);
    }
    // Over for both: each may fight again on their own.
    clients_[1].Send(Cmd(game::CLI_QUIT_GROUP));
    Json::Value gone;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_QUIT_GROUP, &gone));
    clients_[1].Send(Cmd(game::CLI_RPG_ATTACK_MONSTERS));
    Json::Value alone;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_PVE, &alone));
}

TEST_F(GameGroupBattleTest, ALifePotionUsedInTheBattleIsHeardByTheWholeGroup) {
    StartTogether();
    Json::Value use = Cmd(game::CLI_RPG_RESUME_HP_USE_ITEM);
    use["petPos"] = 0;
    use["itemid"] = 30000;
    clients_[1].Send(use);
    for (int c = 0; c < 2; ++c) {
        Json::Value heard;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_RESUME_HP_USE_ITEM, &heard)) << c;
        EXPECT_EQ(JInt(heard, "result"), 0);
        EXPECT_EQ(JInt(heard, "playerId"), logins_[1].playerId) << "client " << c;
        EXPECT_GT(JInt(heard, "hp"), 900);
    }
}

TEST_F(GameGroupBattleTest, AMemberWhoLeavesIsOutAndTheOthersFightOn) {
    StartTogether();
    clients_[1].Send(Cmd(game::CLI_QUIT_ROOM));
    Json::Value siWang;
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_ZHANDOU_SIWANG, &siWang));
    EXPECT_EQ(JInt(siWang, "vsPos"), 1);
    EXPECT_EQ(JInt(siWang, "objsPos"), 1) << "the group of the one who left";
    // The one left still has their turn and plays it.
    Json::Value ready;
    clients_[0].Send(Attack(0));
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_ATTACK, &ready));
    EXPECT_EQ(JInt(ready, "sourceObjsPos"), 0);
}

}  // namespace
}  // namespace vesk::world::testing
