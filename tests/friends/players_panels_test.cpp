// The player action menus and the personal space on the headless game with the
// recording host: the shortened public chat menu and the actions its items keep, the
// report answer, the profile that takes only the answer for the player asked for, the
// rename price cap, and the own sheet (legion size, VIP minutes, medal exchange).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "data/format.h"
#include "data/res.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panels/players.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JString;
// Tests that need a third player use the literal 700, which must stay different from both of these
// ids.
constexpr int kMe = 501;
constexpr int kBert = 602;

// The menus come from the real files under res/, the same ones FileItem parses for the expected
// texts, so rewording a label there changes both sides of a comparison. Moving an item does break
// tests, because they address items by position.
std::vector<HeadlessGame::Options::File> MenuFiles() {
    std::vector<HeadlessGame::Options::File> files;
    for (const char* menu :
         {"moreopera.json", "moreopera1.json", "moreopera2.json", "moreopera3.json",
          "myspacecmd.json", "myinfocmd.json", "level.json", "qiuhuncmd.json", "forbidden.json"}) {
        files.push_back({menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu)});
    }
    return files;
}

class PlayersTest : public LobbyTest {
protected:
    PlayersTest() : LobbyTest(MenuFiles()) {
        lobby.player.UserID = kMe;
        lobby.player.UserName = "Me";
        lobby.player.Lev = 3;
        lobby.player.FriendList = Json::Value(Json::arrayValue);
    }
    // Goes straight to GM and not through a connection, so a test can check the effect on the very
    // next line. The panel meant to receive the message has to be pushed first.
    static void Reply(Json::Value msg) { GM->AnalyPackToUI(msg); }
    // Gives a null value when nothing was sent, since back() on an empty container is undefined.
    Json::Value LastSent() const { return lobby.sent.empty() ? Json::Value() : lobby.sent.back(); }
    // Returns the "cmd" text of the item at a position in the file, not in the shown menu. For
    // some items that text is a template, which the caller still has to pass through vesk::Format.
    static std::string FileItem(const char* file, int index) {
        Json::Value items;
        NetE::JParse(HeadlessGame::ReadSourceFile(std::string("res/") + file), &items);
        return JString(NetE::JMember(NetE::JAt(items, index), "cmd"));
    }
};

TEST_F(PlayersTest, NegativeMessageNumbersShortenThePublicMenuAndItemsKeepTheirActions) {
    // A negative count is the number of items taken away from the five: -1 leaves 4 and -2 leaves
    // 3. firstFilePosition is where the first shown item stands in the file; it moves to 1 in the
    // last case because the item at position 0 is gone.
    static const struct {
        const char* name;
        int count;
        int items;
        int firstFilePosition;
    } kCases[] = {
        {"a reportable line", 12, 5, 0},
        {"-1: the report goes", -1, 4, 0},
        {"-2: the private message goes too", -2, 3, 1},
    };
    for (const auto& c : kCases) {
        // Has to come before the push, because opening the menu already speaks its first item.
        game.ClearRecords();
        game.Push(new CMoreOperaUI(kBert, c.count));
        auto* menu = dynamic_cast<CMoreOperaUI*>(game.Top());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->m_nCount, c.items) << c.name;
        EXPECT_EQ(menu->m_nType, 117) << c.name;
        const std::string first = FileItem("moreopera.json", c.firstFilePosition);
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{first}))
            << c.name << ": spoken once";
        // The first shown item does what it says.
        lobby.sent.clear();
        lobby.opened.clear();
        menu->SetFocus(0);
        menu->OnOneRightSlide();
        // With -2, focus 0 lands on file position 1, which must still add a friend: the action
        // follows the item and not its shown position. File position 0 sends nothing at once, as
        // it waits for text to be typed.
        if (c.firstFilePosition == 1) {
            EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_ADD_FRIEND})) << c.name;
        } else {
            EXPECT_TRUE(lobby.sent.empty()) << c.name << ": the text field opens";
            EXPECT_TRUE(menu->m_bInputOpen) << c.name;
        }
        game.game()->PopUI();
    }
}

TEST_F(PlayersTest, TheReportNamesTheLineAndItsAnswerIsSpoken) {
    auto* menu = game.Push(new CMoreOperaUI(kBert, 42));
    lobby.sent.clear();
    // The message number 42 is positive, so no item is removed and shown position 3 is also file
    // position 3, the report.
    menu->SetFocus(3);
    menu->OnOneRightSlide();
    ASSERT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_CHAT_JU_BAO}));
    EXPECT_EQ(JInt(LastSent(), "count"), 42);
    game.ClearRecords();
    Json::Value answer(Json::objectValue);
    answer["cmd"] = mc::CLI_CHAT_JU_BAO;
    answer["result"] = 1;
    Reply(answer);
    EXPECT_TRUE(game.SpokenTexts().empty()) << "a refused report is silent";
    answer["result"] = 0;
    answer["name"] = "Bert";
    Reply(answer);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Mess("juBaoOk", "Bert")}));
    // The administrators' removal goes out on a shake with a finger down only.
    lobby.sent.clear();
    menu->OnRock(false);
    EXPECT_TRUE(lobby.sent.empty());
    menu->OnRock(true);
    EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_GM_KILL_PLAYER}));
    EXPECT_EQ(JInt(LastSent(), "playerId"), kBert);
}

TEST_F(PlayersTest, AProfileTakesOnlyTheAnswerForThePlayerAskedFor) {
    auto* view = game.Push(new CViewPlayerUI(kBert));
    ASSERT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_VIEW_PLAYER}));
    EXPECT_EQ(JInt(LastSent(), "playerId"), kBert);
    EXPECT_EQ(view->m_nCount, 0);
    // Only wuQi is present, with item id 0; the other three equipment slots are left out entirely.
    // A pet id of 0 or 5 decides whether the equipment text is expected.
    auto profile = [](int playerId, int petid) {
        Json::Value r(Json::objectValue);
        r["cmd"] = mc::CLI_VIEW_PLAYER;
        r["result"] = 0;
        r["playerId"] = playerId;
        r["name"] = "Bert";
        r["sex"] = 1;
        r["lev"] = 7;
        r["petNum"] = 1;
        Json::Value pet(Json::objectValue);
        pet["petid"] = petid;
        pet["name"] = "Fox";
        pet["maxHp"] = 40;
        pet["wuQi"]["itemid"] = 0;
        r["pets"].append(pet);
        return r;
    };
    // The name is still "Bert", so the player id alone tells this answer from the wanted one.
    Reply(profile(700, 5));
    EXPECT_EQ(view->m_nCount, 0) << "another player's profile";
    Reply(profile(kBert, 0));
    ASSERT_EQ(view->m_nCount, 2) << "the line and the pet, no equipment for pet id 0";
    EXPECT_EQ(view->ItemText(0), Mess("rpgOnlinePlayerInfo", Mess("man", "Bert"), FormatId(kBert),
                                      game.Text("wu"), 7, "Fox", 1, game.Text("wu")));
    Reply(profile(kBert, 5));
    // The first answer left 2 entries, and this one adds 3 because pet id 5 brings the equipment
    // text: 2 + 3 = 5.
    ASSERT_EQ(view->m_nCount, 5) << "a second answer for the same player adds to the list";
    const std::string wu = game.Text("wu");
    // Index 3 belongs to the second answer, as the first holds 0 and 1. A slot with item id 0 and
    // a slot missing from the message both read as "wu".
    EXPECT_EQ(view->ItemText(3),
              vesk::Format("%s:%s,%s:%s,%s:%s,%s:%s,", game.Text("wuQi"), wu, game.Text("huJia"),
                           wu, game.Text("zuoJia"), wu, game.Text("peiShi"), wu));
    static const struct {
        int result;
        const char* spoken;
    } kRefusals[] = {{1, "playerOffline"}, {2, "playerZhanDou"}, {3, "playerJinZhi"}};
    for (const auto& c : kRefusals) {
        game.ClearRecords();
        Json::Value r(Json::objectValue);
        r["cmd"] = mc::CLI_VIEW_PLAYER;
        r["result"] = c.result;
        r["playerId"] = kBert;
        Reply(r);
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text(c.spoken)})) << c.spoken;
        game.ClearRecords();
        // The same refusal under another id must stay silent, so the id matters for failures as
        // well as for profiles.
        r["playerId"] = 700;
        Reply(r);
        EXPECT_TRUE(game.SpokenTexts().empty()) << c.spoken << ": about another player";
    }
}

TEST_F(PlayersTest, ThePersonalSpaceCapsTheRenamePrice) {
    lobby.player.changeNameGold = 2000000;
    auto* space = game.Push(new CMySpaceUI());
    // The cap is written back to the player record when the panel opens, not just applied to the
    // shown text.
    EXPECT_EQ(lobby.player.changeNameGold, 1000000);
    EXPECT_EQ(space->ItemText(5), vesk::Format(FileItem("myspacecmd.json", 5), 1000000));
    // One short of the capped price of 1000000, the smallest shortfall that must be refused.
    lobby.player.Gold = 999999;
    game.ClearRecords();
    space->SetFocus(5);
    space->OnOneRightSlide();
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("goldNotEnough")}));
    // Gold is still too low here, yet the marriage text is the one expected, so that condition has
    // to be tested before the price.
    lobby.player.SheJiao["hunYin"]["id"] = "7";
    game.ClearRecords();
    space->OnOneRightSlide();
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("hunYinNoChangeName")}));
}

TEST_F(PlayersTest, TheSheetFixesTheLegionSizeAndShowsAnExpiredVipAsZero) {
    lobby.player.Maps = Json::Value(Json::objectValue);
    lobby.player.Maps["junTuanNum"] = 0;
    lobby.player.VIPLev = 2;
    // The end time lies a minute in the past, and the sheet must show 0 minutes, not a negative or
    // wrapped number.
    lobby.player.VIPDate = static_cast<unsigned>(NetE::EUnixTime() - 60);
    lobby.accountName = "anna1";
    auto* sheet = game.Push(new CMyInfoUI());
    EXPECT_EQ(JInt(lobby.player.Maps, "junTuanNum"), 1);
    EXPECT_EQ(sheet->ItemText(5), vesk::Format(FileItem("myinfocmd.json", 5), 1));
    EXPECT_EQ(sheet->ItemText(14), vesk::Format(FileItem("myinfocmd.json", 14), 2, 0));
    EXPECT_EQ(sheet->ItemText(0), vesk::Format(FileItem("myinfocmd.json", 0), "anna1"));
}

TEST_F(PlayersTest, TheSheetReadsTheLevelTitleAndTheNextLevelsExperienceFromTheLevelTable) {
    // Rows are indexed by level; column 0 holds the experience and column 1 the title.
    Json::Value levels;
    NetE::JParse(HeadlessGame::ReadSourceFile("res/level.json"), &levels);
    static const struct {
        const char* name;
        int lev;
    } kCases[] = {{"first level", 1}, {"a middle level", 10}, {"the highest level", 100}};
    for (const auto& c : kCases) {
        lobby.player.Lev = c.lev;
        lobby.player.Expe = 7;
        auto* sheet = game.Push(new CMyInfoUI());
        // The experience comes from the row after the player's level, the title from the level's
        // own row: level 10 reads row 11 for one and row 10 for the other. Level 100 therefore
        // needs a row 101, and the check below stops a missing row from passing as 0.
        const int next = JInt(NetE::JAt(NetE::JAt(levels, c.lev + 1), 0));
        EXPECT_GT(next, 0) << c.name;
        EXPECT_EQ(sheet->ItemText(8), vesk::Format(FileItem("myinfocmd.json", 8), 7, next))
            << c.name;
        EXPECT_EQ(sheet->ItemText(6),
                  vesk::Format(FileItem("myinfocmd.json", 6), c.lev,
                               JString(NetE::JAt(NetE::JAt(levels, c.lev), 1))))
            << c.name;
        game.game()->PopUI();
    }
}

TEST_F(PlayersTest, AMedalExchangeLowersTheKillCountItWasPaidFrom) {
    // The medal type is the position minus 16, so 19 gives type 3. Each case exchanges 5 medals:
    // at type 0 they cost one kill each, 20 - 5 = 15, and at type 3 three each, 20 - 15 = 5.
    static const struct {
        const char* name;
        int position;
        const char* kind;
        int lowered;
    } kCases[] = {
        {"heroes, type 0", 16, "xiaKe", 5},
        {"sect war, type 3", 19, "shiMenZhan", 15},
    };
    for (const auto& c : kCases) {
        lobby.player.SheJiao = Json::Value(Json::objectValue);
        lobby.player.SheJiao[c.kind]["killPlayers"] = 20;
        auto* sheet = game.Push(new CMyInfoUI());
        sheet->SetFocus(c.position);
        lobby.sent.clear();
        // Empty text, a negative number and 21 digits, more than 64 bits can hold, must all be
        // dropped without a message.
        for (const char* dropped : {"", "-1", "123456789012345678901"})
            sheet->OnEndFromInput(dropped);
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
        sheet->OnEndFromInput("5");
        ASSERT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_XUN_ZHANG_DUI_HUAN})) << c.name;
        EXPECT_EQ(JInt(LastSent(), "type"), c.position - 16) << c.name;
        Json::Value answer(Json::objectValue);
        answer["cmd"] = mc::CLI_XUN_ZHANG_DUI_HUAN;
        answer["result"] = 0;
        // The answer repeats the type, which has to match the kind whose kill count is checked
        // below.
        answer["type"] = c.position - 16;
        answer["num"] = 5;
        answer["xunZhang"] = 5;
        game.ClearRecords();
        Reply(answer);
        EXPECT_EQ(JInt(lobby.player.SheJiao[c.kind], "killPlayers"), 20 - c.lowered) << c.name;
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Mess("xunZhangOk", 5, 5)}))
            << c.name;
        game.game()->PopUI();
    }
}

}  // namespace
}  // namespace vesk_test
