// The map panel on the map: moves and their checks, the move answer's texts and sounds,
// the stored position contents, the right slide, Back, and joining and leaving.
#include <gtest/gtest.h>

#include "data/format.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;

using MapsMoveTest = MapTest;

// Pins the shortest gap between two moves from both sides: 1499 ms is refused with a spoken hint,
// 1500 ms is accepted in silence.
TEST_F(MapsMoveTest, AMoveNeedsFifteenHundredMillisecondsSinceTheLastAcceptedOne) {
    static const struct {
        const char* name;
        uint64_t gapMs;
        bool sent;
    } kCases[] = {
        {"1499 ms after", 1499, false},
        {"1500 ms after", 1500, true},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = Join();
        MoveUp(maps);
        ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_MOVE}) << c.name;
        // Clears the speech but not host.sent, which is why an accepted second move makes the
        // count 2 and a refused one leaves it at 1.
        game.ClearRecords();
        game.AdvanceMs(c.gapMs);
        MoveUp(maps);
        EXPECT_EQ(host.sent.size(), c.sent ? 2u : 1u) << c.name;
        EXPECT_EQ(game.TakeSpoken(), c.sent ? std::vector<std::string>{}
                                            : std::vector<std::string>{MessText("moveWait")})
            << c.name;
        GM->PopUI();
    }
}

// A move message is put together from three sources: the slide's direction gives 1 or -1, the card
// last touched gives cardPos, and the half of the screen where the slide begins decides whether
// the mount is used.
TEST_F(MapsMoveTest, AMoveSendsDirectionCardAndMountBySide) {
    static const struct {
        const char* name;
        engine::Vec2 start;
        bool up;
        int direction;
        int zuoJia;
    } kCases[] = {
        {"up on the right half", kMiddleRight, true, 1, 0},
        {"up on the left half rides", kMiddleLeft, true, 1, 1},
        {"down on the right half", kMiddleRight, false, -1, 0},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = Join();
        maps->SpeakCards(2);  // the card last touched moves the player
        // The slide handler is passed as a member pointer, so one table drives both directions
        // from a chosen starting point.
        SlideOn(maps, c.start, c.up ? &CMapsUI::OnOneUpSlide : &CMapsUI::OnOneDownSlide);
        ASSERT_EQ(host.sent.size(), 1u) << c.name;
        const Json::Value& m = host.sent[0];
        EXPECT_EQ(NetE::JInt(m, "direction"), c.direction) << c.name;
        EXPECT_EQ(NetE::JInt(m, "cardPos"), 2) << c.name;
        EXPECT_EQ(NetE::JInt(m, "zuoJia"), c.zuoJia) << c.name;
        GM->PopUI();
    }
}

// Joining without any cards leaves the cursor at -1, and a slide must then stop early instead of
// sending -1 as a card position.
TEST_F(MapsMoveTest, WithoutAHandNothingMovesAndNothingIsSaid) {
    // The join is played by hand because this message has to lack a hand. The state must be set
    // first, as it would be while a join is awaited.
    GM->m_nMapState = CGame::kMapJoinAwaited;
    Feed(R"({"cmd": 16385, "result": 0, "bigMap": 1, "smallMap": 0})");
    CMapsUI* maps = dynamic_cast<CMapsUI*>(game.Top());
    // The cast yields null when the top panel is of another type, so the test has to stop here
    // before the pointer is used.
    ASSERT_NE(maps, nullptr);
    game.ClearRecords();
    EXPECT_EQ(maps->m_nCardCursor, -1);
    MoveUp(maps);
    MoveDown(maps);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(game.TakeSpoken().empty());
}

// Walks through the checks made before a move is sent: first that a pet is alive, then that the
// leader has stamina. Each step repairs just the fault found by the step before.
TEST_F(MapsMoveTest, RefusalsOfAMoveAreSpoken) {
    CMapsUI* maps = Join();
    host.player.Pets[0]["hp"] = 0;
    host.player.Pets[1]["hp"] = 0;
    MoveUp(maps);
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("junTuanFail")});
    // One living pet is enough to pass the first check; the other stays at 0, and the refusal
    // changes to the one about stamina.
    host.player.Pets[0]["hp"] = 10;
    host.player.Pets[0]["tiLi"] = 0;
    MoveUp(maps);
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("petTiLiNotEnough")});
    EXPECT_TRUE(host.sent.empty());
    // With a stamina item the server is asked to use one of its choice.
    host.player.Items = ParseJson(R"([{"itemid": 30105, "count": 1}])");
    MoveUp(maps);
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_RESUME_TILI_USE_ITEM});
    // The default of -1 tells a field that is really 0 from one that is absent, as an absent
    // itemid would read as -1.
    EXPECT_EQ(NetE::JInt(host.sent[0], "itemid", -1), 0);
    // ...unless the player uses stamina items by hand.
    CSave::get()["handTiLi"] = 1;
    MoveUp(maps);
    // The count is still 1: with handTiLi set the item in the bag is ignored, and the plain
    // refusal is heard again.
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("petTiLiNotEnough")});
}

// Asking for the check is not what stops a move; the move is held back when the check reports that
// it opened, and goes out otherwise.
TEST_F(MapsMoveTest, ThePresenceCheckStopsAMoveOnlyWhenItOpens) {
    CMapsUI* maps = Join();
    // A saved count of 31 is high enough for the next move to ask for the check.
    CSave::get()["moveCount"] = 31;
    host.checkOpens = true;
    MoveUp(maps);
    EXPECT_EQ(host.checks, 1);
    EXPECT_TRUE(host.sent.empty());
    host.checkOpens = false;
    // The clock has not advanced since the stopped attempt. This move gets through because a move
    // held back by the check does not start the 1500 ms wait.
    MoveUp(maps);
    EXPECT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_MOVE});
}

// Equal monster ids are gathered and counted for speech and then named in id order, so 110001
// comes before 110004 although the message lists it last.
TEST_F(MapsMoveTest, TheMoveAnswerNamesMonstersWithCountsInIdOrder) {
    CMapsUI* maps = Join();
    Feed(R"({"cmd": 16386, "pos": 6, "yuanLingPo": 4,
             "monsters": [110004, 110001, 110001, 110001]})");
    // One comma between pieces, none at the end, and the plural the monster table gives.
    const std::vector<std::string> texts = QueuedTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Forward to position 7, Monsters here: 3 Field rats, Bandit, 4 spirit stones");
    EXPECT_EQ(HoldOf(texts[0]), 2.0f);
    EXPECT_EQ(QueuedSounds(), std::vector<std::string>{CRpgSound::File("yuguai")});
    // Positions are stored from zero and spoken from one: the 6 of the message is kept as 6 and
    // heard as 7.
    EXPECT_EQ(NetE::JInt(host.player.Maps, "pos"), 6);
    // The stored list keeps the four raw entries; the grouping by id is for the spoken line alone.
    EXPECT_EQ(maps->m_jMonsters.size(), 4u);
}

// An answer with the unchanged position means that the player did not move, so fields it leaves
// out must not wipe what is known about the place. With a new position, missing fields do clear
// it.
TEST_F(MapsMoveTest, TheSamePositionKeepsWhatWasStoredThere) {
    CMapsUI* maps = Join();
    Feed(R"({"cmd": 16386, "pos": 6, "npc": {"name": "Old Wen"},
             "transmit": {"bigMap": 2, "smallMap": 1}, "monsters": [110001]})");
    // Lets the lines of the first move run out, so they cannot mix with the single text expected
    // next.
    DrainQueue();
    Feed(R"({"cmd": 16386, "pos": 6})");
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("mapsMove")});
    EXPECT_EQ(NetE::JString(maps->m_jNpc, "name"), "Old Wen");
    EXPECT_FALSE(maps->m_jTransmit.isNull());
    EXPECT_FALSE(maps->m_jMonsters.isNull());
    // The group flag changes just the explanation for standing still; the position is the same 6
    // as before.
    Feed(R"({"cmd": 16386, "pos": 6, "groupMode": 1})");
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("groupNotMove")});
    // A new position replaces everything.
    Feed(R"({"cmd": 16386, "pos": 5})");
    EXPECT_TRUE(maps->m_jNpc.isNull());
    EXPECT_TRUE(maps->m_jTransmit.isNull());
    EXPECT_TRUE(maps->m_jMonsters.isNull());
}

// In a group the client takes one point from the leader itself when the move answer arrives. It
// may go below zero, but at the lowest int it must stay put, as subtracting there would overflow.
TEST_F(MapsMoveTest, AGroupMoveCostsTheLeaderOneStaminaWithoutWrapping) {
    static const struct {
        const char* name;
        int tiLi;
        int after;
    } kCases[] = {
        {"ordinary", 50, 49},
        {"none left", 0, -1},
        {"bottom of the range", -2147483647 - 1, -2147483647 - 1},
    };
    for (const auto& c : kCases) {
        Join();
        host.player.GroupId = 1;
        host.player.Pets[0]["tiLi"] = c.tiLi;
        Feed(R"({"cmd": 16386, "pos": 6})");
        EXPECT_EQ(NetE::JInt(host.player.Pets[0], "tiLi"), c.after) << c.name;
        // Puts the player back at 5 and out of the group. Otherwise the next answer with position
        // 6 would count as standing still and cost nothing.
        host.player.Maps["pos"] = 5;
        host.player.GroupId = 0;
        DrainQueue();
        GM->PopUI();
    }
}

// The same answer is fed outside and inside a dungeon. Inside, the boss, gate and sign-up posts
// must be missing from the spoken line, and the gate and posts from the stored contents as well.
TEST_F(MapsMoveTest, ADungeonHidesBossesGatesAndSignUps) {
    static const struct {
        const char* name;
        int fuBenId;
    } kCases[] = {{"outside", 0}, {"in a dungeon", 5}};
    for (const auto& c : kCases) {
        // Resets the position left at 6 by the case before, so that this answer is again a real
        // move.
        host.player.Maps["pos"] = 5;
        CMapsUI* maps = Join(c.fuBenId);
        Feed(R"({"cmd": 16386, "pos": 6, "bossId": 9, "transmit": {"bigMap": 2, "smallMap": 1},
                 "zhenFa": {"name": "Drill master", "needItemName": "Flag"},
                 "kaoJi": {"name": "Examiner", "needItemName": "Seal"}})");
        const std::vector<std::string> texts = QueuedTexts();
        ASSERT_FALSE(texts.empty()) << c.name;
        const bool shown = c.fuBenId == 0;
        EXPECT_EQ(texts[0].find("BOSS") != std::string::npos, shown) << c.name;
        EXPECT_EQ(texts[0].find("Drill master") != std::string::npos, shown) << c.name;
        EXPECT_EQ(texts[0].find("Examiner") != std::string::npos, shown) << c.name;
        // Leaving these members null matters beyond speech, since the right slide acts on whatever
        // is stored here.
        EXPECT_EQ(maps->m_jTransmit.isNull(), !shown) << c.name;
        EXPECT_EQ(maps->m_jZhenFa.isNull(), !shown) << c.name;
        EXPECT_EQ(maps->m_jKaoJi.isNull(), !shown) << c.name;
        DrainQueue();
        GM->PopUI();
    }
}

// The warning is given for two low moves in a row and then held back. A move at 15, which is not
// below the limit, ends the row, so the last step at 14 warns again.
TEST_F(MapsMoveTest, StaminaBelowFifteenWarnsTwiceInARowOnly) {
    CMapsUI* maps = Join();
    static const struct {
        int tiLi;
        bool warned;
    } kSteps[] = {{14, true}, {14, true}, {14, false}, {15, false}, {14, true}};
    int pos = 10;
    for (const auto& s : kSteps) {
        host.player.Pets[0]["tiLi"] = s.tiLi;
        // Every step goes to a fresh position, 11 to 15, because an answer with the old position
        // would be handled as no move at all.
        Feed(R"({"cmd": 16386, "pos": )" + std::to_string(++pos) + "}");
        const std::vector<std::string> texts = QueuedTexts();
        const bool warned =
            std::find(texts.begin(), texts.end(), Mess("tiLiJingBao", s.tiLi)) != texts.end();
        EXPECT_EQ(warned, s.warned) << "step to " << pos << " with stamina " << s.tiLi;
        DrainQueue();
    }
    (void)maps;
}

// Equipment with lingLi below 10 is worn out: 9 and 3 are named, while exactly 10 is not. The
// names are joined into one line, which is held for 3 seconds instead of the 2 for the move.
TEST_F(MapsMoveTest, WornOutEquipmentIsNamedWithItsExtraHold) {
    Join();
    host.player.Pets[0]["wuQi"] = ParseJson(R"({"itemid": 5, "lingLi": 9})");
    host.player.Pets[0]["zuoJia"] = ParseJson(R"({"itemid": 6, "lingLi": 3})");
    host.player.Pets[0]["huJia"] = ParseJson(R"({"itemid": 7, "lingLi": 10})");
    Feed(R"({"cmd": 16386, "pos": 4})");
    const std::string worn =
        Mess("lingLiHaoJin", MessText("wuQi") + ", " + MessText("zuoJia"));
    EXPECT_EQ(HoldOf(worn), 3.0f);
    // Position 4 is spoken as 5, and the "down" text shows that it lies behind the place where the
    // player stood.
    EXPECT_EQ(HoldOf(Mess("mapsMoveDown", 5)), 2.0f);
}

// Slides over an empty place are counted in a static member. At eleven, moves are dropped without
// a message, so this is silent, unlike a move made too early.
TEST_F(MapsMoveTest, ElevenEmptyRightSlidesStopMovingForTheRun) {
    CMapsUI* maps = Join();
    for (int i = 0; i < 11; ++i) RightSlide(maps);
    EXPECT_EQ(CMapsUI::s_nEmptySpots, 11);
    // Each slide over an empty place says there is nothing there.
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>(11, MessText("noData")));
    MoveUp(maps);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(game.TakeSpoken().empty());
    // A new map panel does not lift it.
    GM->PopUI();
    // The counter belongs to the class and not to one panel, so closing the map and joining again
    // leaves the block in force.
    maps = Join();
    MoveUp(maps);
    EXPECT_TRUE(host.sent.empty());
}

// Several things can lie on one place, and the slide takes one of them: the gate first, then the
// NPC, then the monsters. The test removes the thing just used to uncover the next in line.
TEST_F(MapsMoveTest, TheRightSlideActsOnTheFirstThingPresent) {
    CMapsUI* maps = Join();
    Feed(R"({"cmd": 16386, "pos": 6, "npc": {"name": "Old Wen"}, "monsters": [110001],
             "transmit": {"bigMap": 2, "smallMap": 1}})");
    RightSlide(maps);
    EXPECT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_TRANSMIT});
    // The gate is cleared by hand because its request alone does not take it away; without this
    // the next slide would not reach the NPC.
    maps->m_jTransmit = Json::nullValue;
    RightSlide(maps);
    ASSERT_EQ(host.opened, std::vector<std::string>{"COpenNpcUI"});
    EXPECT_EQ(NetE::JString(host.openedArgs[0], "name"), "Old Wen");
    maps->m_jNpc = Json::nullValue;
    RightSlide(maps);
    EXPECT_EQ(host.SentCmds(),
              (std::vector<int>{mc::CLI_RPG_TRANSMIT, mc::CLI_RPG_ATTACK_MONSTERS}));
    // A formation sign-up needs a sect and 50 gold.
    maps->m_jZhenFa = ParseJson(R"({"name": "Drill master"})");
    host.player.SheJiao["shiMenId"] = 0;
    RightSlide(maps);
    EXPECT_EQ(game.TakeSpoken().back(), MessText("rpgBaoMingNeedShiMen"));
    host.player.SheJiao["shiMenId"] = 3;
    // The limit is tested from both sides. The numbers fit a purse of 1000: 951 spent leaves 49,
    // one short of the 50 needed, and 950 spent leaves exactly 50.
    host.player.ConsumeGold = 951;
    RightSlide(maps);
    EXPECT_EQ(game.TakeSpoken().back(), MessText("goldNotEnough"));
    host.player.ConsumeGold = 950;
    RightSlide(maps);
    EXPECT_EQ(host.SentCmds().back(), mc::CLI_RPG_ZHENFA_BAOMING);
}

// Leaving takes three steps: a warning, a request to quit, and the server's answer for this
// player. The panel is removed by that answer and not by the second press.
TEST_F(MapsMoveTest, TheFirstBackWarnsAndTheSecondLeavesForTheGameMenu) {
    // The game menu of the game's own menu file, whose items are texts.
    for (int type : {2, 19}) game.PushMenu("aisetupcmd.json", type);
    game.PushMenu("lobby2cmd.json", 16);
    game.ClearRecords();
    Join();
    game.Back();
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("mapBackAgain")});
    // The second press comes straight after the first with nothing in between, which is the
    // condition for it to count as a confirmation.
    game.Back();
    EXPECT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_QUIT_ROOM});
    // The server's answer for the player takes the panel away.
    Feed(R"({"cmd": 4099, "playerId": 7})");
    EXPECT_EQ(game.TopType(), 16) << "back in the game menu";
    EXPECT_EQ(GM->m_nMapState, CGame::kMapLobby);
    EXPECT_EQ(GM->m_nRoomType, 0);
    // Then where the player is: the game menu and its focused item, queued after it.
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{MessText("quitRoom"), "Game menu, Enter the map"}));
}

// Whatever the player does between two presses of Back withdraws the warning, so the second press
// has to warn again instead of leaving.
TEST_F(MapsMoveTest, TheBackWarningHoldsOnlyForTheNextPress) {
    enum Between { kTap, kSlide, kPanelOnTop };
    static const struct {
        const char* name;
        Between between;
    } kCases[] = {
        {"a tap on the map", kTap},
        {"a slide on the map", kSlide},
        {"a panel opened on the map and closed", kPanelOnTop},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = Join();
        ASSERT_NE(maps, nullptr) << c.name;
        game.Back();
        switch (c.between) {
            case kTap:
                TapAt(maps, {320, 600});
                break;
            case kSlide:
                RightSlide(maps);
                break;
            case kPanelOnTop:
                game.PushMenu("aisetupcmd.json", 2);
                // Closes the menu just pushed and not the map; the map panel comes back on top
                // with its warning withdrawn.
                GM->PopUI();
                break;
        }
        game.ClearRecords();
        // The action in between may have sent something of its own, so the list is emptied to
        // judge the second press alone.
        host.sent.clear();
        game.Back();
        EXPECT_TRUE(host.sent.empty()) << c.name << ": left the map without a warning";
        EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("mapBackAgain")})
            << c.name;
        GM->PopUI();
    }
}

// Passing a gate uses the same quit request as Back, but here the player's own quit answer
// triggers a new join. The lobby below and the leaving text must not be heard on the way.
TEST_F(MapsMoveTest, AMapChangeLeavesAndJoinsAgainWithoutSayingTheGameMenu) {
    for (int type : {2, 19}) game.PushMenu("aisetupcmd.json", type);
    game.PushMenu("lobby2cmd.json", 16);
    game.ClearRecords();
    Join();
    Feed(R"({"cmd": 16387})");
    EXPECT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_QUIT_ROOM});
    Feed(R"({"cmd": 4099, "playerId": 8})");  // someone else leaving changes nothing
    EXPECT_EQ(game.TopType(), CMapsUI::kType);
    Feed(R"({"cmd": 4099, "playerId": 7})");
    // The join request goes out after the quit answer for player 7 and not with the quit itself,
    // and the state then waits for the join's answer.
    EXPECT_EQ(host.SentCmds(), (std::vector<int>{mc::CLI_QUIT_ROOM, mc::CLI_RPG_JION_MAP}));
    EXPECT_EQ(GM->m_nMapState, CGame::kMapJoinAwaited);
    Feed(R"({"cmd": 16385, "result": 0, "bigMap": 2, "smallMap": 1})");
    EXPECT_EQ(game.TopType(), CMapsUI::kType);
    const std::vector<std::string> said = game.TakeSpoken();
    EXPECT_EQ(said.back(), CMapInfo::Name(2, 1));
    // Looks at every line, since a stray announcement could come before the new map's name, which
    // is checked just as the last one.
    for (const std::string& line : said) {
        EXPECT_EQ(line.find("Game menu"), std::string::npos) << "the gate only passes: " << line;
        EXPECT_NE(line, MessText("quitRoom")) << "a gate does not leave the map";
    }
}

// A refusal must undo the waiting state completely: no panel is opened, and both the map state and
// the room type return to their lobby values.
TEST_F(MapsMoveTest, ARefusedJoinGoesBackToTheLobby) {
    GM->m_nMapState = CGame::kMapJoinAwaited;
    Feed(R"({"cmd": 16385, "result": 3})");
    EXPECT_EQ(game.StackSize(), 0u);
    EXPECT_EQ(GM->m_nMapState, CGame::kMapLobby);
    EXPECT_EQ(GM->m_nRoomType, 0);
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("jionMapFail")});
}

// The description is built from stored state in a fixed order: map, position and holder, then NPC,
// monsters, power and stones. Position 6 is spoken as 7.
TEST_F(MapsMoveTest, ATapInTheMiddleDescribesThePosition) {
    CMapsUI* maps = Join();
    Feed(R"({"cmd": 16386, "pos": 6, "yuanLingPo": 2, "npc": {"name": "Old Wen"},
             "monsters": [110001]})");
    // The record is written directly; its value of 12 is spoken although its time is 0.
    host.player.Maps["tianGangQi"] = ParseJson(R"({"time": 0, "value": 12})");
    game.ClearRecords();
    TapAt(maps, {320, 600});
    const std::string expected =
        Mess("mapsInfo", CMapInfo::Name(1, 0), 7, "Iron Fist") +
        ", Here: Old Wen, Monsters here: Field rat, Heaven power 12, 2 spirit stones";
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{expected});
}

// Both the move line and the description must add one to the stored position. The cases touch
// position 0, where a missing addition is easiest to hear. In a dungeon the description leaves out
// the holder.
TEST_F(MapsMoveTest, PositionsAreSaidCountedFromOne) {
    static const struct {
        const char* name;
        int fuBenId;
        int from, to;
        const char* move;  // the move's opening
        const char* where;  // the opening of the description by a tap
    } kCases[] = {
        {"forward from the first place", 0, 0, 2, "Forward to position 3", "position 3, held by"},
        {"back to the first place", 0, 2, 0, "Back to position 1", "position 1, held by"},
        {"in a dungeon", 4, 1, 0, "Back to position 1", "position 1"},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = Join(c.fuBenId);
        ASSERT_NE(maps, nullptr) << c.name;
        // Set after the join, because the move line compares the new position with this one to
        // choose between "Forward" and "Back".
        host.player.Maps["pos"] = c.from;
        Feed(R"({"cmd": 16386, "pos": )" + std::to_string(c.to) + "}");
        const std::vector<std::string> queued = QueuedTexts();
        ASSERT_FALSE(queued.empty()) << c.name;
        EXPECT_EQ(queued.back().rfind(c.move, 0), 0u) << c.name << ": " << queued.back();
        game.ClearRecords();
        TapAt(maps, {320, 600});
        const std::vector<std::string> said = game.TakeSpoken();
        ASSERT_EQ(said.size(), 1u) << c.name;
        // The leading comma makes sure that the text starts a piece of its own within the line and
        // is not found in the middle of another.
        EXPECT_NE(said[0].find(std::string(", ") + c.where), std::string::npos)
            << c.name << ": " << said[0];
        EXPECT_EQ(said[0].find("position 0"), std::string::npos) << c.name << ": " << said[0];
        DrainQueue();
        GM->PopUI();
    }
}

// On the map there is no menu item to choose or step through, so these keys give the same
// description as a tap in the middle, and must send nothing.
TEST_F(MapsMoveTest, TheKeysOfAMenuDescribeThePositionInsteadOfNothing) {
    static const struct {
        const char* name;
        engine::KeyCode key;
    } kCases[] = {
        {"enter", engine::kKeyKpEnter},
        {"up", engine::kKeyUpArrow},
        {"down", engine::kKeyDownArrow},
    };
    Join();
    Feed(R"({"cmd": 16386, "pos": 3, "yuanLingPo": 2})");
    host.player.Maps["tianGangQi"] = ParseJson(R"({"time": 0, "value": 4})");
    const std::string expected = Mess("mapsInfo", CMapInfo::Name(1, 0), 4, "Iron Fist") +
                                 ", Heaven power 4, 2 spirit stones";
    for (const auto& c : kCases) {
        game.ClearRecords();
        game.Key(c.key);
        EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{expected}) << c.name;
        EXPECT_TRUE(host.sent.empty()) << c.name;
    }
}

// The noun has to agree with the count in two separately built lines, and a count of 0 is still
// said when the message carries it.
TEST_F(MapsMoveTest, SpiritStonesAreCountedInTheMoveAndThePosition) {
    static const struct {
        int stones;
        const char* heard;
    } kCases[] = {
        {0, "0 spirit stones"},
        {1, "1 spirit stone"},
        {2, "2 spirit stones"},
    };
    // The stones close both lines.
    const auto tailOf = [](const std::string& line, size_t n) {
        // Taking the smaller length keeps the unsigned subtraction from wrapping; a line shorter
        // than the tail is returned whole and fails the comparison readably.
        return line.substr(line.size() - std::min(line.size(), n));
    };
    CMapsUI* maps = Join();
    for (const auto& c : kCases) {
        // With the comma in front, the number is compared as a whole, so a line ending in "11
        // spirit stones" could not pass for 1.
        const std::string tail = std::string(", ") + c.heard;
        game.ClearRecords();
        // The position grows with the count, 4 to 6, so each answer is a real move and replaces
        // the stones stored before.
        Feed(R"({"cmd": 16386, "pos": )" + std::to_string(4 + c.stones) +
             R"(, "monsters": [110001], "yuanLingPo": )" + std::to_string(c.stones) + "}");
        const std::vector<std::string> queued = QueuedTexts();
        ASSERT_FALSE(queued.empty()) << c.stones;
        EXPECT_EQ(tailOf(queued.back(), tail.size()), tail) << queued.back();
        game.ClearRecords();
        TapAt(maps, {320, 600});
        const std::vector<std::string> said = game.TakeSpoken();
        ASSERT_EQ(said.size(), 1u) << c.stones;
        EXPECT_EQ(tailOf(said[0], tail.size()), tail) << said[0];
        DrainQueue();
    }
}

// A touch on a column selects it and speaks its name, and a separate tap then carries it out.
// Repeating the touch must repeat the name, so an unchanged selection is not a reason for silence.
TEST_F(MapsMoveTest, TheBottomBandSpeaksItsColumnsAndTheBarActs) {
    CMapsUI* maps = Join();
    const Json::Value& opera = NetE::JMember(CMessInfo::get(), "mapsOpera");
    Touch(maps, 1, kBottomY);
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{NetE::JString(opera[1][0])});
    EXPECT_NE(GM->GetChildByTag(CMapsUI::kBottomCursorTag), nullptr);
    Touch(maps, 1, kBottomY);  // a new touch on the same cell speaks it again
    EXPECT_EQ(game.TakeSpoken().size(), 1u);
    maps->OnOneChick(0);
    EXPECT_EQ(host.opened, std::vector<std::string>{"CJunTuanUI"});
    // The search costs 15 gold.
    Touch(maps, 0, kBottomY);
    // One gold short of the price: with a purse of 1000, 986 spent leaves 14 where 15 are needed.
    host.player.ConsumeGold = 986;
    maps->OnOneChick(0);
    EXPECT_EQ(game.TakeSpoken().back(), MessText("goldNotEnough"));
    // The bar consists of five cells with consecutive tags, from kBottomCellTag up to 4 above it.
    for (int i = 0; i < 5; ++i) EXPECT_NE(GM->GetChildByTag(CMapsUI::kBottomCellTag + i), nullptr);
}

// The task record can be null, a list or an object keyed by id. What decides is whether it holds
// an entry: the three empty forms give a spoken text instead of an empty list panel.
TEST_F(MapsMoveTest, TheTasksColumnOpensTheListOrSaysThereIsNone) {
    static const struct {
        const char* name;
        const char* tasks;
        bool opens;
    } kCases[] = {
        {"no task record", "null", false},
        {"an empty list", "[]", false},
        {"an empty object", "{}", false},
        {"one task in a list", R"([{"id": 3}])", true},
        {"one task by id", R"({"3": {"id": 3}})", true},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = Join();
        ASSERT_NE(maps, nullptr) << c.name;
        host.player.Tasks = ParseJson(c.tasks);
        host.opened.clear();
        Touch(maps, 4, kBottomY);
        // The touch has just spoken the column's name, which must be dropped before the outcome of
        // the tap is compared.
        game.ClearRecords();
        maps->OnOneChick(0);
        if (c.opens) {
            EXPECT_EQ(host.opened, std::vector<std::string>{"CTasksUI"}) << c.name;
        } else {
            EXPECT_TRUE(host.opened.empty()) << c.name;
            EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("mapNoTasks")})
                << c.name;
        }
        GM->PopUI();
    }
}

}  // namespace
}  // namespace vesk_test
