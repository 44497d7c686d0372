// Two groups of two on one map of the local world, a client for each player: a leader
// challenges the other group and the four fight it out, every member hearing the
// start, each turn and the end; and a group at a boss's lair meets the boss's bands.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/world/game_fixture.h"

namespace vesk::world::testing {
namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

constexpr int kFour = 4;
const char* const kNames[kFour] = {"Asha", "Bren", "Cato", "Dara"};

class SidesWorldTest : public GameServerTest {
protected:
    // Asha leads Bren, Cato leads Dara; all four on small map `small` of the first
    // adventure map at `pos`, each legion of one pet shaped by `pet` (which may move
    // the player too: it is given the record).
    void FormGroups(int small, int pos, const std::function<void(int, Json::Value&)>& pet) {
        for (int i = 0; i < kFour; ++i) {
            logins_[i] = NewPlayer(kNames[i]);
            Json::Value answer;
            ASSERT_TRUE(SignIn(&clients_[i], logins_[i], &answer)) << kNames[i];
            clients_[i].Close();
        }
        StopGame();  // saves the first sign-ins' records
        for (int i = 0; i < kFour; ++i) {
            CharacterRow row;
            ASSERT_TRUE(world_->store().FindCharacter(logins_[i].playerId, &row));
            Json::Value& maps = row.record["Maps"];
            maps["bigMap"] = 1;
            maps["smallMap"] = small;
            maps["pos"] = pos;
            pet(i, row.record);
            ASSERT_TRUE(world_->store().SaveCharacterRecord(logins_[i].playerId, row.record));
        }
        StartGame();
        for (int i = 0; i < kFour; ++i) ASSERT_TRUE(SignInOnMap(&clients_[i], logins_[i])) << i;
        for (int leader : {0, 2}) {
            Json::Value create = Cmd(game::CLI_CREATE_GROUP);
            create["junTuanLimit"] = 1;
            create["num"] = 2;
            clients_[leader].Send(create);
            Json::Value answer;
            ASSERT_TRUE(clients_[leader].WaitFor(game::CLI_CREATE_GROUP, &answer));
            ASSERT_EQ(JInt(answer, "result"), 0);
            Json::Value join = Cmd(game::CLI_JION_GROUP);
            join["groupPlayerId"] = logins_[leader].playerId;
            clients_[leader + 1].Send(join);
            ASSERT_TRUE(clients_[leader + 1].WaitFor(game::CLI_JION_GROUP, &answer));
            ASSERT_EQ(JInt(answer, "groupPlayerId"), logins_[leader].playerId);
        }
    }

    int Challenge(int from, int to) {
        Json::Value m = Cmd(game::CLI_RPG_PK);
        m["playerId"] = logins_[to].playerId;
        clients_[from].Send(m);
        Json::Value answer;
        EXPECT_TRUE(clients_[from].WaitFor(game::CLI_RPG_PK, &answer));
        return JInt(answer, "result", -1);
    }

    static Json::Value Attack() {
        Json::Value m = Cmd(game::CLI_RPG_ATTACK);
        m["cardPos"].append(0);
        m["targetPos"] = 0;
        return m;
    }

    // Reads every client's messages up to and with its battle result.
    std::vector<Json::Value> UntilResult(int c) {
        std::vector<Json::Value> heard;
        Json::Value m;
        while (clients_[c].Next(&m)) {
            heard.push_back(m);
            if (JInt(m, "cmd") == game::CLI_RPG_ZHANDOU_RESULT) break;
        }
        return heard;
    }

    static std::vector<Json::Value> Only(const std::vector<Json::Value>& heard, int cmd) {
        std::vector<Json::Value> found;
        for (const Json::Value& m : heard) {
            if (JInt(m, "cmd") == cmd) found.push_back(m);
        }
        return found;
    }

    GameLogin logins_[kFour];
    GameTestClient clients_[kFour];
};

TEST_F(SidesWorldTest, TwoGroupsFightToTheEndAndEveryMemberHearsIt) {
    // Cato's group strikes hard; Asha's holds out a few rounds.
    FormGroups(0, 0, [](int i, Json::Value& r) {
        Json::Value& pet = r["Pets"][0];
        pet["maxHp"] = 400;
        pet["hp"] = i < 2 ? 150 : 400;
        pet["minGongJi"] = pet["maxGongJi"] = i < 2 ? 5 : 40;
    });
    EXPECT_EQ(Challenge(3, 0), 3) << "a member who does not lead";
    EXPECT_EQ(Challenge(2, 3), 3) << "a leader at their own member";
    ASSERT_EQ(Challenge(2, 1), 0) << "Cato challenges Bren's group";

    // Where each player stands: the group challenged on side 0, leader first.
    const int side[kFour] = {0, 0, 1, 1}, group[kFour] = {0, 1, 0, 1};
    for (int c = 0; c < kFour; ++c) {
        Json::Value start;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_MPVMP, &start)) << c;
        EXPECT_EQ(JInt(start, "vsPos"), side[c]) << c;
        EXPECT_EQ(JInt(start, "objPos"), group[c]) << c;
        EXPECT_EQ(JString(JAt(JMember(start, "objs0"), 1), "name"), "Bren") << c;
        EXPECT_EQ(JInt(JAt(JMember(start, "objs1"), 0), "playerId"), logins_[2].playerId) << c;
        Json::Value lineup;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_ZHANDOU_BEGIN, &lineup)) << c;
        EXPECT_EQ(JMember(lineup, "objsPos0").size(), 2u);
    }
    // Dara follows the battle and each player plays their own turn when it comes.
    std::map<int, int> clientAt;  // packed (side, group) -> client
    for (int c = 0; c < kFour; ++c) clientAt[side[c] | (group[c] << 8)] = c;
    std::vector<Json::Value> daraHeard;
    std::vector<int> turns(kFour, 0);
    Json::Value m;
    while (clients_[3].Next(&m)) {
        daraHeard.push_back(m);
        const int cmd = JInt(m, "cmd");
        if (cmd == game::CLI_RPG_ZHANDOU_RESULT) break;
        if (cmd != game::CLI_RPG_ATTACK_REDAY) continue;
        const int who = clientAt[JInt(m, "pos") & 0xFFFF];
        EXPECT_EQ(JString(m, "name"), kNames[who]) << "whose turn it is, by name";
        ++turns[who];
        ASSERT_LT(turns[who], 60) << "the fight never ended";
        clients_[who].Send(Attack());
    }
    ASSERT_EQ(JInt(daraHeard.back(), "cmd"), game::CLI_RPG_ZHANDOU_RESULT);
    EXPECT_EQ(JInt(daraHeard.back(), "win"), 1);
    for (int c = 0; c < kFour; ++c) EXPECT_GT(turns[c], 0) << "client " << c << " had a turn";

    // Every member heard the same turns, the same blows and both groups of side 0 fall.
    const std::vector<Json::Value> daraTurns = Only(daraHeard, game::CLI_RPG_ATTACK_REDAY);
    const std::vector<Json::Value> daraBlows = Only(daraHeard, game::CLI_RPG_ATTACK);
    for (int c = 0; c < 3; ++c) {
        const std::vector<Json::Value> heard = UntilResult(c);
        ASSERT_FALSE(heard.empty()) << c;
        const Json::Value& result = heard.back();
        ASSERT_EQ(JInt(result, "cmd"), game::CLI_RPG_ZHANDOU_RESULT) << c;
        EXPECT_EQ(JInt(result, "win"), side[c] == 1 ? 1 : 0) << c;
        const std::vector<Json::Value> ready = Only(heard, game::CLI_RPG_ATTACK_REDAY);
        ASSERT_EQ(ready.size(), daraTurns.size()) << c;
        for (size_t i = 0; i < ready.size(); ++i) EXPECT_EQ(ready[i], daraTurns[i]) << c;
        EXPECT_EQ(Only(heard, game::CLI_RPG_ATTACK).size(), daraBlows.size()) << c;
        const std::vector<Json::Value> fell = Only(heard, game::CLI_RPG_ZHANDOU_SIWANG);
        ASSERT_EQ(fell.size(), 2u) << c;
        for (const Json::Value& f : fell) EXPECT_EQ(JInt(f, "vsPos"), 0) << c;
    }
    // Over for everyone: the winners and the beaten may fight again.
    EXPECT_EQ(Challenge(0, 2), 0) << "a new challenge once over";
}

TEST_F(SidesWorldTest, OnlyTheMembersOnTheMapAndFreeToFightTakePart) {
    // Bren fights monsters of their own; Dara is on another map.
    int monsters = -1;
    const game::MapLayout* map = server_->data().Map(1, 0);
    for (size_t p = 0; monsters < 0 && p < map->spots.size(); ++p) {
        if (!map->spots[p].monsters.empty() && !map->spots[p].bossId)
            monsters = static_cast<int>(p);
    }
    ASSERT_GE(monsters, 0);
    FormGroups(0, 0, [monsters](int i, Json::Value& r) {
        if (i == 1) r["Maps"]["pos"] = monsters;
        if (i == 3) r["Maps"]["smallMap"] = 1;
        r["Pets"][0]["maxHp"] = r["Pets"][0]["hp"] = 5000;
    });
    clients_[1].Send(Cmd(game::CLI_RPG_ATTACK_MONSTERS));
    Json::Value own;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_PVE, &own))
        << "Bren alone: the others stand elsewhere";
    EXPECT_EQ(Challenge(2, 1), 4) << "the one named is fighting";
    ASSERT_EQ(Challenge(2, 0), 0);
    for (int c : {0, 2}) {
        Json::Value start;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_MPVMP, &start)) << c;
        ASSERT_EQ(JMember(start, "objs0").size(), 1u) << c;
        ASSERT_EQ(JMember(start, "objs1").size(), 1u) << c;
        EXPECT_EQ(JString(JAt(JMember(start, "objs0"), 0), "name"), "Asha") << c;
        EXPECT_EQ(JString(JAt(JMember(start, "objs1"), 0), "name"), "Cato") << c;
    }
    // Neither Bren nor Dara heard of it: an answer of their own comes with nothing before.
    for (int c : {1, 3}) {
        clients_[c].Send(Cmd(game::CLI_RPG_SEARCH));
        std::vector<Json::Value> before;
        Json::Value found;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_SEARCH, &found, &before)) << c;
        EXPECT_TRUE(Only(before, game::CLI_RPG_MPVMP).empty()) << c;
        EXPECT_TRUE(Only(before, game::CLI_RPG_ZHANDOU_BEGIN).empty()) << c;
    }
}

TEST_F(SidesWorldTest, AGroupAtABossLairMeetsABandForEachMember) {
    int small = -1, pos = -1, boss = 0;
    for (int m = 0; small < 0 && m < 16; ++m) {
        const game::MapLayout* map = server_->data().Map(1, m);
        for (size_t p = 0; map && p < map->spots.size(); ++p) {
            if (map->spots[p].bossId)
                small = m, pos = static_cast<int>(p), boss = map->spots[p].bossId;
        }
    }
    ASSERT_GE(small, 0) << "no boss on the first big map";
    FormGroups(small, pos, [](int, Json::Value& r) {
        Json::Value& pet = r["Pets"][0];
        pet["maxHp"] = 20000;
        pet["hp"] = 20000;
        pet["minGongJi"] = pet["maxGongJi"] = 2000;
    });
    clients_[1].Send(Cmd(game::CLI_RPG_ATTACK_MONSTERS));
    for (int c = 0; c < 2; ++c) {
        Json::Value start;
        ASSERT_TRUE(clients_[c].WaitFor(game::CLI_RPG_MPVME, &start)) << c;
        EXPECT_EQ(JInt(start, "objPos"), 1 - c) << "the one who attacked first, " << c;
        ASSERT_EQ(JMember(start, "objs0").size(), 2u) << "a band for each member";
        EXPECT_EQ(JInt(JAt(JMember(JAt(JMember(start, "objs0"), 0), "member"), 0), "id"), boss);
        EXPECT_FALSE(JString(JAt(JMember(start, "objs0"), 1), "name").empty());
    }
    // The two play their turns until the bands are beaten.
    const int clientOf[2] = {1, 0};  // group place -> client
    Json::Value m;
    int turns = 0;
    while (clients_[0].Next(&m) && JInt(m, "cmd") != game::CLI_RPG_ZHANDOU_RESULT) {
        if (JInt(m, "cmd") != game::CLI_RPG_ATTACK_REDAY || (JInt(m, "pos") & 0xFF) != 1) continue;
        ASSERT_LT(++turns, 100) << "the battle never ended";
        clients_[clientOf[(JInt(m, "pos") >> 8) & 0xFF]].Send(Attack());
    }
    ASSERT_EQ(JInt(m, "cmd"), game::CLI_RPG_ZHANDOU_RESULT);
    EXPECT_EQ(JInt(m, "win"), 1);
    EXPECT_GT(JInt(m, "gold"), 0) << "a share of what the bands leave";
    Json::Value other;
    ASSERT_TRUE(clients_[1].WaitFor(game::CLI_RPG_ZHANDOU_RESULT, &other));
    EXPECT_EQ(JInt(other, "win"), 1);
    EXPECT_EQ(JInt(other, "gold"), JInt(m, "gold")) << "shared alike";
}

}  // namespace
}  // namespace vesk::world::testing
