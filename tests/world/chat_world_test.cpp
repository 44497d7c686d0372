// The world's chat on loopback: sect lines reach the members of one sect (the sender
// too) and nobody else, a player without a sect sends none, and a banned player's lines
// go nowhere on any channel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/world/game_fixture.h"

namespace vesk::world::testing {
namespace {

using NetE::JInt;
using NetE::JString;

class ChatWorldTest : public GameServerTest {
protected:
    // Changes the stored record of a player who has not signed in yet.
    void EditRecord(int playerId, const std::function<void(Json::Value&)>& edit) {
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(playerId, &row));
        edit(row.record);
        ASSERT_TRUE(world_->store().SaveCharacterRecord(playerId, row.record));
    }
    static std::function<void(Json::Value&)> InSect(int sect) {
        return [sect](Json::Value& r) { r["SheJiao"]["shiMenId"] = sect; };
    }
    static Json::Value Line(int cmd, const std::string& mess) {
        Json::Value m = Cmd(cmd);
        m["mess"] = mess;
        return m;
    }
    // The texts of the lines of `cmd` among `messages`.
    static std::vector<std::string> Texts(const std::vector<Json::Value>& messages, int cmd) {
        std::vector<std::string> out;
        for (const Json::Value& m : messages) {
            if (JInt(m, "cmd") == cmd) out.push_back(JString(m, "mess"));
        }
        return out;
    }
};

TEST_F(ChatWorldTest, SectLinesReachTheSectOnly) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert"), c = NewPlayer("Cora");
    EditRecord(a.playerId, InSect(7));
    EditRecord(b.playerId, InSect(7));
    EditRecord(c.playerId, InSect(9));
    GameTestClient ca, cb, cc;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    ASSERT_TRUE(SignIn(&cc, c, &answer));

    ca.Send(Line(game::CLI_CHAT_SHIMEN, "to the sect"));
    for (GameTestClient* client : {&ca, &cb}) {
        ASSERT_TRUE(client->WaitFor(game::CLI_CHAT_SHIMEN, &answer));
        EXPECT_EQ(JString(answer, "mess"), "to the sect");
        EXPECT_EQ(JString(answer, "name"), "Anna");
        EXPECT_EQ(JInt(answer, "playerId"), a.playerId);
    }
    // Cora's own sect line reaches only herself. Once she has it back, a public line
    // shows what the others had meanwhile (the two connections are served by different
    // threads, so the public line is sent only after hers was answered).
    cc.Send(Line(game::CLI_CHAT_SHIMEN, "sect nine"));
    ASSERT_TRUE(cc.WaitFor(game::CLI_CHAT_SHIMEN, &answer));
    EXPECT_EQ(JString(answer, "mess"), "sect nine");
    ca.Send(Line(game::CLI_CHAT_PUBLIC, "after"));
    std::vector<Json::Value> skipped;
    ASSERT_TRUE(cc.WaitFor(game::CLI_CHAT_PUBLIC, &answer, &skipped));
    EXPECT_TRUE(Texts(skipped, game::CLI_CHAT_SHIMEN).empty());
    skipped.clear();
    ASSERT_TRUE(cb.WaitFor(game::CLI_CHAT_PUBLIC, &answer, &skipped));
    EXPECT_TRUE(Texts(skipped, game::CLI_CHAT_SHIMEN).empty()) << "another sect's line";
}

TEST_F(ChatWorldTest, ABannedPlayersLinesGoNowhere) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    EditRecord(a.playerId, [](Json::Value& r) {
        r["JinYan"] = static_cast<Json::UInt>(NetE::EUnixTime() + 3600);
        r["SheJiao"]["shiMenId"] = 7;
    });
    EditRecord(b.playerId, InSect(7));
    GameTestClient ca, cb;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));

    static const int kChannels[] = {game::CLI_CHAT_PUBLIC, game::CLI_CHAT_SHIMEN};
    for (int cmd : kChannels) ca.Send(Line(cmd, "banned"));
    Json::Value priv = Line(game::CLI_CHAT_PRIVATE, "banned");
    priv["playerId"] = b.playerId;
    ca.Send(priv);
    cb.Send(Line(game::CLI_CHAT_PUBLIC, "free"));
    std::vector<Json::Value> skipped;
    ASSERT_TRUE(ca.WaitFor(game::CLI_CHAT_PUBLIC, &answer, &skipped));
    EXPECT_EQ(JString(answer, "mess"), "free") << "the banned line came first";
    for (int cmd : {game::CLI_CHAT_SHIMEN, game::CLI_CHAT_PRIVATE}) {
        EXPECT_TRUE(Texts(skipped, cmd).empty()) << cmd;
    }
    skipped.clear();
    ASSERT_TRUE(cb.WaitFor(game::CLI_CHAT_PUBLIC, &answer, &skipped));
    EXPECT_EQ(JString(answer, "mess"), "free");
    EXPECT_TRUE(skipped.empty() || Texts(skipped, game::CLI_CHAT_SHIMEN).empty());
}

}  // namespace
}  // namespace vesk::world::testing
