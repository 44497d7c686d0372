// Playing the world: joining a map, moving, passing a gate, fighting a battle to its
// end, using life and stamina items and taking tasks from NPCs, with what the store
// keeps of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tests/world/game_fixture.h"
#include "world/game/travel_handlers.h"

namespace vesk::world::testing {
namespace {

using NetE::JAt;
using NetE::JHas;
using NetE::JInt;
using NetE::JMember;

class GameMapTest : public GameServerTest {
protected:
    void SetUp() override {
        GameServerTest::SetUp();
        if (HasFatalFailure()) return;
        login_ = NewPlayer("Walker");
        Json::Value answer;
        ASSERT_TRUE(SignIn(&client_, login_, &answer));
    }

    // Joins the map and answers the record, the pets, the join and the hand.
    Json::Value Join() {
        client_.Send(Cmd(game::CLI_RPG_JION_MAP));
        Json::Value join, cards;
        std::vector<Json::Value> before;
        EXPECT_TRUE(client_.WaitFor(game::CLI_RPG_JION_MAP, &join, &before));
        EXPECT_TRUE(client_.WaitFor(game::CLI_RPG_UPDATE_CARDS, &cards));
        bool sawRecord = false;
        for (const Json::Value& m : before) sawRecord |= JInt(m, "cmd") == game::CLI_PLAYER_UPDATE;
        EXPECT_TRUE(sawRecord) << "the record comes before the map opens";
        return join;
    }

    Json::Value Move(int direction) {
        Json::Value m = Cmd(game::CLI_RPG_MOVE);
        m["direction"] = direction;
        m["cardPos"] = 0;
        m["zuoJia"] = 0;
        client_.Send(m);
        Json::Value answer;
        EXPECT_TRUE(client_.WaitFor(game::CLI_RPG_MOVE, &answer));
        return answer;
    }

    // Walks up until `found` holds for the move answer (at most a map's length of moves).
    Json::Value WalkUntil(bool (*found)(const Json::Value&)) {
        for (int i = 0; i < 2 * game::CGameData::kMapLength; ++i) {
            Json::Value answer = Move(1);
            if (found(answer)) return answer;
        }
        ADD_FAILURE() << "never found it";
        return Json::Value();
    }

    // The record the store holds, once it satisfies `ready` (saves are written by the
    // server's threads, so this polls for a bounded time).
    Json::Value StoredRecord(const std::function<bool(const Json::Value&)>& ready) {
        CharacterRow row;
        for (int i = 0; i < 1000; ++i) {
            if (world_->store().FindCharacter(login_.playerId, &row) && ready(row.record))
                return row.record;
            ::usleep(2000);
        }
        ADD_FAILURE() << "the store never held the expected record";
        return row.record;
    }

    // Leaves the game, changes the stored record as `edit` says (the server is stopped
    // meanwhile, so nothing of its own overwrites it), and signs in and joins again.
    void EditRecordAndRejoin(const std::function<void(Json::Value&)>& edit) {
        client_.Close();
        StopGame();  // saves what the session held
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(login_.playerId, &row));
        edit(row.record);
        ASSERT_TRUE(world_->store().SaveCharacterRecord(login_.playerId, row.record));
        StartGame();
        Json::Value answer;
        ASSERT_TRUE(SignIn(&client_, login_, &answer));
    }

    static void PlaceAt(Json::Value& record, int big, int small, int pos) {
        record["Maps"]["bigMap"] = big;
        record["Maps"]["smallMap"] = small;
        record["Maps"]["pos"] = pos;
    }

    GameLogin login_;
    GameTestClient client_;
};

TEST_F(GameMapTest, WalksThroughTheTownGateAndWinsABattleWithEveryBlowReported) {
    Json::Value join = Join();
    EXPECT_EQ(JInt(join, "result"), 0);
    EXPECT_EQ(JInt(join, "bigMap"), 0) << "a new role starts in the town";
    EXPECT_TRUE(JHas(join, "lingDi"));

    // To the gate at the end of the town square, through it, and onto the next map.
    WalkUntil([](const Json::Value& a) { return JHas(a, "transmit"); });
    client_.Send(Cmd(game::CLI_RPG_TRANSMIT));
    Json::Value answer;
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_CHANGE_MAP, &answer));
    client_.Send(Cmd(game::CLI_QUIT_ROOM));
    ASSERT_TRUE(client_.WaitFor(game::CLI_QUIT_ROOM, &answer));
    EXPECT_EQ(JInt(answer, "playerId"), login_.playerId);
    join = Join();
    EXPECT_EQ(JInt(join, "bigMap"), 0);
    EXPECT_EQ(JInt(join, "smallMap"), 1);

    // Walking back down from the start position leaves the player where they are.
    Json::Value stay = Move(-1);
    EXPECT_EQ(JInt(stay, "pos"), 0);
    EXPECT_FALSE(JHas(stay, "monsters"));

    // The town has no monsters; the valley beyond it has.
    for (int hop = 0; hop < 3; ++hop) {
        WalkUntil([](const Json::Value& a) { return JHas(a, "transmit") && JInt(a, "pos") > 0; });
        client_.Send(Cmd(game::CLI_RPG_TRANSMIT));
        ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_CHANGE_MAP, &answer));
        client_.Send(Cmd(game::CLI_QUIT_ROOM));
        ASSERT_TRUE(client_.WaitFor(game::CLI_QUIT_ROOM, &answer));
        join = Join();
        if (JInt(join, "bigMap") == 1) break;
    }
    ASSERT_EQ(JInt(join, "bigMap"), 1);
    ASSERT_EQ(JInt(join, "smallMap"), 0);
    Json::Value at = WalkUntil([](const Json::Value& a) { return JHas(a, "monsters"); });
    const int monsters = static_cast<int>(JMember(at, "monsters").size());

    client_.Send(Cmd(game::CLI_RPG_ATTACK_MONSTERS));
    Json::Value start;
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_PVE, &start));
    EXPECT_EQ(JInt(start, "result"), 0);
    ASSERT_EQ(static_cast<int>(JMember(start, "monsters").size()), monsters);
    for (const Json::Value& m : JMember(start, "monsters")) {
        EXPECT_GT(JInt(m, "hp"), 0);
        EXPECT_FALSE(NetE::JString(m, "aSound").empty());
    }

    // Play every turn that is the player's; count what the monsters do.
    int ownBlows = 0, monsterBlows = 0, deaths = 0;
    Json::Value result;
    for (int step = 0; step < 400 && result.isNull(); ++step) {
        Json::Value m;
        ASSERT_TRUE(client_.Next(&m)) << "the battle stalled";
        switch (JInt(m, "cmd")) {
            case game::CLI_RPG_ATTACK_REDAY: {
                const int pos = JInt(m, "pos");
                if ((pos & 0xFF) != 1) break;  // the monsters' turn
                Json::Value attack = Cmd(game::CLI_RPG_ATTACK);
                attack["srcPos"] = 0;
                attack["cardPos"].append(0);
                attack["targetPos"] = 0;  // a fallen target passes the blow to the next
                client_.Send(attack);
                break;
            }
            case game::CLI_RPG_ATTACK: {
                const Json::Value& r = JMember(m, "result");
                EXPECT_TRUE(JHas(r, "dmg") && JHas(r, "sourceHp") && JHas(r, "targetHp"));
                if (JInt(m, "sourceVSPos") == 1) {
                    ++ownBlows;
                    if (JInt(r, "targetHp") <= 0) ++deaths;
                } else {
                    ++monsterBlows;
                }
                break;
            }
            case game::CLI_RPG_ZHANDOU_RESULT:
                result = m;
                break;
        }
    }
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(JInt(result, "win"), 1) << "a new fox beats the valley's rats";
    EXPECT_GT(JInt(result, "gold"), 0);
    EXPECT_TRUE(JMember(result, "itemNames").isArray());
    EXPECT_EQ(deaths, monsters);
    EXPECT_GE(ownBlows, monsters);
    EXPECT_GT(monsterBlows, 0);

    // The gold reaches the client and the store.
    Json::Value gold;
    ASSERT_TRUE(client_.WaitFor(game::CLI_GOLD_UPDATE, &gold));
    const int expected = JInt(gold, "gold");
    EXPECT_GT(expected, 0);
    Advance(game::CGameServer::kSaveEveryMs);
    Json::Value stored =
        StoredRecord([&](const Json::Value& r) { return JInt(r, "Gold") == expected; });
    EXPECT_EQ(JInt(JMember(stored, "Maps"), "bigMap"), 1) << "the position is kept too";

    // The monsters of a position stand again for the next fight.
    client_.Send(Cmd(game::CLI_RPG_ATTACK_MONSTERS));
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_PVE, &start));
}

TEST_F(GameMapTest, AReconnectionAfterSilenceGoesOnWhereTheOldConnectionWas) {
    Join();
    Json::Value first = Move(1);
    // The client heard nothing for too long and connects again, marked as a reconnection.
    GameTestClient again;
    Json::Value m = AuthMessage(login_);
    m["reconnect"] = 1;
    ASSERT_TRUE(again.Connect(address_, server_->port()));
    again.Send(m);
    Json::Value answer;
    ASSERT_TRUE(again.WaitFor(game::CLI_AUTH, &answer));
    ASSERT_EQ(JInt(answer, "result"), 0);
    EXPECT_TRUE(client_.ClosedByServer());
    // Still on the map, with a hand: the next move is answered from where it stood.
    Json::Value move = Cmd(game::CLI_RPG_MOVE);
    move["direction"] = -1;
    move["cardPos"] = 0;
    move["zuoJia"] = 0;
    again.Send(move);
    ASSERT_TRUE(again.WaitFor(game::CLI_RPG_MOVE, &answer));
    EXPECT_LT(JInt(answer, "pos"), JInt(first, "pos"));
}

// The world stalls or the network goes quiet: the server drops the silent connection
// itself, and the player's place waits for a reconnection for a while.
TEST_F(GameMapTest, ADroppedPlayersPlaceWaitsForAReconnectionForAWhile) {
    static const struct {
        const char* name;
        uint32_t afterDropMs;  // how long after the drop the client comes back
        int reconnect;
        bool onMap;  // the next slide is answered from where the player stood
    } kCases[] = {
        {"a reconnection at once", 0, 1, true},
        {"a reconnection just inside the time", game::CGameServer::kKeepMs - 1, 1, true},
        {"a reconnection after the time", game::CGameServer::kKeepMs, 1, false},
        {"a fresh log-in within the time", 0, 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Json::Value answer;
        Join();
        Json::Value first = Move(1);
        // Nothing heard from the client for longer than the server waits.
        Advance(game::CGameServer::kSilenceMs + 1);
        ASSERT_TRUE(client_.ClosedByServer());
        if (c.afterDropMs > 0) Advance(c.afterDropMs);

        Json::Value m = AuthMessage(login_);
        m["reconnect"] = c.reconnect;
        ASSERT_TRUE(client_.Connect(address_, server_->port()));
        client_.Send(m);
        ASSERT_TRUE(client_.WaitFor(game::CLI_AUTH, &answer));
        ASSERT_EQ(JInt(answer, "result"), 0);
        Json::Value move = Cmd(game::CLI_RPG_MOVE);
        move["direction"] = -1;
        move["cardPos"] = 0;
        move["zuoJia"] = 0;
        client_.Send(move);
        if (c.onMap) {
            ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_MOVE, &answer));
            EXPECT_LT(JInt(answer, "pos"), JInt(first, "pos"));
        } else {
            EXPECT_FALSE(client_.WaitFor(game::CLI_RPG_MOVE, &answer, nullptr, 300))
                << "off the map, a slide gets no answer";
        }
        // Off the map for the next case, which joins again.
        client_.Send(Cmd(game::CLI_QUIT_ROOM));
        ASSERT_TRUE(client_.WaitFor(game::CLI_QUIT_ROOM, &answer));
    }
}

TEST_F(GameMapTest, TheSilentTurnAndAutomaticPlayFightForThePlayer) {
    // Straight to the valley: the stored position is where the join leads.
    EditRecordAndRejoin([](Json::Value& r) { PlaceAt(r, 1, 0, 0); });
    Json::Value answer;
    Json::Value join = Join();
    ASSERT_EQ(JInt(join, "bigMap"), 1);
    WalkUntil([](const Json::Value& a) { return JHas(a, "monsters"); });

    client_.Send(Cmd(game::CLI_RPG_ATTACK_MONSTERS));
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_PVE, &answer));
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_ATTACK_REDAY, &answer));
    // The player lets the turn pass: the server plays it when the turn time is up.
    Advance(game::CBattle::kTurnMs - 1);
    Advance(1);
    Json::Value blow;
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_ATTACK, &blow));
    EXPECT_EQ(JInt(blow, "sourceVSPos"), 1);

    // Automatic play: each further turn is played after a short pause.
    client_.Send(Cmd(game::CLI_RPG_OPEN_AI));
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_OPEN_AI, &answer));
    EXPECT_EQ(JInt(answer, "result"), 1);
    Json::Value result;
    for (int i = 0; i < 200 && result.isNull(); ++i) {
        Advance(game::CBattle::kAutoDelayMs);
        Json::Value m;
        while (result.isNull() && client_.Next(&m, 50)) {
            if (JInt(m, "cmd") == game::CLI_RPG_ZHANDOU_RESULT) result = m;
        }
    }
    ASSERT_FALSE(result.isNull()) << "automatic play never ended the battle";
    EXPECT_EQ(JInt(result, "win"), 1);
}

TEST_F(GameMapTest, TheRealTimeBattleOfAFastMapIsFoughtOnTheClock) {
    EditRecordAndRejoin([](Json::Value& r) { PlaceAt(r, 1, 1, 0); });
    ASSERT_TRUE(server_->data().Map(1, 1)->fastBattles);
    Join();
    WalkUntil([](const Json::Value& a) { return JHas(a, "monsters"); });
    client_.Send(Cmd(game::CLI_RPG_ATTACK_MONSTERS));
    Json::Value start;
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_FAST_PVE, &start));
    EXPECT_EQ(JInt(start, "FastTime"), game::CBattle::kFastSeconds);
    EXPECT_TRUE(JMember(start, "pets").isArray());

    Json::Value attack = Cmd(game::CLI_RPG_ATTACK);
    attack["srcPos"] = 0;
    attack["cardPos"].append(0);
    attack["targetPos"] = 0;
    // The first blow counts; one right after it, inside the cool-down, is void.
    Json::Value blow;
    client_.Send(attack);
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_ATTACK, &blow));
    EXPECT_EQ(JInt(blow, "sourceNonuse"), 0);
    client_.Send(attack);
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_ATTACK, &blow));
    EXPECT_EQ(JInt(blow, "sourceNonuse"), 1);
    // The monsters strike when their time comes, without the player doing anything.
    Advance(game::CBattle::kMonsterEveryMs);
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_ATTACK, &blow));
    EXPECT_EQ(JInt(blow, "sourceVSPos"), 0);
    // Blows once a cool-down has passed each time end the battle.
    Json::Value result;
    for (int i = 0; i < 100 && result.isNull(); ++i) {
        clock_->Advance(game::CBattle::kFastSeconds * 1000);
        client_.Send(attack);
        Json::Value m;
        while (result.isNull() && client_.Next(&m, 50)) {
            if (JInt(m, "cmd") == game::CLI_RPG_ZHANDOU_RESULT) result = m;
        }
    }
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(JInt(result, "win"), 1);
}

TEST_F(GameMapTest, LifeAndStaminaItemsAreUsedUpAndRefusedWhenThereIsNoNeed) {
    // One life and one stamina item, and a hurt, tired pet.
    EditRecordAndRejoin([](Json::Value& r) {
        r["Pets"][0]["hp"] = 10;
        r["Pets"][0]["tiLi"] = 5;
        for (int id : {30000, 30100}) {
            Json::Value item(Json::objectValue);
            item["itemid"] = id;
            item["count"] = 1;
            r["Items"].append(item);
        }
    });
    Json::Value answer;
    Join();

    // What the items restore is the data's (a drop entry may replace the shop's).
    const int hp = 10 + JInt(server_->data().Item(30000), "addHp");
    const int tiLi = 5 + JInt(server_->data().Item(30100), "addTiLi");
    const struct {
        const char* name;
        int cmd;
        int itemid;
        int result;
        const char* field;
        int value;
    } kCases[] = {
        {"life item", game::CLI_RPG_RESUME_HP_USE_ITEM, 0, 0, "hp", hp},
        {"life item again: none left", game::CLI_RPG_RESUME_HP_USE_ITEM, 0, 3, nullptr, 0},
        {"stamina item of another kind", game::CLI_RPG_RESUME_TILI_USE_ITEM, 30101, 3, nullptr, 0},
        {"stamina item", game::CLI_RPG_RESUME_TILI_USE_ITEM, 30100, 0, "tiLi", tiLi},
        {"stamina item again: none left", game::CLI_RPG_RESUME_TILI_USE_ITEM, 0, 3, nullptr, 0},
    };
    for (const auto& c : kCases) {
        Json::Value m = Cmd(c.cmd);
        m["itemid"] = c.itemid;
        m["petPos"] = 0;
        client_.Send(m);
        ASSERT_TRUE(client_.WaitFor(c.cmd, &answer)) << c.name;
        EXPECT_EQ(JInt(answer, "result"), c.result) << c.name;
        if (c.field) {
            EXPECT_EQ(JInt(answer, c.field), c.value) << c.name;
        }
    }
    client_.Close();
    StopGame();
    CharacterRow row;
    ASSERT_TRUE(world_->store().FindCharacter(login_.playerId, &row));
    EXPECT_EQ(JInt(JAt(JMember(row.record, "Pets"), 0), "hp"), hp);
    EXPECT_EQ(JInt(JAt(JMember(row.record, "Pets"), 0), "tiLi"), tiLi);
    EXPECT_EQ(JMember(row.record, "Items").size(), 0u) << "both items are used up";
}

TEST_F(GameMapTest, AChestOpensIntoWhatItHeldAndAnEggHatchesIntoAPet) {
    EditRecordAndRejoin([](Json::Value& r) {
        for (int id : {13001, 12001, 13003}) {
            Json::Value item(Json::objectValue);
            item["itemid"] = id;
            item["count"] = 1;
            r["Items"].append(item);
        }
    });
    static const struct {
        const char* name;
        int itemId;
        int result;
        bool chest;
    } kCases[] = {
        {"a chest", 13001, 0, true},
        {"a chest no longer held", 13001, 1, false},
        {"a pet egg", 12001, 0, false},
        {"an item used elsewhere", 13003, 1, false},
        {"an item never held", 12002, 1, false},
    };
    Json::Value answer;
    for (const auto& c : kCases) {
        Json::Value m = Cmd(game::CLI_RPG_USE_ITEM);
        m["itemId"] = c.itemId;
        client_.Send(m);
        std::vector<Json::Value> before;
        ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_USE_ITEM, &answer, &before)) << c.name;
        EXPECT_EQ(JInt(answer, "itemId"), c.itemId) << c.name;
        EXPECT_EQ(JInt(answer, "result"), c.result) << c.name;
        EXPECT_EQ(JInt(answer, "baoXiang"), c.chest ? 1 : 0) << c.name;
        if (c.chest) {
            EXPECT_TRUE(game::IsLifeItem(JInt(answer, "itemid"))) << c.name;
            EXPECT_GE(JInt(answer, "count"), 1) << c.name;
        }
        // A used item reaches the client's record before the answer is spoken.
        bool updated = false;
        for (const Json::Value& b : before) updated |= JInt(b, "cmd") == game::CLI_PLAYER_UPDATE;
        EXPECT_EQ(updated, c.result == 0) << c.name;
    }
    client_.Close();
    StopGame();
    CharacterRow row;
    ASSERT_TRUE(world_->store().FindCharacter(login_.playerId, &row));
    EXPECT_EQ(JMember(row.record, "Pets").size(), 2u) << "the egg hatched";
    int chests = 0, horns = 0;
    for (const Json::Value& item : JMember(row.record, "Items")) {
        chests += JInt(item, "itemid") == 13001;
        horns += JInt(item, "itemid") == 13003;
    }
    EXPECT_EQ(chests, 0) << "the chest is used up";
    EXPECT_EQ(horns, 1) << "what could not be used is kept";
}

TEST_F(GameMapTest, AnNpcGivesItsTaskAndTakesItBackOnlyWhenItIsDone) {
    Join();
    // Away from the NPC nobody gives a task.
    Json::Value m = Cmd(game::CLI_RPG_REQUEST_TASK);
    m["taskId"] = 1;
    client_.Send(m);
    Json::Value answer;
    ASSERT_TRUE(client_.WaitFor(game::CLI_RPG_REQUEST_TASK, &answer));
    EXPECT_EQ(JInt(answer, "result"), 1);

    // Into the valley, to its wanderer, who gives the first task.
    EditRecordAndRejoin([](Json::Value& r) { PlaceAt(r, 1, 0, 2); });
    Join();
    const game::MapSpot& spot = server_->data().Map(1, 0)->spots[2];
    const int task = JInt(spot.npc, "sTaskId");
    ASSERT_GT(task, 0);

    static const struct {
        const char* name;
        int cmd;
        int result;
    } kCases[] = {
        {"accept", game::CLI_RPG_REQUEST_TASK, 0},
        {"accept again", game::CLI_RPG_REQUEST_TASK, 2},
        {"hand in before the kills", game::CLI_RPG_COMPLETE_TASK, 1},
        {"abandon", game::CLI_RPG_REMOVE_TASK, 0},
        {"abandon again", game::CLI_RPG_REMOVE_TASK, 1},
    };
    for (const auto& c : kCases) {
        m = Cmd(c.cmd);
        m["taskId"] = task;
        client_.Send(m);
        ASSERT_TRUE(client_.WaitFor(c.cmd, &answer)) << c.name;
        EXPECT_EQ(JInt(answer, "result"), c.result) << c.name;
        if (c.cmd == game::CLI_RPG_REQUEST_TASK && c.result == 0) {
            const Json::Value& given = JAt(JMember(answer, "tasks"), 0);
            EXPECT_EQ(JInt(given, "taskId"), task) << c.name;
            EXPECT_TRUE(JMember(given, "needKills").isArray()) << c.name;
        }
    }
}

// [SECTION] Paid travel

TEST(TravelList, ListsEveryPlaceButTheTownWithTheMapIdTheClientSplits) {
    game::CGameData data;
    std::string error;
    ASSERT_TRUE(data.Load(VESK_SOURCE_DIR "/res", &error)) << error;
    std::vector<const game::MapLayout*> maps = {data.Map(0, 0), data.Map(2, 1), data.Map(3, 4)};
    const Json::Value list = game::TravelList(maps);
    ASSERT_EQ(list.size(), 2u) << "the town is no travel place";
    EXPECT_EQ(list[0]["mapid"].asUInt64(), 2u | (1ull << 32));
    EXPECT_EQ(list[1]["mapid"].asUInt64(), 3u | (4ull << 32));
    EXPECT_TRUE(list[0]["shiMenName"].isNull());
    // A traveller of no sect pays as one of the holder's (no sect holds a place yet).
    Json::Value noSect, sect;
    ASSERT_TRUE(NetE::JParse(R"({"SheJiao": {"shiMenId": 0}})", &noSect));
    ASSERT_TRUE(NetE::JParse(R"({"SheJiao": {"shiMenId": 4}})", &sect));
    EXPECT_EQ(game::TravelPrice(noSect, 0), game::kTravelInSell);
    EXPECT_EQ(game::TravelPrice(sect, 0), game::kTravelOutSell);
}

TEST_F(GameMapTest, TravelIsPaidBeforeTheJoinPlacesThePlayerAndRefusedWithoutGold) {
    EditRecordAndRejoin([](Json::Value& r) {
        r["Gold"] = game::kTravelInSell + 5;
        r["ConsumeGold"] = 0;
        r["SheJiao"]["shiMenId"] = 0;
    });
    Join();
    client_.Send(Cmd(game::CLI_TRANSMIT_LIST));
    Json::Value list;
    ASSERT_TRUE(client_.WaitFor(game::CLI_TRANSMIT_LIST, &list));
    EXPECT_GT(JMember(list, "list").size(), 0u);

    static const struct {
        const char* name;
        int big, small;
        int result;
    } kCases[] = {
        {"an unknown place", 9, 0, 5},
        {"the town", 0, 0, 5},
        {"a place of the list", 2, 1, 0},
        {"the gold is spent", 2, 2, 2},
    };
    for (const auto& c : kCases) {
        Json::Value m = Cmd(game::CLI_SHIMEN_TRANSMIT);
        m["bigMapId"] = c.big;
        m["smallMapId"] = c.small;
        client_.Send(m);
        Json::Value answer;
        ASSERT_TRUE(client_.WaitFor(game::CLI_SHIMEN_TRANSMIT, &answer)) << c.name;
        EXPECT_EQ(JInt(answer, "result"), c.result) << c.name;
        if (c.result != 0) continue;
        Json::Value join = Join();
        EXPECT_EQ(JInt(join, "bigMap"), c.big) << c.name;
        EXPECT_EQ(JInt(join, "smallMap"), c.small) << c.name;
    }
    Advance(game::CGameServer::kSaveEveryMs);
    StoredRecord([](const Json::Value& r) { return JInt(r, "ConsumeGold") == game::kTravelInSell; });
}

TEST_F(GameMapTest, TravelWorksFromTheGameMenuOffTheMap) {
    static const struct {
        const char* name;
        bool wasOnMap;  // joined and left the map before the journey
        int big, small;
    } kCases[] = {
        {"never on the map since signing in", false, 2, 1},
        {"after leaving the map", true, 1, 0},
    };
    for (const auto& c : kCases) {
        EditRecordAndRejoin([](Json::Value& r) {
            r["Gold"] = game::kTravelInSell + 5;
            r["ConsumeGold"] = 0;
        });
        if (c.wasOnMap) {
            Join();
            client_.Send(Cmd(game::CLI_QUIT_ROOM));
            Json::Value left;
            ASSERT_TRUE(client_.WaitFor(game::CLI_QUIT_ROOM, &left)) << c.name;
        }
        Json::Value m = Cmd(game::CLI_SHIMEN_TRANSMIT);
        m["bigMapId"] = c.big;
        m["smallMapId"] = c.small;
        client_.Send(m);
        Json::Value answer;
        ASSERT_TRUE(client_.WaitFor(game::CLI_SHIMEN_TRANSMIT, &answer)) << c.name;
        EXPECT_EQ(JInt(answer, "result"), 0) << c.name;
        Json::Value join = Join();
        EXPECT_EQ(JInt(join, "bigMap"), c.big) << c.name;
        EXPECT_EQ(JInt(join, "smallMap"), c.small) << c.name;
    }
}

}  // namespace
}  // namespace vesk::world::testing
