// The menu panel and the panel pattern: walking the items by finger and by key, what
// is spoken and played, the item actions, confirmation and the typed value.
#include <gtest/gtest.h>

#include "net/json_safe.h"
#include "tests/support/headless_game.h"
#include "tests/support/recording_host.h"

namespace vesk_test {
namespace {

using Speech = HeadlessGame::Speech;
// The two sounds keep movement and action apart: the first belongs to a focus move or a step key,
// the second to a press on an item that has an action. The tests compare whole sound lists, so an
// extra or missing play fails them.
const std::string kChose = "sound/chose.ogg";
const std::string kClick = "sound/onclick.ogg";

// Each file stands for one shape of menu data: a normal list, a single item, an item with one text
// per state, an empty list, and entries that are not proper items. "missingcmd.json", which a test
// below opens, must stay out of this list.
HeadlessGame::Options MenuFiles() {
    HeadlessGame::Options o;
    o.files = {
        {"testmenucmd.json", HeadlessGame::ReadSourceFile("tests/ui/testmenucmd.json")},
        {"onecmd.json", HeadlessGame::MenuJson({"Only item"})},
        {"statecmd.json", R"([{"cmd": ["Music off", "Music on"]}, {"cmd": "Done"}])"},
        {"emptycmd.json", "[]"},
        {"oddcmd.json", R"(["a bare text", 42, {"cmd": 7}, {"cmd": "Fine"}])"},
    };
    return o;
}

// Builds a game of its own for each test, so the menu files above are there before the first panel
// is pushed and no focus, press count or record carries over between tests.
class MenuTest : public ::testing::Test {
protected:
    MenuTest() : game(MenuFiles()) {}
    // Pushes the five-item test menu and forgets its first words.
    CStaticUI* PushTestMenu(int type = 50) {
        CStaticUI* p = game.PushMenu("testmenucmd.json", type);
        // Building the panel already speaks its first item. Without this clearing, every exact
        // comparison of spoken texts after it would start with "Start the game".
        game.ClearRecords();
        return p;
    }
    HeadlessGame game;
};

TEST_F(MenuTest, AMenuPanelSpeaksItsFirstItemWhenItIsBuilt) {
    CStaticUI* p = game.PushMenu("testmenucmd.json", 50);
    EXPECT_EQ(game.Spoken(), (std::vector<Speech>{{"Start the game", 0}}));
    EXPECT_EQ(game.Label(), "Start the game");
    EXPECT_EQ(p->m_nCount, 5);
    EXPECT_EQ(p->m_nFocus, 0);
    EXPECT_EQ(game.TopType(), 50);
}

// The item under the finger follows from the distance to the touch point, one item for 180 units.
// From 600 to 60 is 540, so 540 / 180 = 3: the finger jumps from item 1 to item 3, and "Settings"
// in between is neither spoken nor given a sound.
TEST_F(MenuTest, WalkingWithinAnItemIsSilentAndEachNewItemIsAnnounced) {
    PushTestMenu();
    game.Down(0, {320, 600});
    game.AdvanceMs(700);
    game.Move(0, {320, 550});  // still item 0
    EXPECT_TRUE(game.Spoken().empty());
    game.Move(0, {320, 420});  // -180: item 1
    game.Move(0, {320, 400});  // -200: still item 1
    game.Move(0, {320, 60});   // -540: item 3
    game.Up(0, {320, 60});
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Friends", "Help"}));
    EXPECT_EQ(game.Sounds(), (std::vector<std::string>{kChose, kChose}));
    EXPECT_EQ(game.Label(), "Help");
}

// The finger drifts one unit down while it goes 200 to the right in ten moves. With one item there
// is no other to move to, so this pins that such a slide is not taken for a walk that repeats the
// item, while it still runs the action once on release.
TEST_F(MenuTest, ASidewaysSlideOverAOneItemListDoesNotRepeatItsItemAtEveryStep) {
    CStaticUI* p = game.PushMenu("onecmd.json");
    std::vector<int> ran;
    p->OnItem(0, [&] { ran.push_back(0); });
    game.ClearRecords();
    game.Down(0, {200, 600});
    for (float x = 220; x <= 400; x += 20) game.Move(0, {x, 601});
    game.Up(0, {400, 601});
    // The streamed text is evaluated only when the expectation fails, that is when the list has an
    // element, so front() is not reached on an empty list.
    EXPECT_TRUE(game.SpokenTexts().empty()) << game.SpokenTexts().front();
    EXPECT_EQ(ran, std::vector<int>{0}) << "the slide still acts";
}

// Counterpart of the sideways slide: here the finger is held for 700 ms first and then moves up
// and down. Both moves of 10 units stay far below an item's 180, yet each speaks the item again,
// since a one-item list gives no other sign that the finger is heard.
TEST_F(MenuTest, AOneItemListRepeatsItsItemOnEveryMoveWithoutTheMoveSound) {
    game.PushMenu("onecmd.json");
    game.ClearRecords();
    game.Down(0, {320, 600});
    game.AdvanceMs(700);
    game.Move(0, {320, 590});
    game.Move(0, {320, 580});
    game.Up(0, {320, 580});
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Only item", "Only item"}));
    EXPECT_TRUE(game.Sounds().empty());
}

// A down or up arrow that moves the focus plays the sound twice, once for the key and once for the
// move; End and Home play it once. So three arrow steps give six sounds, while an arrow refused at
// either end gives a text and no sound.
TEST_F(MenuTest, KeysWalkTheListAsTheKeyTableSays) {
    static const struct {
        const char* name;
        std::vector<engine::KeyCode> keys;
        std::vector<std::string> spoken;
        std::vector<std::string> sounds;
        int focus;
    } kCases[] = {
        {"down moves on, with the key's sound and the move's",
         {engine::kKeyDownArrow},
         {"Friends"},
         {kChose, kChose},
         1},
        {"up at the first item stays and says it is the top, without a move sound",
         {engine::kKeyUpArrow},
         {"Top of the list"},
         {},
         0},
        {"end goes to the last item", {engine::kKeyEnd}, {"Quit"}, {kChose}, 4},
        {"down at the last item stays and says it is the end",
         {engine::kKeyEnd, engine::kKeyDownArrow},
         {"Quit", "End of the list"},
         {kChose},
         4},
        {"down twice at the end says it each time",
         {engine::kKeyEnd, engine::kKeyDownArrow, engine::kKeyDownArrow},
         {"Quit", "End of the list", "End of the list"},
         {kChose},
         4},
        {"home goes back to the first",
         {engine::kKeyEnd, engine::kKeyKpHome},
         {"Quit", "Start the game"},
         {kChose, kChose},
         0},
        {"up from the third",
         {engine::kKeyDownArrow, engine::kKeyDownArrow, engine::kKeyUpArrow},
         {"Friends", "Settings", "Friends"},
         {kChose, kChose, kChose, kChose, kChose, kChose},
         1},
        {"keys that are not in the table do nothing", {engine::kKeyA, engine::kKeyHome}, {}, {}, 0},
    };
    for (const auto& c : kCases) {
        // A new panel for each case puts the focus back on item 0 and empties the records, which
        // the expected lists rely on.
        CStaticUI* p = PushTestMenu();
        for (engine::KeyCode k : c.keys) game.Key(k);
        EXPECT_EQ(game.SpokenTexts(), c.spoken) << c.name;
        EXPECT_EQ(game.Sounds(), c.sounds) << c.name;
        EXPECT_EQ(p->m_nFocus, c.focus) << c.name;
        game.game()->PopUI();
    }
}

// A list that is empty and a file that cannot be found must behave alike: no items, and focus -1
// instead of 0, so that no code indexes an item that is not there.
TEST_F(MenuTest, AnEmptyPanelSaysSoWhenSteppedActsOnNothingAndBackStillWorks) {
    static const char* const kFiles[] = {"emptycmd.json", "missingcmd.json", ""};
    for (const char* file : kFiles) {
        CStaticUI* p = game.PushMenu(file, 51);
        EXPECT_EQ(p->m_nCount, 0) << file;
        EXPECT_EQ(p->m_nFocus, -1) << file;
        // Every key that moves the focus says the list is empty; nothing acts.
        for (engine::KeyCode k :
             {engine::kKeyKpHome, engine::kKeyEnd, engine::kKeyUpArrow, engine::kKeyDownArrow}) {
            game.Key(k);
        }
        // One text for each of the four keys pressed above, none of them swallowed as a repeat.
        EXPECT_EQ(game.SpokenTexts(), std::vector<std::string>(4, game.Text("wu"))) << file;
        game.ClearRecords();
        game.Key(engine::kKeyKpEnter);
        game.Key(engine::kKeyRightArrow);
        game.Tap();
        game.SlideRight();
        EXPECT_TRUE(game.Spoken().empty()) << file;
        EXPECT_TRUE(game.Sounds().empty()) << file;
        game.Back();
        // Only the return text is heard, because no panel lies below that could say its focused
        // item.
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("return")})) << file;
        EXPECT_EQ(game.StackSize(), 0u) << file;
        game.ClearRecords();
    }
}

TEST_F(MenuTest, AWalkOverAllItemsHearsEachOnceAndNoEmptyText) {
    game.PushMenu("testmenucmd.json");
    // Moves the focus to item 2 first, so the expected list also shows that the walk starts from
    // the first item and not from where the focus stands.
    game.Drag(-360);
    EXPECT_EQ(game.WalkItems(),
              (std::vector<std::string>{"Start the game", "Friends", "Settings", "Help", "Quit"}));
    EXPECT_EQ(game.EmptySpeeches(), 0);
    // Speaks a key that is not in the table on purpose: it proves that the counter notices empty
    // texts, so the zero above means something.
    CStaticUI::SpeakKey("noSuchKey");
    EXPECT_EQ(game.EmptySpeeches(), 1) << "a key the table lacks speaks an empty text";
}

// The menu uncovered then says its focused item after "Back", so that two Backs in a row
// never leave the player without knowing where they are.
TEST_F(MenuTest, BackAndALeftSlideSpeakReturnAndPopThePanel) {
    static const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*act)(HeadlessGame&);
    } kCases[] = {
        {"Back key", [](HeadlessGame& g) { g.Back(); }},
        {"left slide", [](HeadlessGame& g) { g.SlideLeft(); }},
        {"left arrow", [](HeadlessGame& g) { g.Key(engine::kKeyLeftArrow); }},
    };
    for (const auto& c : kCases) {
        // This lower panel's own first words are dropped by the clearing in PushTestMenu, so the
        // "Only item" expected below can only come from uncovering it.
        game.PushMenu("onecmd.json", 40);
        PushTestMenu();
        c.act(game);
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Back", "Only item"})) << c.name;
        EXPECT_EQ(game.TopType(), 40) << c.name;
        // Takes away the lower menu as well, so that the next case starts from the same stack.
        game.game()->PopUI();
    }
}

// Finger and keys share one action path: a slide, a tap, Enter and the right arrow each run the
// focused item's action once. The click is tied to having an action, so an item without one is
// silent except for its own text.
TEST_F(MenuTest, AnItemActionPlaysTheClickThenActsOnTheFocusedItem) {
    CStaticUI* p = PushTestMenu();
    std::vector<int> ran;
    p->OnItem(0, [&] { ran.push_back(0); });
    p->OnItem(2, [&] { ran.push_back(2); });
    game.SlideRight();  // item 0
    // 360 units are two items, which leaves both the focus and the finger list at item 2; the tap
    // and the two keys after it therefore agree on the item.
    game.Drag(-360);    // item 2
    game.ClearRecords();
    game.Tap();  // a tap acts like a right slide on the item under the finger
    game.Key(engine::kKeyKpEnter);
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(ran, (std::vector<int>{0, 2, 2, 2}));
    EXPECT_EQ(game.Sounds(), (std::vector<std::string>{kClick, kClick, kClick}));
    game.Key(engine::kKeyUpArrow);  // item 1 has no action: no click, it says itself again
    game.ClearRecords();
    game.Key(engine::kKeyRightArrow);
    EXPECT_TRUE(game.Sounds().empty());
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{p->ItemText(1)}));
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(MenuTest, ItemsListedInMenuOrderPushPanelsAndBackReturns) {
    CStaticUI* p = PushTestMenu(50);
    int quit = 0;
    // Actions are matched to items by position, so the list has to keep the order of the menu
    // file; a nullptr holds the place of an item without an action. Leaving it out would shift the
    // later actions up by one.
    p->OnItems({CStaticUI::PushMenu("onecmd.json", 60), nullptr,
                CStaticUI::Push<CStaticUI>("statecmd.json", 61), nullptr, [&] { ++quit; }});
    game.SlideRight();
    EXPECT_EQ(game.TopType(), 60);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{"Only item"}));
    EXPECT_EQ(game.Sounds(), (std::vector<std::string>{kClick}));
    game.Back();
    EXPECT_EQ(game.TopType(), 50);
    EXPECT_EQ(game.game()->GetCurrUI(), p);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{"Back", "Start the game"}));
    game.Key(engine::kKeyDownArrow);
    game.Key(engine::kKeyRightArrow);  // item 1 has no action
    EXPECT_EQ(game.TopType(), 50);
    game.Key(engine::kKeyDownArrow);
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(game.TopType(), 61);
    game.Back();
    game.Key(engine::kKeyEnd);
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(quit, 1);
}

// With the default arguments the first press only repeats the item's text and the second acts. Any
// focus move in between drops the count, even when it ends on the same item.
TEST_F(MenuTest, AConfirmingItemActsOnTheSecondPressOnTheSameItem) {
    static const struct {
        const char* name;
        void (*between)(HeadlessGame&);  // after the first press
        int runs;                        // after the second press
    } kCases[] = {
        {"the second press acts", [](HeadlessGame&) {}, 1},
        {"moving away and back starts over",
         [](HeadlessGame& g) {
             g.Key(engine::kKeyDownArrow);
             g.Key(engine::kKeyUpArrow);
         },
         0},
        {"end and home start over",
         [](HeadlessGame& g) {
             g.Key(engine::kKeyEnd);
             g.Key(engine::kKeyKpHome);
         },
         0},
        {"a finger walking away and back starts over",
         [](HeadlessGame& g) {
             g.Drag(-180);
             g.Drag(180);
         },
         0},
    };
    for (const auto& c : kCases) {
        CStaticUI* p = PushTestMenu();
        int runs = 0;
        p->OnConfirmedItem(0, [&] { ++runs; });
        game.SlideRight();
        EXPECT_EQ(runs, 0) << c.name;
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Start the game"})) << c.name;
        // The click is heard although the action has not run yet; it answers the press, not the
        // result.
        EXPECT_EQ(game.Sounds(), (std::vector<std::string>{kClick})) << c.name;
        c.between(game);
        game.SlideRight();
        EXPECT_EQ(runs, c.runs) << c.name;
        game.SlideRight();
        // The third press acts in every case, for two reasons. Without a move the count goes on
        // past the limit, so runs goes from 1 to 2. After a move the second press counted as the
        // first, so the third is the confirming one and runs goes from 0 to 1.
        EXPECT_EQ(runs, c.runs + 1) << c.name << ": the count is not reset after acting";
        game.game()->PopUI();
        game.ClearRecords();
    }
}

TEST_F(MenuTest, AConfirmingItemCanWarnAndWaitForMorePresses) {
    CStaticUI* p = PushTestMenu();
    int runs = 0;
    // The 2 is the number of presses that only warn, and "ok" is the message key spoken for them
    // in place of the item's text. The action runs on the third press.
    p->OnConfirmedItem(
        0, [&] { ++runs; }, 2, "ok");
    for (int i = 0; i < 2; ++i) game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{game.Text("ok"), game.Text("ok")}));
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(runs, 1);
}

TEST_F(MenuTest, ATapOnAnotherItemAfterAPressStartsTheConfirmationOver) {
    // Keys move the focus without moving the finger list, so a tap can land on another
    // item than the focused one; it must not count the press made on the first.
    CStaticUI* p = PushTestMenu();
    std::vector<int> ran;
    p->OnConfirmedItem(0, [&] { ran.push_back(0); });
    p->OnConfirmedItem(1, [&] { ran.push_back(1); });
    game.Key(engine::kKeyDownArrow);
    game.Key(engine::kKeyRightArrow);  // first press on item 1
    game.Tap();                        // the finger list is still at item 0
    EXPECT_TRUE(ran.empty());
    // The first tap moved the focus to item 0 and counted as its first press; this one confirms
    // it. Had the press on item 1 been carried over, the first tap would have run item 0's action
    // unconfirmed.
    game.Tap();
    EXPECT_EQ(ran, (std::vector<int>{0}));
}

// A paid request made press after press on one panel: what is heard, what is sent and
// where the press count stands afterwards.
TEST_F(MenuTest, APaidRequestIsRefusedWhenShortThenConfirmedThenSent) {
    static const struct {
        const char* name;
        int64_t balance;
        // Balance and price need 64 bits: the last row's price, 2147483648, is one above the
        // largest 32-bit signed value. Cut to 32 bits it would turn negative and pass as
        // affordable.
        int64_t price;
        const char* refusal;
        const char* confirm;
        int presses;
        bool resetAfterSend;
        const char* calls;  // one letter a call, what it should do: 's' sends, '-' does not
        const char* heard;  // the texts heard, each followed by '|'
        int count;          // m_nPress at the end
    } kCases[] = {
        {"short: refused every time, nothing counted", 5, 6, "Short", "Sure?", 2, false, "--",
         "Short|Short|", 0},
        {"exactly enough: confirmed, then sent", 6, 6, "Short", "Sure?", 2, false, "-s", "Sure?|",
         2},
        {"kept count: every later press sends", 6, 6, "Short", "Sure?", 2, false, "-ss", "Sure?|",
         3},
        {"reset after sending: the next press confirms again", 6, 6, "Short", "Sure?", 2, true,
         "-s-", "Sure?|Sure?|", 1},
        {"one press: sent at once, nothing spoken", 0, 0, "Short", "Sure?", 1, false, "s", "", 1},
        {"three presses: two confirmations", 9, 1, "Short", "Sure?", 3, false, "--s",
         "Sure?|Sure?|", 3},
        {"empty texts are not spoken", 0, 1, "", "", 2, false, "-", "", 0},
        {"empty confirmation: silence before the send", 1, 1, "", "", 2, false, "-s", "", 2},
        {"a large price against a small balance", 2147483647, 2147483648LL, "Short", "", 2, false,
         "-", "Short|", 0},
    };
    for (const auto& c : kCases) {
        // A new recorder for each case, so that SentCmds holds only the requests of that case.
        CRecordingHost host;
        CStaticUI* p = PushTestMenu();
        std::string did;
        std::vector<int> expectedCmds;
        for (int i = 0; c.calls[i] != '\0'; ++i) {
            // Built anew for each call, because the call takes it over by move.
            CStaticUI::PaidRequest r;
            r.balance = c.balance;
            r.price = c.price;
            r.refusal = c.refusal;
            r.confirm = c.confirm;
            r.presses = c.presses;
            r.resetAfterSend = c.resetAfterSend;
            r.request = Json::Value(Json::objectValue);
            // A code of its own for each call shows which request went out, not just how many:
            // "-ss" must give 5001 and 5002.
            r.request["cmd"] = 5000 + i;
            did += p->CheckAndSend(std::move(r)) ? 's' : '-';
            if (c.calls[i] == 's') expectedCmds.push_back(5000 + i);
        }
        // The '|' after each text makes an empty speech visible: it would add a lone '|', so an
        // empty heard column proves silence and not just empty words.
        std::string heard;
        for (const std::string& text : game.TakeSpoken()) heard += text + "|";
        EXPECT_EQ(heard, c.heard) << c.name;
        EXPECT_EQ(did, c.calls) << c.name;
        EXPECT_EQ(host.SentCmds(), expectedCmds) << c.name << ": the request of each sending call";
        EXPECT_EQ(p->m_nPress, c.count) << c.name;
        game.game()->PopUI();
        game.ClearRecords();
    }
}

TEST_F(MenuTest, TypedTextBecomesTheFocusedItemsValue) {
    CStaticUI* p = PushTestMenu();
    game.Key(engine::kKeyDownArrow);
    game.ClearRecords();
    // The "%s" is there to show that typed text is treated as data: it must reach both the stored
    // value and the spoken answer unchanged and not be read as a format.
    p->OnEndFromInput("hello 100%s");
    EXPECT_EQ(NetE::JString(p->m_jItems[1], "value"), "hello 100%s");
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"You typed hello 100%s"}));
}

// A bare text, a number and an object whose "cmd" is no string still count as items, so positions
// match the file. Three steps down pass items 1 and 2 in silence and reach "Fine".
TEST_F(MenuTest, ItemsThatAreNoObjectsAreWalkedSilentlyAndTakeNoValue) {
    CStaticUI* p = game.PushMenu("oddcmd.json");
    EXPECT_EQ(p->m_nCount, 4);
    for (int i = 0; i < 3; ++i) game.Key(engine::kKeyDownArrow);
    p->SetFocus(0);
    p->OnEndFromInput("typed");
    p->SetFocus(1);
    p->OnEndFromInput("typed");
    // The typed text is acknowledged aloud but not stored. jsoncpp does not allow setting a member
    // on a string or number, so the value must be left alone.
    EXPECT_EQ(p->m_jItems[0], Json::Value("a bare text"));
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{"Fine", "You typed typed", "You typed typed"}));
}

// An item whose "cmd" is a list has no single text to say, and the default walk stays silent on
// it, both on opening and when the up arrow returns to it.
TEST_F(MenuTest, ItemsWithOneTextPerStateAreNotSpokenByTheDefaultWalk) {
    game.PushMenu("statecmd.json");
    EXPECT_TRUE(game.Spoken().empty()) << "the first item holds states";
    game.Key(engine::kKeyDownArrow);
    game.Key(engine::kKeyUpArrow);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Done"}));
}

TEST_F(MenuTest, ARunTimeListIsSpokenAndTheFingerListFollowsIt) {
    CStaticUI* p = game.PushMenu("", 70);
    EXPECT_TRUE(game.Spoken().empty());
    Json::Value items(Json::arrayValue);
    for (const char* name : {"Anna", "Bo", "Cy"}) {
        Json::Value item;
        item["cmd"] = name;
        item["name"] = name;
        items.append(item);
    }
    std::vector<std::string> acted;
    // Set while the list is still empty: the action applies to whatever item is pressed later, and
    // gets that item's data, so it need not be set again for each item.
    p->OnEveryItem([&](int, const Json::Value& item) { acted.push_back(item["name"].asString()); });
    // The second argument is the speech mode in which the first item is announced.
    p->SetItems(items, 1);
    EXPECT_EQ(game.Spoken(), (std::vector<Speech>{{"Anna", 1}}));
    // The finger list keeps its own item count, which has to follow SetItems. Otherwise the drag
    // below would be clamped to the old, empty list.
    EXPECT_EQ(game.game()->GetTopTrack()->itemCount, 3);
    // 2000 units would be 11 items further; the limit is the last index, 2, which is "Cy".
    game.Drag(-2000);  // clamped at the last
    game.Tap();
    EXPECT_EQ(acted, (std::vector<std::string>{"Cy"}));
}

}  // namespace
}  // namespace vesk_test
