// The main menu, the lobby and its game menu: leaving the program by Back, what each
// lobby item opens, the suggestion to the makers, the daily sign-in, the treasure
// digging and the horn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>

#include "account/web_request.h"
#include "config/settings.h"
#include "data/save.h"
#include "net/clock.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"

namespace vesk_test {
namespace {

// The tests push the lobby's panels on the headless game, drive them by keys, slides and typed
// text, and compare what was spoken, played, opened and sent. Choose clears the records after it
// moves the focus, so what they hold next comes from the chosen item alone. Game requests gather
// in lobby.sent and account requests in lobby.posted, while game replies are handed in through
// AnalyPackToUI. The table tests mostly share one game across their rows, so a row has to reset
// the records and player values it checks and leave the panel stack as the next row expects it.
const std::string kClick = "sound/onclick.ogg";

// [SECTION] Every panel

TEST_F(LobbyTest, EveryPanelHasItsTypeAndSpeaksEveryItem) {
    // The types are written as plain numbers, so that a changed panel constant fails here instead
    // of changing the expectation with it. The number alone need not tell panels apart: the links
    // and the notices both have 18.
    static const struct {
        const char* name;
        std::function<CUIBase*()> make;
        int type;
        int items;
    } kPanels[] = {
        {"main menu", [] { return new CMainUI(); }, 2, 9},
        {"lobby", [] { return new CLobbyUI(); }, 19, 10},
        {"game menu", [] { return new CLobby2UI(); }, 16, 11},
        {"shops", [] { return new CLobby3UI(); }, 17, 9},
        {"links", [] { return new CLobby4UI(); }, 18, 2},
        {"notices", [] { return new CLobby5UI(); }, 18, 3},
        {"settings", [] { return new CSetupUI(); }, 12, 12},
        {"about", [] { return new CAboutUI(); }, 13, 7},
        {"system help", [] { return new CSysHelpUI(); }, 14, 6},
        {"map help", [] { return new CRpghelpUI(); }, 56, 5},
        {"treasure digging", [] { return new CSmallGameUI(); }, 40, 2},
        {"sect horn", [] { return new CLaBaUI(CLaBaUI::kSectHorn); }, 123, 2},
        {"search", [] { return new CSearchUI(); }, 89, 5},
    };
    // A row's panel is made only when the loop reaches it and popped at the end, so each one is
    // walked with nothing beneath it.
    for (const auto& p : kPanels) {
        CUIBase* panel = Open(p.make());
        EXPECT_EQ(game.TopType(), p.type) << p.name;
        EXPECT_EQ(panel->m_nCount, p.items) << p.name;
        // The walk starts with Home, which the settings panel does not take: its first
        // item is not heard again.
        const int walked = p.type == CSetupUI::kType ? p.items - 1 : p.items;
        const std::vector<std::string> heard = game.WalkItems();
        // A lower bound, so a walk that hears an item twice still passes. For the settings panel
        // it is 12 - 1 = 11 speeches, for the others their full item count.
        EXPECT_GE(static_cast<int>(heard.size()), walked) << p.name;
        EXPECT_EQ(game.EmptySpeeches(), 0) << p.name;
        game.game()->PopUI();
    }
}

// [SECTION] Main menu

class MainMenuTest : public LobbyTest {};

// A plain TEST, because a LobbyTest fixture would keep one game alive for the whole table. In
// "BBmBB" the move sets the count back after two presses, and the two that follow do not reach
// three; "BBmBBB" adds the third and ends the program.
TEST(MainMenuBack, TheThirdBackInARowEndsTheProgramAndMovingTheFocusStartsOver) {
    // 'B' is a Back press, 'm' moves the focus to another item.
    static const struct {
        const char* name;
        // 'L' is a left slide, which adds to the same count as 'B': in "BBL" it is the third
        // press.
        const char* presses;
        bool ended;
    } kCases[] = {
        {"two presses", "BB", false},
        {"three presses", "BBB", true},
        {"a move after two", "BBmBB", false},
        {"three after a move", "BBmBBB", true},
        {"a left slide counts as Back", "BBL", true},
    };
    for (const auto& c : kCases) {
        // A program that ended does not start again: a new game for each case.
        ScopedLoopbackHosts hosts;
        // Locals are destroyed in reverse order, so the game goes first, then this host, and the
        // build's own settings come back last. Keep the three declarations in this order, since
        // the game runs on both of the others.
        RecordingLobbyHost lobby;
        HeadlessGame::Options o;
        o.files = LobbyMenuFiles();
        HeadlessGame g(o);
        ClearPanels(g);
        g.Push(new CMainUI());
        for (const char* p = c.presses; *p != '\0'; ++p) {
            if (*p == 'B') g.Back();
            if (*p == 'L') g.SlideLeft();
            if (*p == 'm') g.Key(engine::kKeyDownArrow);
        }
        EXPECT_EQ(g.engine().Ended(), c.ended) << c.name;
        // The host must be asked to close exactly once when the program ends, and not at all when
        // fewer presses were made in a row.
        EXPECT_EQ(g.host().CloseCount(), c.ended ? 1 : 0) << c.name;
        EXPECT_EQ(g.TopType(), CMainUI::kType) << c.name << ": the menu is never popped";
    }
}

TEST_F(MainMenuTest, SpeaksItsFirstItemOnceAndMovesWithoutTheChoseSound) {
    // Push rather than Open, since Open would clear the very speech that is checked next.
    game.Push(new CMainUI());
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Play on the main servers"}));
    game.ClearRecords();
    // The drag has to bring exactly one speech, that of the item it reaches, and no sound at all.
    game.Drag(-180);
    EXPECT_EQ(game.SpokenTexts().size(), 1u);
    EXPECT_TRUE(game.Sounds().empty());
}

TEST_F(MainMenuTest, TheExitItemEndsTheProgram) {
    Open(new CMainUI());
    // Item 8 is the last of the nine. Choosing it ends the program at once, with no counting as
    // for Back.
    Choose(8);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("exitGame")}));
    EXPECT_TRUE(game.engine().Ended());
    EXPECT_EQ(game.host().CloseCount(), 1);
}

TEST_F(MainMenuTest, TheLogInOpensWithTheRememberedNameAndPassword) {
    // The values are put into the save before any panel opens, so the log-in panel has to fetch
    // them itself: loginName must arrive in the value of item 1 and loginPwd in that of item 2,
    // behind the title at item 0.
    CSave::get()["loginName"] = "anna";
    CSave::get()["loginPwd"] = "secret";
    Open(new CMainUI());
    Choose(2);
    // An assertion that stops the test, because the lines below index the items of whatever panel
    // is on top.
    ASSERT_EQ(game.TopType(), 3);
    // Its title once: the panel's first item is the title.
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Log in"}));
    const Json::Value& items = game.Top()->m_jItems;
    EXPECT_EQ(NetE::JString(items[1], "value"), "anna");
    EXPECT_EQ(NetE::JString(items[2], "value"), "secret");
}

TEST_F(MainMenuTest, TheFirstItemPutsTheRegionBackToZero) {
    // Starts from a region other than 0, otherwise an item that did nothing would pass too.
    CSave::get()["region"] = 3;
    Open(new CMainUI());
    Choose(0);
    // With -1 standing for a missing member, a region that was erased from the save does not pass
    // for 0.
    EXPECT_EQ(NetE::JInt(CSave::get(), "region", -1), 0);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Play on the main servers"}));
}

TEST_F(MainMenuTest, SettingsOpenWithTheirTitleThenTheMusicValue) {
    Open(new CMainUI());
    Choose(5);
    ASSERT_EQ(game.TopType(), CSetupUI::kType);
    // The second value of a speech is its mode. The title goes out with 0 and the music value with
    // 1, the queued mode, so the value is heard after the title.
    EXPECT_EQ(game.Spoken(), (std::vector<HeadlessGame::Speech>{{game.Text("inSetup"), 0},
                                                                {"Music volume 2", 1}}));
}

// [SECTION] Lobby

class LobbyMenuTest : public LobbyTest {
protected:
    // The main menu lies under the lobby, so these tests start with a stack of two. The checks for
    // a stack size of 2 and the way Back to the main menu rest on that.
    LobbyMenuTest() {
        game.Push(new CMainUI());
        lobbyPanel = Open(new CLobbyUI());
    }
    // The lobby pushed by the constructor. Use it only while that panel is on the stack; a test
    // that pops it must not read it afterwards.
    CLobbyUI* lobbyPanel = nullptr;
};

// Item 7, the chat, is not in this table; it is tried with the panels that are not built. Expected
// panels are given by class name and turned into a type by vesk::PanelType.
TEST_F(LobbyMenuTest, EachItemOpensItsMenuAndTheOthersSayTheyAreNotAvailable) {
    static const struct {
        const char* name;
        int item;
        const char* panel;  // on top afterwards; null: none opens, the lobby stays
    } kCases[] = {
        {"the game menu", 0, "CLobby2UI"},      {"the personal space", 1, "CMySpaceUI"},
        {"the links", 2, "CLobby4UI"},          {"the shops", 3, "CLobby3UI"},
        {"the rankings", 4, "CTotalTopUI"},     {"the notices", 5, "CLobby5UI"},
        {"coming soon", 6, nullptr},            {"the advertisements", 8, "CGuangGaoUI"},
    };
    for (const auto& c : kCases) {
        Choose(c.item);
        if (c.panel == nullptr) {
            EXPECT_EQ(game.TopType(), CLobbyUI::kType) << c.name;
            // The whole list is compared here: one click and nothing else. For an item that opens
            // a panel only the first sound is fixed, so the new panel may add its own.
            EXPECT_EQ(game.Sounds(), (std::vector<std::string>{kClick})) << c.name;
            EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("notAvailable")}))
                << c.name;
            EXPECT_EQ(game.StackSize(), 2u) << c.name;
        } else {
            EXPECT_EQ(game.TopType(), vesk::PanelType(c.panel)) << c.name;
            EXPECT_EQ(game.Sounds().at(0), kClick) << c.name;
            while (game.StackSize() > 2) game.game()->PopUI();
        }
        // The sent list is not cleared between the rows, so a request made by one item also fails
        // the rows after it.
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
    }
}

TEST_F(LobbyMenuTest, ComingBackToTheLobbyStartsAtItsFirstItem) {
    // Leaves the focus on item 2, so that the return to item 0 is a real change.
    Choose(2);
    game.ClearRecords();
    game.Back();
    ASSERT_EQ(game.TopType(), CLobbyUI::kType);
    EXPECT_EQ(lobbyPanel->m_nFocus, 0);
    // Only the last speech is compared, since the words for Back itself come before it.
    EXPECT_EQ(game.SpokenTexts().back(), "Start the game");
    // The scroll position has to go back along with the focus, because a tap acts on the item the
    // list has been scrolled to.
    EXPECT_EQ(game.game()->GetTopTrack()->scrollOffset, 0);
}

TEST_F(LobbyMenuTest, BackLeavesTheServerAndReturnsToTheMainMenu) {
    // The player and map values are set away from zero so that the reset on leaving can be seen.
    lobby.player.UserID = 7;
    lobby.player.Lev = 9;
    lobby.SetMapState(1);
    // A panel between the main menu and the lobby goes too.
    game.game()->PopUI();
    // The stack is now main menu, this panel and a new lobby. One Back must take it from three to
    // one, not just to the panel below.
    game.Push(new CStaticUI("lobby4cmd.json", 40));
    game.Push(new CLobbyUI());
    game.ClearRecords();
    const std::string cookie = vesk::account::CookieFilePath();
    // The stream is a temporary, closed at the end of the statement, so the file is written before
    // its existence is checked.
    std::ofstream(cookie) << "session";
    ASSERT_TRUE(std::filesystem::exists(cookie));
    game.Back();
    game.AdvanceMs(100);
    EXPECT_FALSE(std::filesystem::exists(cookie)) << "the account service's log-in ends";
    EXPECT_EQ(game.TopType(), CMainUI::kType);
    EXPECT_EQ(game.StackSize(), 1u);
    // At least one disconnect is asked for; a repeated one does not fail the test.
    EXPECT_GE(lobby.disconnects, 1);
    EXPECT_EQ(lobby.player.UserID, 0);
    EXPECT_EQ(lobby.player.Lev, 0);
    EXPECT_EQ(lobby.mapState, 0);
    // Back, then where that led: the main menu and its focused item.
    EXPECT_EQ(game.SpokenTexts(),
              (std::vector<std::string>{game.Text("return"),
                                        "Main menu, Play on the main servers"}));
    EXPECT_EQ(game.Spoken().back().mode, 1) << "queued behind Back";
}

// The main menu is uncovered twice here. After a PopUI made by the program it must stay silent,
// even though it is on top for 200 ms; after the player's Back it must be spoken.
TEST_F(MainMenuTest, APanelThatStepsAsideForAnotherLeavesTheMainMenuUnsaid) {
    game.Push(new CMainUI());
    game.Push(new CStaticUI("lobby4cmd.json", 40));
    game.ClearRecords();
    // The panel on top gives its place to the next one, which comes a while later (as
    // the lobby comes after the server list, once the server answers).
    game.game()->PopUI();
    game.AdvanceMs(200);
    game.Push(new CStaticUI("lobby5cmd.json", 41));
    // The speeches are searched for the menu's name instead of being compared as a list, since the
    // newly pushed panel speaks for itself.
    for (const std::string& said : game.SpokenTexts()) {
        EXPECT_EQ(said.find("Main menu"), std::string::npos) << said;
    }
    // Back from it does reach the main menu, and that is said.
    game.ClearRecords();
    game.Back();
    game.AdvanceMs(200);
    EXPECT_EQ(game.SpokenTexts(),
              (std::vector<std::string>{game.Text("return"), "Main menu, Play on the main servers"}));
}

// The minimum counts characters, not bytes: the four two-byte letters make 8 bytes and are still
// refused, while the five letters of "abcde" go out.
TEST_F(LobbyMenuTest, ASuggestionGoesOutOnlyWhenLongerThanFourCharacters) {
    static const struct {
        const char* name;
        const char* text;
        bool accountUp;
        // The ERR member of the account service's reply: "no" means accepted and "yes" refused.
        const char* err;
        const char* spokenKey;  // null: nothing sent, and why is said
    } kCases[] = {
        {"four letters", "abcd", true, "no", nullptr},
        {"four letters of two bytes each", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", true, "no", nullptr},
        {"nothing typed", "", true, "no", nullptr},
        {"five letters", "abcde", true, "no", "SuggestionOk"},
        {"refused by the service", "more ideas", true, "yes", "SuggestionFail"},
        {"the service is down", "more ideas", false, "no", "netErr"},
    };
    lobby.player.UserID = 42;
    lobby.player.UserName = "Anna";
    for (const auto& c : kCases) {
        // Emptied for each row, because the checks below expect either no request or exactly one.
        lobby.posted.clear();
        lobby.accountUp = c.accountUp;
        lobby.accountReply = Json::Value(Json::objectValue);
        lobby.accountReply["ERR"] = c.err;
        Choose(CLobbyUI::kSuggestionItem);
        // Without an open field the typed text would not be a suggestion, so the test stops here.
        ASSERT_TRUE(game.game()->IsOpenInput()) << c.name;
        game.ClearRecords();
        TypeText(c.text);
        if (c.spokenKey == nullptr) {
            EXPECT_TRUE(lobby.posted.empty()) << c.name;
            EXPECT_EQ(game.SpokenTexts(),
                      (std::vector<std::string>{"Not sent: a suggestion needs more than 4 characters"}))
                << c.name;
            continue;
        }
        // One request is expected even when the service is down: the recording host notes the
        // attempt, and only the spoken result differs.
        ASSERT_EQ(lobby.posted.size(), 1u) << c.name;
        const Json::Value& r = lobby.posted[0];
        // The account service's requests carry "CMD" in capitals, unlike the game server's
        // messages with "cmd".
        EXPECT_EQ(NetE::JInt(r, "CMD"), 16390) << c.name;
        EXPECT_EQ(NetE::JInt(r, "roleId"), 42) << c.name;
        EXPECT_EQ(NetE::JString(r, "name"), "Anna") << c.name;
        EXPECT_EQ(NetE::JString(r, "content"), c.text) << c.name;
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text(c.spokenKey)})) << c.name;
    }
}

TEST_F(LobbyTest, TheLinkItemsOpenTheirPagesOfTheSettings) {
    // A static local is filled when the test first runs, after the fixture has put its settings in
    // force, so the pages come from the same settings the panels use.
    static const struct {
        const char* name;
        std::function<CUIBase*()> open;
        int item;
        std::string page;
    } kCases[] = {
        {"the web shop", [] { return new CLobby4UI(); }, 0, vesk::Settings().shopPage},
        {"the payment page", [] { return new CLobby4UI(); }, 1, vesk::Settings().payPage},
        {"the web site", [] { return new CAboutUI(); }, CAboutUI::kWebItem,
         vesk::Settings().webPage},
    };
    for (const auto& c : kCases) {
        // Drops the pages opened by earlier rows, as the list is compared whole.
        game.host().Clear();
        Open(c.open());
        Choose(c.item);
        EXPECT_EQ(game.host().OpenedURLs(), (std::vector<std::string>{c.page})) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(LobbyTest, APageThatCannotBeHandedOverIsSaidNotSilent) {
    static const struct {
        const char* name;
        std::function<CUIBase*()> open;
        int item;
    } kCases[] = {
        {"the web shop", [] { return new CLobby4UI(); }, 0},
        {"the payment page", [] { return new CLobby4UI(); }, 1},
        {"the web site", [] { return new CAboutUI(); }, CAboutUI::kWebItem},
    };
    for (const auto& c : kCases) {
        game.host().Clear();
        game.host().SetMissing(host::Method::kOpenURL);  // a host without a page opener
        Open(c.open());
        Choose(c.item);
        EXPECT_TRUE(game.host().OpenedURLs().empty()) << c.name;
        // The failure must be the only thing said, so the panel may not also announce a page that
        // did not open.
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("pageOpenFail")}))
            << c.name;
        game.game()->PopUI();
        game.host().SetMissing(host::Method::kOpenURL, false);
    }
}

// The panel is asked for by name whether or not it can be opened, and the name includes its
// argument, as in "CTieBaUI(1)". The two rows for NPCs and tasks differ only in panelsOpen, which
// shows that "notAvailable" depends on the outcome and not on the item.
TEST_F(LobbyTest, ItemsWhosePanelsAreNotBuiltSayItAndTheOthersOpenSilently) {
    static const struct {
        const char* name;
        std::function<CUIBase*()> open;
        int item;
        bool panelsOpen;           // the recording host opens what is asked for
        const char* openedPanel;   // asked for by name, null: none
    } kCases[] = {
        {"the pets", [] { return new CLobby2UI(); }, 1, true, "CPetLobbyUI"},
        {"NPCs and tasks, built", [] { return new CLobby2UI(); }, 3, true, "CRpgUI"},
        {"NPCs and tasks, not built", [] { return new CLobby2UI(); }, 3, false, "CRpgUI"},
        {"travel, not built", [] { return new CLobby2UI(); }, 4, false, "CTransmitMapListUI(2)"},
        {"the sect, not built", [] { return new CLobby2UI(); }, 6, false, "CShiMenUI"},
        {"dungeons", [] { return new CLobby2UI(); }, 7, true, "CFuBenUI"},
        {"recipes, not built", [] { return new CLobby2UI(); }, 8, false, "CPeiFangUI"},
        {"the flash sale, not built", [] { return new CLobby3UI(); }, 0, false, "CQiangGouUI"},
        {"my sales, not built", [] { return new CLobby3UI(); }, 7, false, "CCommissionShopListUI"},
        {"the exchange, not built", [] { return new CLobby3UI(); }, 8, false, "CSwitchItemUI"},
        {"a notice board, not built", [] { return new CLobby5UI(); }, 2, false, "CTieBaUI(1)"},
        {"chat, not built", [] { return new CLobbyUI(); }, 7, false, "CChatSelectUI"},
        {"the account, not built", [] { return new CMainUI(); }, 3, false, "CAccountUI"},
        {"a search, not built", [] { return new CSearchUI(); }, 3, false, "CRpgSearchtLeiTaiUI"},
    };
    for (const auto& c : kCases) {
        lobby.opened.clear();
        lobby.sent.clear();
        lobby.panelsOpen = c.panelsOpen;
        Open(c.open());
        Choose(c.item);
        const bool opens = c.openedPanel != nullptr && c.panelsOpen;
        if (c.openedPanel != nullptr) {
            EXPECT_EQ(lobby.opened, (std::vector<std::string>{c.openedPanel})) << c.name;
        } else {
            EXPECT_TRUE(lobby.opened.empty()) << c.name;
        }
        const std::vector<std::string> said = game.SpokenTexts();
        const bool saidNotAvailable =
            std::find(said.begin(), said.end(), game.Text("notAvailable")) != said.end();
        // Checked in both directions: the words must come when nothing opened and must be missing
        // when a panel did.
        EXPECT_EQ(saidNotAvailable, !opens) << c.name;
        // Requests are checked only when nothing opened, since a panel that opens may ask the
        // server for its content.
        if (!opens) EXPECT_TRUE(lobby.sent.empty()) << c.name << ": a request for nothing open";
        EXPECT_EQ(game.Sounds().at(0), kClick) << c.name;
        while (game.StackSize() > 0) game.game()->PopUI();
    }
    lobby.panelsOpen = true;
}

// [SECTION] Game menu: the map and the daily sign-in

class GameMenuTest : public LobbyTest {
protected:
    // The game menu is the only panel on the stack, with no lobby or main menu beneath it.
    GameMenuTest() { menu = Open(new CLobby2UI()); }
    CLobby2UI* menu = nullptr;
};

TEST_F(GameMenuTest, EnteringTheMapAwaitsTheJoin) {
    // State 1 is the starting point. Choosing the map sends 16385 and moves the state to 2
    // straight away; the test feeds in no reply before checking it.
    lobby.SetMapState(1);
    Choose(0);
    EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{16385}));
    EXPECT_EQ(lobby.mapState, 2);
    EXPECT_EQ(lobby.roomType, 1);
}

// Both sides of the limit in one game: level 4 is refused with a message that names 5, and level 5
// sends. The refused try leaves the sent list empty, so the single 4186 comes from the second.
TEST_F(GameMenuTest, TheSignInNeedsLevelFive) {
    lobby.player.Lev = 4;
    Choose(2);
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_EQ(game.LastSpoken(), Mess("qianDaoLev", 5));
    lobby.player.Lev = 5;
    Choose(2);
    EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{4186}));
}

// The member really is spelled "resule". The third row carries "result" 0 next to "resule" 2 and
// must give the error, so reading the usual spelling would fail. Only 0 is a success; 1 and 2 both
// give the same message.
TEST_F(GameMenuTest, TheSignInReplyIsReadFromItsResuleMember) {
    static const struct {
        const char* name;
        const char* reply;
        std::string spoken;
    } kCases[] = {
        {"signed in", R"({"cmd": 4186, "resule": 0, "ddq": 3})", Mess("qianDaoOk", 3)},
        {"already signed in", R"({"cmd": 4186, "resule": 1, "ddq": 3})", Mess("qianDaoError")},
        {"result says nothing", R"({"cmd": 4186, "result": 0, "resule": 2})", Mess("qianDaoError")},
        {"another command", R"({"cmd": 4187, "resule": 0, "ddq": 3})", ""},
    };
    for (const auto& c : kCases) {
        // Needed for the last row above all: it expects no speech, and an earlier row's words
        // would otherwise still be the last spoken.
        game.ClearRecords();
        Json::Value msg;
        ASSERT_TRUE(NetE::JParse(c.reply, &msg)) << c.name;
        game.game()->AnalyPackToUI(msg);
        EXPECT_EQ(game.LastSpoken(), c.spoken) << c.name;
    }
}

// [SECTION] Treasure digging

class TreasureTest : public LobbyTest {};

TEST_F(TreasureTest, ItemZeroShowsTheCountAndGoldAndFollowsEachDig) {
    lobby.treasureCount = 3;
    lobby.treasureGold = 700;
    // Push keeps the opening speech, which is checked below; Open would have dropped it.
    CSmallGameUI* panel = game.Push(new CSmallGameUI());
    // The template takes the count first and the gold second, here 3 and 700.
    const std::string start = vesk::Format(panel->m_strTemplate, 3, 700);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{start}));

    Json::Value lost;
    // A dig that finds nothing: the count and the gold in the reply replace the old ones, so the
    // failure message is followed by item 0 with 4 and 750.
    NetE::JParse(R"({"cmd": 4111, "result": 1, "gold": 750, "count": 4})", &lost);
    game.ClearRecords();
    game.game()->AnalyPackToUI(lost);
    EXPECT_EQ(game.SpokenTexts(),
              (std::vector<std::string>{game.Text("treasureFail"),
                                        vesk::Format(panel->m_strTemplate, 4, 750)}));

    Json::Value won;
    // A win carries no count. Its gold is used for the message, then both numbers start again from
    // 0, in the spoken item as well as in the host's values.
    NetE::JParse(R"({"cmd": 4111, "result": 0, "gold": 750})", &won);
    game.ClearRecords();
    game.game()->AnalyPackToUI(won);
    EXPECT_EQ(game.SpokenTexts(),
              (std::vector<std::string>{Mess("treasureWin", 750),
                                        vesk::Format(panel->m_strTemplate, 0, 0)}));
    EXPECT_EQ(lobby.treasureGold, 0);
    EXPECT_EQ(lobby.treasureCount, 0);
}

// What counts is the gold less what was consumed. The last row has 100 - 51 = 49 left and is
// refused like the plain 49, while exactly 50 is enough.
TEST_F(TreasureTest, ADigNeedsFiftyGoldThatIsNotSpent) {
    static const struct {
        const char* name;
        int gold;
        int consumed;
        bool sent;
    } kCases[] = {
        {"fifty", 50, 0, true},
        {"forty-nine", 49, 0, false},
        {"fifty of a hundred spent", 100, 51, false},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        lobby.player.Gold = c.gold;
        lobby.player.ConsumeGold = c.consumed;
        Open(new CSmallGameUI());
        Choose(0);
        EXPECT_EQ(lobby.SentCmds(), c.sent ? std::vector<int>{4111} : std::vector<int>{}) << c.name;
        if (!c.sent) {
            EXPECT_EQ(game.LastSpoken(), game.Text("goldNotEnough")) << c.name;
        }
        game.game()->PopUI();
    }
}

// [SECTION] Horn

class HornTest : public LobbyTest {
protected:
    // Enough level and coin for any horn, so that in the text test only the length can cause a
    // refusal. The test of the checks sets both again for each row.
    HornTest() {
        lobby.player.Lev = 10;
        lobby.player.KROCoin = 100;
    }
    // Opens a horn, types `text` into item 0 and sends it with item 1.
    void SendHorn(int kind, const std::string& text) {
        // A refused horn stays open on the stack, so the caller has to pop it before sending
        // another; one that was sent closes by itself.
        Open(new CLaBaUI(kind));
        Choose(0);
        TypeText(text);
        game.ClearRecords();
        Choose(1);
    }
    // The number counts copies, not bytes: 100 copies of a two-byte character make a text of 200
    // bytes. Zero copies give an empty string.
    static std::string Repeat(const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }
};

// The two limits use different units. The lower one counts bytes, so two two-byte characters (4
// bytes) are refused; the upper one counts characters, so 100 of them (200 bytes) are sent and 101
// are not.
TEST_F(HornTest, TheTextMustBeLongerThanFourBytesAndAtMostAHundredCharacters) {
    static const struct {
        const char* name;
        std::string text;
        bool sent;
    } kCases[] = {
        {"100 characters", Repeat("a", 100), true},
        {"101 characters", Repeat("a", 101), false},
        {"100 two-byte characters", Repeat("\xC3\xA9", 100), true},
        {"101 two-byte characters", Repeat("\xC3\xA9", 101), false},
        {"four bytes", "abcd", false},
        {"two two-byte characters", "\xC3\xA9\xC3\xA9", false},
        {"five bytes", "abcde", true},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        SendHorn(CLaBaUI::kWorldHorn, c.text);
        // Stops the test on a mismatch, because the checks below read the first request.
        ASSERT_EQ(lobby.sent.size(), c.sent ? 1u : 0u) << c.name;
        if (c.sent) {
            EXPECT_EQ(NetE::JInt(lobby.sent[0], "cmd"), 4157) << c.name;
            EXPECT_EQ(NetE::JInt(lobby.sent[0], "type"), CLaBaUI::kWorldHorn) << c.name;
            EXPECT_EQ(NetE::JString(lobby.sent[0], "mess"), c.text) << c.name;
            EXPECT_NE(game.TopType(), CLaBaUI::kType) << c.name << ": the horn closes";
        } else {
            EXPECT_EQ(game.TopType(), CLaBaUI::kType) << c.name;
            game.game()->PopUI();
        }
    }
}

// The early rows break several rules at once, so the spoken key shows which check comes first: the
// level-one player is also banned and without coin, yet hears of the level. The coin rows stand at
// the edge: 16 is enough for the world horn and 6 for the sect horn, one less is not.
TEST_F(HornTest, TheChecksComeInOrderAndEachRefusalIsSpoken) {
    static const struct {
        const char* name;
        int kind;
        int lev;
        int banMinutes;  // 0: no ban
        int coin;
        int sect;
        const char* key;  // null: sent
    } kCases[] = {
        {"level one", CLaBaUI::kWorldHorn, 1, 10, 0, 0, "levNoEnough"},
        {"banned", CLaBaUI::kWorldHorn, 2, 3, 0, 0, "jinYanTime"},
        {"world horn, 15 krocoin", CLaBaUI::kWorldHorn, 2, 0, 15, 0, "krocoinNotEnough"},
        {"world horn, 16 krocoin", CLaBaUI::kWorldHorn, 2, 0, 16, 0, nullptr},
        {"sect horn, 5 krocoin", CLaBaUI::kSectHorn, 2, 0, 5, 9, "krocoinNotEnough"},
        {"sect horn, no sect", CLaBaUI::kSectHorn, 2, 0, 6, 0, "notShiMen"},
        {"sect horn in a sect", CLaBaUI::kSectHorn, 2, 0, 6, 9, nullptr},
    };
    // Read once before the loop, so the ban's end is counted from this moment.
    const int64_t now = NetE::EUnixTime();
    for (const auto& c : kCases) {
        lobby.sent.clear();
        lobby.player.Lev = c.lev;
        // The 10 added here are marked as consumed on the next line, which leaves exactly the
        // row's coin to spend. A check that forgot the consumed part would see 25 instead of 15
        // and send the horn.
        lobby.player.KROCoin = c.coin + 10;
        lobby.player.ConsumeKROCoin = 10;
        // For 3 minutes the ban ends 3 * 60 - 30 = 150 seconds from now, which is 2 whole minutes
        // and a half. The spare 30 seconds keep the spoken number at 2 even if the test runs
        // slowly.
        lobby.player.JinYan =
            c.banMinutes > 0 ? static_cast<unsigned>(now + c.banMinutes * 60 - 30) : 0;
        lobby.player.SheJiao = Json::Value(Json::objectValue);
        // The sect is read from this member; 0 means the player belongs to none.
        lobby.player.SheJiao["shiMenId"] = c.sect;
        SendHorn(c.kind, "hello everyone");
        if (c.key == nullptr) {
            EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{4157})) << c.name;
            EXPECT_TRUE(game.Sounds().empty()) << c.name << ": the horn plays no click";
            // A horn that was sent has closed, so the pop at the end of the loop is skipped.
            continue;
        }
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
        // The ban's message has the whole minutes left filled in, one less than the row's number,
        // as the ban ends half a minute short of it. The key is made a string first, since
        // comparing two char pointers would compare addresses.
        const std::string expected = std::string(c.key) == "jinYanTime"
                                         ? Mess("jinYanTime", c.banMinutes - 1)
                                         : game.Text(c.key);
        EXPECT_EQ(game.LastSpoken(), expected) << c.name;
        game.game()->PopUI();
    }
}

}  // namespace
}  // namespace vesk_test
