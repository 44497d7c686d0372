// The card battles: the hand and its selection, turns, the attack request, the four
// attack handlers' texts and sounds, deaths, groups out, the result and cool-downs.
#include <gtest/gtest.h>

#include "data/format.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using vesk::Format;

// Plays card battles without a screen: server messages go in as JSON, gestures are made on the map
// panel, and the tests look at the battle state, the player's record, the drawn cells, the speech
// and the requests sent. Join() must put a map on the stack first; a start message (16391, 16398,
// 16400, 16408 or 16446) then opens the battle, and turns, attack reports and the result follow.
// The player's pets fight on side 1 and the opponents on side 0. Answers to gestures are read with
// TakeSpoken(), while battle lines pile up in a queue that has to be drained before the next
// comparison.
class MapsBattleTest : public MapTest {
protected:
    // The two monsters differ in life and in both sounds, so a mix-up between them shows. The
    // tests expect a monster's aSound when it attacks and its bSound when it is hit.
    static constexpr const char* kMonsters =
        R"([{"id": 110001, "name": "Field rat", "hp": 60, "aSound": "gongji1", "bSound": "beida1"},
            {"id": 110002, "name": "Wild boar", "hp": 90, "aSound": "gongji2", "bSound": "beida3"}])";

    // Clears the speech and the sent messages once the battle is open, so a test sees just what
    // its own steps cause. The start message brings the monsters at full life again, which lets a
    // loop call this for each row after popping the previous panel.
    CMapsUI* StartPvE() {
        CMapsUI* maps = Join();
        Feed(std::string(R"({"cmd": 16391, "result": 0, "monsters": )") + kMonsters + "}");
        game.ClearRecords();
        host.sent.clear();
        return maps;
    }
    // A turn message for side s, group g, member m.
    void Turn(int s, int g, int m, const std::string& extra = "") {
        // One byte each, side lowest: side 1, group 0, member 1 gives 1 + 65536 = 65537. The masks
        // keep a negative value from spilling into the bytes above it.
        const int packed = (s & 0xff) | ((g & 0xff) << 8) | ((m & 0xff) << 16);
        Feed(R"({"cmd": 16399, "time": 3000, "pos": )" + std::to_string(packed) + extra + "}");
    }
    // Takes the members of the message without the outer braces, since the command and both braces
    // are added here.
    void Report(const std::string& fields) { Feed(R"({"cmd": 16392, )" + fields + "}"); }
    static std::string M(const char* key) { return MessText(key); }
};

// The first pet has 100 life and tells it, the second is dead and says so, and column 2 lies past
// the two pets.
TEST_F(MapsBattleTest, TheBottomBandSpeaksTheLegionInBattle) {
    host.player.Pets[1]["hp"] = 0;
    CMapsUI* maps = StartPvE();
    EXPECT_EQ(maps->m_nBottomCursor, 0);
    static const struct {
        int column;
        std::string spoken;
    } kCases[] = {
        {1, "River otter" + M("petSiWang")},
        {0, "Red fox" + Mess("hpInfo", 100)},
        {2, ""},  // beyond the legion: silent
    };
    for (const auto& c : kCases) {
        Touch(maps, c.column, kBottomY);
        const std::vector<std::string> spoken = game.TakeSpoken();
        // Silence is written as an empty string in the table, so an empty record and an expected
        // "" compare equal.
        EXPECT_EQ(spoken.empty() ? std::string() : spoken.back(), c.spoken) << c.column;
    }
    // Cells exist for the pets present and no further: two pets give the tags +0 and +1, and +2
    // finds nothing.
    EXPECT_NE(GM->GetChildByTag(CMapsUI::kBottomCellTag + 1), nullptr);
    EXPECT_EQ(GM->GetChildByTag(CMapsUI::kBottomCellTag + 2), nullptr);
}

// Each part is a signed byte, so 0xff in the second byte reads as group -1 and not 255, while bits
// 24 and up have no effect on the member.
TEST_F(MapsBattleTest, ThePackedPositionUnpacksSignedBytes) {
    static const struct {
        const char* name;
        int packed;
        int side, group, member;
    } kCases[] = {
        {"all zero", 0, 0, 0, 0},
        {"side 1 group 2 member 3", 1 | (2 << 8) | (3 << 16), 1, 2, 3},
        {"negative group", 1 | (0xff << 8), 1, -1, 0},
        {"high bits beyond the member are ignored", 0x7f000000 | (4 << 16), 0, 0, 4},
    };
    for (const auto& c : kCases) {
        const CPackedPos p = CPackedPos::Unpack(c.packed);
        EXPECT_EQ(p.side, c.side) << c.name;
        EXPECT_EQ(p.group, c.group) << c.name;
        EXPECT_EQ(p.member, c.member) << c.name;
    }
}

TEST_F(MapsBattleTest, ATurnMessageSaysWhoseTurnItIs) {
    CMapsUI* maps = StartPvE();
    // The pet or monster is named, and its place is counted from 1 as the columns are.
    Turn(1, 0, 1);
    // readyMember is the zero-based member of the player's own group whose turn it is. It becomes
    // -1 on anyone else's turn, which is what holds back an attack.
    EXPECT_EQ(maps->m_ZhanDou.readyMember, 1);
    EXPECT_EQ(QueuedTexts(), std::vector<std::string>{"River otter, place 2 is waiting"});
    EXPECT_EQ(maps->m_ZhanDou.turnTime, 3000);
    // Without this the otter's line would still be queued and the next comparison would find two
    // texts.
    DrainQueue();
    Turn(0, 0, 1);
    EXPECT_EQ(maps->m_ZhanDou.readyMember, -1);
    EXPECT_EQ(QueuedTexts(), std::vector<std::string>{"Wild boar, place 2 is waiting"});
}

// "pos": 0 makes group 0 the player's, so a turn for group 1 on the same side belongs to Ann.
// Matching the side alone would wrongly give the player the turn.
TEST_F(MapsBattleTest, ATeamMatesTurnInAGroupBattleLeavesThePlayerWaiting) {
    CMapsUI* maps = Join();
    Feed(std::string(R"({"cmd": 16400, "result": 0, "pos": 0, "monsters": )") + kMonsters +
         R"(, "players": [{"playerId": 7, "name": "Me", "pets": []},
                          {"playerId": 8, "name": "Ann", "sex": 0, "pets": []}]})");
    game.ClearRecords();
    Turn(1, 1, 0, R"(, "name": "Ann")");
    EXPECT_EQ(maps->m_ZhanDou.readyMember, -1);
    EXPECT_EQ(QueuedTexts(), std::vector<std::string>{"Ann, place 1 is waiting"});
    // Goes through the whole attack, pet, card and then target, so that the refusal comes from the
    // turn and not from a card that was never chosen.
    Touch(maps, 0, kBottomY);
    TapAt(maps, {64, kCardY});
    TapAt(maps, {64, kTopY});
    EXPECT_EQ(game.TakeSpoken().back(), M("waiting"));
    EXPECT_TRUE(host.sent.empty());
}

// The limit is the species' two plus the pet's own cardNum, so -1 leaves one card and 0 leaves
// two. At a limit of one, a second tap moves the selection; at two, a third tap is refused and the
// selection stays as it was.
TEST_F(MapsBattleTest, CardSelectionFollowsHowManyCardsThePetMayPlay) {
    static const struct {
        const char* name;
        int ownCardNum;  // added to the species' two
        std::vector<int> taps;
        std::vector<int> selected;
        bool full;
    } kCases[] = {
        {"one card: a second tap moves the selection", -1, {0, 1}, {0, 1, 0, 0, 0}, false},
        {"one card: a tap on the selected card clears it", -1, {0, 0}, {0, 0, 0, 0, 0}, false},
        {"two cards: two are kept", 0, {0, 1}, {1, 1, 0, 0, 0}, false},
        {"two cards: the third is refused", 0, {0, 1, 2}, {1, 1, 0, 0, 0}, true},
    };
    for (const auto& c : kCases) {
        host.player.Pets[0]["cardNum"] = c.ownCardNum;
        CMapsUI* maps = StartPvE();
        // Makes the first pet the one whose turn it is, the pet whose cardNum the row has set.
        Turn(1, 0, 0);
        game.ClearRecords();
        for (int column : c.taps) {
            Touch(maps, column, kCardY);
            maps->OnOneChick(0);
        }
        EXPECT_EQ(maps->m_vCardSelect, c.selected) << c.name;
        const std::vector<std::string> spoken = game.TakeSpoken();
        // Checked in both directions: the refusal must be heard in the row that expects it and
        // must not end the speech of the others.
        EXPECT_EQ(!spoken.empty() && spoken.back() == M("rpgCardSelectFull"), c.full) << c.name;
        for (int i = 0; i < 5; ++i) {
            // The mark node is there for unselected cards too and is shown or hidden, so the state
            // is read from IsVisible() and not from its presence.
            engine::Node* mark =
                GM->GetChildByTag(CMapsUI::kCardCellTag + i)->GetChildByTag(CMapsUI::kCardMarkTag);
            ASSERT_NE(mark, nullptr) << c.name;
            EXPECT_EQ(mark->IsVisible(), c.selected[i] == 1) << c.name << " card " << i;
        }
        GM->PopUI();
    }
}

// With the setting on, the battle opens with card 0 already selected and no tap made. Touching the
// card afterwards reads its value, 3 in the fixture's hand, followed by the note that it is
// selected.
TEST_F(MapsBattleTest, TheSettingSelectsTheFirstCardWhenTheBattleStarts) {
    CSave::get()["rpgSelectOneCard"] = 1;
    CMapsUI* maps = StartPvE();
    EXPECT_EQ(maps->m_vCardSelect, (std::vector<int>{1, 0, 0, 0, 0}));
    Touch(maps, 0, kCardY);
    EXPECT_EQ(game.TakeSpoken(),
              std::vector<std::string>{Mess("cardValue", 3, "attack") + ", " + M("rpgCardSelected")});
}

// The request carries zero-based positions for the cards and the target. It needs the player's
// turn and at least one selected card.
TEST_F(MapsBattleTest, AnAttackSendsTheSelectedCardsAndTheTarget) {
    CMapsUI* maps = StartPvE();
    Turn(1, 0, 0);
    Touch(maps, 0, kBottomY);
    TapAt(maps, {64 + 128, kTopY});  // not yet a card: refused
    EXPECT_EQ(game.TakeSpoken().back(), M("rpgCardNoSelect"));
    EXPECT_TRUE(host.sent.empty());
    // Tapped in the order 3, 1 but expected as [1, 3], so the request lists the cards by position
    // and not by the order of the taps.
    TapAt(maps, {64 + 3 * 128, kCardY});
    TapAt(maps, {64 + 128, kCardY});
    // Putting the finger down only names the monster and its life; the tap that follows sends the
    // attack.
    Touch(maps, 1, kTopY);  // the second monster
    EXPECT_EQ(game.TakeSpoken().back(), "Wild boar" + Mess("hpInfo", 90));
    maps->OnOneChick(0);
    // Exactly one command also shows that the earlier tap without a card sent nothing. The check
    // stops the test here because the next lines index the first message.
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_ATTACK});
    EXPECT_EQ(host.sent[0]["cardPos"], ParseJson("[1, 3]"));
    EXPECT_EQ(NetE::JInt(host.sent[0], "targetPos"), 1);
}

// The outcome follows cardType and dmg: 100 is a sealed pet, 101 a skill, 102 a failed skill, and
// a dmg of 0 on an ordinary card is a dodge. Bonuses of the attacker get a line of their own ahead
// of the hit, and a death is added to the end of the hit line.
TEST_F(MapsBattleTest, ThePlayersOwnAttackIsHeard) {
    static const struct {
        const char* name;
        std::string result;
        std::vector<std::string> sounds;
        std::vector<std::string> texts;
        int ratHp;
    } kCases[] = {
        {"a hit",
         R"({"cardType": 1, "dmg": 12, "sourceHp": 100, "targetHp": 48})",
         {"card1", "beida1"},
         {"Red fox hits Field rat at place 1 for 12"},
         48},
        {"a dodge",
         R"({"cardType": 0, "dmg": 0, "sourceHp": 100, "targetHp": 60})",
         {"lianzhang", "shanbi"},
         {Format("%s%s", "Red fox", M("rpgAttackFail"))},
         60},
        {"a kill with extras",
         R"({"cardType": 2, "dmg": 60, "sourceHp": 90, "targetHp": 0, "fangYu": 1, "addHp": 5})",
         {"card2", "beida1"},
         {"Red fox, defence up, life up 5",
          "Red fox hits Field rat at place 1 for 60, Field rat fell"},
         0},
        {"a sealed pet",
         R"({"cardType": 100})",
         {"shanbi"},
         {"Red fox is sealed"},
         60},
        {"a skill",
         R"({"cardType": 101, "dmg": 20, "sourceHp": 100, "targetHp": 40})",
         {"skill"},
         {"Red fox, place 1, Field rat hit by Quick bite"},
         40},
        {"a failed skill",
         R"({"cardType": 102, "dmg": -1, "sourceHp": 100, "targetHp": 60})",
         {"shanbi"},
         {"Red fox, place 1, Field rat dodged Claw storm"},
         60},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = StartPvE();
        Turn(1, 0, 0);
        // Removes the line announcing the turn, which would otherwise come first among the texts
        // compared below.
        DrainQueue();
        Report(R"("sourceVSPos": 1, "sourceObjsPos": 0, "sourceMemberPos": 0, "targetVSPos": 0,
                  "targetObjsPos": 0, "targetMemberPos": 0, "result": )" +
               c.result);
        std::vector<std::string> files;
        // The table holds sound names while the queue holds files, so the names go through the
        // same lookup before comparing.
        for (const std::string& s : c.sounds) files.push_back(CRpgSound::File(s.c_str()));
        EXPECT_EQ(QueuedSounds(), files) << c.name;
        EXPECT_EQ(QueuedTexts(), c.texts) << c.name;
        // The life is the targetHp the server reported, 48 after the hit. A sealed pet's result
        // has no targetHp and the rat keeps its 60.
        EXPECT_EQ(NetE::JInt(maps->m_ZhanDou.side0[0]["member"][0], "hp"), c.ratHp) << c.name;
        engine::Node* cell = GM->GetChildByTag(CMapsUI::kTargetCellTag);
        ASSERT_NE(cell, nullptr) << c.name;
        // The death mark is a child of the target's cell and must be present exactly when the life
        // is below 1.
        EXPECT_EQ(cell->GetChildByTag(CMapsUI::kDieMarkTag) != nullptr, c.ratHp < 1) << c.name;
        DrainQueue();
        GM->PopUI();
    }
}

// With sourceNonuse set there is no "result" object: the "hp" of the message goes to the attacking
// pet, here from 100 to 77, and one queued line reports it.
TEST_F(MapsBattleTest, AVoidAttackOfTheOwnPetOnlySetsItsLife) {
    CMapsUI* maps = StartPvE();
    Turn(1, 0, 0);
    DrainQueue();
    Report(R"("sourceNonuse": 1, "hp": 77, "sourceVSPos": 1, "sourceObjsPos": 0,
              "sourceMemberPos": 0, "targetVSPos": 0, "targetObjsPos": 0, "targetMemberPos": 0})");
    EXPECT_EQ(NetE::JInt(host.player.Pets[0], "hp"), 77);
    EXPECT_TRUE(game.TakeSpoken().empty());
    EXPECT_EQ(QueuedTexts(), std::vector<std::string>{"Red fox had no effect"});
    (void)maps;
}

TEST_F(MapsBattleTest, AMonsterAttackOnTheOwnPetIsHeardAndAnimated) {
    static const struct {
        const char* name;
        std::string result;
        std::vector<std::string> texts;
        int foxHp;
    } kCases[] = {
        {"a hit",
         R"({"cardType": 1, "dmg": 9, "sourceHp": 60, "targetHp": 91})",
         {"Field rat hits Red fox at place 1 for 9"},
         91},
        {"a dodge",
         R"({"cardType": 1, "dmg": 0, "sourceHp": 60, "targetHp": 100})",
         {"Red fox defends against Field rat"},
         100},
        {"a death",
         R"({"cardType": 1, "dmg": 100, "sourceHp": 60, "targetHp": 0})",
         {"Field rat hits Red fox at place 1 for 100, Red fox fell"},
         0},
        {"sealed", R"({"cardType": 100})", {Format("%s%s", "Field rat", M("petFengYin"))}, 100},
    };
    for (const auto& c : kCases) {
        // The pet's life lives in the player's record and outlasts the panel, so it is put back
        // for each row. Otherwise the sealed row would find the 0 left by the death before it.
        host.player.Pets[0]["hp"] = 100;
        StartPvE();
        // The sides are swapped against the player's own attack: the source is on side 0 and the
        // target on side 1. No turn message is needed for the report to take effect.
        Report(R"("sourceVSPos": 0, "sourceObjsPos": 0, "sourceMemberPos": 0, "targetVSPos": 1,
                  "targetObjsPos": 0, "targetMemberPos": 0, "result": )" +
               c.result);
        EXPECT_EQ(QueuedTexts(), c.texts) << c.name;
        EXPECT_EQ(NetE::JInt(host.player.Pets[0], "hp"), c.foxHp) << c.name;
        engine::Node* pet = GM->GetChildByTag(CMapsUI::kBottomCellTag);
        engine::Node* rat = GM->GetChildByTag(CMapsUI::kTargetCellTag);
        ASSERT_TRUE(pet != nullptr && rat != nullptr) << c.name;
        EXPECT_EQ(pet->GetChildByTag(CMapsUI::kDieMarkTag) != nullptr, c.foxHp < 1) << c.name;
        // False for the sealed row alone. A dodge also leaves the life at 100, so it is recognised
        // by its dmg of 0 in the JSON text, and the spacing in the table has to match this search.
        const bool animated = c.foxHp != 100 || c.result.find("\"dmg\": 0") != std::string::npos;
        EXPECT_EQ(rat->GetNumberOfRunningActions() > 0, animated) << c.name;
        EXPECT_EQ(pet->GetNumberOfRunningActions() > 0, animated) << c.name;
        // The attack sound is compared for the hit and the death; the dodge and the sealed row
        // both end in "100}" and are passed over.
        if (!QueuedSounds().empty() && c.result.find("100}") == std::string::npos) {
            EXPECT_EQ(QueuedSounds().front(), CRpgSound::File("gongji1")) << c.name;
        }
        DrainQueue();
        GM->PopUI();
    }
}

// In a battle against another player the attacker's lines begin with that player's name, ahead of
// the pet's.
TEST_F(MapsBattleTest, AnEnemyPlayersAttackNamesItsGroupAndPlace) {
    CMapsUI* maps = Join();
    Feed(R"({"cmd": 16398, "vsPos": 0, "name": "Rex", "sex": 1, "playerId": 9,
             "pets": [{"petid": 100002, "name": "Moon rabbit", "hp": 50}]})");
    // The message's vsPos is the opponent's side, so 0 there puts the player on side 1.
    EXPECT_EQ(maps->m_ZhanDou.mySide, 1);
    EXPECT_EQ(game.TakeSpoken().front(), Format("%s,%s", M("rpgPkObj"), Mess("man", "Rex")));
    Report(R"("sourceVSPos": 0, "sourceObjsPos": 0, "sourceMemberPos": 0, "targetVSPos": 1,
              "targetObjsPos": 0, "targetMemberPos": 0,
              "result": {"cardType": 3, "dmg": 7, "sourceHp": 50, "targetHp": 93, "shanBiLv": 2})");
    EXPECT_EQ(QueuedTexts(),
              (std::vector<std::string>{"Rex, Moon rabbit, place 1, dodge up",
                                        "Rex, Moon rabbit hits Red fox at place 1 for 7"}));
    // HoldOf() gives -1 for a text that is not queued, so this also proves the line is there.
    EXPECT_EQ(HoldOf("Rex, Moon rabbit, place 1, dodge up"), 0.5f);
    EXPECT_EQ(QueuedSounds(),
              (std::vector<std::string>{CRpgSound::File("card3"), CRpgSound::File("beida2")}));
    EXPECT_EQ(NetE::JInt(host.player.Pets[0], "hp"), 93);
}

// Group 1 on side 1 is Ann's, since "pos": 0 gives the player group 0. The hit and dodge lines
// name both the mate and the pet, while the sealed line names the mate alone.
TEST_F(MapsBattleTest, ATeamMatesAttackNamesTheMate) {
    CMapsUI* maps = Join();
    Feed(std::string(R"({"cmd": 16400, "result": 0, "pos": 0, "monsters": )") + kMonsters +
         R"(, "players": [{"playerId": 7, "name": "Me", "pets": []},
                          {"playerId": 8, "name": "Ann", "sex": 0,
                           "pets": [{"petid": 100003, "name": "Stone turtle", "hp": 70}]}]})");
    EXPECT_EQ(game.TakeSpoken().front(), Mess("rpgGroupBeginZhanDou", 2));
    static const struct {
        const char* name;
        std::string result;
        std::vector<std::string> texts;
    } kCases[] = {
        {"a hit",
         R"({"cardType": 4, "dmg": 30, "sourceHp": 70, "targetHp": 30})",
         {"group Ann, Stone turtle hits Field rat at place 1 for 30"}},
        {"a dodge",
         R"({"cardType": 4, "dmg": 0, "sourceHp": 70, "targetHp": 30})",
         {"group Ann, Stone turtle missed"}},
        {"sealed", R"({"cardType": 100})", {Format("%s%s", "Ann", M("petFengYin"))}},
    };
    // The battle is not restarted between rows, so the rat's life carries over: the hit brings it
    // from 60 to 30 and neither later row may change it.
    for (const auto& c : kCases) {
        Report(R"("sourceVSPos": 1, "sourceObjsPos": 1, "sourceMemberPos": 0, "targetVSPos": 0,
                  "targetObjsPos": 0, "targetMemberPos": 0, "result": )" +
               c.result);
        EXPECT_EQ(QueuedTexts(), c.texts) << c.name;
        DrainQueue();
    }
    EXPECT_EQ(NetE::JInt(maps->m_ZhanDou.side0[0]["member"][0], "hp"), 30);
}

// extTHp carries the life of further members of the target's group. Position 1 is the boar, which
// dies at 0 and gets the mark, then returns with 20 and must lose it.
TEST_F(MapsBattleTest, OtherMembersHitAndLaterHealedLoseTheirDeathMark) {
    CMapsUI* maps = StartPvE();
    Report(R"("sourceVSPos": 1, "sourceObjsPos": 0, "sourceMemberPos": 1, "targetVSPos": 0,
              "targetObjsPos": 0, "targetMemberPos": 0, "extTHp": [{"pos": 1, "hp": 0}],
              "result": {"cardType": 1, "dmg": 5, "sourceHp": 80, "targetHp": 55}})");
    engine::Node* boar = GM->GetChildByTag(CMapsUI::kTargetCellTag + 1);
    ASSERT_NE(boar, nullptr);
    EXPECT_NE(boar->GetChildByTag(CMapsUI::kDieMarkTag), nullptr);
    Report(R"("sourceVSPos": 1, "sourceObjsPos": 0, "sourceMemberPos": 1, "targetVSPos": 0,
              "targetObjsPos": 0, "targetMemberPos": 0, "extTHp": [{"pos": 1, "hp": 20}],
              "result": {"cardType": 1, "dmg": 5, "sourceHp": 80, "targetHp": 50}})");
    // Uses the cell found before the second report, so the test relies on a report updating the
    // existing cell and not building a new one.
    EXPECT_EQ(boar->GetChildByTag(CMapsUI::kDieMarkTag), nullptr);
    EXPECT_EQ(NetE::JInt(maps->m_ZhanDou.side0[0]["member"][1], "hp"), 20);
}

// Any of the results closes the battle, the silent draw included. Item names are joined with a
// comma, and a win without items speaks a set word in their place.
TEST_F(MapsBattleTest, TheResultIsSpokenAndEndsTheBattle) {
    static const struct {
        const char* name;
        std::string fields;
        std::vector<std::string> texts;
    } kCases[] = {
        {"a win with items",
         R"("win": 1, "gold": 25, "itemNames": ["Herb", "Fang"])",
         {Mess("rpgWin", 25, "Herb, Fang")}},
        {"a win without items", R"("win": 1, "gold": 5)", {Mess("rpgWin", 5, M("wu"))}},
        {"a loss", R"("win": 0)", {M("rpgLost")}},
        {"a draw is silent", R"("win": 2)", {}},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = StartPvE();
        Feed(R"({"cmd": 16388, )" + c.fields + "}");
        EXPECT_EQ(QueuedTexts(), c.texts) << c.name;
        EXPECT_EQ(maps->m_nMode, 0) << c.name;
        EXPECT_EQ(maps->m_ZhanDou.type, _ZHAN_DOU::kNone) << c.name;
        // The monsters' cells must be gone and the bottom cursor back at -1, where a running
        // battle starts it at 0.
        EXPECT_EQ(GM->GetChildByTag(CMapsUI::kTargetCellTag), nullptr) << c.name;
        EXPECT_EQ(maps->m_nBottomCursor, -1) << c.name;
        DrainQueue();
        GM->PopUI();
    }
}

// This kind of battle has no turn messages; a pet may attack once its own attackTime has run down
// to 0.
TEST_F(MapsBattleTest, TheRealTimeBattleWaitsForTheCoolDown) {
    CMapsUI* maps = Join();
    Feed(std::string(R"({"cmd": 16446, "result": 0, "FastTime": 3, "pets": [{"attackTime": 2500}],
                        "monsters": )") +
         kMonsters + "}");
    // FastTime is in seconds and turnTime in milliseconds, so 3 becomes 3000.
    EXPECT_EQ(maps->m_ZhanDou.turnTime, 3000);
    Touch(maps, 0, kBottomY);
    TapAt(maps, {64, kCardY});
    game.ClearRecords();
    TapAt(maps, {64, kTopY});
    // The wait is spoken in whole seconds, rounded down: 2500 ms is announced as 2.
    EXPECT_EQ(game.TakeSpoken().back(), Mess("waitLengQue", 2));
    // OnUpdate takes seconds and the cool-down is in milliseconds, so 2.0 leaves 500. The next
    // full second takes more than is left, and the value stops at 0.
    maps->OnUpdate(2.0f);
    EXPECT_EQ(NetE::JInt(host.player.Pets[0], "attackTime"), 500);
    maps->OnUpdate(1.0f);
    EXPECT_EQ(NetE::JInt(host.player.Pets[0], "attackTime"), 0);
    TapAt(maps, {64, kTopY});
    // One command in all: the tap refused during the cool-down sent nothing. The card chosen
    // before the wait is still selected, so tapping the target again is enough.
    EXPECT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_RPG_ATTACK});
    // The own attack starts the cool-down again.
    Report(R"("sourceVSPos": 1, "sourceObjsPos": 0, "sourceMemberPos": 0, "targetVSPos": 0,
              "targetObjsPos": 0, "targetMemberPos": 0,
              "result": {"cardType": 1, "dmg": 3, "sourceHp": 100, "targetHp": 57}})");
    // The new cool-down is the battle's turnTime of 3000, not the 2500 the server gave at the
    // start.
    EXPECT_EQ(NetE::JInt(host.player.Pets[0], "attackTime"), 3000);
}

// One second takes off 1000 and the value is held at 0 from below. At the bottom of the int range
// a plain subtraction would overflow, and at the top the expected 2147482647 has more digits than
// a float can hold exactly.
TEST_F(MapsBattleTest, ACoolDownFromTheServerRunsOutWhateverItsValue) {
    static const struct {
        const char* name;
        // Kept as text because it is spliced into the JSON message as it stands.
        const char* attackTime;
        int after;
    } kCases[] = {
        {"ordinary", "2500", 1500},
        {"already over", "-40", 0},
        {"bottom of the range", "-2147483648", 0},
        {"top of the range", "2147483647", 2147482647},
    };
    for (const auto& c : kCases) {
        CMapsUI* maps = Join();
        Feed(std::string(R"({"cmd": 16446, "result": 0, "FastTime": 3, "pets": [{"attackTime": )") +
             c.attackTime + "}], \"monsters\": " + kMonsters + "}");
        maps->OnUpdate(1.0f);
        EXPECT_EQ(NetE::JInt(host.player.Pets[0], "attackTime"), c.after) << c.name;
        DrainQueue();
        GM->PopUI();
    }
}

TEST_F(MapsBattleTest, AMemberPositionOutsideTheBandsMarksNoCell) {
    // Positions that, added to a band's first tag, would name a cell of another band.
    static const struct {
        const char* name;
        // The distance between two bands' first tags: added to the target band's first tag, it
        // gives exactly the tag in otherTag.
        int pos;
        int otherTag;
    } kCases[] = {
        {"onto the legion", CMapsUI::kBottomCellTag - CMapsUI::kTargetCellTag,
         CMapsUI::kBottomCellTag},
        {"onto the hand", CMapsUI::kCardCellTag - CMapsUI::kTargetCellTag, CMapsUI::kCardCellTag},
    };
    for (const auto& c : kCases) {
        StartPvE();
        Report(R"("sourceVSPos": 1, "sourceObjsPos": 0, "sourceMemberPos": 0, "targetVSPos": 0,
                  "targetObjsPos": 0, "targetMemberPos": 0, "extTHp": [{"pos": )" +
               std::to_string(c.pos) + R"(, "hp": 0}],
                  "result": {"cardType": 1, "dmg": 3, "sourceHp": 100, "targetHp": 57}})");
        engine::Node* cell = GM->GetChildByTag(c.otherTag);
        ASSERT_NE(cell, nullptr) << c.name;
        // A life of 0 in extTHp would normally draw the mark, so a clean cell shows that the
        // position was checked against its band before the tag was looked up.
        EXPECT_EQ(cell->GetChildByTag(CMapsUI::kDieMarkTag), nullptr) << c.name;
        DrainQueue();
        GM->PopUI();
    }
}

// "vsPos": 1 and "objPos": 0 tell which side and group are the player's. That decides who is
// called "You" in the lines and who is listed by name under the opponents.
TEST_F(MapsBattleTest, AGroupOutIsAnnounced) {
    CMapsUI* maps = Join();
    Feed(R"({"cmd": 16408, "vsPos": 1, "objPos": 0, "zhenXing0": 0, "zhenXing1": 1,
             "objs0": [{"name": "Rex", "sex": 1, "member": [{"petid": 100002, "name": "Moon rabbit", "hp": 50}]},
                       {"name": "Ann", "sex": 0, "member": []}],
             "objs1": [{"name": "Me", "member": []}]})");
    EXPECT_EQ(game.TakeSpoken().front(),
              Mess("rpgMPVMPInfo", 1, M("zhenXing0"), 2, M("zhenXing1")));
    Feed(R"({"cmd": 16409, "objsPos0": [0, 1], "objsPos1": [0], "objsHp0": [44]})");
    // The first opposing group sent out becomes the target, and objsHp0 overwrites its member's
    // life, from 50 to 44.
    EXPECT_EQ(maps->m_ZhanDou.targetGroup, 0);
    EXPECT_EQ(NetE::JInt(maps->m_ZhanDou.side0[0]["member"][0], "hp"), 44);
    // The lines of the battle are queued in the order they came.
    EXPECT_EQ(QueuedTexts(),
              std::vector<std::string>{"You, Opponents: Rex, male, Ann, female"});
    DrainQueue();
    Feed(R"({"cmd": 16410, "vsPos": 0, "objsPos": 0})");
    // Losing the targeted group clears the target, although Ann's group is still in the battle;
    // this message does not pick the next one.
    EXPECT_EQ(maps->m_ZhanDou.targetGroup, -1);
    EXPECT_EQ(QueuedTexts(), std::vector<std::string>{Mess("man", "Rex") + " lost"});
    DrainQueue();
    // The same command with the player's own side and group is worded as "You lost" and does not
    // use the name from the message.
    Feed(R"({"cmd": 16410, "vsPos": 1, "objsPos": 0})");
    EXPECT_EQ(QueuedTexts(), std::vector<std::string>{"You lost"});
}

}  // namespace
}  // namespace vesk_test
