// Battle starts and map events: siege refusals, which starts a battle ignores, automatic
// play and the power, boss news, tasks, sign-ups, territory news and the life items.
#include <gtest/gtest.h>

#include "data/format.h"
#include "net/clock.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using vesk::Format;

// Shares one PvE start message and two shorthands among the battle and news tests. Each test joins
// a map, feeds server messages as JSON text, and reads back what was spoken, what was sent and
// what state the panel and player hold.
class MapsEventsTest : public MapTest {
protected:
    // 16391 with result 0 is an accepted start; one monster is enough, since the tests using it
    // look at the battle's state and speech, not at the fight itself.
    static constexpr const char* kPvE =
        R"({"cmd": 16391, "result": 0, "monsters": [{"id": 110001, "name": "Field rat", "hp": 60}]})";
    static std::string M(const char* key) { return MessText(key); }
    // Sets the level together with an end date 3600 past the present clock value, so a case never
    // pairs a level with a date already gone by.
    void VipLevel(int level) {
        host.player.VIPLev = level;
        host.player.VIPDate = static_cast<unsigned>(NetE::EUnixTime() + 3600);
    }
};

// The refusal text depends on the result and not on which kind of start was asked for. All twelve
// messages go to one joined panel, so a start that slipped through would leave m_nMode changed and
// show up here.
TEST_F(MapsEventsTest, ASiegeRefusalStartsNoBattle) {
    static const struct {
        int result;
        const char* key;
    } kCases[] = {
        {1, "gongChengOver"}, {2, "gongChengDie"}, {3, "gongChengZhanDou"}, {4, "gongChengNot"}};
    CMapsUI* maps = Join();
    for (const auto& c : kCases) {
        for (int cmd : {mc::CLI_RPG_PVE, mc::CLI_RPG_FAST_PVE, mc::CLI_RPG_MPVE}) {
            // The monster list is left empty on purpose: the refusal has to be read from the
            // result, before anything tries to build a battle.
            Feed(Format(R"({"cmd": %d, "result": %d, "monsters": []})", cmd, c.result));
            EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{M(c.key)}) << c.key << " " << cmd;
            EXPECT_EQ(maps->m_nMode, 0) << c.key << " " << cmd;
        }
    }
}

// The running battle's type decides what a second start does. A repeated PvE start is dropped
// without a word, while a PvP start replaces the battle in progress.
TEST_F(MapsEventsTest, ASecondPvEIsIgnoredDuringABattleButAPvPIsNot) {
    CMapsUI* maps = Join();
    Feed(kPvE);
    ASSERT_EQ(maps->m_ZhanDou.type, _ZHAN_DOU::kPvE);
    // Drops what the first start said; otherwise the check for silence below would see the first
    // battle's opening line.
    game.ClearRecords();
    Feed(kPvE);
    EXPECT_TRUE(game.TakeSpoken().empty());
    // With vsPos 1 for the opponent the player's own side must come out as 0. The sex of 0 selects
    // the "girl" wording that wraps the name in the spoken line.
    Feed(R"({"cmd": 16398, "vsPos": 1, "name": "Rex", "sex": 0, "playerId": 9, "pets": []})");
    EXPECT_EQ(maps->m_ZhanDou.type, _ZHAN_DOU::kPvP);
    EXPECT_EQ(maps->m_ZhanDou.mySide, 0);
    EXPECT_EQ(game.TakeSpoken(),
              std::vector<std::string>{Format("%s,%s", M("rpgPkObj"), Mess("girl", "Rex"))});
}

// A start has to find the map panel even when another panel covers it, and must do nothing when
// the player is not on a map.
TEST_F(MapsEventsTest, BattleStartsAreRoutedToTheMapPanelOnlyOnAMap) {
    CMapsUI* maps = Join();
    game.PushMenu("aisetupcmd.json", 124);  // a panel opened over the map
    Feed(kPvE);
    // The covering panel of type 124 must no longer be on top: the map itself is, already switched
    // to battle mode.
    EXPECT_EQ(game.Top(), maps);
    EXPECT_EQ(maps->m_nMode, 1);
    GM->PopUI();
    // Off the map the start is dropped.
    GM->m_nRoomType = 0;
    // The same kind of panel is on top again, but now with room type 0, so an unchanged top type
    // proves that the start was not routed anywhere.
    game.PushMenu("aisetupcmd.json", 124);
    Feed(kPvE);
    EXPECT_EQ(game.TopType(), 124);
}

// Each case runs two battles. The first switches automatic play on, at once for VIP 5 or by a
// downward slide for VIP 4. The second shows that the setting outlives the panel and is announced
// with the battle's opening line.
TEST_F(MapsEventsTest, AutomaticPlayNeedsVipFiveAndWaitsASecondOtherwise) {
    static const struct {
        const char* name;
        int vip;
        bool atOnce;
    } kCases[] = {{"VIP 4", 4, false}, {"VIP 5", 5, true}};
    // With openAi saved as 1, a VIP 5 start asks for automatic play by itself; at VIP 4 the same
    // saved value must not send anything.
    CSave::get()["openAi"] = 1;
    for (const auto& c : kCases) {
        VipLevel(c.vip);
        CMapsUI* maps = Join();
        Feed(kPvE);
        EXPECT_EQ(host.SentCmds(),
                  c.atOnce ? std::vector<int>{mc::CLI_RPG_OPEN_AI} : std::vector<int>{})
            << c.name;
        host.sent.clear();
        if (!c.atOnce) {
            // Pins the wait to the millisecond: at 999 ms the slide sends nothing, and one more
            // millisecond makes 1000, where it is accepted.
            game.AdvanceMs(999);
            MoveDown(maps);
            EXPECT_TRUE(host.sent.empty()) << c.name;
            game.AdvanceMs(1);
            MoveDown(maps);
            EXPECT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_OPEN_AI}) << c.name;
        }
        // Result 1 is the server's word that automatic play is now on. The request alone does not
        // settle it, so the spoken confirmation is checked after this answer.
        Feed(R"({"cmd": 16434, "result": 1})");
        EXPECT_EQ(game.TakeSpoken().back(), M("autoAttackOpen")) << c.name;
        GM->PopUI();
        // The world keeps automatic play for the next battle: the start says so, and
        // nothing is sent that would switch it off.
        maps = Join();
        // Empties both records so that the checks below see the second start alone, not the
        // request and speech of the first battle.
        host.sent.clear();
        game.ClearRecords();
        Feed(kPvE);
        EXPECT_TRUE(host.sent.empty()) << c.name;
        EXPECT_EQ(game.TakeSpoken().back(), M("rpgBeginZhanDou") + ", " + M("autoAttackOpen"))
            << c.name;
        // A switch in the first second of a battle is refused, and the refusal is said.
        MoveDown(maps);
        EXPECT_TRUE(host.sent.empty()) << c.name;
        EXPECT_EQ(game.TakeSpoken().back(), M("autoAttackWait")) << c.name;
        // Result 0 switches automatic play off again. Without it the setting would carry into the
        // next case, whose first battle would then send nothing although VIP 5 expects a request
        // at once.
        Feed(R"({"cmd": 16434, "result": 0})");
        GM->PopUI();
    }
}

// An end time in the past must count as ended however far back it lies. The last case is the
// lowest signed 64-bit value, where a plain "now minus end" would overflow.
TEST_F(MapsEventsTest, APowerEndingAtAnyPastTimeCanBeTakenAgain) {
    static const struct {
        const char* name;
        const char* time;
    } kCases[] = {
        {"ended at zero", "0"},
        {"negative", "-5"},
        {"bottom of the range", "-9223372036854775808"},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = Join();
        Feed(kPvE);
        // Moves the slide out of the battle's first second, so the stored end time is what decides
        // the outcome.
        game.AdvanceMs(1000);
        host.player.Pets[0]["teShu"] = 280;
        // Replaces the whole record with one that holds an end time and no value, so the decision
        // has to rest on the time alone.
        host.player.Maps["tianGangQi"] = ParseJson(std::string(R"({"time": )") + c.time + "}");
        MoveUp(maps);
        // The list must hold exactly one command in each pass, which relies on the commands of the
        // pass before being gone by now.
        EXPECT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_OPEN_TIANGANGQI}) << c.name;
        DrainQueue();
        GM->PopUI();
    }
}

// Follows the power through its life: refused at 279, asked for at 280, confirmed by the server,
// then refused while it still runs.
TEST_F(MapsEventsTest, ThePowerNeedsTeShu280AndIsNotRenewedWhileItLasts) {
    CMapsUI* maps = Join();
    Feed(kPvE);
    game.AdvanceMs(1000);
    host.player.Pets[0]["teShu"] = 279;
    MoveUp(maps);
    EXPECT_EQ(game.TakeSpoken().back(), M("qianNengFail"));
    EXPECT_TRUE(host.sent.empty());
    host.player.Pets[0]["teShu"] = 280;
    MoveUp(maps);
    EXPECT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_OPEN_TIANGANGQI});
    // The answer carries both numbers: the 60 goes into the spoken text, and the 30 is stored as
    // the value in the player's Maps record.
    Feed(R"({"cmd": 16437, "result": 0, "value": 30, "time": 60})");
    EXPECT_EQ(game.TakeSpoken().back(), Mess("tianGangQiOk", 60));
    EXPECT_EQ(game.Sounds().back(), "sound/tiangangqi.ogg");
    EXPECT_EQ(NetE::JInt(host.player.Maps["tianGangQi"], "value"), 30);
    game.AdvanceMs(1000);
    MoveUp(maps);
    // Still the single request from before: a slide one second into a power of 60 must not ask
    // again.
    EXPECT_EQ(host.sent.size(), 1u);
    // Calling rfind with position 0 tests for a prefix. Just the first five bytes of the
    // confirmation are compared, so the rest of the line, such as the time, may differ from the
    // original 60.
    EXPECT_EQ(game.TakeSpoken().back().rfind(Mess("tianGangQiOk", 60).substr(0, 5), 0), 0u);
    Feed(R"({"cmd": 16437, "result": 3})");
    EXPECT_EQ(game.TakeSpoken().back(), M("tianGangQiFail1"));
}

// The choice of text runs through the fields: bossId 0 means there is none, pos -1 gives the
// waiting time instead of a place, and zhanDou 1 adds a second text directly after the first.
TEST_F(MapsEventsTest, BossNewsIsSpoken) {
    // A static table inside a function is built when control first reaches it. That comes after
    // the fixture's set-up, so the message texts used in it are looked up with the fixture ready.
    static const struct {
        const char* name;
        std::string fields;
        std::string spoken;
    } kCases[] = {
        {"no boss", R"("bossId": 0)", M("rpgNotFindBoss")},
        {"not yet out", R"("bossId": 3, "bossName": "Ogre", "pos": -1, "time": 12)",
         Mess("rpgBossInfo1", "Ogre", 12)},
        {"on the map", R"("bossId": 3, "bossName": "Ogre", "pos": 17)",
         Mess("rpgBossInfo", "Ogre", 17)},
        {"fighting", R"("bossId": 3, "bossName": "Ogre", "pos": 17, "zhanDou": 1)",
         Mess("rpgBossInfo", "Ogre", 17) + M("useXMLError1")},
    };
    Join();
    for (const auto& c : kCases) {
        Feed(R"({"cmd": 16404, )" + c.fields + "}");
        EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{c.spoken}) << c.name;
    }
}

// Completing a task removes it from the player's list by its taskId; a failure or a refusal leaves
// the list alone.
TEST_F(MapsEventsTest, TaskAnswersKeepTheTaskListAndSpeakTheOutcome) {
    host.player.Tasks = ParseJson(R"([{"taskId": 1}, {"taskId": 2}, {"taskId": 3}])");
    // The order of the cases matters, because they share one list. It starts with three tasks,
    // loses task 2 and then task 3, and stays at one through both failures, so tasksLeft reads 2,
    // 1, 1, 1.
    static const struct {
        const char* name;
        std::string msg;
        std::string spoken;
        size_t tasksLeft;
    } kCases[] = {
        {"nothing but the completion",
         R"({"cmd": 16402, "result": 0, "taskId": 2, "gold": 0, "items": "", "newTaskId": 0})",
         M("rpgTaskCompleteOk") + M("rpgGets"), 2},
        {"gold, items and a new task",
         R"({"cmd": 16402, "result": 0, "taskId": 3, "gold": 40, "items": "Herb", "newTaskId": 9})",
         M("rpgTaskCompleteOk") + M("rpgGets") + Format("%d%s,", 40, M("rpgGold")) + "Herb" +
             M("rpgTaskAcceptOk"),
         1},
        {"a failed completion", R"({"cmd": 16402, "result": 1, "taskId": 1})",
         M("rpgTaskCompleteFail"), 1},
        {"a refused task", R"({"cmd": 16401, "result": 2})", M("rpgTaskAcceptFail1"), 1},
    };
    for (const auto& c : kCases) {
        Feed(c.msg);
        EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{c.spoken}) << c.name;
        EXPECT_EQ(host.player.Tasks.size(), c.tasksLeft) << c.name;
    }
    // The count alone would not show which task survived; task 1 must remain, the one named in the
    // failed completion.
    EXPECT_EQ(NetE::JInt(host.player.Tasks[0], "taskId"), 1);
    // Removing a task names it from the task table.
    Join();
    // This message carries no name, so the spoken one has to be looked up by taskId in the
    // resource table.
    Feed(R"({"cmd": 16407, "result": 0, "taskId": 1})");
    EXPECT_EQ(host.player.Tasks.size(), 0u);
    EXPECT_EQ(game.TakeSpoken(),
              std::vector<std::string>{NetE::JString(host.res.GetTasks(1), "name") +
                                       M("rpgTaskRemoveOk")});
}

// An accepted sign-up tells the place in the queue when pos is above 0 and the waiting time when
// it is 0. Result 2 names the one already signed up and adds the queue place.
TEST_F(MapsEventsTest, SignUpAnswersAreSpoken) {
    static const struct {
        const char* name;
        int cmd;
        std::string fields;
        std::string spoken;
    } kCases[] = {
        {"queued", mc::CLI_RPG_ZHENFA_BAOMING, R"("result": 0, "pos": 3)",
         Format("%s,%s", M("rpgBaoMingOk"), Mess("rpgBaoMingPaiDui", 3))},
        {"timed", mc::CLI_RPG_KAOJI_BAOMING, R"("result": 0, "pos": 0, "time": 20)",
         Format("%s,%s", M("rpgBaoMingOk"), Mess("rpgBaoMingTime", 20))},
        {"already", mc::CLI_RPG_ZHENFA_BAOMING, R"("result": 2, "pos": 1, "name": "Rex")",
         Format("%s,%s", Mess("rpgBaoMingExist", "Rex"), Mess("rpgBaoMingPaiDui", 1))},
        {"needs a sect", mc::CLI_RPG_ZHENFA_BAOMING, R"("result": 1)", M("rpgBaoMingNeedShiMen")},
        {"needs a level", mc::CLI_RPG_KAOJI_BAOMING, R"("result": 7)", M("rpgBaoMingNeedLev")},
        {"full", mc::CLI_RPG_KAOJI_BAOMING, R"("result": 5)", M("rpgBaoMingFull")},
    };
    Join();
    for (const auto& c : kCases) {
        Feed(Format(R"({"cmd": %d, )", c.cmd) + c.fields + "}");
        EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{c.spoken}) << c.name;
    }
    // The two sign-ups do not share all refusal codes: 1 means a missing sect for the formation
    // and 7 a missing level for the examination. Swapped over, both must stay silent.
    Feed(R"({"cmd": 16443, "result": 1})");  // unused by the examination
    Feed(R"({"cmd": 16411, "result": 7})");  // unused by the formation
    EXPECT_TRUE(game.TakeSpoken().empty());
}

// News of any of these maps is spoken and broadcast, but the stored m_jLingDi belongs to the map
// the player stands on and must not take over another map's holder.
TEST_F(MapsEventsTest, TerritoryNewsIsStoredAndTheObjectFollowsTheCurrentMapOnly) {
    Join();
    Feed(R"({"cmd": 16431, "result": 0, "bigMap": 2, "smallMap": 1,
             "lingDi": {"shiMenName": "Owls", "xuanZhanShiMenName": "Crows"}})");
    const std::string line = Mess("xuanZhanOk", CMapInfo::Name(2, 1), "Crows", "Owls");
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{line});
    EXPECT_EQ(host.broadcasts, std::vector<std::string>{line});
    // The news was about map 2-1 and the player is on 1-0, so the holder from the join is still in
    // place.
    EXPECT_EQ(NetE::JString(GM->Map().m_jLingDi, "shiMenName"), "Iron Fist");
    Feed(R"({"cmd": 16432, "bigMap": 1, "smallMap": 0, "lingDi": {"shiMenName": "Owls"}})");
    EXPECT_EQ(NetE::JString(GM->Map().m_jLingDi, "shiMenName"), "Owls");
    EXPECT_EQ(host.broadcasts.size(), 2u);
    // A refusal concerns the asking player alone: it is spoken, yet the broadcast count stays at
    // 2, even though it names the current map.
    Feed(R"({"cmd": 16431, "result": 2, "bigMap": 1, "smallMap": 0})");
    EXPECT_EQ(game.TakeSpoken().back(), M("xuanZhanFail2"));
    EXPECT_EQ(host.broadcasts.size(), 2u);
}

// Of the three item ids held, 30100 is not a life item and must be left out, so the list has two
// entries and a touch on the third column finds nothing.
TEST_F(MapsEventsTest, TheLifeItemListHoldsOnlyLifeItems) {
    host.player.Items = ParseJson(R"([{"itemid": 30000, "count": 2}, {"itemid": 30010, "count": 1},
                                      {"itemid": 30100, "count": 4}])");
    CMapsUI* maps = Join();
    const auto& list = GM->Map().ResumeHpItems();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].itemId, 30000);
    EXPECT_EQ(list[1].itemId, 30010);
    // An entry's text joins the item's table name and the held count, 2 here, with a comma.
    EXPECT_EQ(list[0].text,
              Format("%s,%d", NetE::JString(host.res.GetItems(30000), "itemname"), 2));
    EXPECT_EQ(GM->Map().SelectedResumeHpItem(), 0);
    // Column 2 is one past the last entry. It must neither speak nor move the selection, which the
    // next touch takes from 0 to 1.
    Touch(maps, 2, kTopY);
    EXPECT_TRUE(game.TakeSpoken().empty());
    Touch(maps, 1, kTopY);
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{Mess("rpgJunTuanInstPos", list[1].text)});
    EXPECT_EQ(GM->Map().SelectedResumeHpItem(), 1);
}

// The chosen pet and the item go to the server as a request, and the pet's life changes when the
// answer arrives. The two refusals at the end are decided locally.
TEST_F(MapsEventsTest, ALifeItemInBattleIsAskedForAndItsAnswerHeard) {
    host.player.Items = ParseJson(R"([{"itemid": 30003, "count": 2}])");
    CMapsUI* maps = Join();
    Feed(kPvE);
    host.player.Pets[1]["hp"] = 10;
    // In battle the bottom column picks the pet, so column 1 has to arrive as petPos 1 in the
    // message sent by the tap.
    Touch(maps, 1, kBottomY);
    maps->OnOneChick(0);
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_RESUME_HP_USE_ITEM});
    EXPECT_EQ(NetE::JInt(host.sent[0], "petPos"), 1);
    EXPECT_EQ(NetE::JInt(host.sent[0], "itemid"), 30003);
    // The hp in the answer is the new total and not an amount to add: the pet had 10 and must hold
    // 60 afterwards, not 70.
    Feed(R"({"cmd": 16394, "result": 0, "petPos": 1, "playerId": 7, "hp": 60})");
    EXPECT_EQ(NetE::JInt(host.player.Pets[1], "hp"), 60);
    EXPECT_EQ(QueuedTexts(),
              std::vector<std::string>{Format("%d%s%s", 60, "River otter", M("rpgAddHp"))});
    // A full pet is not healed; without items nothing is asked.
    host.player.Pets[0]["hp"] = host.player.GetPetMaxHp(0, false);
    Touch(maps, 0, kBottomY);
    maps->OnOneChick(0);
    EXPECT_EQ(game.TakeSpoken().back(), M("resumeHpFull"));
    host.player.Items = Json::Value(Json::arrayValue);
    Touch(maps, 1, kBottomY);
    maps->OnOneChick(0);
    EXPECT_EQ(game.TakeSpoken().back(), M("resumeHpNoItem"));
    // The count is still the one request from the start of the test, so neither the full pet nor
    // the empty bag sent anything.
    EXPECT_EQ(host.sent.size(), 1u);
}

// Pet positions repeat from player to player, so the answer has to be matched by playerId first.
// Here petPos 0 exists both for the player, id 7, and for Ann, id 8.
TEST_F(MapsEventsTest, ATeamMatesLifeItemChangesOnlyTheirPet) {
    CMapsUI* maps = Join();
    Feed(R"({"cmd": 16400, "result": 0, "pos": 0, "monsters": [{"id": 110001, "hp": 60}],
             "players": [{"playerId": 7, "name": "Me", "pets": []},
                         {"playerId": 8, "name": "Ann", "pets": [{"petid": 100003, "hp": 0}]}]})");
    Feed(R"({"cmd": 16394, "result": 0, "petPos": 0, "playerId": 8, "hp": 35})");
    // Ann is the second entry of side1, and her pet goes from 0 to 35 in the battle's own data.
    EXPECT_EQ(NetE::JInt(maps->m_ZhanDou.side1[1]["member"][0], "hp"), 35);
    EXPECT_EQ(NetE::JInt(host.player.Pets[0], "hp"), 100) << "the own pet is untouched";
    EXPECT_TRUE(QueuedTexts().empty()) << "another player's healing is not announced";
    // Player 99 is on neither list. The answer must be dropped, leaving Ann's pet at 35 instead of
    // 50.
    Feed(R"({"cmd": 16394, "result": 0, "petPos": 0, "playerId": 99, "hp": 50})");
    EXPECT_EQ(NetE::JInt(maps->m_ZhanDou.side1[1]["member"][0], "hp"), 35);
}

TEST_F(MapsEventsTest, AStaminaItemAnswerSetsTheLeadersStaminaOnlyWhenTheMapIsOnTop) {
    Join();
    Feed(R"({"cmd": 16435, "result": 0, "tiLi": 40})");
    EXPECT_EQ(NetE::JInt(host.player.Pets[0], "tiLi"), 40);
    game.PushMenu("aisetupcmd.json", 124);
    Json::Value msg = ParseJson(R"({"cmd": 16435, "result": 0, "tiLi": 90})");
    // The message is handed straight to AnalyPackToUI with another panel on top; the leader's
    // stamina has to stay at 40 and not become 90.
    GM->AnalyPackToUI(msg);
    EXPECT_EQ(NetE::JInt(host.player.Pets[0], "tiLi"), 40);
}

// The track changes twice in each case: from the map's bj01 to the battle's at the start, and back
// when the result message 16388 comes. A name that leaves the sound folder is treated like an
// empty one and falls back to pk01.
TEST_F(MapsEventsTest, BattleMusicFollowsTheMapUnlessTheBattleNamesASafeOne) {
    static const struct {
        const char* name;
        const char* sound;
        std::string expected;
    } kCases[] = {
        {"the battle's own", "sound/pk02.ogg", "sound/pk02.ogg"},
        {"none named", "", CRpgSound::File("pk01")},
        {"one leaving the folder", "../../secret.ogg", CRpgSound::File("pk01")},
        {"an absolute path", "/etc/passwd", CRpgSound::File("pk01")},
    };
    auto music = [this] { return game.engine().audio().GetMusicFile(); };
    auto endsWith = [](const std::string& s, const std::string& tail) {
        // The size check has to come first, because the subtraction is unsigned and would wrap
        // around when the tail is longer than the string.
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = Join();
        EXPECT_TRUE(endsWith(music(), CRpgSound::File("bj01"))) << c.name << ": " << music();
        // The sound name is pasted into the JSON as it stands, so a new case must not contain
        // quotes or backslashes.
        Feed(Format(R"({"cmd": 16412, "objPos": 0, "sound": "%s",
                        "objs0": [{"member": []}, {"member": []}], "objs1": [{"member": []}]})",
                    c.sound));
        EXPECT_EQ(maps->m_ZhanDou.type, _ZHAN_DOU::kMPvME) << c.name;
        // The expected numbers 1 and 2 agree with the single entry of objs1 and the two entries of
        // objs0.
        EXPECT_EQ(game.TakeSpoken().back(), Mess("rpgMPVMEInfo", 1, 2)) << c.name;
        EXPECT_TRUE(endsWith(music(), c.expected)) << c.name << ": " << music();
        Feed(R"({"cmd": 16388, "win": 2})");
        EXPECT_TRUE(endsWith(music(), CRpgSound::File("bj01"))) << c.name << ": " << music();
        GM->PopUI();
    }
}

}  // namespace
}  // namespace vesk_test
