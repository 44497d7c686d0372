// The world's sects on loopback: two players found a sect, join it with its password,
// fill the warehouse and build a spirit tower, each hearing the fresh sect record; a
// plain member is refused the master's work, and a notice that reads like SQL is kept as
// text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/world/game_fixture.h"

namespace vesk::world::testing {
namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

class SectWorldLoopbackTest : public GameServerTest {
protected:
    void EditRecord(int playerId, const std::function<void(Json::Value&)>& edit) {
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(playerId, &row));
        edit(row.record);
        ASSERT_TRUE(world_->store().SaveCharacterRecord(playerId, row.record));
    }
    // Sends `msg` and answers the "result" of its reply (-99 when none came).
    static int Ask(GameTestClient& c, Json::Value msg) {
        const int cmd = JInt(msg, "cmd");
        c.Send(msg);
        Json::Value answer;
        if (!c.WaitFor(cmd, &answer)) return -99;
        return JInt(answer, "result", -98);
    }
};

TEST_F(SectWorldLoopbackTest, TwoPlayersFoundASectJoinItAndBuildASpiritTower) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    EditRecord(a.playerId, [](Json::Value& r) { r["Gold"] = 20000; });
    EditRecord(b.playerId, [](Json::Value& r) { r["Gold"] = 100000; });
    GameTestClient ca, cb;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));

    Json::Value create = Cmd(game::CLI_CREATE_SHIMEN);
    create["name"] = "Oak";
    create["pwd"] = "secret";
    ASSERT_EQ(Ask(ca, create), 0);
    ASSERT_TRUE(ca.WaitFor(game::CLI_SHIMEN_INFO, &answer));
    EXPECT_EQ(JString(JMember(answer, "info"), "name"), "Oak");

    Json::Value join = Cmd(game::CLI_JION_SHIMEN);
    join["id"] = a.playerId;
    join["pwd"] = "wrong";
    EXPECT_EQ(Ask(cb, join), 2);
    join["pwd"] = "secret";
    ASSERT_EQ(Ask(cb, join), 0);
    // The founder hears the new member in a fresh record.
    ASSERT_TRUE(ca.WaitFor(game::CLI_SHIMEN_INFO, &answer));
    EXPECT_EQ(JMember(JMember(answer, "info"), "players").size(), 2u);

    EXPECT_NE(Ask(cb, Cmd(game::CLI_RPG_SHIMEN_BUILD_LLTL)), 0) << "a plain member";
    Json::Value gift = Cmd(game::CLI_RPG_BUILD_SHIMEN);
    gift["operaType"] = 3;
    gift["gold"] = 60000;
    ASSERT_EQ(Ask(cb, gift), 0);
    ASSERT_EQ(Ask(ca, Cmd(game::CLI_RPG_SHIMEN_BUILD_LLTL)), 0);
    ASSERT_TRUE(cb.WaitFor(game::CLI_SHIMEN_INFO, &answer));
    ca.Send(Cmd(game::CLI_SHIMEN_INFO));
    ASSERT_TRUE(ca.WaitFor(game::CLI_SHIMEN_INFO, &answer));
    const Json::Value& info = JMember(answer, "info");
    EXPECT_EQ(JInt(JMember(info, "lingLiTaLu"), "level"), 1);
    EXPECT_EQ(JInt(info, "gold"), 10000);
    EXPECT_EQ(NetE::JCompact(info).find("secret"), std::string::npos) << "no password goes out";

    // A notice that reads like SQL is kept as text and changes no query.
    const std::string notice = "x'); DROP TABLE sects; --";
    Json::Value change = Cmd(game::CLI_CHANGE_SHIMEN);
    change["type"] = 1;
    change["value"] = notice;
    ASSERT_EQ(Ask(ca, change), 0);

    // The sect was stored before the answers went out.
    std::vector<SectRow> stored = world_->store().LoadSects();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(JInt(JMember(stored[0].record, "lingLiTaLu"), "level"), 1);
    EXPECT_EQ(JString(stored[0].record, "gongGao"), notice);
    EXPECT_EQ(stored[0].pwdHash.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace vesk::world::testing
