// Friends, groups and marriage on the headless game with the recording host: the
// game-layer handlers (a friend never listed twice or on a refusal, members announced
// one after another, the leader leaving, weddings and couple requests kept as events),
// the friend list and its removal of the friend the answer names, the group menus and
// their bounds, the proposal's checks, the couple's five-press training and the event
// answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "data/format.h"
#include "data/messinfo.h"
#include "data/res.h"
#include "data/save.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/friends.h"
#include "ui/panels/players.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JString;
// A group is known by the player id of its leader, so these ids also serve as group numbers: kAnna
// in GroupId means the group Anna leads.
constexpr int kMe = 501;
constexpr int kAnna = 601;
constexpr int kBert = 602;

// Loads the menu files from the source tree, so the panels work on the same item lists as the
// program.
std::vector<HeadlessGame::Options::File> SocialFiles() {
    std::vector<HeadlessGame::Options::File> files;
    for (const char* menu :
         {"groupcmd.json", "creategroupcmd.json", "qiuhuncmd.json", "fuqicmd.json",
          "moreopera.json", "moreopera1.json", "moreopera2.json", "moreopera3.json",
          "myspacecmd.json", "myinfocmd.json", "level.json", "forbidden.json"}) {
        files.push_back({menu, HeadlessGame::ReadSourceFile(std::string("res/") + menu)});
    }
    return files;
}

// One entry as FriendList, GroupMembers and the playerInfo of a message hold it. A sex of 0 is
// spoken with the "girl" text and 1 with the "man" text.
Json::Value Person(int id, const std::string& name, int sex) {
    Json::Value p(Json::objectValue);
    p["playerId"] = id;
    p["name"] = name;
    p["sex"] = sex;
    return p;
}

// Starts each test as player 501 with an empty friend list. Requests going out are collected in
// lobby.sent and speech in the game's records. Messages come in by two ways: Route calls the
// handler of the command, and Reply goes to the open panels.
class FriendsTest : public LobbyTest {
protected:
    FriendsTest() : LobbyTest(SocialFiles()) {
        lobby.player.UserID = kMe;
        lobby.player.UserName = "Me";
        lobby.player.Lev = 3;
        lobby.player.FriendList = Json::Value(Json::arrayValue);
    }
    // A message through the game-layer route of its command.
    static void Route(Json::Value msg) {
        vesk::GameHandler handle = vesk::FindGameRoute(JInt(msg, "cmd"));
        // The assertion leaves this helper only, so an unknown command is reported and the test
        // goes on without a call through a null pointer.
        ASSERT_NE(handle, nullptr) << JInt(msg, "cmd");
        handle(msg);
    }
    // A reply offered to every panel on the stack.
    static void Reply(Json::Value msg) { GM->AnalyPackToUI(msg); }
    static Json::Value Msg(int cmd) {
        Json::Value m(Json::objectValue);
        m["cmd"] = cmd;
        return m;
    }
    // The panels fill their lists during updates, so the tests drive the clock before they look at
    // m_nCount or the items.
    void Updates() { game.AdvanceMs(200); }
    Json::Value& Friends() { return lobby.player.FriendList; }
    // Gives a null value when nothing was sent, because back() on an empty vector is undefined.
    Json::Value LastSent() const { return lobby.sent.empty() ? Json::Value() : lobby.sent.back(); }
};

// [SECTION] Friends

TEST_F(FriendsTest, AnAddFriendAnswerListsAFriendOnceAndOnlyWhenItSucceeded) {
    // Bert is added and spoken once when the result is 0. Anna is in the list already, so the same
    // success changes nothing and stays silent. A result other than 0 must leave the list alone,
    // whether or not the message names somebody.
    static const struct {
        const char* name;
        int result;
        int playerId;
        size_t listed;  // friends afterwards (Anna is listed before)
        bool spoken;
    } kCases[] = {
        {"a new friend", 0, kBert, 2, true},
        {"one already listed", 0, kAnna, 1, false},
        {"a refusal", 3, kBert, 1, false},
        {"a refusal without a name", 1, 0, 1, false},
    };
    for (const auto& c : kCases) {
        // Each row starts again with Anna alone, so a friend added by one row does not count in
        // the next.
        Friends() = Json::Value(Json::arrayValue);
        Friends().append(Person(kAnna, "Anna", 0));
        game.ClearRecords();
        Json::Value m = Msg(mc::CLI_ADD_FRIEND);
        m["result"] = c.result;
        // An id of 0 leaves out id, name and sex altogether, so the handler also has to cope with
        // a refusal that lacks these fields.
        if (c.playerId != 0) {
            m["playerId"] = c.playerId;
            m["name"] = c.playerId == kAnna ? "Anna" : "Bert";
            m["sex"] = 1;
        }
        Route(m);
        EXPECT_EQ(Friends().size(), c.listed) << c.name;
        const std::vector<std::string> expected =
            c.spoken ? std::vector<std::string>{Mess("addFriend", "Bert")}
                     : std::vector<std::string>{};
        EXPECT_EQ(game.SpokenTexts(), expected) << c.name;
    }
    EXPECT_EQ(JString(Friends()[0], "name"), "Anna");
}

TEST_F(FriendsTest, RemovingFromTheFriendsMenuRemovesTheFriendTheAnswerNames) {
    Friends().append(Person(kAnna, "Anna", 0));
    Friends().append(Person(kBert, "Bert", 1));
    CFriendListUI* list = Open(new CFriendListUI());
    Updates();
    ASSERT_EQ(list->m_nCount, 2);
    EXPECT_EQ(list->ItemText(0), Mess("girl", "Anna"));
    EXPECT_EQ(list->ItemText(1), Mess("man", "Bert"));
    // A tap on Anna makes her the list's target; the menu is then opened on Bert.
    list->OnOneChick(0);
    // Typing sends a message to the list's target. That the request goes to 601 proves that the
    // tap on Anna set the target, which makes the later removal of Bert meaningful.
    list->OnEndFromInput("hello");
    EXPECT_EQ(JInt(LastSent(), "playerId"), kAnna);
    list->SetFocus(1);
    list->OnOneRightSlide();
    ASSERT_EQ(lobby.opened.back(), "CMoreOpera3UI");
    // Top gives a general panel, and the test needs this type to work the menu. The null check
    // stops the test here if another panel had opened.
    auto* menu = dynamic_cast<CMoreOpera3UI*>(game.Top());
    ASSERT_NE(menu, nullptr);
    game.ClearRecords();
    menu->SetFocus(1);
    menu->OnOneRightSlide();
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Mess("removeFriendEnter", "Bert")}));
    EXPECT_NE(JInt(LastSent(), "cmd"), mc::CLI_REMOVE_FRIEND) << "the first slide only asks";
    // The second slide on the same item confirms. The menu closes itself as it sends, so the
    // pointer must not be used after this line.
    menu->OnOneRightSlide();
    EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_REMOVE_FRIEND);
    EXPECT_EQ(JInt(LastSent(), "playerId"), kBert);
    EXPECT_EQ(game.Top(), list) << "the menu closed";

    game.ClearRecords();
    // The list still has Anna as its target while the answer names Bert. Removing by target would
    // delete the wrong friend, so the id in the answer has to decide.
    Json::Value answer = Msg(mc::CLI_REMOVE_FRIEND);
    answer["result"] = 0;
    answer["playerId"] = kBert;
    Reply(answer);
    ASSERT_EQ(Friends().size(), 1u);
    EXPECT_EQ(JInt(Friends()[0], "playerId"), kAnna) << "Anna, tapped last, stays";
    EXPECT_EQ(game.SpokenTexts().front(), Mess("removeFriend", "Bert"));

    // A friend no longer listed: nothing changes, nothing is said.
    game.ClearRecords();
    // The same answer a second time finds no Bert, so the handler must not fall back on another
    // entry or speak a name.
    Reply(answer);
    EXPECT_EQ(Friends().size(), 1u);
    EXPECT_TRUE(game.SpokenTexts().empty());
}

TEST_F(FriendsTest, AddingAFriendStopsAtThirtyAndAtOneAlreadyListed) {
    // The limit is checked before the new friend is counted: with 29 the request may go out and
    // make 30, and with 30 it is refused. The last row is far below the limit, so its refusal can
    // only come from the duplicate check.
    static const struct {
        const char* name;
        int friends;
        int target;
        const char* spoken;  // null: the request goes out
    } kCases[] = {
        {"29 friends", 29, kBert, nullptr},
        {"30 friends", 30, kBert, "fullLimit"},
        {"already a friend", 1, kAnna, "friendExist"},
    };
    for (const auto& c : kCases) {
        Friends() = Json::Value(Json::arrayValue);
        Friends().append(Person(kAnna, "Anna", 0));
        // Anna is the first friend, so the loop adds one fewer than the row says. For 29 it makes
        // the ids 1001 to 1028, none of which is Bert's 602.
        for (int i = 1; i < c.friends; ++i) Friends().append(Person(1000 + i, "F", 0));
        Json::Value arg(Json::objectValue);
        arg["playerId"] = c.target;
        auto* menu = Open(new CMoreOpera1UI(arg));
        // Cleared after the menu is open, so that only the slide can account for what is found in
        // sent.
        lobby.sent.clear();
        menu->SetFocus(1);
        menu->OnOneRightSlide();
        if (c.spoken == nullptr) {
            ASSERT_EQ(lobby.sent.size(), 1u) << c.name;
            EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_ADD_FRIEND) << c.name;
            EXPECT_EQ(JInt(LastSent(), "playerId"), c.target) << c.name;
        } else {
            EXPECT_TRUE(lobby.sent.empty()) << c.name;
            EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text(c.spoken)}))
                << c.name;
        }
        game.game()->PopUI();
    }
}

// [SECTION] Groups

TEST_F(FriendsTest, MembersAnnouncedTogetherQueueBehindTheFirst) {
    // The message names the group by Anna's id and lists both members, the player included. It
    // must set GroupId and fill GroupMembers as well as speak.
    Json::Value join = Msg(mc::CLI_JION_GROUP);
    join["groupPlayerId"] = kAnna;
    join["playerInfo"].append(Person(kAnna, "Anna", 0));
    join["playerInfo"].append(Person(kMe, "Me", 1));
    Route(join);
    ASSERT_EQ(lobby.player.GroupId, kAnna);
    const std::string added = MessText("groupAdd");
    // The number beside each text is 0 for the one that starts the speech and 1 for those that
    // wait behind it. Were they all 0, the names would cut each other off and only the last would
    // be heard.
    EXPECT_EQ(game.Spoken(),
              (std::vector<HeadlessGame::Speech>{
                  {Mess("groupJionOk", kAnna), 0}, {"Anna" + added, 1}, {"Me" + added, 1}}));
    game.ClearRecords();
    // The player is in group 601 already, so the joining text is not spoken again. Bert's line now
    // comes first and takes the 0.
    Json::Value news = Msg(mc::CLI_JION_GROUP);
    news["groupPlayerId"] = kAnna;
    news["playerInfo"].append(Person(kBert, "Bert", 1));
    news["playerInfo"].append(Person(700, "Cora", 0));
    Route(news);
    EXPECT_EQ(game.Spoken(),
              (std::vector<HeadlessGame::Speech>{{"Bert" + added, 0}, {"Cora" + added, 1}}));
    EXPECT_EQ(lobby.player.GroupMembers.size(), 4u);
    // The same news again must leave the count at 4, so members are matched by their id before
    // they are added.
    Route(news);
    EXPECT_EQ(lobby.player.GroupMembers.size(), 4u) << "nobody is listed twice";
}

TEST_F(FriendsTest, JoinAnswersAndLeavingsSpeakWhatHappened) {
    // In a join answer, 0, -1 and -2 are refusals with a text of their own, and a positive number
    // is the group joined. In a leaving, the id decides: the leader's id equals the group number
    // and ends the group, and the player's own id means removal. Both set GroupId back to 0.
    static const struct {
        const char* name;
        int groupBefore;
        const char* field;
        int value;
        const char* spoken;
        int groupAfter;
    } kCases[] = {
        {"group 0 or a non-number", 0, "groupPlayerId", 0, "groupJionFail", 0},
        {"a legion too large", 0, "groupPlayerId", -1, "groupJunTuanFail", 0},
        {"a full group", 0, "groupPlayerId", -2, "groupFull", 0},
        {"the leader leaves", kAnna, "playerId", kAnna, "groupEnd", 0},
        {"the player is removed", kAnna, "playerId", kMe, "groupRemove", 0},
    };
    for (const auto& c : kCases) {
        // Set anew for each row, because the rows about leaving need a group to leave and they end
        // with GroupId at 0.
        lobby.player.GroupId = c.groupBefore;
        lobby.player.GroupMembers = Json::Value(Json::arrayValue);
        game.ClearRecords();
        // The field named in the row also selects the command: playerId belongs to the message
        // about leaving and groupPlayerId to the answer about joining.
        Json::Value m =
            Msg(std::string(c.field) == "playerId" ? mc::CLI_QUIT_GROUP : mc::CLI_JION_GROUP);
        m[c.field] = c.value;
        Route(m);
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text(c.spoken)})) << c.name;
        EXPECT_EQ(lobby.player.GroupId, c.groupAfter) << c.name;
    }
    // A member leaving is named to the others and leaves the list.
    lobby.player.GroupId = kAnna;
    lobby.player.GroupMembers.append(Person(kAnna, "Anna", 0));
    lobby.player.GroupMembers.append(Person(kBert, "Bert", 1));
    game.ClearRecords();
    Json::Value m = Msg(mc::CLI_QUIT_GROUP);
    // Bert is neither the leader nor the player, so the group goes on. He alone leaves the list,
    // and GroupId keeps its value.
    m["playerId"] = kBert;
    Route(m);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{"Bert" + MessText("groupRemove")}));
    ASSERT_EQ(lobby.player.GroupMembers.size(), 1u);
    EXPECT_EQ(lobby.player.GroupId, kAnna);
}

TEST_F(FriendsTest, ANewGroupIsAskedForOnlyWithinItsBounds) {
    // A null leaves the panel's preset in place. The first value is accepted at 1 and refused at 0
    // and 6; the second is accepted at 2 and refused at 1.
    static const struct {
        const char* name;
        const char* limit;
        const char* num;
        bool sent;
    } kCases[] = {
        {"the presets", nullptr, nullptr, true}, {"the smallest", "1", "2", true},
        {"a first value of 6", "6", "5", false}, {"a second value of 1", "1", "1", false},
        {"a first value of 0", "0", "3", false},
    };
    for (const auto& c : kCases) {
        auto* panel = Open(new CCreateGroupUI());
        // The values are put in as strings, the form in which the panel keeps its items, and must
        // arrive in the request as numbers.
        if (c.limit) panel->m_jItems[0]["value"] = c.limit;
        if (c.num) panel->m_jItems[1]["value"] = c.num;
        lobby.sent.clear();
        panel->SetFocus(2);
        panel->OnOneRightSlide();
        if (c.sent) {
            ASSERT_EQ(lobby.sent.size(), 1u) << c.name;
            // With the presets untouched, the request must carry 1 as the first value and 5 as the
            // second.
            EXPECT_EQ(JInt(LastSent(), "junTuanLimit"), c.limit ? std::atoi(c.limit) : 1) << c.name;
            EXPECT_EQ(JInt(LastSent(), "num"), c.num ? std::atoi(c.num) : 5) << c.name;
            // The panel closes as it sends, so the pointer is compared here and not followed.
            EXPECT_NE(game.Top(), panel) << c.name << ": the panel closed";
        } else {
            EXPECT_TRUE(lobby.sent.empty()) << c.name;
            EXPECT_EQ(game.SpokenTexts().back(), game.Text("inputMessFail")) << c.name;
            // A refused panel stays open for another try, so the test closes it. After a sent
            // request there is nothing left to close.
            game.game()->PopUI();
        }
    }
}

TEST_F(FriendsTest, TheGroupMenuShowsTheNumberOnceThePlayerIsInAGroup) {
    CGroupUI* panel = Open(new CGroupUI());
    EXPECT_EQ(panel->ItemText(0), game.Text("noGroup")) << "no group 0 is named";
    // Joining by a typed number that is no number asks for group 0.
    panel->SetFocus(1);
    panel->OnEndFromInput("abc");
    EXPECT_EQ(JInt(LastSent(), "groupPlayerId"), 0);
    // The answer carries a result and no group number. The player who creates a group leads it, so
    // GroupId has to become the player's own id, 501.
    Json::Value ok = Msg(mc::CLI_CREATE_GROUP);
    ok["result"] = 0;
    Reply(ok);
    EXPECT_EQ(lobby.player.GroupId, kMe);
    EXPECT_EQ(panel->ItemText(0), vesk::Format(panel->m_strTemplate, kMe));
    game.ClearRecords();
    // Creating a second group is refused on the spot, since GroupId is no longer 0.
    panel->SetFocus(2);
    panel->OnOneRightSlide();
    EXPECT_EQ(game.SpokenTexts().back(), game.Text("groupIsExist"));
    // The earlier join request is still recorded, so it is cleared to leave the quit request as
    // the single entry.
    lobby.sent.clear();
    panel->SetFocus(3);
    panel->OnOneRightSlide();
    EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_QUIT_GROUP}));
}

TEST_F(FriendsTest, TheMemberListRemovesOthersButNeverThePlayer) {
    // The player's own id as the group number makes the player the leader, who is the one to
    // remove others.
    lobby.player.GroupId = kMe;
    lobby.player.GroupMembers.append(Person(kMe, "Me", 1));
    lobby.player.GroupMembers.append(Person(kBert, "Bert", 1));
    CGroupListUI* list = Open(new CGroupListUI());
    Updates();
    ASSERT_EQ(list->m_nCount, 2);
    lobby.sent.clear();
    list->SetFocus(0);
    // The argument tells whether a finger is on the screen. It is true here, so what stops the
    // request is that row 0 is the player.
    list->OnRock(true);
    EXPECT_TRUE(lobby.sent.empty()) << "not oneself";
    list->SetFocus(1);
    list->OnRock(false);
    EXPECT_TRUE(lobby.sent.empty()) << "a shake without a finger";
    // The delete key is the other way to remove the focused member. One request in all shows that
    // the shake before it sent nothing, and it must name Bert, who has the focus.
    list->OnWin32KeyEvent(257, CGroupListUI::kDeleteKey, 0);
    ASSERT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_GROUP_REMOVE_PLAYER}));
    EXPECT_EQ(JInt(LastSent(), "playerId"), kBert);
}

// [SECTION] Marriage

TEST_F(FriendsTest, AnotherCouplesGrandWeddingIsHeardAndKept) {
    CSave::get()["music"] = 3;
    Json::Value m = Msg(mc::CLI_HUNYIN_STATE);
    m["itemId"] = 14004;
    m["name1"] = "Anna";
    m["name2"] = "Bert";
    Route(m);
    const std::string text = Mess("hunYinJieHun5", "Anna", "Bert");
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{text}));
    EXPECT_EQ(game.engine().audio().GetMusicFile(), "sound/hunli2.ogg");
    // The tune must play once and end; a looping one would replace the background music for good.
    EXPECT_FALSE(game.engine().audio().IsMusicLooping());
    EXPECT_EQ(lobby.broadcasts, (std::vector<std::string>{text}));
    // A hunYin entry marks the player as married and blocks proposals. Neither name in the message
    // is the player's, so the news must not create one.
    EXPECT_FALSE(lobby.player.SheJiao.isMember("hunYin")) << "not the player's wedding";
}

TEST_F(FriendsTest, AProposalToThePlayerBecomesAnAnswerableEvent) {
    Json::Value m = Msg(mc::CLI_HUNYIN_QIU);
    m["playerId"] = kBert;
    m["name"] = "Bert";
    m["itemId"] = 14005;
    Route(m);
    ASSERT_EQ(lobby.broadcasts.size(), 1u);
    // The line below takes the first entry, which is undefined on an empty list, so the test has
    // to stop here if the event was not kept.
    ASSERT_FALSE(lobby.Broadcasts().empty());
    // Held as a copy, so it remains valid whatever the panel does with the stored event.
    const Json::Value value = lobby.Broadcasts().front().second;
    EXPECT_EQ(JInt(value, "sysEvent"), 1);
    EXPECT_EQ(JInt(value, "playerId"), kBert);
    auto* answer = Open(new CSysEventUI(value));
    // Item 1 is the acceptance: it sends state 1 with the id of the proposer, which the event had
    // to carry along from the message.
    answer->SetFocus(1);
    answer->OnOneRightSlide();
    EXPECT_EQ(JInt(LastSent(), "cmd"), mc::CLI_HUNYIN_YING);
    EXPECT_EQ(JInt(LastSent(), "state"), 1);
    EXPECT_EQ(JInt(LastSent(), "playerId"), kBert);
}

TEST_F(FriendsTest, AProposalNeedsAChangedPetGoldNoPartnerAndTheRing) {
    // Sets up a player who meets every condition. Each row then spoils a single one, so the
    // refusal that is spoken can be traced to it.
    auto ready = [this] {
        lobby.player.Pets = Json::Value(Json::arrayValue);
        Json::Value pet(Json::objectValue);
        pet["petid"] = 100021;
        lobby.player.Pets.append(pet);
        // What can be spent is Gold less ConsumeGold. Here that is 9, which is enough; the gold
        // row raises ConsumeGold to 1, and the 8 that remain are refused.
        lobby.player.Gold = 9;
        lobby.player.ConsumeGold = 0;
        lobby.player.SheJiao = Json::Value(Json::objectValue);
        lobby.player.Items = Json::Value(Json::arrayValue);
        Json::Value ring(Json::objectValue);
        ring["itemid"] = 14003;
        ring["count"] = 1;
        lobby.player.Items.append(ring);
    };
    static const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they change the
        // player handed to them.
        void (*spoil)(CPlayer&);
        const char* spoken;
    } kCases[] = {
        {"an unchanged pet", [](CPlayer& p) { p.Pets[0]["petid"] = 100020; }, "hunYinNoZhuanZhi"},
        {"8 gold", [](CPlayer& p) { p.ConsumeGold = 1; }, "goldNotEnough"},
        {"married", [](CPlayer& p) { p.SheJiao["hunYin"]["id"] = "9"; }, "hunYinExist"},
        {"another ring", [](CPlayer& p) { p.Items[0]["itemid"] = 14002; }, "hunYinNoItem"},
    };
    for (const auto& c : kCases) {
        ready();
        c.spoil(lobby.player);
        auto* panel = Open(new CQiuHunUI(kBert));
        lobby.sent.clear();
        panel->SetFocus(1);
        panel->OnOneRightSlide();
        // The second slide is the one that would send, so a refusal has to hold on it too, not
        // just on the first.
        panel->OnOneRightSlide();
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
        EXPECT_EQ(game.SpokenTexts().back(), game.Text(c.spoken)) << c.name;
        game.game()->PopUI();
    }
    // Needed again because the last row left the wrong ring in the items.
    ready();
    auto* panel = Open(new CQiuHunUI(kBert));
    lobby.sent.clear();
    panel->SetFocus(1);
    panel->OnOneRightSlide();
    EXPECT_TRUE(lobby.sent.empty()) << "the first press repeats the ring";
    panel->OnOneRightSlide();
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(JInt(LastSent(), "itemId"), 14003);
    EXPECT_EQ(JInt(LastSent(), "playerId"), kBert);
}

TEST_F(FriendsTest, CoupleTrainingTakesFiveSlidesOnTheSameItem) {
    // The least amount that training accepts; the next test shows 1999999 being refused. With
    // less, the slides would not count up to a request.
    lobby.player.Gold = 2000000;
    CFuQiUI* panel = Open(new CFuQiUI());
    lobby.sent.clear();
    panel->SetFocus(2);
    // Four slides ask for confirmation and send nothing; the fourth announces that the next one is
    // final.
    for (int i = 0; i < 4; ++i) panel->OnOneRightSlide();
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_EQ(game.SpokenTexts().back(), game.Text("hunYinEnterEnd"));
    // Moving away and back starts the count again.
    panel->OnOneSlide(1);
    panel->OnOneSlide(2);
    for (int i = 0; i < 4; ++i) panel->OnOneRightSlide();
    EXPECT_TRUE(lobby.sent.empty());
    panel->OnOneRightSlide();
    EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_FUQI_XIULIAN}));
}

TEST_F(FriendsTest, TheCouplesItemsAreRefusedBelowTheirNeedAndAskBeforeTheySend) {
    // slides is the number that would send if nothing stood in the way: 2 for exchange and altar,
    // 5 for training. The pairs of rows mark the bounds: 0 gold is refused and 1 is accepted for
    // the exchange, and a training of 2 is refused and 3 accepted for the altar.
    static const struct {
        const char* name;
        int item;
        int gold;
        int training;  // "fuQiXiuLian"
        int slides;
        const char* refusal;  // null: confirmed, then sent on the last slide
        int sent;
    } kCases[] = {
        {"exchange without gold", 1, 0, 0, 2, "goldNotEnough", 0},
        {"exchange with one gold", 1, 1, 0, 2, nullptr, mc::CLI_FUQI_SWITCH_QUERY},
        {"training one gold short", 2, 1999999, 0, 5, "goldNotEnough", 0},
        {"altar at training 2", 3, 0, 2, 2, "fuQiXiuLianNotEnough", 0},
        {"altar at training 3", 3, 0, 3, 2, nullptr, mc::CLI_FUQI_LINGTAI_QUERY},
    };
    for (const auto& c : kCases) {
        lobby.player.Gold = c.gold;
        // With nothing consumed, the gold in the row is exactly what can be spent.
        lobby.player.ConsumeGold = 0;
        lobby.player.SheJiao["fuQiXiuLian"] = c.training;
        CFuQiUI* panel = Open(new CFuQiUI());
        panel->SetFocus(c.item);
        // Read while the panel is sure to be open, since a confirmed request closes it. The text
        // is needed because the question before sending is the item's own text.
        const std::string itemText = panel->ItemText(c.item);
        lobby.sent.clear();
        game.ClearRecords();
        // Runs all slides but the last, which is 1 for exchange and altar and 4 for training, so
        // the state just before sending can be checked.
        for (int i = 0; i + 1 < c.slides; ++i) panel->OnOneRightSlide();
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
        // The need is checked on the early slides as well, so a refused item speaks its reason
        // here and never gets as far as the question.
        EXPECT_EQ(game.SpokenTexts().back(), c.refusal ? game.Text(c.refusal) : itemText) << c.name;
        // Taken before the last slide: sending must close this one panel, and a refusal must leave
        // the stack as it was.
        const size_t stack = game.StackSize();
        panel->OnOneRightSlide();  // the panel is gone when it sent
        EXPECT_EQ(lobby.SentCmds(), c.sent ? std::vector<int>{c.sent} : std::vector<int>{})
            << c.name;
        EXPECT_EQ(game.StackSize(), c.sent ? stack - 1 : stack) << c.name;
        // A sent request has closed the panel already, so another PopUI would take away the one
        // beneath it.
        if (!c.sent) game.game()->PopUI();
    }
}

TEST_F(FriendsTest, TheCouplesAnswersAreSpokenForEachSide) {
    // The id tells whose answer it is. For the player's own id the result is read: 0 is success
    // and 5 a mismatch of the pets. For the partner's id the state is read: 0 refuses and 1
    // accepts. So the first and third rows differ in the id alone and speak opposite texts.
    static const struct {
        const char* name;
        int cmd;
        int playerId;
        int result;
        int state;
        const char* spoken;
    } kCases[] = {
        {"own exchange done", mc::CLI_FUQI_SWITCH_RELAY, kMe, 0, 0, "switchItemOk"},
        {"own pets mismatch", mc::CLI_FUQI_SWITCH_RELAY, kMe, 5, 0, "fuQiPetMatch2"},
        {"partner refused", mc::CLI_FUQI_SWITCH_RELAY, kBert, 0, 0, "fuQiJuJueSwitch"},
        {"own altar built", mc::CLI_FUQI_LINGTAI_RELAY, kMe, 0, 0, "fuQiLingTaiOk"},
        {"partner accepted the altar", mc::CLI_FUQI_LINGTAI_RELAY, kBert, 0, 1, "fuQiLingTaiOk"},
        {"rented pets", mc::CLI_FUQI_SWITCH_QUERY, kMe, 2, 0, "zuLingLimit"},
        {"not in the lobby", mc::CLI_FUQI_LINGTAI_QUERY, kMe, 0, 0, "fuQiNotLobby"},
    };
    for (const auto& c : kCases) {
        game.ClearRecords();
        // Every message carries id, result and state, so the handler has to choose the field that
        // counts and cannot rely on the other being absent.
        Json::Value m = Msg(c.cmd);
        m["playerId"] = c.playerId;
        m["result"] = c.result;
        m["state"] = c.state;
        Route(m);
        // Compares the whole list, so a handler that spoke a second text for the other side would
        // fail here.
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text(c.spoken)})) << c.name;
    }
}

}  // namespace
}  // namespace vesk_test
