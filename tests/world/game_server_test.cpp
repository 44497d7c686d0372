// The game server's connection: authentication against the account service's
// signature, heartbeats, dropping silent and garbage-sending clients, chat relays.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/world/game_fixture.h"

namespace vesk::world::testing {
namespace {

using game::CGameServer;
using game::CChatLimit;
using NetE::JInt;
using NetE::JString;

TEST_F(GameServerTest, AcceptsTheSignatureOfTheAccountServiceAndGivesANewRoleItsPet) {
    GameLogin login = NewPlayer("Hero");
    GameTestClient client;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&client, login, &answer)) << NetE::JCompact(answer);
    EXPECT_GT(JInt(answer, "petid"), 0) << "a new role gets its first pet";
    EXPECT_EQ(JInt(answer, "reconnect"), 0);
    EXPECT_TRUE(NetE::JHas(answer, "shengDouShi"));
    EXPECT_EQ(online_.load(), 1);
    // The server's own values of the record follow the answer.
    for (int cmd : {game::CLI_GOLD_UPDATE, game::CLI_KROCOIN_UPDATE, game::CLI_PLAYER_UPDATE,
                    game::CLI_RPG_UPDATE_PETS}) {
        Json::Value update;
        EXPECT_TRUE(client.WaitFor(cmd, &update)) << cmd;
    }

    // The pet reaches the store with the next round of saves, so the account service
    // hands it out from then on.
    Advance(CGameServer::kSaveEveryMs);
    CharacterRow row;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(world_->store().FindCharacter(login.playerId, &row));
        if (JInt(NetE::JAt(NetE::JMember(row.record, "Pets"), 0), "petid") > 0) break;
        ::usleep(2000);  // the saver thread writes it
    }
    EXPECT_EQ(JInt(NetE::JAt(NetE::JMember(row.record, "Pets"), 0), "petid"),
              JInt(answer, "petid"));

    // A reconnection of the same role after silence: accepted, marked, no second pet.
    GameTestClient again;
    Json::Value m = AuthMessage(login);
    m["reconnect"] = 1;
    ASSERT_TRUE(again.Connect(address_, server_->port()));
    again.Send(m);
    ASSERT_TRUE(again.WaitFor(game::CLI_AUTH, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    EXPECT_EQ(JInt(answer, "reconnect"), 1);
    EXPECT_EQ(JInt(answer, "petid"), 0);
    EXPECT_TRUE(client.ClosedByServer()) << "the new log-in replaces the old connection";
    EXPECT_EQ(online_.load(), 1);
}

TEST_F(GameServerTest, AnswersTheDailySignInOnceADayFromItsLevelOn) {
    static const struct {
        const char* name;
        const char* role;
        int lev;
        int first;  // "resule" of the first sign-in of the day
    } kCases[] = {{"below the level", "Low", 1, 1}, {"at the level", "High", 5, 0}};
    for (const auto& c : kCases) {
        GameLogin login = NewPlayer(c.role);
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(login.playerId, &row)) << c.name;
        row.record["Lev"] = c.lev;
        ASSERT_TRUE(world_->store().SaveCharacterRecord(login.playerId, row.record)) << c.name;
        GameTestClient client;
        Json::Value answer;
        ASSERT_TRUE(SignIn(&client, login, &answer)) << c.name << NetE::JCompact(answer);
        Json::Value ask;
        ask["cmd"] = 4186;
        client.Send(ask);
        ASSERT_TRUE(client.WaitFor(4186, &answer)) << c.name;
        EXPECT_EQ(JInt(answer, "resule"), c.first) << c.name << NetE::JCompact(answer);
        EXPECT_EQ(JInt(answer, "ddq") > 0, c.first == 0) << c.name;
        client.Send(ask);
        ASSERT_TRUE(client.WaitFor(4186, &answer)) << c.name;
        EXPECT_EQ(JInt(answer, "resule"), 1) << c.name << ": once a day";
    }
}

TEST_F(GameServerTest, RefusesAForgedOrMisusedSignatureAndCloses) {
    GameLogin login = NewPlayer("Hero");
    GameLogin other = NewPlayer("Rival");
    static const struct {
        const char* name;
        const char* field;
        int change;  // 0: the text below replaces "sign"
        const char* sign;
    } kCases[] = {
        {"forged signature", nullptr, 0, "00ff00ff"},
        {"another account's signature", "accountId", 1, nullptr},
        {"another time", "time", 1, nullptr},
        {"another account's role", "playerId", 2, nullptr},
        {"signature missing", "sign", 3, nullptr},
    };
    for (const auto& c : kCases) {
        Json::Value m = AuthMessage(login);
        if (c.sign) m["sign"] = c.sign;
        if (c.change == 1) m[c.field] = m[c.field].asInt64() + 1;
        if (c.change == 2) m["playerId"] = other.playerId;
        if (c.change == 3) m.removeMember("sign");
        GameTestClient client;
        ASSERT_TRUE(client.Connect(address_, server_->port())) << c.name;
        client.Send(m);
        Json::Value answer;
        ASSERT_TRUE(client.WaitFor(game::CLI_AUTH, &answer)) << c.name;
        EXPECT_NE(JInt(answer, "result"), 0) << c.name;
        // Nothing else is served on a refused connection, and it is closed soon after.
        client.Send(Cmd(game::CLI_RPG_JION_MAP));
        Advance(1000);
        EXPECT_TRUE(client.ClosedByServer()) << c.name;
    }
    EXPECT_EQ(online_.load(), 0);
}

TEST_F(GameServerTest, SendsHeartbeatsAndDropsAClientThatStopsAnswering) {
    GameLogin login = NewPlayer("Hero");
    GameTestClient answering, silent;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&answering, login, &answer));
    ASSERT_TRUE(silent.Connect(address_, server_->port()));  // never authenticates either
    // The silent connection's time starts when the server takes it: wait for that before
    // the clock moves, or a slow machine starts it a beat late.
    for (int i = 0; i < 2500 && server_->SessionCount() < 2; ++i) ::usleep(2000);
    ASSERT_EQ(server_->SessionCount(), 2);

    for (int beat = 0; beat < 8; ++beat) {
        Advance(CGameServer::kHeartbeatMs);
        Json::Value hb;
        ASSERT_TRUE(answering.WaitFor(game::kHeartbeat, &hb)) << "beat " << beat;
        EXPECT_EQ(NetE::JUInt(hb, "sendTime"), EGetTickCount());
        Json::Value reply = Cmd(game::kHeartbeat);
        reply["sendTime"] = hb["sendTime"];
        reply["localDiffTime"] = 0;
        ASSERT_TRUE(answering.Send(reply));
        // The answer must have arrived before the clock moves on.
        for (int i = 0; i < 2500 && server_->stats().heartbeatsAnswered.load() <= uint64_t(beat);
             ++i)
            ::usleep(2000);
    }
    // 40 s have passed: the silent client is gone, the answering one is still served.
    EXPECT_TRUE(silent.ClosedByServer());
    EXPECT_GE(server_->stats().heartbeatsAnswered.load(), 8u);
    answering.Send(Cmd(game::CLI_READ_TREASURE));
    ASSERT_TRUE(answering.WaitFor(game::CLI_READ_TREASURE, &answer));
    EXPECT_EQ(server_->SessionCount(), 1);
}

TEST_F(GameServerTest, DropsAClientThatSendsGarbage) {
    GameLogin login = NewPlayer("Hero");
    // Each case: what the signed-in client sends next.
    static const struct {
        const char* name;
        bool raw;          // bytes sent as they stand, not as a frame
        const char* text;  // the frame's record text, or the raw bytes
        bool authed;
    } kCases[] = {
        {"bytes that are no frame", true, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", true},
        {"a record that is not JSON", false, "{\"cmd\": 4104, ", true},
        {"a message without a command", false, "{\"mess\": \"hi\"}", true},
        {"a command given as text", false, "{\"cmd\": \"4104\"}", true},
        {"an array for a message", false, "[1, 2, 3]", true},
        {"a command before authentication", false, "{\"cmd\": 16385}", false},
    };
    for (const auto& c : kCases) {
        GameTestClient client;
        Json::Value answer;
        if (c.authed) {
            ASSERT_TRUE(SignIn(&client, login, &answer)) << c.name;
        } else {
            ASSERT_TRUE(client.Connect(address_, server_->port())) << c.name;
        }
        const uint64_t before = server_->stats().dropped.load();
        ASSERT_TRUE(client.SendRaw(c.raw ? std::string(c.text) : client.Frame(c.text))) << c.name;
        EXPECT_TRUE(client.ClosedByServer()) << c.name;
        EXPECT_EQ(server_->stats().dropped.load(), before + 1) << c.name;
    }
}

TEST_F(GameServerTest, DropsAConnectionWhoseFrameHeaderAnnounces0x7FFFFFFFBytes) {
    GameTestClient client;
    ASSERT_TRUE(client.Connect(address_, server_->port()));
    const uint64_t before = server_->stats().dropped.load();
    // Head 0xEE22 and size 0x7FFFFFFF, enciphered as the client's first bytes, then
    // the first slice of the 2 GiB it announces; no log-in is needed to be refused.
    NetE::FrameCodec codec;
    codec.Key(NetE::CipherOrder::kClient);
    std::string bytes = std::string("\x22\xEE\xFF\xFF\xFF\x7F", 6) + std::string(65536, '\x41');
    codec.send.convert(bytes.data(), static_cast<int>(bytes.size()), bytes.data());
    client.SendRaw(bytes);
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_GE(server_->stats().dropped.load(), before + 1);
    // The world still serves: a player signs in and is answered.
    GameLogin login = NewPlayer("Hero");
    GameTestClient player;
    Json::Value answer;
    EXPECT_TRUE(SignIn(&player, login, &answer));
}

TEST_F(GameServerTest, RelaysPublicPrivateAndMapChatBetweenPlayers) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    GameTestClient ca, cb;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));

    Json::Value m = Cmd(game::CLI_CHAT_PUBLIC);
    m["mess"] = "hello all";
    ca.Send(m);
    for (GameTestClient* c : {&ca, &cb}) {
        ASSERT_TRUE(c->WaitFor(game::CLI_CHAT_PUBLIC, &answer));
        EXPECT_EQ(JString(answer, "mess"), "hello all");
        EXPECT_EQ(JString(answer, "name"), "Anna");
        EXPECT_EQ(JInt(answer, "playerId"), a.playerId);
        EXPECT_TRUE(NetE::JHas(answer, "count"));
    }

    m = Cmd(game::CLI_CHAT_PRIVATE);
    m["mess"] = "just you";
    m["playerId"] = b.playerId;
    ca.Send(m);
    ASSERT_TRUE(cb.WaitFor(game::CLI_CHAT_PRIVATE, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    EXPECT_EQ(JString(answer, "name"), "Anna");
    EXPECT_EQ(JString(answer, "toName"), "Bert");
    EXPECT_EQ(JInt(answer, "playerId"), a.playerId) << "the recipient answers the sender";
    ASSERT_TRUE(ca.WaitFor(game::CLI_CHAT_PRIVATE, &answer)) << "the sender gets its copy";
    EXPECT_EQ(JString(answer, "mess"), "just you");
    EXPECT_EQ(JInt(answer, "playerId"), b.playerId);

    m["playerId"] = 999999;
    Advance(3000);  // the pause the client keeps between private lines
    ca.Send(m);
    ASSERT_TRUE(ca.WaitFor(game::CLI_CHAT_PRIVATE, &answer));
    EXPECT_EQ(JInt(answer, "result"), 1) << "offline";

    // Map chat reaches the players on the same map only.
    m = Cmd(game::CLI_RPG_MAP_CHAT);
    m["mess"] = "anyone here?";
    ca.Send(m);  // not on a map yet: nothing
    ca.Send(Cmd(game::CLI_RPG_JION_MAP));
    cb.Send(Cmd(game::CLI_RPG_JION_MAP));
    ASSERT_TRUE(ca.WaitFor(game::CLI_RPG_JION_MAP, &answer));
    ASSERT_TRUE(cb.WaitFor(game::CLI_RPG_JION_MAP, &answer));
    ca.Send(m);
    ASSERT_TRUE(cb.WaitFor(game::CLI_RPG_MAP_CHAT, &answer));
    EXPECT_EQ(JString(answer, "mess"), "anyone here?");
    EXPECT_EQ(JInt(answer, "playerId"), a.playerId);

    // Too long a line is not relayed; the next one is.
    m = Cmd(game::CLI_CHAT_PUBLIC);
    m["mess"] = std::string(CGameServer::kChatMax + 1, 'x');
    Advance(3000);
    ca.Send(m);
    m["mess"] = "short";
    ca.Send(m);
    ASSERT_TRUE(cb.WaitFor(game::CLI_CHAT_PUBLIC, &answer));
    EXPECT_EQ(JString(answer, "mess"), "short");
}

TEST_F(GameServerTest, KeepsTheChatPauseAndARateOfLinesPerPlayerWhateverTheClientSends) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    GameTestClient ca, cb;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    auto say = [&](const std::string& text) {
        Json::Value m = Cmd(game::CLI_CHAT_PUBLIC);
        m["mess"] = text;
        ca.Send(m);
    };
    // A flood of public lines without the pause: only the first is relayed.
    for (int i = 0; i < 200; ++i) say("flood " + std::to_string(i));
    // An answered request behind the flood: the server has read every line of it.
    ca.Send(Cmd(game::CLI_READ_TREASURE));
    ASSERT_TRUE(ca.WaitFor(game::CLI_READ_TREASURE, &answer));
    Advance(CChatLimit::kPauseMs);
    say("after the pause");
    std::vector<std::string> heard;
    while (cb.WaitFor(game::CLI_CHAT_PUBLIC, &answer, nullptr, 500))
        heard.push_back(JString(answer, "mess"));
    EXPECT_EQ(heard, (std::vector<std::string>{"flood 0", "after the pause"}));
    // Map chat has no pause, but the rate holds: kLinesPerWindow lines in the window
    // (the two public ones count), then nothing until the window has moved on.
    ca.Send(Cmd(game::CLI_RPG_JION_MAP));
    cb.Send(Cmd(game::CLI_RPG_JION_MAP));
    ASSERT_TRUE(ca.WaitFor(game::CLI_RPG_JION_MAP, &answer));
    ASSERT_TRUE(cb.WaitFor(game::CLI_RPG_JION_MAP, &answer));
    for (int i = 0; i < 50; ++i) {
        Json::Value m = Cmd(game::CLI_RPG_MAP_CHAT);
        m["mess"] = "map " + std::to_string(i);
        ca.Send(m);
    }
    ca.Send(Cmd(game::CLI_READ_TREASURE));
    ASSERT_TRUE(ca.WaitFor(game::CLI_READ_TREASURE, &answer));
    int mapLines = 0;
    while (cb.WaitFor(game::CLI_RPG_MAP_CHAT, &answer, nullptr, 500)) ++mapLines;
    EXPECT_EQ(mapLines, CChatLimit::kLinesPerWindow - 2);
    Advance(CChatLimit::kWindowMs);
    Json::Value m = Cmd(game::CLI_RPG_MAP_CHAT);
    m["mess"] = "later";
    ca.Send(m);
    ASSERT_TRUE(cb.WaitFor(game::CLI_RPG_MAP_CHAT, &answer));
    EXPECT_EQ(JString(answer, "mess"), "later");
}

}  // namespace
}  // namespace vesk::world::testing
