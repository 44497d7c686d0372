// The board family on the headless game with the recording host: the cutting of long
// texts, the notice, the boards with their posts, writing a post (the bounds, the ban,
// the word filter), the actions on a post (confirmations, own posts, the price rules,
// two panels closed), the advertisements page by page, the reading time and the
// reward, the web page of an advertisement, and the rankings (the titles of the
// contest ranking, including a place past the end of the titles).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/format.h"
#include "data/messinfo.h"
#include "data/res.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/account_codes.h"
#include "proto/command_table.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/board.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
// The fixture logs the player in under this id, so a post with it is the player's own and one with
// the other id is somebody else's.
constexpr int kMe = 501;
constexpr int kOther = 777;

// The string is repeated whole, so for a character of several bytes n counts characters. Zero or
// less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// [SECTION] AnalyContent

TEST(AnalyContent, CutsAtSentenceMarksIntoPiecesOfTwentyCharactersOrMore) {
    // The marks are written as bytes, so the test does not depend on the encoding of the source
    // file.
    const std::string kFullStop = "\xE3\x80\x82";  // ideographic full stop
    const std::string kComma = "\xEF\xBC\x8C";     // full-width comma
    const std::string kWide = "\xE4\xB8\x80";      // one three-byte character
    // A mark cuts only once the run before it has 20 characters; otherwise it stays in the text.
    // "one, two, three" has 15, so its comma stays, while "one, two, three, four" has 21 and is
    // cut at the next comma, leaving " five. six" with its space. "It is late. Go home" has 19, so
    // even the last full stop is kept. Nineteen wide characters are 57 bytes and still too few.
    static const struct {
        const char* name;
        std::string text;
        std::vector<std::string> pieces;
    } kCases[] = {
        {"two short sentences stay one piece, marks and all",
         "It is late. Go home.",
         {"It is late. Go home."}},
        {"twenty characters before the full stop make a piece without the mark",
         Repeat("a", 20) + kFullStop + "rest",
         {Repeat("a", 20), "rest"}},
        {"nineteen characters join the next run",
         Repeat("a", 19) + kFullStop + "rest",
         {Repeat("a", 19) + kFullStop + "rest"}},
        {"a mark right after a long sentence leaves no empty piece",
         Repeat("b", 25) + ".",
         {Repeat("b", 25)}},
        {"characters, not bytes, are counted",
         Repeat(kWide, 19) + "," + Repeat(kWide, 3),
         {Repeat(kWide, 19) + "," + Repeat(kWide, 3)}},
        {"the earliest mark of any kind cuts",
         Repeat("c", 20) + kComma + Repeat("d", 20) + ".e",
         {Repeat("c", 20), Repeat("d", 20), "e"}},
        {"short runs gather until they are long enough",
         "one, two, three, four, five. six",
         {"one, two, three, four", " five. six"}},
        {"no mark at all is one piece", "plain words", {"plain words"}},
        {"an empty text has no pieces", "", {}},
    };
    for (const auto& c : kCases) EXPECT_EQ(AnalyContent(c.text), c.pieces) << c.name;
}

// [SECTION] The panels

class BoardTest : public LobbyTest {
protected:
    BoardTest()
        : LobbyTest({{"inputtiebacmd.json", HeadlessGame::ReadSourceFile("res/inputtiebacmd.json")},
                     {"moreopera4.json", HeadlessGame::ReadSourceFile("res/moreopera4.json")},
                     {"totaltopcmd.json", HeadlessGame::ReadSourceFile("res/totaltopcmd.json")},
                     {"forbidden.json", HeadlessGame::ReadSourceFile("res/forbidden.json")}}) {
        // These figures carry the limits in the tests below: level 12 is above the ten that the
        // gold board asks for, and the refused prices of 1001 gold and 51 krocoin are each one
        // more than the purse holds.
        lobby.player.UserID = kMe;
        lobby.player.UserName = "Me";
        lobby.player.Lev = 12;
        lobby.player.Gold = 1000;
        lobby.player.KROCoin = 50;
    }

    static Json::Value Post(int playerId, int jiaGe, const std::string& content) {
        Json::Value post(Json::objectValue);
        post["title"] = "Sale";
        post["content"] = content;
        post["jiaGe"] = jiaGe;
        post["dianZan"] = 2;
        post["playerId"] = playerId;
        post["name"] = playerId == kMe ? "Me" : "Bert";
        // The post runs out in 600 seconds, which the line in the list shows as 10 minutes.
        post["time"] = static_cast<Json::UInt>(NetE::EUnixTime() + 600);
        return post;
    }
    static Json::Value Reply(int cmd, int result) {
        Json::Value m(Json::objectValue);
        m["cmd"] = cmd;
        m["result"] = result;
        return m;
    }
    // Counts the requests of one command, so a test can tell a request sent once from one sent
    // twice or not at all.
    int Sent(int cmd) const {
        int n = 0;
        for (int c : lobby.SentCmds()) n += c == cmd;
        return n;
    }
    // Something must have been sent before this is called. Tests usually assert the number of
    // requests first, so that a missing one ends the test there.
    const Json::Value& LastSent() const { return lobby.sent.back(); }
    // Taking the lines also empties the record, so each check sees only what was said since the
    // one before.
    std::vector<std::string> Heard() { return game.TakeSpoken(); }
    // A list with just this text. Compared with Heard, it also fails when anything more was said.
    std::vector<std::string> Said(const char* key) { return {game.Text(key)}; }

    // A board with one post by `poster`, its post view and the actions on it.
    CMoreOpera4UI* OpenActions(int poster, int jiaGe = 20, int board = 0) {
        CTieBaUI* tieBa = Open(new CTieBaUI(board));
        Json::Value list = Reply(mc::CLI_TIE_BA_LIST, 0);
        list["data"].append(Post(poster, jiaGe, "A long enough content of the post."));
        // The post arrives the way a server reply would, so the view and the actions work on an
        // entry that the board itself has taken in.
        tieBa->AnalyPack(list);
        Choose(0);
        // The checks in here are EXPECT and not ASSERT, because the fatal kind can only be used in
        // a function that returns nothing.
        EXPECT_EQ(game.TopType(), CViewTieBa::kType);
        game.Key(engine::kKeyRightArrow);
        EXPECT_EQ(game.TopType(), CMoreOpera4UI::kType);
        // Opening the board has already sent a list request and the panels have spoken. Both
        // records are emptied so that the caller sees only its own steps.
        game.ClearRecords();
        lobby.sent.clear();
        // Null if another panel is on top, so a caller that uses the pointer relies on the type
        // check above.
        return dynamic_cast<CMoreOpera4UI*>(game.Top());
    }
};

TEST_F(BoardTest, TheNoticeIsReadPieceByPiece) {
    CGongGaoUI* notice = Open(new CGongGaoUI());
    Json::Value m = Reply(mc::CLI_GONG_GAO, 0);
    m["mess"] = "Welcome to the world of heroes. The server restarts at noon today.";
    notice->AnalyPack(m);
    // The first sentence has 30 characters without its full stop, enough for a piece of its own.
    // Only that one is spoken when the notice arrives; the second waits as item 1.
    ASSERT_EQ(notice->m_nCount, 2);
    EXPECT_EQ(notice->ItemText(0), "Welcome to the world of heroes");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Welcome to the world of heroes"}));
}

TEST_F(BoardTest, TheNoticesMenuAsksForTheNoticeAndOpensBothBoards) {
    Open(new CLobby5UI());
    Choose(0);
    EXPECT_EQ(game.TopType(), CGongGaoUI::kType);
    EXPECT_EQ(Sent(mc::CLI_GONG_GAO), 1);
    game.Back();
    // Item 2 of the menu leads to board 1. The type is checked in the panel and also in the
    // request it sends on opening.
    Choose(2);
    ASSERT_EQ(game.TopType(), CTieBaUI::kType);
    EXPECT_EQ(dynamic_cast<CTieBaUI*>(game.Top())->m_nBoardType, 1);
    EXPECT_EQ(NetE::JInt(LastSent(), "type"), 1);
}

TEST_F(BoardTest, TheBoardListsItsPostsAndWritingOnTheGoldBoardNeedsLevelTen) {
    CTieBaUI* tieBa = Open(new CTieBaUI(0));
    ASSERT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_TIE_BA_LIST}));
    EXPECT_EQ(NetE::JInt(lobby.sent[0], "type"), 0);
    Json::Value list = Reply(mc::CLI_TIE_BA_LIST, 0);
    list["data"].append(Post(kOther, 30, "Selling a fine sword for little gold."));
    tieBa->AnalyPack(list);
    // One post and the entry for writing a new one, which comes last.
    ASSERT_EQ(tieBa->m_nCount, 2);
    // The numbers are the post's 2 likes, its price of 30 and the 10 minutes left of its 600
    // seconds.
    const std::string line = Mess("tieBaInfo", "Sale", 2, 30, FormatId(kOther), 10u);
    EXPECT_EQ(tieBa->ItemText(0), line);
    EXPECT_EQ(tieBa->ItemText(1), game.Text("teiBaEnter"));
    EXPECT_EQ(Heard(), (std::vector<std::string>{line}));

    // Levels 9 and 10 lie on either side of the gold board's limit, and level 1 on the other board
    // shows that the limit holds for gold only.
    static const struct {
        const char* name;
        int board;
        int lev;
        bool opens;
    } kCases[] = {
        {"gold board, level 9", 0, 9, false},
        {"gold board, level 10", 0, 10, true},
        {"krocoin board, level 1", 1, 1, true},
    };
    for (const auto& c : kCases) {
        lobby.player.Lev = c.lev;
        CTieBaUI* board = Open(new CTieBaUI(c.board));
        // The same reply with its single post is used for each board, which keeps the writing
        // entry at index 1 for the choice below.
        board->AnalyPack(list);
        Choose(1);
        EXPECT_EQ(game.TopType(), c.opens ? CInputTieBa::kType : CTieBaUI::kType) << c.name;
        if (!c.opens) {
            EXPECT_EQ(Heard(), Said("buildMiShiFail2")) << c.name;
        }
        while (game.StackSize() > 0) game.game()->PopUI();
    }
}

TEST_F(BoardTest, APostNeedsATitleOfThreeToFifteenAndContentOfTenToOneHundredFifty) {
    // Each limit is met from both sides: 2 and 3, 15 and 16 for the title, 9 and 10, 150 and 151
    // for the content. A refused row breaks one rule only, so the refusal can come from nothing
    // else.
    static const struct {
        const char* name;
        std::string title, content, price;
        bool sent;
    } kCases[] = {
        {"title of 2", "ab", Repeat("c", 10), "5", false},
        {"title of 3", "abc", Repeat("c", 10), "5", true},
        {"title of 15", Repeat("t", 15), Repeat("c", 150), "5", true},
        {"title of 16", Repeat("t", 16), Repeat("c", 10), "5", false},
        {"content of 9", "abc", Repeat("c", 9), "5", false},
        {"content of 151", "abc", Repeat("c", 151), "5", false},
        {"price 0", "abc", Repeat("c", 10), "0", false},
        {"price not a number", "abc", Repeat("c", 10), "lots", false},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        // Board 1 has no level limit, and the price of 5 is well within the 50 krocoin, so neither
        // decides a case.
        Open(new CInputTieBa(1));
        Choose(0);
        TypeText(c.title);
        Choose(1);
        TypeText(c.content);
        Choose(2);
        TypeText(c.price);
        // Typing into the fields may speak too, so the record is emptied just before the post is
        // sent.
        game.ClearRecords();
        Choose(3);
        ASSERT_EQ(Sent(mc::CLI_TIE_BA_ADD), c.sent ? 1 : 0) << c.name;
        if (c.sent) {
            EXPECT_EQ(NetE::JString(LastSent(), "title"), c.title) << c.name;
            // The price is typed as text but has to arrive as a number. The accepted rows all type
            // 5.
            EXPECT_EQ(NetE::JInt(LastSent(), "jiaGe"), 5) << c.name;
            EXPECT_EQ(NetE::JInt(LastSent(), "type"), 1) << c.name;
            EXPECT_EQ(game.StackSize(), 0u) << c.name << ": the panel closed";
        } else {
            EXPECT_EQ(Heard(), Said("inputMessFail")) << c.name;
            // A refusal leaves the panel open with what was typed, so it has to be closed by hand
            // before the next case.
            game.game()->PopUI();
        }
    }
}

TEST_F(BoardTest, TypedTitlesAndContentsPassTheWordFilterAndABanStopsThePost) {
    Open(new CInputTieBa(1));
    Choose(0);
    TypeText("fuck off");
    Choose(1);
    TypeText("what the fuck is this board for");
    Choose(2);
    TypeText("3");
    // The ban is set to end 300 seconds from now, and the refusal names the 5 minutes that are
    // left.
    lobby.player.JinYan = static_cast<unsigned>(NetE::EUnixTime() + 300);
    game.ClearRecords();
    Choose(3);
    EXPECT_EQ(Heard(), (std::vector<std::string>{Mess("jinYanTime", 5)}));
    EXPECT_EQ(Sent(mc::CLI_TIE_BA_ADD), 0);

    // The panel is still open and holds the typed texts, so once the ban is lifted the same press
    // sends them.
    lobby.player.JinYan = 0;
    Choose(3);
    ASSERT_EQ(Sent(mc::CLI_TIE_BA_ADD), 1);
    EXPECT_EQ(NetE::JString(LastSent(), "title").find("fuck"), std::string::npos);
    EXPECT_EQ(NetE::JString(LastSent(), "content").find("fuck"), std::string::npos);
    // The length is unchanged: the filter covers the word up instead of cutting it out.
    EXPECT_EQ(NetE::JString(LastSent(), "content").size(),
              std::string("what the fuck is this board for").size());
}

TEST_F(BoardTest, TheBoardSpeaksItsRepliesAndReloadsAfterSuccess) {
    static const struct {
        const char* name;
        int cmd;
        int result;
        // An empty text means that the reply must pass in silence.
        std::string heard;
        bool reloads;
    } kCases[] = {
        {"post added", mc::CLI_TIE_BA_ADD, 0, HeadlessGame::Text("tieBaAddOk"), true},
        {"post twice", mc::CLI_TIE_BA_ADD, 1, HeadlessGame::Text("tieBaChongFu"), false},
        {"price too low", mc::CLI_TIE_BA_ADD, 2, Mess("tieBaJiaGeMin", 7), false},
        {"price not affordable", mc::CLI_TIE_BA_ADD, 3, HeadlessGame::Text("goldNotEnough"), false},
        {"refused otherwise", mc::CLI_TIE_BA_ADD, 4, "", false},
        {"removed", mc::CLI_TIE_BA_REMOVE, 0, HeadlessGame::Text("tieBaRemoveOk"), true},
        {"not removed", mc::CLI_TIE_BA_REMOVE, 3, HeadlessGame::Text("tieBaRemoveFail"), false},
        {"re-priced", mc::CLI_TIE_BA_CHANGE_JIAGE, 0, HeadlessGame::Text("tieBaChangeJiaGeOk"),
         true},
        {"re-price 1", mc::CLI_TIE_BA_CHANGE_JIAGE, 1, HeadlessGame::Text("tieBaChangeJiaGeFail1"),
         false},
        {"re-price 2", mc::CLI_TIE_BA_CHANGE_JIAGE, 2, HeadlessGame::Text("tieBaChangeJiaGeFail2"),
         false},
        {"re-price 5 is silent", mc::CLI_TIE_BA_CHANGE_JIAGE, 5, "", false},
    };
    CTieBaUI* tieBa = Open(new CTieBaUI(0));
    for (const auto& c : kCases) {
        lobby.sent.clear();
        game.ClearRecords();
        Json::Value m = Reply(c.cmd, c.result);
        // The price goes along with each reply, but only the "too low" answer speaks it, as the
        // lowest price allowed.
        m["jiaGe"] = 7;
        tieBa->AnalyPack(m);
        // Silence is an empty list here; a list holding one empty string would stand for a line
        // that was spoken.
        EXPECT_EQ(Heard(),
                  c.heard.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.heard})
            << c.name;
        // Of these replies only those with result 0 change the board, so only they make the panel
        // ask for the list again.
        EXPECT_EQ(Sent(mc::CLI_TIE_BA_LIST), c.reloads ? 1 : 0) << c.name;
    }
}

TEST_F(BoardTest, ActionsConfirmOnTheSecondPressAndRemovingClosesTwoPanels) {
    CMoreOpera4UI* actions = OpenActions(kOther);
    // The first press on an action only reads it out. The second, with the right arrow, sends it,
    // so a slip of the finger removes nothing.
    Choose(4);
    EXPECT_EQ(Heard(), (std::vector<std::string>{actions->ItemText(4)})) << "the first press";
    EXPECT_EQ(Sent(mc::CLI_TIE_BA_REMOVE), 0);
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(Sent(mc::CLI_TIE_BA_REMOVE), 1);
    EXPECT_EQ(NetE::JInt(LastSent(), "playerId"), kOther);
    EXPECT_EQ(NetE::JInt(LastSent(), "type"), 0);
    EXPECT_EQ(game.TopType(), CTieBaUI::kType) << "the actions and the post view closed";
}

TEST_F(BoardTest, OnesOwnPostIsNotLikedAndAnothersPriceIsNotChanged) {
    OpenActions(kMe);
    // Liking one's own post is refused at the first press already, without asking for a second.
    Choose(3);
    EXPECT_EQ(Heard(), Said("tieBaDianZanNotChickSelf"));
    // Two Backs close the actions and the post view, so the next post is not opened on top of
    // them.
    game.Back();
    game.Back();
    OpenActions(kOther);
    Choose(5);
    EXPECT_EQ(Heard(), Said("tieBaChangeJiaGeNoSelf"));
    Choose(3);
    // The second press sends the like. Unlike a removal it closes only the actions, because the
    // post is still there to be viewed.
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(Sent(mc::CLI_TIE_BA_DIANZAN), 1);
    EXPECT_EQ(game.TopType(), CViewTieBa::kType);
    game.ClearRecords();
    Json::Value liked = Reply(mc::CLI_TIE_BA_DIANZAN, 0);
    // The reply goes to the post view, which is now the top panel and has to speak it.
    game.Top()->AnalyPack(liked);
    EXPECT_EQ(Heard(), Said("tieBaDianZanOk"));
}

TEST_F(BoardTest, ThePriceMayStayTheSameButNeverDropAndMustBeAffordable) {
    // The post stands at 20 in each row. The whole new price is held against the purse, not just
    // the raise: going from 20 to 1001 adds only 981, yet 1000 gold is not enough. A price equal
    // to the whole purse, 50 krocoin, is still accepted.
    static const struct {
        const char* name;
        int board;
        std::string typed;
        const char* refusal;  // null: sent
    } kCases[] = {
        {"the same price", 0, "20", nullptr},
        {"one less", 0, "19", "tieBaChangeJiaGeBuGou"},
        {"nothing", 0, "0", "inputMessFail"},
        {"more gold than spendable", 0, "1001", "goldNotEnough"},
        {"more krocoin than spendable", 1, "51", "krocoinNotEnough"},
        {"krocoin enough", 1, "50", nullptr},
    };
    for (const auto& c : kCases) {
        OpenActions(kMe, 20, c.board);
        Choose(5);
        // The first press reads the action out; this one opens the field for the new price.
        game.Key(engine::kKeyRightArrow);
        game.ClearRecords();
        TypeText(c.typed);
        if (c.refusal != nullptr) {
            EXPECT_EQ(Heard(), Said(c.refusal)) << c.name;
            EXPECT_EQ(Sent(mc::CLI_TIE_BA_CHANGE_JIAGE), 0) << c.name;
        } else {
            ASSERT_EQ(Sent(mc::CLI_TIE_BA_CHANGE_JIAGE), 1) << c.name;
            EXPECT_EQ(NetE::JInt(LastSent(), "jiaGe"), std::stoi(c.typed)) << c.name;
            // Sending the new price closes the actions and the post view, as a removal does.
            EXPECT_EQ(game.TopType(), CTieBaUI::kType) << c.name;
        }
        while (game.StackSize() > 0) game.game()->PopUI();
    }
}

TEST_F(BoardTest, AFriendIsAddedOnceAndAPrivateMessageIsFiltered) {
    // The id is all that is needed to recognise the friend; the entry has no name.
    Json::Value friendEntry(Json::objectValue);
    friendEntry["playerId"] = kOther;
    lobby.player.FriendList = Json::Value(Json::arrayValue);
    lobby.player.FriendList.append(friendEntry);
    OpenActions(kOther);
    Choose(1);
    game.Key(engine::kKeyRightArrow);
    // The first press has already read the action out, so only the last line spoken is the
    // refusal.
    EXPECT_EQ(game.TakeSpoken().back(), game.Text("friendExist"));
    EXPECT_EQ(Sent(mc::CLI_ADD_FRIEND), 0);

    Choose(0);
    game.ClearRecords();
    TypeText("you fuck");
    ASSERT_EQ(Sent(mc::CLI_CHAT_PRIVATE), 1);
    EXPECT_EQ(NetE::JInt(LastSent(), "playerId"), kOther);
    EXPECT_EQ(NetE::JString(LastSent(), "mess").find("fuck"), std::string::npos);
    // The expected line is built from the message that was sent, so it fails if the player hears
    // the typed words and not the filtered ones.
    EXPECT_EQ(Heard(), (std::vector<std::string>{
                           Mess("chatPrivateTo", "Bert", NetE::JString(LastSent(), "mess"))}))
        << "the line is heard as it was sent";
}

// [SECTION] Advertisements

class AdvertTest : public BoardTest {
protected:
    // The ids run from first to first + n - 1, so Page(11, 3) holds 11, 12 and 13. The array is
    // set before the loop, so a page of 0 has an empty list and not a missing one.
    static Json::Value Page(int first, int n, const std::string& url = "") {
        Json::Value reply(Json::objectValue);
        reply["ERR"] = "no";
        reply["data"] = Json::Value(Json::arrayValue);
        for (int i = first; i < first + n; ++i) {
            Json::Value ad(Json::objectValue);
            ad["id"] = i;
            ad["title"] = "Ad " + std::to_string(i);
            // 57 characters in two sentences. The first has 32 before its full stop and the second
            // 23 with its leading space, so the text is cut into two pieces.
            ad["content"] = "The first sentence of it is long. And the second one too.";
            ad["url"] = url;
            ad["score"] = 5;
            ad["lastReadTime"] = 0;
            reply["data"].append(ad);
        }
        return reply;
    }
};

TEST_F(AdvertTest, TheListGrowsPageByPageBehindTheLoadMoreItem) {
    // The reply has to be ready before the panel opens, because opening it already asks for the
    // first page.
    lobby.accountReply = Page(1, 10);
    CGuangGaoUI* list = Open(new CGuangGaoUI());
    ASSERT_EQ(lobby.posted.size(), 1u);
    EXPECT_EQ(NetE::JInt(lobby.posted[0], "CMD"), vesk::acmd::kLoadAdverts);
    EXPECT_EQ(NetE::JInt(lobby.posted[0], "begin"), 0);
    EXPECT_EQ(NetE::JInt(lobby.posted[0], "num"), 10);
    EXPECT_EQ(NetE::JInt(lobby.posted[0], "ver"), 2);
    // Ten advertisements and the item that loads more.
    ASSERT_EQ(list->m_nCount, 11);
    // The last number is the length of the whole text, 57 characters.
    EXPECT_EQ(list->ItemText(0), Mess("guangGaoInfo", "Ad 1", 5, 57));
    EXPECT_EQ(list->ItemText(10), game.Text("downloadMore"));

    lobby.accountReply = Page(11, 3);
    Choose(10);
    // The next page begins after the ten entries already held.
    EXPECT_EQ(NetE::JInt(lobby.posted[1], "begin"), 10);
    ASSERT_EQ(list->m_nCount, 14);
    EXPECT_EQ(list->ItemText(13), game.Text("downloadMore"));
    // The load-more item has moved from 10 to 13, and the focus rests on the last advertisement,
    // index 12, which is also the one spoken.
    EXPECT_EQ(list->m_nFocus, 12);
    EXPECT_EQ(game.TakeSpoken().back(), Mess("guangGaoInfo", "Ad 13", 5, 57));

    lobby.accountReply = Page(20, 0);
    game.TakeSpoken();
    Choose(13);
    EXPECT_EQ(list->m_nCount, 14) << "an empty page changes nothing";
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{game.Text("guangGaoNoMore")}))
        << "the press on the load-more item is never silent";
}

TEST_F(AdvertTest, FailuresOfTheListAreSpoken) {
    static const struct {
        const char* name;
        bool up;
        const char* err;
        const char* heard;
    } kCases[] = {
        {"no transfer", false, "no", "netErr"},
        {"another version", true, "verFail", "guangGaoVerNotMatch"},
        {"other error", true, "busy", "noFindGuangGao"},
        {"empty", true, "no", "noData"},
    };
    for (const auto& c : kCases) {
        lobby.accountUp = c.up;
        // None of the replies has any data. In the last row the ERR of "no" means no error, so it
        // is the missing data that gets spoken.
        lobby.accountReply = Json::Value(Json::objectValue);
        lobby.accountReply["ERR"] = c.err;
        game.ClearRecords();
        CGuangGaoUI* list = game.Push(new CGuangGaoUI());
        EXPECT_EQ(game.TakeSpoken().back(), game.Text(c.heard)) << c.name;
        EXPECT_EQ(list->m_nCount, 0) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(AdvertTest, TheRewardWaitsUntilEveryPieceWasReadForTwoSeconds) {
    // The lowest level that may claim; the next test shows level 5 being refused.
    lobby.player.Lev = 6;
    lobby.accountReply = Page(1, 1);
    CGuangGaoUI* list = Open(new CGuangGaoUI());
    Choose(0);
    CViewGuangGao* view = dynamic_cast<CViewGuangGao*>(game.Top());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->m_nCount, 3) << "two pieces and the claim";
    // Half a second more than the two that a piece needs. The second piece gets only 500 ms below,
    // which is too short.
    game.AdvanceMs(2500);
    game.Key(engine::kKeyDownArrow);  // the first piece was read
    game.AdvanceMs(500);
    game.Key(engine::kKeyDownArrow);  // the second was not
    game.ClearRecords();
    lobby.posted.clear();
    // The focus is on the claim, the third item. The refusal has to come from the panel itself, so
    // no request may go out.
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(Heard(), Said("readOutTime"));
    EXPECT_TRUE(lobby.posted.empty());

    // Only the second piece is read again. The first keeps its reading, so a player does not have
    // to start over.
    game.Key(engine::kKeyUpArrow);
    game.AdvanceMs(2500);
    game.Key(engine::kKeyDownArrow);
    lobby.accountReply = Json::Value(Json::objectValue);
    lobby.accountReply["ERR"] = "no";
    lobby.accountReply["score"] = 5;
    // The points are noted first because the reward is added to them: 5 more, the score in the
    // reply.
    const int points = lobby.player.CsIntegral;
    game.ClearRecords();
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(lobby.posted.size(), 1u);
    EXPECT_EQ(NetE::JInt(lobby.posted[0], "CMD"), vesk::acmd::kClaimAdvert);
    EXPECT_EQ(NetE::JInt(lobby.posted[0], "id"), 1);
    EXPECT_EQ(Heard(), (std::vector<std::string>{Mess("getJiFen", 5)}));
    EXPECT_EQ(lobby.player.CsIntegral, points + 5);
    // The view was opened from the list, so the time has to be passed back to the list's entry;
    // otherwise the next view would know nothing of the claim.
    EXPECT_EQ(NetE::JInt64(list->m_jItems[0]["data"], "lastReadTime"), NetE::EUnixTime())
        << "the list keeps the time of the paid reading";

    // Again within six hours: no request.
    game.Back();
    Choose(0);
    // Both pieces are read in full once more, so the refusal below comes from the earlier claim
    // and not from a piece left too soon.
    game.AdvanceMs(2500);
    game.Key(engine::kKeyDownArrow);
    game.AdvanceMs(2500);
    game.Key(engine::kKeyDownArrow);
    lobby.posted.clear();
    game.ClearRecords();
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(Heard(), Said("readExist"));
    EXPECT_TRUE(lobby.posted.empty());
}

TEST_F(AdvertTest, TheClaimNeedsLevelSixAndSpeaksTheScoreItGets) {
    // A reply without an error can still refuse by its score: -1 for an advertisement that is
    // gone, 0 for one already paid. An error counts even next to a score of 5. For level 5 a good
    // reply is ready, so only the level can be the reason.
    static const struct {
        const char* name;
        int lev;
        int score;
        const char* err;
        std::string heard;
    } kCases[] = {
        {"level 5", 5, 5, "no", HeadlessGame::Text("levNoEnough")},
        {"no longer there", 6, -1, "no", HeadlessGame::Text("guangGaoNoExist")},
        {"already paid", 6, 0, "no", HeadlessGame::Text("readExist")},
        {"refused", 6, 5, "bad", HeadlessGame::Text("netDataFail")},
    };
    for (const auto& c : kCases) {
        lobby.player.Lev = c.lev;
        // Copied into a value, because the page it comes from is a temporary that is gone after
        // this statement.
        Json::Value ad = NetE::JAt(NetE::JMember(Page(1, 1), "data"), 0);
        // The short text makes one piece, so the claim is item 1 and a single step down reaches
        // it.
        ad["content"] = "Short.";
        CViewGuangGao* view = Open(new CViewGuangGao(static_cast<const Json::Value&>(ad)));
        game.AdvanceMs(2500);
        game.Key(engine::kKeyDownArrow);
        lobby.accountReply = Json::Value(Json::objectValue);
        lobby.accountReply["ERR"] = c.err;
        lobby.accountReply["score"] = c.score;
        game.ClearRecords();
        game.Key(engine::kKeyRightArrow);
        EXPECT_EQ(Heard(), (std::vector<std::string>{c.heard})) << c.name;
        // A refusal leaves the focus on the claim.
        EXPECT_EQ(view->m_nFocus, 1) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(AdvertTest, OnlyAWebAddressOpensAndAnAdvertWithoutTextSaysSo) {
    static const struct {
        const char* url;
        bool opens;
    } kCases[] = {
        {"https://example.org/ad", true},
        {"http://example.org/ad", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : kCases) {
        Json::Value ad = NetE::JAt(NetE::JMember(Page(1, 1, c.url), "data"), 0);
        Open(new CViewGuangGao(static_cast<const Json::Value&>(ad)));
        // The record of opened addresses grows from row to row, so each case is measured against
        // the count before it.
        const size_t before = game.host().OpenedURLs().size();
        // Item 2 is the one right after the two pieces of text.
        Choose(2);
        EXPECT_EQ(game.host().OpenedURLs().size(), before + (c.opens ? 1 : 0)) << c.url;
        game.game()->PopUI();
    }
    Json::Value empty(Json::objectValue);
    empty["content"] = "";
    game.ClearRecords();
    CViewGuangGao* view = game.Push(new CViewGuangGao(static_cast<const Json::Value&>(empty)));
    // Without text there are no items at all, not even the claim, so there is nothing to be
    // rewarded for.
    EXPECT_EQ(view->m_nCount, 0);
    EXPECT_EQ(game.TakeSpoken(), Said("wu"));
}

// [SECTION] Rankings

TEST_F(BoardTest, TheRankingMenuOpensEachList) {
    // The type asked for is not the number of the item: item 2 asks for 0, and the rows from 5 on
    // ask for the item less 4, so 9 gives 5. The first two items use another command, with types
    // that begin at 1.
    static const struct {
        int item;
        int cmd;
        int type;
    } kCases[] = {
        {0, mc::CLI_TOP_LIST, 1}, {1, mc::CLI_TOP_LIST, 2}, {2, mc::CLI_ZB_LIST, 0},
        {5, mc::CLI_ZB_LIST, 1},  {6, mc::CLI_ZB_LIST, 2},  {9, mc::CLI_ZB_LIST, 5},
    };
    Open(new CTotalTopUI());
    for (const auto& c : kCases) {
        lobby.sent.clear();
        Choose(c.item);
        ASSERT_EQ(lobby.SentCmds(), (std::vector<int>{c.cmd})) << c.item;
        EXPECT_EQ(NetE::JInt(lobby.sent[0], "type"), c.type) << c.item;
        // Closes the list so that the next choice falls on the menu again.
        game.game()->PopUI();
    }
}

TEST_F(BoardTest, TheGoldRankingReadsPlaceNameAndGold) {
    CTopListUI* top = Open(new CTopListUI(1));
    Json::Value m = Reply(mc::CLI_TOP_LIST, 0);
    m["type"] = 1;
    Json::Value e(Json::objectValue);
    e["name"] = "Anna";
    e["num"] = 25000;
    m["data"].append(e);
    top->AnalyPack(m);
    game.AdvanceMs(100);
    ASSERT_EQ(top->m_nCount, 1);
    // The place is not part of the reply; it is the index plus one.
    EXPECT_EQ(top->ItemText(0), Mess("toplist1", 1, "Anna", FormatGold(25000)));

    // An empty ranking is said so, not left silent.
    CTopListUI* empty = Open(new CTopListUI(2));
    Json::Value none = Reply(mc::CLI_TOP_LIST, 0);
    none["type"] = 2;
    // The list is there but empty, which is not the same reply as one without a list.
    none["data"] = Json::Value(Json::arrayValue);
    empty->AnalyPack(none);
    game.AdvanceMs(100);
    EXPECT_EQ(Heard(), Said("wu"));
    EXPECT_EQ(empty->m_nCount, 0);
}

TEST_F(BoardTest, APressOnARankingIsNeverSilent) {
    static const struct {
        const char* name;
        int type;
        const char* key;
        int entries;
    } kCases[] = {
        {"gold, one entry", 1, "toplist1", 1},
        {"krocoin, one entry", 2, "toplist2", 1},
        {"krocoin, empty", 2, "toplist2", 0},
    };
    for (const auto& c : kCases) {
        CTopListUI* top = Open(new CTopListUI(c.type));
        Json::Value m = Reply(mc::CLI_TOP_LIST, 0);
        m["type"] = c.type;
        m["data"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < c.entries; ++i) {
            Json::Value e(Json::objectValue);
            e["name"] = "Anna";
            e["num"] = 300;
            m["data"].append(e);
        }
        top->AnalyPack(m);
        game.AdvanceMs(100);
        // What the reply itself made the panel say is thrown away, so only the press is checked
        // below.
        Heard();
        game.Key(engine::kKeyRightArrow);
        // A press on an entry reads its line again, and on an empty ranking it says that there is
        // nothing. Neither may be silent.
        const std::vector<std::string> want =
            c.entries > 0 ? std::vector<std::string>{Mess(c.key, 1, "Anna", FormatGold(300))}
                          : Said("wu");
        EXPECT_EQ(Heard(), want) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(BoardTest, TheContestRankingNamesTitlesAndAPlacePastTheTitlesSpeaksNoNull) {
    const Json::Value& titles = NetE::JMember(CMessInfo::get(), "shengDouShi");
    // The reply gets as many entries as there are titles. Item 0 takes title 1, so item n - 1
    // would need title n, one past the end, and the last entry is the one without a title.
    const int n = static_cast<int>(titles.size());
    CZBListUI* whole = Open(new CZBListUI(5, 0));
    Json::Value m = Reply(mc::CLI_ZB_LIST, 0);
    m["type"] = 5;
    for (int i = 0; i < n; ++i) {
        Json::Value e(Json::objectValue);
        e["name"] = "P" + std::to_string(i + 1);
        // The wins fall by one from place to place, so the last entry has 10 - (n - 1), the sum
        // written out below.
        e["killPlayers"] = 10 - i;
        m["paiHang"].append(e);
    }
    whole->AnalyPack(m);
    game.AdvanceMs(100);
    ASSERT_EQ(whole->m_nCount, n) << "kind 5 uses the whole list";
    EXPECT_EQ(whole->ItemText(0), Mess("sdsPaiHang", titles[1].asString(), "P1", 10));
    const std::string last = whole->ItemText(n - 1);
    // Without a title the line is made of the name and the wins alone.
    EXPECT_EQ(last, "P" + std::to_string(n) + ", " + std::to_string(10 - n + 1) + " wins");
    EXPECT_EQ(last.find("null"), std::string::npos);
    game.game()->PopUI();

    CZBListUI* sub = Open(new CZBListUI(0, 1));
    Json::Value z = Reply(mc::CLI_ZB_LIST, 0);
    z["type"] = 0;
    Json::Value e(Json::objectValue);
    e["name"] = "Q";
    e["killPlayers"] = 3;
    // For this kind paiHang is a list of lists. The first gets one entry and the second two, so
    // the count of 2 shows which one the panel took.
    z["paiHang"][0].append(e);
    z["paiHang"][1].append(e);
    z["paiHang"][1].append(e);
    sub->AnalyPack(z);
    game.AdvanceMs(100);
    ASSERT_EQ(sub->m_nCount, 2) << "sub-list 1";
    EXPECT_EQ(sub->ItemText(1), Mess("zszbPaiHang", 2, "Q", 3));
}

TEST(CBoardRegistry, EveryPanelOfTheFamilyIsRegisteredWithItsType) {
    // The panels have to be registered before their types can be looked up by name.
    vesk::RegisterBoardFamily();
    // Some names carry the argument the panel is made with. The type does not tell all panels
    // apart: both kinds of ranking list share 28.
    static const struct {
        const char* name;
        int type;
    } kCases[] = {
        {"CGongGaoUI", 84},      {"CTieBaUI(0)", 135},   {"CViewTieBa", 136},
        {"CInputTieBa(1)", 137}, {"CMoreOpera4UI", 117}, {"CGuangGaoUI", 132},
        {"CViewGuangGao", 131},  {"CTotalTopUI", 41},    {"CTopListUI(2)", 28},
        {"CZBListUI(5)", 28},
    };
    for (const auto& c : kCases) EXPECT_EQ(vesk::PanelType(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace vesk_test
