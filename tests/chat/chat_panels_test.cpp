// The chat family on the headless game with the recording host: the histories the
// game-layer handlers fill (their caps, sounds and lines), the chat panels rebuilt from
// them (also when a full history takes a new line and keeps its size), the waiting for
// the finger and the text field, the writing rules (level, ban, pause, own entry, the
// length and the word filter), the action menus, and the chat menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/save.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/chat.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
constexpr int kMe = 501;
constexpr int kOther = 777;

// The player set up here may write in each channel: level 3, no ban, a group and a sect. Tests
// that need a refusal take one of these away. Lines come in through Deliver, and panels notice
// them when Updates lets time pass.
class ChatTest : public LobbyTest {
protected:
    ChatTest()
        : LobbyTest({{"chatselectcmd.json", HeadlessGame::ReadSourceFile("res/chatselectcmd.json")},
                     {"forbidden.json", HeadlessGame::ReadSourceFile("res/forbidden.json")}}) {
        lobby.player.UserID = kMe;
        lobby.player.UserName = "Me";
        lobby.player.Lev = 3;
        // In a group and a sect, as a player hearing those channels is.
        lobby.player.GroupId = kOther;
        // The sect is a key inside the SheJiao object, so replacing that object with an empty one
        // is enough to leave the sect.
        lobby.player.SheJiao["shiMenId"] = 12;
        // Arrival sounds play at 1, while 0 and 2 are silent, so the sound checks depend on this
        // value.
        CSave::get()["chatSound"] = 1;
    }

    // One message from the server, through the game-layer route of its command.
    static void Deliver(int cmd, const std::string& name, const std::string& mess,
                        int playerId = kOther, int count = 1) {
        // The same fields serve all the channels. With toName as "Me" and another sender, a
        // private line counts as received; count matters only to the menus that pass it on.
        Json::Value msg(Json::objectValue);
        msg["cmd"] = cmd;
        msg["result"] = 0;
        msg["name"] = name;
        msg["mess"] = mess;
        msg["playerId"] = playerId;
        msg["count"] = count;
        msg["toName"] = "Me";
        vesk::GameHandler handle = vesk::FindGameRoute(cmd);
        // A failure here ends Deliver alone. The test goes on without the line, so later failures
        // may only follow from this one.
        ASSERT_NE(handle, nullptr) << cmd;
        handle(msg);
    }
    static void Fill(int cmd, int n) {
        for (int i = 1; i <= n; ++i) Deliver(cmd, "Anna", "line " + std::to_string(i));
    }
    // The wording shared by the public, group, sect and map channels. Private lines have their
    // own, which names the direction.
    static std::string Line(const std::string& name, const std::string& mess) {
        return Mess("chatPublic", name, mess);
    }
    // Runs the panel updates for a while.
    void Updates() { game.AdvanceMs(200); }
};

// [SECTION] The histories

TEST_F(ChatTest, EachHistoryKeepsItsNewestEntriesUpToItsCap) {
    // The map channel differs from the others, with a cap of 30 instead of 50, and it shares its
    // sound with the public one.
    static const struct {
        const char* name;
        int cmd;
        ChatChannel channel;
        size_t cap;
        const char* sound;
    } kCases[] = {
        {"public", mc::CLI_CHAT_PUBLIC, ChatChannel::kPublic, 50, "sound/tishi.ogg"},
        {"private", mc::CLI_CHAT_PRIVATE, ChatChannel::kPrivate, 50, "sound/tishi2.ogg"},
        {"group", mc::CLI_CHAT_GROUP, ChatChannel::kGroup, 50, "sound/tishi3.ogg"},
        {"sect", mc::CLI_CHAT_SHIMEN, ChatChannel::kShiMen, 50, "sound/tishi4.ogg"},
        {"map", mc::CLI_RPG_MAP_CHAT, ChatChannel::kMap, 30, "sound/tishi.ogg"},
    };
    for (const auto& c : kCases) {
        game.ClearRecords();
        Fill(c.cmd, static_cast<int>(c.cap) + 1);
        EXPECT_EQ(CChatGame::Size(c.channel), c.cap) << c.name;
        const std::string newest = "line " + std::to_string(c.cap + 1);
        const std::string expected = c.channel == ChatChannel::kPrivate
                                         ? Mess("chatPrivateFrom", "Anna", newest)
                                         : Line("Anna", newest);
        EXPECT_EQ(CChatGame::NewestLine(c.channel), expected) << c.name;
        const Json::Value items = CChatGame::Items(c.channel);
        const std::string oldest = c.channel == ChatChannel::kPrivate
                                       ? Mess("chatPrivateFrom", "Anna", "line 2")
                                       : Line("Anna", "line 2");
        // Items come newest first, so index 0 is the latest line and cap - 1 the oldest one kept.
        EXPECT_EQ(NetE::JString(items[static_cast<int>(c.cap) - 1], "cmd"), oldest)
            << c.name << ": the first line was dropped";
        // The line that pushes out the oldest one sounds like the rest, hence cap + 1 sounds.
        EXPECT_EQ(game.Sounds().size(), c.cap + 1) << c.name;
        EXPECT_EQ(game.Sounds().front(), c.sound) << c.name;
        EXPECT_TRUE(game.SpokenTexts().empty()) << c.name << ": arriving lines are not spoken";
    }
}

TEST_F(ChatTest, ChatSoundOtherThanOnePlaysNothing) {
    for (int setting : {0, 2}) {
        CSave::get()["chatSound"] = setting;
        game.ClearRecords();
        Deliver(mc::CLI_CHAT_PUBLIC, "Anna", "quiet");
        Deliver(mc::CLI_CHAT_GROUP, "Anna", "quiet");
        EXPECT_TRUE(game.Sounds().empty()) << setting;
    }
}

TEST_F(ChatTest, PrivateLinesNameTheOtherSideAndAnOfflineAnswerStoresNothing) {
    // The server's echo of a line the player wrote. The sender's name equals the player's own, so
    // the entry names the receiver, Bert, instead. The handler is called directly, so no cmd is
    // needed.
    Json::Value sent(Json::objectValue);
    sent["result"] = 0;
    sent["name"] = "Me";
    sent["toName"] = "Bert";
    sent["mess"] = "hi Bert";
    sent["playerId"] = kOther;
    vesk::FindGameRoute(mc::CLI_CHAT_PRIVATE)(sent);
    EXPECT_EQ(CChatGame::NewestLine(ChatChannel::kPrivate), Mess("chatPrivateTo", "Bert", "hi Bert"));
    Deliver(mc::CLI_CHAT_PRIVATE, "Bert", "hi you");
    EXPECT_EQ(CChatGame::NewestLine(ChatChannel::kPrivate), Mess("chatPrivateFrom", "Bert", "hi you"));

    game.ClearRecords();
    Json::Value offline(Json::objectValue);
    // Result 1 means that the receiver is offline. The message has no names or text, and the
    // history must stay at the two lines stored before.
    offline["result"] = 1;
    vesk::FindGameRoute(mc::CLI_CHAT_PRIVATE)(offline);
    EXPECT_EQ(CChatGame::Size(ChatChannel::kPrivate), 2u);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("playerOffline")}));
}

// [SECTION] A panel in step with its history

TEST_F(ChatTest, APanelListsWhatIsStoredAndSpeaksOnlyItsName) {
    Fill(mc::CLI_CHAT_PUBLIC, 45);
    game.ClearRecords();
    // Pushed directly so that the speech of the opening stays in the record. Only the panel's name
    // may be heard, none of the 45 lines.
    CChatUI* panel = game.Push(new CChatUI());
    EXPECT_EQ(panel->m_nCount, 45);
    EXPECT_EQ(panel->m_nType, 20);
    EXPECT_EQ(panel->ItemText(0), Line("Anna", "line 45"));
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{game.Text("openPublicChat")}));
    Updates();
    EXPECT_TRUE(game.TakeSpoken().empty()) << "no change, nothing spoken";
    // 45 is above the 29 lines a panel trims to when a new line comes, so an opening that trimmed
    // would show here.
    EXPECT_EQ(CChatGame::Size(ChatChannel::kPublic), 45u) << "opening trims nothing";
}

// A full history drops one line for each new one, so its size stays the same. A panel that watched
// only the size would miss the line and stay silent.
TEST_F(ChatTest, AFullHistoryTakingANewLineIsHeardAndTrimmedTo29) {
    static const struct {
        const char* name;
        int cmd;
        ChatChannel channel;
        size_t cap;
        std::function<CUIBase*()> make;
    } kCases[] = {
        {"public", mc::CLI_CHAT_PUBLIC, ChatChannel::kPublic, 50, [] { return new CChatUI(); }},
        {"group", mc::CLI_CHAT_GROUP, ChatChannel::kGroup, 50, [] { return new CChatGroupUI(); }},
        {"sect", mc::CLI_CHAT_SHIMEN, ChatChannel::kShiMen, 50, [] { return new CChatShiMenUI(); }},
        {"map", mc::CLI_RPG_MAP_CHAT, ChatChannel::kMap, 30, [] { return new CChatMapUI(); }},
    };
    for (const auto& c : kCases) {
        // The history is full before the panel opens, so the panel starts out knowing the cap as
        // its size.
        Fill(c.cmd, static_cast<int>(c.cap));
        CUIBase* panel = Open(c.make());
        ASSERT_EQ(panel->m_nCount, static_cast<int>(c.cap)) << c.name;
        Deliver(c.cmd, "Bert", "the news");
        ASSERT_EQ(CChatGame::Size(c.channel), c.cap) << c.name << ": the size stayed";
        Updates();
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Line("Bert", "the news")})) << c.name;
        // The update that speaks the line also trims, and it trims the stored history along with
        // the rows, from 50 or 30 down to 29.
        EXPECT_EQ(panel->m_nCount, 29) << c.name;
        EXPECT_EQ(CChatGame::Size(c.channel), 29u) << c.name;
        // Focus returns to index 0, where the newest line stands.
        EXPECT_EQ(panel->m_nFocus, 0) << c.name;
        // Every later line is heard as well.
        game.ClearRecords();
        Deliver(c.cmd, "Cora", "more");
        Updates();
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{Line("Cora", "more")})) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(ChatTest, ALineWaitsForTheFingerAndTheTextField) {
    CChatGroupUI* panel = Open(new CChatGroupUI());
    // The touch begins before the line arrives. The line goes into the history at once, but the
    // panel neither shows nor speaks it until OnEnded.
    panel->OnBegan({0, 0});
    Deliver(mc::CLI_CHAT_GROUP, "Bert", "while touching");
    Updates();
    EXPECT_TRUE(game.TakeSpoken().empty());
    panel->OnEnded({0, 0});
    Updates();
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Line("Bert", "while touching")}));

    panel->OnOneChick(0);  // the text field opens
    game.ClearRecords();
    Deliver(mc::CLI_CHAT_GROUP, "Bert", "while typing");
    Updates();
    EXPECT_TRUE(game.TakeSpoken().empty());
    // Entering the text closes the field, which lets the waiting line through on the next update.
    // The text itself is sent but not spoken back.
    TypeText("hello group");
    Updates();
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Line("Bert", "while typing")}));
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(NetE::JInt(lobby.sent[0], "cmd"), mc::CLI_CHAT_GROUP);
    EXPECT_EQ(NetE::JString(lobby.sent[0], "mess"), "hello group");
}

TEST_F(ChatTest, OutsideAGroupOrASectTheirChannelSaysSoAndOpensNoField) {
    // A group id of 0 and a missing shiMenId are the states of belonging to neither.
    lobby.player.GroupId = 0;
    lobby.player.SheJiao = Json::Value(Json::objectValue);
    static const struct {
        const char* name;
        std::function<CChatPanel*()> make;
        const char* refusal;
    } kCases[] = {
        {"group", [] { return new CChatGroupUI(); }, "noGroup"},
        {"sect", [] { return new CChatShiMenUI(); }, "notShiMen"},
    };
    for (const auto& c : kCases) {
        CChatPanel* panel = Open(c.make());
        // Leaves only what the tap says, so the refusal must be the single utterance.
        game.ClearRecords();
        panel->OnOneChick(0);
        EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text(c.refusal)})) << c.name;
        EXPECT_FALSE(panel->m_bInputOpen) << c.name;
        EXPECT_TRUE(lobby.sent.empty()) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(ChatTest, TheNewsPanelRefreshesUnderTheFingerAndOpensTheEventOfALine) {
    Json::Value value(Json::objectValue);
    value["id"] = 4;
    // A null value marks a plain line, one with no event to open.
    lobby.AddBroadcast("older", Json::Value());
    CChatBroadcastUI* panel = Open(new CChatBroadcastUI());
    EXPECT_EQ(panel->m_nType, 88);
    // The finger stays down on purpose: unlike the group chat, this panel shows and speaks a new
    // line during a touch.
    panel->OnBegan({0, 0});
    lobby.AddBroadcast("a proposal", value);
    Updates();
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{"a proposal"}));
    // The new line took index 0, so "older" is now at 1. A tap here reads the line out instead of
    // opening a text field.
    panel->OnOneChick(1);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{"older"}));
    panel->OnOneRightSlide();
    EXPECT_TRUE(lobby.opened.empty()) << "a line without a value opens nothing";
    panel->OnOneChick(0);
    panel->OnOneRightSlide();
    ASSERT_EQ(lobby.opened, (std::vector<std::string>{"CSysEventUI"}));
    // The value stored with the line is handed on as the arguments of the event panel.
    EXPECT_EQ(NetE::JInt(lobby.openedArgs[0], "id"), 4);
}

// [SECTION] Writing

TEST_F(ChatTest, ATapOpensTheFieldOnlyWhenThePlayerMayWrite) {
    // Minutes are whole ones, rounded down: 150 s gives 2 and 30 s gives 0. The half minutes also
    // leave room for the time that passes while the test runs. Level 1 is the lowest that may
    // write.
    static const struct {
        const char* name;
        int lev;
        int banSeconds;   // 0: none
        const char* key;  // null: the field opens
        int minutes;
    } kCases[] = {
        {"level 1", 1, 0, nullptr, 0},
        {"level 0", 0, 0, "levNoEnough", 0},
        {"a ban of 150 s", 3, 150, "jinYanTime", 2},
        {"a ban of 30 s", 3, 30, "jinYanTime", 0},
    };
    for (const auto& c : kCases) {
        lobby.player.Lev = c.lev;
        // The ban is stored as the moment it ends, in Unix time, and 0 stands for no ban.
        lobby.player.JinYan =
            c.banSeconds ? static_cast<unsigned>(NetE::EUnixTime() + c.banSeconds) : 0;
        CChatUI* panel = Open(new CChatUI());
        // The history is empty, so the tap comes with index -1, meaning no line. Writing to the
        // public channel needs none.
        panel->OnOneChick(-1);
        if (c.key == nullptr) {
            EXPECT_TRUE(panel->m_bInputOpen) << c.name;
            EXPECT_TRUE(game.game()->IsOpenInput()) << c.name;
            EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("inputMess")})) << c.name;
            EXPECT_EQ(game.Sounds(), (std::vector<std::string>{"sound/onclick.ogg"})) << c.name;
        } else {
            EXPECT_FALSE(panel->m_bInputOpen) << c.name;
            // banSeconds is asked as well because a short ban has 0 minutes and still uses the
            // text with a number in it. The level refusal has no number.
            const std::string heard = c.minutes || c.banSeconds
                                          ? Mess(c.key, c.minutes)
                                          : game.Text(c.key);
            EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{heard})) << c.name;
        }
        game.game()->PopUI();
    }
}

TEST_F(ChatTest, TextsAreSentFilteredUpTo120CharactersAndPublicOnesPause3Seconds) {
    // Two of the values in sent are markers, not texts: "120" means the typed text goes out
    // unchanged, and "masked" means only that the forbidden word is gone, whatever took its place.
    static const struct {
        const char* name;
        std::string typed;
        const char* sent;  // null: nothing goes out
    } kCases[] = {
        {"plain", "hello", "hello"},
        {"empty", "", nullptr},
        {"120 characters", std::string(120, 'a'), "120"},
        {"121 characters", std::string(121, 'a'), nullptr},
        {"120 two-byte characters", [] {
             std::string s;
             // One é is two bytes in UTF-8, so this text has 240 bytes but 120 characters. That it
             // is sent shows the limit counts characters.
             for (int i = 0; i < 120; ++i) s += "\xc3\xa9";
             return s;
         }(), "120"},
        {"a forbidden word", "you shit", "masked"},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        CChatUI* panel = Open(new CChatUI());
        panel->OnOneChick(-1);
        TypeText(c.typed);
        if (c.sent == nullptr) {
            EXPECT_TRUE(lobby.sent.empty()) << c.name;
        } else {
            ASSERT_EQ(lobby.sent.size(), 1u) << c.name;
            EXPECT_EQ(NetE::JInt(lobby.sent[0], "cmd"), mc::CLI_CHAT_PUBLIC) << c.name;
            const std::string mess = NetE::JString(lobby.sent[0], "mess");
            if (std::string(c.sent) == "masked") {
                EXPECT_EQ(mess.find("shit"), std::string::npos) << c.name;
            } else if (std::string(c.sent) == "120") {
                EXPECT_EQ(mess, c.typed) << c.name;
            } else {
                EXPECT_EQ(mess, c.sent) << c.name;
            }
        }
        // The field closes whether the text was sent or turned down, so a refused text means
        // tapping again.
        EXPECT_FALSE(panel->m_bInputOpen) << c.name;
        game.game()->PopUI();
    }

    // Within 3 s of a public line the tap is ignored without a sound; after, it opens.
    lobby.sent.clear();
    CChatUI* panel = Open(new CChatUI());
    panel->OnOneChick(-1);
    TypeText("first");
    game.ClearRecords();
    // 2900 ms stays just inside the pause, and the 200 ms added below make 3100, just past it.
    game.AdvanceMs(2900);
    panel->OnOneChick(-1);
    EXPECT_FALSE(panel->m_bInputOpen);
    EXPECT_TRUE(game.SpokenTexts().empty());
    EXPECT_TRUE(game.Sounds().empty());
    game.AdvanceMs(200);
    panel->OnOneChick(-1);
    EXPECT_TRUE(panel->m_bInputOpen);
}

TEST_F(ChatTest, PrivateWritingGoesToTheTappedSenderAndNeverToOneself) {
    // Bert's line comes first and the own one second, so in the panel the own line is item 0 and
    // Bert's is item 1.
    Deliver(mc::CLI_CHAT_PRIVATE, "Bert", "to you");
    Json::Value own(Json::objectValue);
    own["name"] = "Me";
    own["toName"] = "Bert";
    own["mess"] = "my line";
    own["playerId"] = kMe;  // an entry naming oneself
    vesk::FindGameRoute(mc::CLI_CHAT_PRIVATE)(own);

    // Opened with 0, for nobody in particular, so the receiver can only come from the tapped line.
    CChatPrivateUI* panel = Open(new CChatPrivateUI(0));
    EXPECT_EQ(panel->m_nType, 21);
    panel->OnOneChick(0);  // one's own entry: nothing
    EXPECT_FALSE(panel->m_bInputOpen);
    EXPECT_TRUE(game.SpokenTexts().empty());
    panel->OnOneChick(1);
    ASSERT_TRUE(panel->m_bInputOpen);
    EXPECT_EQ(panel->m_nTargetId, kOther);
    TypeText("back to you");
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(NetE::JInt(lobby.sent[0], "cmd"), mc::CLI_CHAT_PRIVATE);
    EXPECT_EQ(NetE::JInt(lobby.sent[0], "playerId"), kOther);
    EXPECT_EQ(NetE::JString(lobby.sent[0], "mess"), "back to you");
}

TEST_F(ChatTest, AnEmptyPrivatePanelWritesToThePlayerItWasOpenedFor) {
    // With no line to tap, the id given to the constructor is the only source of a receiver.
    CChatPrivateUI* panel = Open(new CChatPrivateUI(kOther));
    panel->OnOneChick(-1);
    ASSERT_TRUE(panel->m_bInputOpen);
    TypeText("hello there");
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(NetE::JInt(lobby.sent[0], "playerId"), kOther);
    game.game()->PopUI();
    // Opened from the chat menu, with nobody to write to yet, it says so.
    lobby.sent.clear();
    panel = Open(new CChatPrivateUI(0));
    game.ClearRecords();
    // Neither a line nor an id is there now, so the tap must be refused before a field opens.
    panel->OnOneChick(-1);
    EXPECT_FALSE(panel->m_bInputOpen);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("noData")}));
    EXPECT_TRUE(lobby.sent.empty());
}

TEST_F(ChatTest, ClosingDropsAnOpenFieldAndSaysSo) {
    CChatMapUI* panel = Open(new CChatMapUI());
    panel->OnOneChick(-1);
    ASSERT_TRUE(game.game()->IsOpenInput());
    // Clears the speech of opening the field, so that closeChat must be the only thing heard on
    // closing.
    game.ClearRecords();
    game.game()->PopUI();
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("closeChat")}));
    EXPECT_TRUE(lobby.sent.empty());
}

// [SECTION] The sender's action menu

TEST_F(ChatTest, ARightSlideOpensTheSendersMenuButNotOnOnesOwnLine) {
    static const struct {
        const char* name;
        int cmd;
        std::function<CUIBase*()> make;
        const char* menu;
        // Tells whether the menu is given the line's count. The public and private ones get it,
        // and the three that share CMoreOpera1UI do not.
        bool count;
    } kCases[] = {
        {"public", mc::CLI_CHAT_PUBLIC, [] { return new CChatUI(); }, "CMoreOperaUI", true},
        {"private", mc::CLI_CHAT_PRIVATE, [] { return new CChatPrivateUI(0); }, "CMoreOpera2UI", true},
        {"group", mc::CLI_CHAT_GROUP, [] { return new CChatGroupUI(); }, "CMoreOpera1UI", false},
        {"sect", mc::CLI_CHAT_SHIMEN, [] { return new CChatShiMenUI(); }, "CMoreOpera1UI", false},
        {"map", mc::CLI_RPG_MAP_CHAT, [] { return new CChatMapUI(); }, "CMoreOpera1UI", false},
    };
    for (const auto& c : kCases) {
        lobby.opened.clear();
        lobby.openedArgs.clear();
        // The two lines have different counts, 12 and 13, so arguments taken from the wrong line
        // would show.
        Deliver(c.cmd, "Bert", "theirs", kOther, 12);
        Deliver(c.cmd, "Me", "mine", kMe, 13);
        CUIBase* panel = Open(c.make());
        panel->OnOneRightSlide();  // the newest line, one's own
        EXPECT_TRUE(lobby.opened.empty()) << c.name;
        panel->OnOneSlide(1);
        // Drops the records of moving to the older line, so that the check for a click sees the
        // right slide alone.
        game.ClearRecords();
        panel->OnOneRightSlide();
        ASSERT_EQ(lobby.opened, (std::vector<std::string>{c.menu})) << c.name;
        EXPECT_EQ(NetE::JInt(lobby.openedArgs[0], "playerId"), kOther) << c.name;
        EXPECT_EQ(NetE::JHas(lobby.openedArgs[0], "count"), c.count) << c.name;
        if (c.count) {
            EXPECT_EQ(NetE::JInt(lobby.openedArgs[0], "count"), 12) << c.name;
        }
        EXPECT_TRUE(game.Sounds().empty()) << c.name << ": no click";
        game.game()->PopUI();
    }
}

// [SECTION] The chat menu

TEST_F(ChatTest, TheMenuShowsEachChannelsNewestLineAndOpensItsPanel) {
    Deliver(mc::CLI_CHAT_PUBLIC, "Anna", "hi all");
    lobby.AddBroadcast("news", Json::Value());
    CChatSelectUI* menu = Open(new CChatSelectUI());
    EXPECT_EQ(menu->m_nType, 85);
    ASSERT_EQ(menu->m_nCount, 6);
    // Each item has a template of its own, filled with the newest line of its channel. A channel
    // with no lines gets the text "wu" instead, as the group does here.
    EXPECT_EQ(menu->ItemText(0), vesk::Format(menu->m_vTemplates[0], Line("Anna", "hi all")));
    EXPECT_EQ(menu->ItemText(1), vesk::Format(menu->m_vTemplates[1], game.Text("wu")));
    EXPECT_EQ(menu->ItemText(5), vesk::Format(menu->m_vTemplates[5], "news"));

    static const struct {
        // Items 0 and 3 both lead to a panel of type 20, so for these two the type alone does not
        // tell which channel opened.
        int item;
        int type;
    } kOpens[] = {{0, 20}, {1, 86}, {2, 87}, {3, 20}, {4, 21}, {5, 88}};
    for (const auto& o : kOpens) {
        // The focus is set directly, so that only the right slide acts, and the pop afterwards
        // brings the same menu back.
        menu->m_nFocus = o.item;
        menu->OnOneRightSlide();
        EXPECT_EQ(game.TopType(), o.type) << o.item;
        game.game()->PopUI();
    }
}

TEST_F(ChatTest, TheMenuHearsANewLineOfItsFocusedChannelAlsoAtTheCap) {
    Fill(mc::CLI_CHAT_PUBLIC, 50);
    CChatSelectUI* menu = Open(new CChatSelectUI());
    // The history holds 50 lines before and after, so the menu too has to notice the change by
    // something other than the size.
    Deliver(mc::CLI_CHAT_PUBLIC, "Bert", "at the cap");
    Updates();
    EXPECT_EQ(game.SpokenTexts(),
              (std::vector<std::string>{vesk::Format(menu->m_vTemplates[0], Line("Bert", "at the cap"))}));
    // The menu trims less than a chat panel does: 39 lines stay here, against 29 there.
    EXPECT_EQ(CChatGame::Size(ChatChannel::kPublic), 39u);
    // A line of another channel changes nothing that is heard.
    game.ClearRecords();
    // Focus is on item 0, the public channel, so the group's line may change its row but not
    // speak.
    Deliver(mc::CLI_CHAT_GROUP, "Bert", "elsewhere");
    Updates();
    EXPECT_TRUE(game.SpokenTexts().empty());
}

TEST_F(ChatTest, AKeyStepInTheMenuSpeaksTheNextChannelOnceWithItsNewestLine) {
    CChatSelectUI* menu = Open(new CChatSelectUI());
    // A line that came while the focus was elsewhere: the step names it, once.
    Deliver(mc::CLI_CHAT_GROUP, "Bert", "in the group");
    game.ClearRecords();
    game.Key(engine::kKeyDownArrow);
    // The step and the refresh could each speak the item. Comparing the whole record proves that
    // only one of them does.
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{vesk::Format(
                                      menu->m_vTemplates[1], Line("Bert", "in the group"))}));
    // Past the top: the end is said, and the slide it stands for is not said again.
    game.Key(engine::kKeyUpArrow);
    game.ClearRecords();
    game.Key(engine::kKeyUpArrow);
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{game.Text("listTop")}));
    // A slide alone still refreshes and speaks the focused item.
    game.ClearRecords();
    menu->OnOneDownSlide();
    // The slide is called without a key press, so nothing else has named the item and the slide
    // must do it.
    EXPECT_EQ(game.SpokenTexts(), (std::vector<std::string>{menu->ItemText(0)}));
}

TEST_F(ChatTest, BackToTheMenuSaysTheLineThatCameMeanwhileOnce) {
    CChatSelectUI* menu = Open(new CChatSelectUI());
    menu->OnOneRightSlide();  // the public chat
    ASSERT_EQ(game.TopType(), CChatUI::kType);
    // The chat panel on top hears this line, and the menu beneath has not told it yet.
    Deliver(mc::CLI_CHAT_PUBLIC, "Anna", "while you read");
    Updates();
    game.ClearRecords();
    game.Back();
    // Gives the menu time to refresh after Back, so a second telling of the same line would be
    // caught.
    Updates();
    const std::string newest = vesk::Format(menu->m_vTemplates[0], Line("Anna", "while you read"));
    // The order counts as well: first the return, then the chat closing, then the menu's focused
    // item with the new line.
    EXPECT_EQ(game.SpokenTexts(),
              (std::vector<std::string>{game.Text("return"), game.Text("closeChat"), newest}));
}

TEST_F(ChatTest, TheLobbysChatItemOpensTheMenu) {
    Open(new CLobbyUI());
    // The chat entry is reached by its position in the lobby, so moving lobby items changes this
    // index.
    Choose(7);
    EXPECT_EQ(game.TopType(), CChatSelectUI::kType);
}

}  // namespace
}  // namespace vesk_test
