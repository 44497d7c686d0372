// The map panel against the local world's game server: a player joins a map, walks it
// by slides until monsters stand in the way, fights them with cards and targets to the
// end while every attack is heard, and leaves the map with Back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "data/format.h"
#include "net/clock.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"
#include "tests/support/game_world.h"
#include "tests/world/game_test_client.h"
#include "world/account_service.h"
#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;

// The map host over a real connection to the world's game server.
class WorldMapHost : public FakeMapHost {
public:
    int SendJson(Json::Value& msg) override {
        FakeMapHost::SendJson(msg);
        client.Send(msg);
        return 1;
    }
    // The pets' update, which no game-layer handler takes yet; true when `msg` was it.
    bool TakeRecord(const Json::Value& msg) {
        if (JInt(msg, "cmd") != 16389) return false;
        player.Pets = NetE::JMember(msg, "pets");
        return true;
    }
    vesk::world::testing::GameTestClient client;
};

class MapsWorldTest : public ::testing::Test {
protected:
    MapsWorldTest() : game((UseLoopbackHosts(), MapTest::Files())) {}

    void SetUp() override {
        CMapInfo::Reset();
        CRpgSound::Reset();
        host.res.Init();
        host.player.SetRes(&host.res);
        CMapsUI::s_nEmptySpots = 0;
        MapTest::StandAlone();

        std::string error;
        ASSERT_TRUE(play.Start(&error)) << error;

        // A role on the valley's first map, signed in as the log-in would.
        Json::Value record = vesk::world::CAccountService::NewCharacterRecord();
        record["Maps"]["bigMap"] = 1;
        record["Maps"]["smallMap"] = 0;
        record["Maps"]["pos"] = 0;
        const int id = play.SignIn(&host.client, "walker", "Walker", record);
        ASSERT_GT(id, 0);
        host.player.UserID = id;
    }

    void TearDown() override {
        while (GM != nullptr && GM->GetUICount() > 0) GM->PopUI();
        host.client.Close();
        play.Stop();
        CMapsUI::s_nEmptySpots = 0;
    }

    // Takes the next server message (waiting a bounded time) and hands it on as the
    // dispatcher does; false when none came.
    bool Pump(Json::Value* out = nullptr, int ms = 5000) {
        Json::Value msg;
        if (!host.client.Next(&msg, ms)) return false;
        if (out != nullptr) *out = msg;
        if (host.TakeRecord(msg)) return true;
        GM->PushPack(msg);
        GM->AnalyPacket();
        return true;
    }
    // Pumps until a message with `cmd` was handled.
    bool PumpUntil(int cmd, Json::Value* out = nullptr) {
        Json::Value msg;
        for (int i = 0; i < 200; ++i) {
            if (!Pump(&msg)) return false;
            if (JInt(msg, "cmd") == cmd) {
                if (out != nullptr) *out = msg;
                return true;
            }
        }
        return false;
    }
    void Step(uint64_t ms) {
        game.AdvanceMs(ms);
        play.server().Tick();
    }
    CMapsUI* Maps() { return dynamic_cast<CMapsUI*>(game.Top()); }

    HeadlessGame game;
    WorldMapHost host;
    vesk::testing::GameWorld play;
};

TEST_F(MapsWorldTest, WalksTheMapMeetsMonstersAndWinsHearingEveryAttack) {
    for (int type : {2, 19, 16}) game.PushMenu("aisetupcmd.json", type);
    GM->Map().JoinMap();
    ASSERT_TRUE(PumpUntil(mc::CLI_RPG_JION_MAP));
    ASSERT_NE(Maps(), nullptr);
    EXPECT_EQ(game.SpokenTexts().back(), CMapInfo::Name(1, 0));
    ASSERT_TRUE(PumpUntil(mc::CLI_RPG_UPDATE_CARDS));
    CMapsUI* maps = Maps();
    ASSERT_EQ(maps->m_nCardCursor, 0);
    ASSERT_FALSE(maps->m_vCardTexts.empty());

    // Up the map, one slide at a time, until monsters stand there.
    const engine::Vec2 middle{500, 600};
    for (int i = 0; i < 40 && maps->m_jMonsters.isNull(); ++i) {
        Step(CMapsUI::kMoveIntervalMs);
        game.Slide(middle, {middle.x, middle.y + 200}, 100);
        ASSERT_EQ(host.SentCmds().back(), mc::CLI_RPG_MOVE) << "move " << i;
        ASSERT_TRUE(PumpUntil(mc::CLI_RPG_MOVE));
    }
    ASSERT_FALSE(maps->m_jMonsters.isNull()) << "no monsters on the way";
    const std::vector<std::string> heard = QueuedTextsOf(GM);
    ASSERT_FALSE(heard.empty());
    EXPECT_NE(heard.back().find(MessText("yuanLingPo")), std::string::npos) << heard.back();
    DrainOf(GM);
    const int monsterCount = static_cast<int>(maps->m_jMonsters.size());

    // The right slide starts the fight.
    game.Slide(middle, {middle.x + 200, middle.y}, 100);
    ASSERT_TRUE(PumpUntil(mc::CLI_RPG_PVE));
    ASSERT_EQ(maps->m_nMode, 1);
    EXPECT_EQ(game.SpokenTexts().back(), MessText("rpgBeginZhanDou"));
    ASSERT_NE(GM->GetChildByTag(CMapsUI::kTargetCellTag), nullptr);

    // Each turn of the player's: a card, the first target, the tap on the top row.
    int attacks = 0, attacksHeard = 0;
    Json::Value result;
    for (int i = 0; i < 600 && result.isNull(); ++i) {
        Json::Value msg;
        const size_t queuedBefore = maps->BattleSpeech().size();
        ASSERT_TRUE(Pump(&msg)) << "the battle stalled";
        const int cmd = JInt(msg, "cmd");
        if (cmd == mc::CLI_RPG_ATTACK) {
            ++attacks;
            const auto& seqs = maps->BattleSpeech().sequences();
            if (seqs.size() > queuedBefore) {
                for (const auto& c : seqs.back().cards) {
                    if (c.type != 0 && !c.name.empty()) {
                        ++attacksHeard;
                        break;
                    }
                }
            }
            DrainOf(GM);
        } else if (cmd == mc::CLI_RPG_ZHANDOU_RESULT) {
            result = msg;
        } else if ((cmd == mc::CLI_RPG_ATTACK_REDAY || cmd == mc::CLI_RPG_UPDATE_CARDS) &&
                   maps->m_ZhanDou.readyMember >= 0 && maps->m_nMode == 1) {
            if (cmd == mc::CLI_RPG_ATTACK_REDAY ||
                maps->CountSelectCards() == 0) {  // a new hand after the turn message
                if (maps->CountSelectCards() == 0) game.Tap({64, 300});
                const size_t sent = host.sent.size();
                game.Tap({64, 900});
                if (host.sent.size() == sent) continue;
                EXPECT_EQ(host.SentCmds().back(), mc::CLI_RPG_ATTACK);
            }
        }
    }
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(JInt(result, "win"), 1);
    EXPECT_GE(attacks, monsterCount);
    EXPECT_EQ(attacksHeard, attacks) << "every attack is heard";
    EXPECT_EQ(maps->m_nMode, 0);
    const std::vector<std::string> end = QueuedTextsOf(GM);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back().rfind(vesk::Format("%s", MessText("rpgWin")).substr(0, 7), 0), 0u)
        << end.back();

    // Back twice leaves the map.
    game.Back();
    game.Back();
    EXPECT_EQ(host.SentCmds().back(), mc::CLI_QUIT_ROOM);
    Json::Value quit;
    ASSERT_TRUE(PumpUntil(mc::CLI_QUIT_ROOM, &quit));
    EXPECT_EQ(game.TopType(), 16) << NetE::JCompact(quit);
    EXPECT_EQ(GM->m_nMapState, CGame::kMapLobby);
}

// The same walk over the game's own connection and map host: what the player does on the
// headless engine goes through the game layer's connection to the world and back.
class MapsWorldGameTest : public MapsWorldTest {
protected:
    void SetUp() override {
        MapsWorldTest::SetUp();
        if (HasFatalFailure()) return;
        host.client.Close();  // the game signs in with its own connection
        InstallHost(nullptr);  // the game layer answers from here on
        vesk::world::CWorld* w = play.world();
        vesk::world::AccountRow account;
        ASSERT_TRUE(w->store().FindAccount("walker", &account));
        GM->m_nAccountID = account.id;
        GM->m_nLoginTime = static_cast<uint32_t>(NetE::EUnixTime());
        GM->m_strSign = w->signer().Sign(account.id, GM->m_nLoginTime);
        ASSERT_EQ(GM->ConnectServer(play.address(), static_cast<uint16_t>(play.port()), 0), 1);
    }
    void TearDown() override {
        if (GM != nullptr) GM->Disconnect();
        MapsWorldTest::TearDown();
    }

    // Handles received messages until `done` holds; the reactor thread fills the queue,
    // so this polls it for a bounded time.
    bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            if (GM->GetQueueSize() > 0) {
                GM->AnalyPacket();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return done();
    }
};

TEST_F(MapsWorldGameTest, WalksAndWinsOverTheGamesOwnConnection) {
    ASSERT_TRUE(Until([] { return GM->m_hPlayer.GetPetId(0) > 0; })) << "no pets came";
    for (int type : {2, 19, 16}) game.PushMenu("aisetupcmd.json", type);
    GM->Map().JoinMap();
    ASSERT_TRUE(Until([this] { return Maps() != nullptr && Maps()->m_nCardCursor == 0; }));
    CMapsUI* maps = Maps();
    const engine::Vec2 middle{500, 600};
    for (int i = 0; i < 40 && maps->m_jMonsters.isNull(); ++i) {
        Step(CMapsUI::kMoveIntervalMs);
        const int pos = JInt(GM->m_hPlayer.Maps, "pos");
        game.Slide(middle, {middle.x, middle.y + 200}, 100);
        ASSERT_TRUE(Until([&] { return JInt(GM->m_hPlayer.Maps, "pos") != pos; })) << "move " << i;
    }
    ASSERT_FALSE(maps->m_jMonsters.isNull());
    DrainOf(GM);
    game.Slide(middle, {middle.x + 200, middle.y}, 100);
    ASSERT_TRUE(Until([&] { return maps->m_nMode == 1; }));

    // Each sequence the battle queues is one attack or the result; every one is heard.
    size_t sequences = 0, silent = 0;
    auto battleOver = [&] {
        for (const auto& seq : maps->BattleSpeech().sequences()) {
            ++sequences;
            bool spoken = false;
            for (const auto& c : seq.cards) spoken |= c.type != 0 && !c.name.empty();
            if (!spoken) ++silent;
        }
        DrainOf(GM);
        return maps->m_nMode == 0;
    };
    for (int turn = 0; turn < 300 && !battleOver(); ++turn) {
        Until([&] { return maps->m_nMode == 0 || maps->m_ZhanDou.readyMember >= 0; });
        if (maps->m_nMode == 0) break;
        // The connection drops a message repeating the last one within 500 ms, and the
        // same card on the same target repeats it: the player's next turn comes later.
        Step(500);
        if (maps->CountSelectCards() == 0) game.Tap({64, 300});
        game.Tap({64, 900});
        Until([&] { return maps->m_nMode == 0 || maps->m_ZhanDou.readyMember < 0; });
    }
    battleOver();
    EXPECT_EQ(maps->m_nMode, 0);
    EXPECT_GT(sequences, 1u);
    EXPECT_EQ(silent, 0u);
    EXPECT_GT(GM->m_hPlayer.Gold, 0) << "the win paid";

    game.Back();
    game.Back();
    ASSERT_TRUE(Until([this] { return game.TopType() == 16; }));
    EXPECT_EQ(GM->m_nMapState, CGame::kMapLobby);
}

}  // namespace
}  // namespace vesk_test
