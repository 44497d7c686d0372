// The world's board handlers called directly: posting with its price, level and text
// rules and the payment, one post per player and board, expiry, likes (never one's own,
// once each), removal and re-pricing only by the poster, and the notice.
#include "world/game/board_handlers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/panels/board.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using vesk::world::game::Outcome;
using vesk::world::game::Sender;
namespace wg = vesk::world::game;
namespace board = vesk::world::game::board;

// A fixed time makes the expiry of a post an exact sum that does not depend on when the test runs.
constexpr int64_t kNow = 1'700'000'000;

// A sender with a purse, clock and random numbers of its own. Nothing is consumed at first, so all
// 100 gold and 10 krocoin can be spent; the refused prices of 101 and 11 lie just above these
// figures and have to move with them.
struct Player {
    explicit Player(int id, std::string n, int lev = 12) : name(std::move(n)), playerId(id) {
        record["Lev"] = lev;
        record["Gold"] = 100;
        record["ConsumeGold"] = 0;
        record["KROCoin"] = 10;
        record["ConsumeKROCoin"] = 0;
    }
    Json::Value record{Json::objectValue};
    std::string name;
    int playerId;
    // The fixed seed gives the same random numbers in each run.
    std::mt19937 rng{1};
    int64_t now = kNow;

    template <typename H>
    Outcome Run(H handler, board::Boards& boards, const Json::Value& msg) {
        // The Sender is made anew for each call, so a changed clock counts from the next call on.
        // Payments made by the handler show up in this player's record, which the tests read
        // afterwards.
        Sender s{record, name, playerId, now, rng};
        Outcome out;
        handler(msg, s, boards, &out);
        return out;
    }
};

// The default title of 6 characters and content of 29 satisfy the text rules, so a case that
// changes one argument breaks one rule and no other.
Json::Value AddMsg(int type, int price, const std::string& title = "Swords",
                   const std::string& content = "A fine sword for sale, cheap.") {
    Json::Value m(Json::objectValue);
    m["cmd"] = mc::CLI_TIE_BA_ADD;
    m["type"] = type;
    m["jiaGe"] = price;
    m["title"] = title;
    m["content"] = content;
    return m;
}

// One builder serves the list, like, remove and re-price requests. The price is sent even where
// the command has no use for it, as 0.
Json::Value On(int cmd, int type, int playerId, int price = 0) {
    Json::Value m(Json::objectValue);
    m["cmd"] = cmd;
    m["type"] = type;
    m["playerId"] = playerId;
    m["jiaGe"] = price;
    return m;
}

// The first reply of the command counts. A reply without a result gives -1 and no reply at all
// gives -99, so a silent handler is not mistaken for one that refused.
int Result(const Outcome& out, int cmd) {
    for (const Json::Value& r : out.replies) {
        if (NetE::JInt(r, "cmd") == cmd) return NetE::JInt(r, "result", -1);
    }
    return -99;  // no reply of that command
}

TEST(BoardHandlers, APostIsPaidInTheBoardsCurrencyAndRefusedWhenItBreaksARule) {
    static const struct {
        const char* name;
        int lev;
        Json::Value msg;
        int result;
        // A refused post costs nothing, so both sums are 0 there. An accepted one is charged to
        // the currency of its board only: 30 on board 0 raises ConsumeGold to 30 and leaves
        // ConsumeKROCoin at 0.
        int goldPaid, coinPaid;
    } kCases[] = {
        {"gold board", 12, AddMsg(0, 30), board::kOk, 30, 0},
        {"krocoin board", 1, AddMsg(1, 4), board::kOk, 0, 4},
        {"gold board below level 10", 9, AddMsg(0, 30), board::kAddRefused, 0, 0},
        {"price 0", 12, AddMsg(0, 0), board::kAddPriceLow, 0, 0},
        {"more gold than spendable", 12, AddMsg(0, 101), board::kAddNoMoney, 0, 0},
        {"more krocoin than spendable", 12, AddMsg(1, 11), board::kAddNoMoney, 0, 0},
        {"title of 2", 12, AddMsg(0, 5, "ab"), board::kAddRefused, 0, 0},
        {"content of 151", 12, AddMsg(0, 5, "abc", std::string(151, 'c')), board::kAddRefused, 0,
         0},
        {"no such board", 12, AddMsg(2, 5), board::kAddRefused, 0, 0},
    };
    for (const auto& c : kCases) {
        // Fresh boards and a fresh player for each case: a post or payment left over from an
        // earlier row would otherwise change the answer to the next.
        board::Boards boards;
        Player p(501, "Me", c.lev);
        Outcome out = p.Run(wg::TieBaAdd, boards, c.msg);
        EXPECT_EQ(Result(out, mc::CLI_TIE_BA_ADD), c.result) << c.name;
        EXPECT_EQ(NetE::JInt(p.record, "ConsumeGold"), c.goldPaid) << c.name;
        EXPECT_EQ(NetE::JInt(p.record, "ConsumeKROCoin"), c.coinPaid) << c.name;
        // The outcome is marked dirty only when the record was charged, so a refusal must leave it
        // unmarked.
        EXPECT_EQ(out.dirty, c.goldPaid + c.coinPaid > 0) << c.name;
        // This refusal also tells the client the lowest price allowed, in the field that carried
        // the price of the request.
        if (c.result == board::kAddPriceLow) {
            EXPECT_EQ(NetE::JInt(out.replies.back(), "jiaGe"), board::kMinPrice) << c.name;
        }
    }
}

TEST(BoardHandlers, OnePostPerPlayerAndBoardListedDearestFirstUntilItRunsOut) {
    board::Boards boards;
    Player me(501, "Me"), bert(777, "Bert");
    ASSERT_EQ(Result(me.Run(wg::TieBaAdd, boards, AddMsg(0, 10)), mc::CLI_TIE_BA_ADD), 0);
    EXPECT_EQ(Result(me.Run(wg::TieBaAdd, boards, AddMsg(0, 10)), mc::CLI_TIE_BA_ADD),
              board::kAddTwice);
    EXPECT_EQ(Result(me.Run(wg::TieBaAdd, boards, AddMsg(1, 1)), mc::CLI_TIE_BA_ADD), 0)
        << "the other board takes one too";
    ASSERT_EQ(Result(bert.Run(wg::TieBaAdd, boards, AddMsg(0, 40)), mc::CLI_TIE_BA_ADD), 0);

    Outcome list = me.Run(wg::TieBaList, boards, On(mc::CLI_TIE_BA_LIST, 0, 0));
    // This refers into the reply held by list, so it must not be used once list is assigned again
    // further down.
    const Json::Value& data = NetE::JMember(list.replies.at(0), "data");
    // Three posts were accepted, but the one on board 1 is not listed here. Bert's 40 comes before
    // the 10, although it was written later.
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(NetE::JInt(data[0], "playerId"), 777);
    EXPECT_EQ(NetE::JString(data[0], "name"), "Bert");
    // The time of a post is the moment it runs out, not the moment it was written.
    EXPECT_EQ(NetE::JInt64(data[1], "time"), kNow + board::kPostSeconds);

    // The clock is set to the exact second of expiry: a post is already gone then, not one second
    // later.
    me.now = kNow + board::kPostSeconds;
    list = me.Run(wg::TieBaList, boards, On(mc::CLI_TIE_BA_LIST, 0, 0));
    EXPECT_EQ(NetE::JMember(list.replies.at(0), "data").size(), 0u) << "both ran out";
}

TEST(BoardHandlers, LikesRemovalAndPricesAreTheRightPlayers) {
    board::Boards boards;
    Player me(501, "Me"), bert(777, "Bert");
    me.Run(wg::TieBaAdd, boards, AddMsg(0, 20));
    // The rows share the boards and players and run in order, so each builds on those before. The
    // price starts at 20 and stays there until the raise to 50. The try at 101 fails because the
    // raise of 81 is more than the 80 gold left after the first 20.
    static const struct {
        const char* name;
        bool byMe;
        int cmd;
        int playerId;
        int price;
        int result;
    } kCases[] = {
        {"own like", true, mc::CLI_TIE_BA_DIANZAN, 501, 0, 1},
        {"like", false, mc::CLI_TIE_BA_DIANZAN, 501, 0, 0},
        {"like twice", false, mc::CLI_TIE_BA_DIANZAN, 501, 0, 1},
        {"like a post that is not there", false, mc::CLI_TIE_BA_DIANZAN, 999, 0, 1},
        {"another removes it", false, mc::CLI_TIE_BA_REMOVE, 501, 0, 1},
        {"another re-prices (has no post)", false, mc::CLI_TIE_BA_CHANGE_JIAGE, 0, 50, 2},
        {"lower price", true, mc::CLI_TIE_BA_CHANGE_JIAGE, 0, 19, 1},
        {"the same price", true, mc::CLI_TIE_BA_CHANGE_JIAGE, 0, 20, 0},
        {"more than spendable adds", true, mc::CLI_TIE_BA_CHANGE_JIAGE, 0, 101, 1},
        {"higher price", true, mc::CLI_TIE_BA_CHANGE_JIAGE, 0, 50, 0},
        {"the poster removes it", true, mc::CLI_TIE_BA_REMOVE, 501, 0, 0},
        {"removed twice", true, mc::CLI_TIE_BA_REMOVE, 501, 0, 1},
    };
    for (const auto& c : kCases) {
        Player& p = c.byMe ? me : bert;
        const Json::Value msg = On(c.cmd, 0, c.playerId, c.price);
        // The command picks the handler; whatever is neither a like nor a removal goes to
        // re-pricing.
        Outcome out = c.cmd == mc::CLI_TIE_BA_DIANZAN  ? p.Run(wg::TieBaDianZan, boards, msg)
                      : c.cmd == mc::CLI_TIE_BA_REMOVE ? p.Run(wg::TieBaRemove, boards, msg)
                                                       : p.Run(wg::TieBaChangeJiaGe, boards, msg);
        EXPECT_EQ(Result(out, c.cmd), c.result) << c.name;
        // The test for byMe leaves out Bert's row, which also asks for 50 but is refused. Only the
        // raise is paid: 20 for the post and 30 more make 50.
        if (c.cmd == mc::CLI_TIE_BA_CHANGE_JIAGE && c.price == 50 && c.byMe) {
            EXPECT_EQ(NetE::JInt(me.record, "ConsumeGold"), 50) << c.name << ": 30 more paid";
        }
        // The name is wrapped in a string so that its text is compared and not the pointer. The
        // count is read right after this row, before the later rows remove the post.
        if (std::string(c.name) == "like") {
            const Outcome list = me.Run(wg::TieBaList, boards, On(mc::CLI_TIE_BA_LIST, 0, 0));
            const Json::Value& data = NetE::JMember(list.replies.at(0), "data");
            EXPECT_EQ(NetE::JInt(NetE::JAt(data, 0), "dianZan"), 1) << c.name;
        }
    }
}

TEST(BoardHandlers, TheNoticeIsAnsweredAndEveryBoardCommandHasARoute) {
    Player me(501, "Me");
    Sender s{me.record, me.name, me.playerId, me.now, me.rng};
    Outcome out;
    wg::GongGao(Json::Value(), s, wg::ServerBoards(), &out);
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_FALSE(NetE::JString(out.replies[0], "mess").empty());
    for (int cmd : {mc::CLI_GONG_GAO, mc::CLI_TIE_BA_LIST, mc::CLI_TIE_BA_ADD,
                    mc::CLI_TIE_BA_REMOVE, mc::CLI_TIE_BA_DIANZAN, mc::CLI_TIE_BA_CHANGE_JIAGE}) {
        // A new outcome for each command keeps an earlier reply from passing as the answer to this
        // one.
        Outcome o;
        // The message lacks what some commands need, such as a title for a new post. Only an
        // answer is asked for, so a refusal will do.
        wg::RunPureRoute(wg::BoardRoutes(), cmd, On(cmd, 0, 501), s, &o);
        EXPECT_TRUE(o.handled) << cmd;
        EXPECT_EQ(o.replies.size() > 0, true) << cmd << ": every request is answered";
    }
}

TEST(BoardHandlers, TheNoticeIsCutByTheClientOnlyWhereASentenceEnds) {
    Player me(501, "Me");
    Sender s{me.record, me.name, me.playerId, me.now, me.rng};
    Outcome out;
    wg::GongGao(Json::Value(), s, wg::ServerBoards(), &out);
    ASSERT_EQ(out.replies.size(), 1u);
    const std::string notice = NetE::JString(out.replies[0], "mess");
    const std::vector<std::string> pieces = AnalyContent(notice);
    // With a single piece the loop below would never look at a cut between two sentences.
    ASSERT_GT(pieces.size(), 1u);
    // The position in the notice where the next piece has to begin.
    size_t at = 0;
    for (const std::string& piece : pieces) {
        ASSERT_EQ(notice.compare(at, piece.size(), piece), 0) << piece;
        at += piece.size();
        // A piece cut at a comma would be heard as half a sentence.
        if (at < notice.size()) {
            EXPECT_EQ(notice[at], '.') << "after: " << piece;
        }
        // Steps over the mark that the cutter leaves out of both pieces. After a first piece of 30
        // characters the full stop is at 30, and the next piece begins at 31 with its leading
        // space.
        ++at;
    }
}

}  // namespace
}  // namespace vesk_test
