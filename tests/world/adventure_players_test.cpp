// Dungeons and arenas through the server, a client for each of two players: a dungeon
// rented and joined by its number and password, the map join that follows carrying the
// dungeon's id, the dungeon kept across a restart of the server; an arena set up,
// found and joined by the other player on the map, which starts their fight.
#include <gtest/gtest.h>

#include <string>

#include "tests/world/game_fixture.h"
#include "world/game/arena_handlers.h"
#include "world/game/dungeon_handlers.h"

namespace vesk::world::testing {
namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

class AdventurePlayersTest : public GameServerTest {
protected:
    void SetUp() override {
        game::ForgetDungeons();
        game::ForgetArenas();
        GameServerTest::SetUp();
        if (HasFatalFailure()) return;
        const char* const names[2] = {"Asha", "Bren"};
        for (int i = 0; i < 2; ++i) {
            logins_[i] = NewPlayer(names[i]);
            Json::Value answer;
            ASSERT_TRUE(SignIn(&clients_[i], logins_[i], &answer)) << names[i];
        }
        for (GameTestClient& c : clients_) c.Close();
        StopGame();
        for (int i = 0; i < 2; ++i) {
            CharacterRow row;
            ASSERT_TRUE(world_->store().FindCharacter(logins_[i].playerId, &row));
            row.record["Maps"]["bigMap"] = 1;
            row.record["Maps"]["smallMap"] = 0;
            row.record["Maps"]["pos"] = 0;
            row.record["Gold"] = 100000;
            ASSERT_TRUE(world_->store().SaveCharacterRecord(logins_[i].playerId, row.record));
        }
        StartGame();
        for (int i = 0; i < 2; ++i) SignInOnMap(i);
    }
    void TearDown() override {
        GameServerTest::TearDown();
        game::ForgetDungeons();
        game::ForgetArenas();
    }
    void SignInOnMap(int i) {
        Json::Value answer;
        ASSERT_TRUE(SignIn(&clients_[i], logins_[i], &answer));
        clients_[i].Send(Cmd(game::CLI_RPG_JION_MAP));
        ASSERT_TRUE(clients_[i].WaitFor(game::CLI_RPG_JION_MAP, &answer));
    }
    int Ask(int i, const Json::Value& m, Json::Value* answer = nullptr) {
        clients_[i].Send(m);
        Json::Value a;
        EXPECT_TRUE(clients_[i].WaitFor(JInt(m, "cmd"), &a)) << JInt(m, "cmd");
        if (answer) *answer = a;
        return JInt(a, "result", -1);
    }

    GameLogin logins_[2];
    GameTestClient clients_[2];
};

TEST_F(AdventurePlayersTest, ADungeonIsRentedJoinedAndEnteredWithItsId) {
    Json::Value create = Cmd(game::CLI_CREATE_FU_BEN);
    create["bigMap"] = 2;
    create["smallMap"] = 3;
    create["playerNum"] = 2;
    create["fuBenType"] = 0;
    create["time"] = 1;
    create["pwd"] = "abc";
    ASSERT_EQ(Ask(0, create), 0);

    // The server restarts (its directory is gone); the owner's record brings it back.
    for (GameTestClient& c : clients_) c.Close();
    StopGame();
    game::ForgetDungeons();
    StartGame();
    for (int i = 0; i < 2; ++i) SignInOnMap(i);
    ASSERT_EQ(Ask(0, Cmd(game::CLI_FU_BEN_MEMBERS)), -1);  // the owner's list, empty

    Json::Value join = Cmd(game::CLI_JION_FU_BEN);
    join["bianHao"] = logins_[0].playerId;
    join["pwd"] = "abd";
    EXPECT_EQ(Ask(1, join), 3);
    join["pwd"] = "abc";
    EXPECT_EQ(Ask(1, join), 0);
    Json::Value entered;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_JION_MAP, &entered));
    EXPECT_EQ(JInt(entered, "fuBenId"), logins_[0].playerId);
    EXPECT_EQ(JInt(entered, "bigMap"), 2);
    EXPECT_EQ(JInt(entered, "smallMap"), 3);
    // The dungeon is a copy of its own: the owner enters it, the other leaves it by a
    // plain join onto the same map, and the two no longer meet.
    Json::Value own = Cmd(game::CLI_JION_FU_BEN);
    own["bianHao"] = logins_[0].playerId;
    EXPECT_EQ(Ask(0, own), 0);
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_JION_MAP, &entered));
    EXPECT_EQ(JInt(entered, "fuBenId"), logins_[0].playerId);
    clients_[1].Send(Cmd(game::CLI_RPG_JION_MAP));
    Json::Value plain;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_JION_MAP, &plain));
    EXPECT_EQ(JInt(plain, "fuBenId"), 0);
    EXPECT_EQ(JInt(plain, "smallMap"), 3);
    Json::Value pk = Cmd(game::CLI_RPG_PK);
    pk["playerId"] = logins_[0].playerId;
    Json::Value refused;
    clients_[1].Send(pk);
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_PK, &refused));
    EXPECT_NE(JInt(refused, "result"), 0);

    Json::Value members;
    Ask(0, Cmd(game::CLI_FU_BEN_MEMBERS), &members);
    EXPECT_EQ(JString(JMember(members, "players")[0], "name"), "Bren");
    EXPECT_EQ(Ask(0, Cmd(game::CLI_DESTORY_FU_BEN)), 0);
    EXPECT_EQ(Ask(1, join), 1);
}

TEST_F(AdventurePlayersTest, AnArenaFoundOnTheMapIsJoinedAndFought) {
    Json::Value create = Cmd(game::CLI_RPG_CREATE_LEITAI);
    create["leiTai"]["gold"] = 500;
    create["leiTai"]["pkMode"] = 1;
    ASSERT_EQ(Ask(0, create), 0);
    // The server restarts; the owner's record keeps the arena.
    for (GameTestClient& c : clients_) c.Close();
    StopGame();
    game::ForgetArenas();
    StartGame();
    for (int i = 0; i < 2; ++i) SignInOnMap(i);
    Json::Value found;
    Ask(1, Cmd(game::CLI_RPG_SEARCH_LEITAI), &found);
    EXPECT_EQ(JInt(JMember(found, "leiTai"), "gold"), 500);
    Json::Value none;
    Ask(0, Cmd(game::CLI_RPG_SEARCH_LEITAI), &none);
    EXPECT_TRUE(JMember(none, "leiTai").isNull()) << "one's own arena is not found";
    ASSERT_EQ(Ask(1, Cmd(game::CLI_RPG_JION_LEITAI)), 0);
    Json::Value start;
    ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_PVP, &start));
    EXPECT_EQ(JInt(start, "playerId"), logins_[1].playerId);
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_PVP, &start));
    EXPECT_EQ(JInt(start, "playerId"), logins_[0].playerId);

    // Fought to the end, each striking the other's first pet in turn; the loser pays.
    int loserSide = -1;
    for (int turn = 0; turn < 200 && loserSide < 0; ++turn) {
        Json::Value ready;
        ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_ATTACK_REDAY, &ready)) << turn;
        const int side = JInt(ready, "pos") & 0xFF;
        // Side 0 is the one challenged (the owner, client 0), side 1 the joiner.
        const int striker = side == 0 ? 0 : 1;
        Json::Value attack = Cmd(game::CLI_RPG_ATTACK);
        attack["cardPos"].append(0);
        attack["targetPos"] = 0;
        clients_[striker].Send(attack);
        Json::Value report;
        ASSERT_TRUE(clients_[0].WaitFor(game::CLI_RPG_ATTACK, &report)) << turn;
        if (JInt(JMember(report, "result"), "targetHp") == 0) loserSide = 1 - side;
    }
    ASSERT_GE(loserSide, 0) << "the fight never ended";
    const int loser = loserSide == 0 ? 0 : 1, winner = 1 - loser;
    Json::Value result;
    ASSERT_TRUE(clients_[winner].WaitFor(game::CLI_RPG_ZHANDOU_RESULT, &result));
    EXPECT_EQ(JInt(result, "win"), 1);
    EXPECT_EQ(JInt(result, "gold"), 500);
    for (GameTestClient& c : clients_) c.Close();
    StopGame();
    CharacterRow row[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(world_->store().FindCharacter(logins_[i].playerId, &row[i]));
    EXPECT_EQ(JInt(row[winner].record, "Gold"), 100500);
    EXPECT_EQ(JInt(row[loser].record, "Gold"), 99500);
    EXPECT_FALSE(row[0].record.isMember("leiTai")) << "a joined arena is closed";
}

}  // namespace
}  // namespace vesk::world::testing
