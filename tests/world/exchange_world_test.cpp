// The world's exchange and boards on loopback with two players: an offer reaches only
// its recipient with a serial number, only the recipient answers it, an accepted offer
// moves the item and both sides hear the completion (the sender hears nothing else),
// a refusal reaches the sender; a post on a board is seen by the other player, and the
// gold ranking lists the players on the server; the boards and the forwarded offers
// outlive a restart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/world/game_fixture.h"

namespace vesk::world::testing {
namespace {

using NetE::JInt;
using NetE::JString;

class ExchangeWorldTest : public GameServerTest {
protected:
    // Rewrites the stored record of a player; the tests call it before that player signs in. A
    // failed ASSERT leaves only this helper, so the calling test still runs on, though it is
    // marked as failed.
    void EditRecord(int playerId, const std::function<void(Json::Value&)>& edit) {
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(playerId, &row));
        edit(row.record);
        ASSERT_TRUE(world_->store().SaveCharacterRecord(playerId, row.record));
    }
    // Gives enough for every offer and post below: five of item 40001 against offers of 1 to 3,
    // and 500 gold and 20 krocoin against prices of 25 and 2. Any earlier items are replaced, so
    // the stack is the only one.
    static void Rich(Json::Value& r) {
        r["Lev"] = 12;
        r["Gold"] = 500;
        r["ConsumeGold"] = 0;
        r["KROCoin"] = 20;
        r["ConsumeKROCoin"] = 0;
        Json::Value item(Json::objectValue);
        item["itemid"] = 40001;
        item["count"] = 5;
        r["Items"] = Json::Value(Json::arrayValue);
        r["Items"].append(item);
    }
    // The item id has to match the stack that Rich puts in the record. There is no serial number
    // here, since the server adds it when it forwards the offer.
    static Json::Value Offer(int to, int count) {
        Json::Value m = Cmd(game::CLI_USE_YGBH3);
        m["itemId"] = 40001;
        m["itemname"] = "Rat tail";
        m["count"] = count;
        m["switchPetId"] = 0;
        m["switchPetName"] = "";
        m["playerId"] = to;
        return m;
    }
    // Pass the offer as the recipient received it, not the result of Offer(): the serial number
    // and the sender's id are echoed from it. In these tests type 0 accepts and type 1 refuses.
    static Json::Value Answer(int type, const Json::Value& offer) {
        Json::Value m = Cmd(game::CLI_SWITCH_ENTER);
        m["type"] = type;
        m["switchSN"] = NetE::JUInt(offer, "switchSN");
        m["fromPlayerId"] = JInt(offer, "fromPlayerId");
        return m;
    }
};

TEST_F(ExchangeWorldTest, AnOfferIsAcceptedByItsRecipientAndBothHearTheCompletion) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    EditRecord(a.playerId, Rich);
    EditRecord(b.playerId, Rich);
    GameTestClient ca, cb;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));

    // The refusal comes back to the sender under the offer's own command, so it must be read here,
    // or the later wait for the completion would find it first.
    ca.Send(Offer(a.playerId, 1));
    ASSERT_TRUE(ca.WaitFor(game::CLI_USE_YGBH3, &answer));
    EXPECT_EQ(JInt(answer, "result"), 5) << "not to oneself";

    ca.Send(Offer(b.playerId, 2));
    Json::Value offer;
    ASSERT_TRUE(cb.WaitFor(game::CLI_USE_YGBH3, &offer));
    EXPECT_EQ(JInt(offer, "result"), 0);
    EXPECT_NE(NetE::JUInt(offer, "switchSN"), 0u);
    EXPECT_EQ(JInt(offer, "fromPlayerId"), a.playerId);
    EXPECT_EQ(JInt(offer, "count"), 2);

    // The sender may not accept it on the recipient's behalf.
    ca.Send(Answer(0, offer));
    ASSERT_TRUE(ca.WaitFor(game::CLI_SWITCH_ENTER, &answer));
    // The same code as for an offer that no longer exists, as the end of this test shows.
    EXPECT_EQ(JInt(answer, "result"), 4);

    cb.Send(Answer(0, offer));
    ASSERT_TRUE(cb.WaitFor(game::CLI_SWITCH_ENTER, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    // A completion uses the same command number as an offer. Bert has already read his offer and
    // Anna her refusal, so the next such message for either must be the completion; a receipt sent
    // to Anna for the forwarded offer would turn up here and fail the checks.
    for (GameTestClient* c : {&ca, &cb}) {
        std::vector<Json::Value> skipped;
        ASSERT_TRUE(c->WaitFor(game::CLI_USE_YGBH3, &answer, &skipped));
        EXPECT_EQ(JInt(answer, "result"), 0);
        EXPECT_FALSE(NetE::JHas(answer, "switchSN")) << "a completion, not an offer";
        EXPECT_EQ(JString(answer, "fromName"), "Anna");
        EXPECT_EQ(JString(answer, "toName"), "Bert");
        EXPECT_EQ(JInt(answer, "count"), 2);
    }

    // A second offer refused: the sender hears the refusal; answering again finds nothing.
    ca.Send(Offer(b.playerId, 1));
    ASSERT_TRUE(cb.WaitFor(game::CLI_USE_YGBH3, &offer));
    cb.Send(Answer(1, offer));
    ASSERT_TRUE(ca.WaitFor(game::CLI_USE_YGBH3, &answer));
    // The refusal also arrives under the offer's command, and only the result, 9 here against 0
    // for a completion, tells the sender which it is.
    EXPECT_EQ(JInt(answer, "result"), 9);
    cb.Send(Answer(0, offer));
    // Two replies are waiting: the first belongs to the refusal, which was not read above, and the
    // second to the repeated answer. A single wait would check the wrong one.
    ASSERT_TRUE(cb.WaitFor(game::CLI_SWITCH_ENTER, &answer));
    ASSERT_TRUE(cb.WaitFor(game::CLI_SWITCH_ENTER, &answer));
    EXPECT_EQ(JInt(answer, "result"), 4);
}

TEST_F(ExchangeWorldTest, APostIsSeenByTheOtherPlayerAndOnlyThePosterRemovesIt) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    // Only Anna posts, so only her record needs the means to pay.
    EditRecord(a.playerId, Rich);
    GameTestClient ca, cb;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    Json::Value add = Cmd(game::CLI_TIE_BA_ADD);
    add["type"] = 0;
    add["jiaGe"] = 25;
    add["title"] = "Hello all";
    add["content"] = "Looking for a group tonight.";
    ca.Send(add);
    ASSERT_TRUE(ca.WaitFor(game::CLI_TIE_BA_ADD, &answer));
    ASSERT_EQ(JInt(answer, "result"), 0);

    Json::Value list = Cmd(game::CLI_TIE_BA_LIST);
    list["type"] = 0;
    cb.Send(list);
    ASSERT_TRUE(cb.WaitFor(game::CLI_TIE_BA_LIST, &answer));
    ASSERT_EQ(NetE::JSize(NetE::JMember(answer, "data")), 1u);
    EXPECT_EQ(JString(NetE::JMember(answer, "data")[0], "name"), "Anna");

    // Both players send this same message, in which playerId names the poster. The different
    // results therefore depend on who sends it. Bert has to try first, while the post is still
    // there, or his failure could just mean that nothing was found.
    Json::Value remove = Cmd(game::CLI_TIE_BA_REMOVE);
    remove["type"] = 0;
    remove["playerId"] = a.playerId;
    cb.Send(remove);
    ASSERT_TRUE(cb.WaitFor(game::CLI_TIE_BA_REMOVE, &answer));
    EXPECT_EQ(JInt(answer, "result"), 1);
    ca.Send(remove);
    ASSERT_TRUE(ca.WaitFor(game::CLI_TIE_BA_REMOVE, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);

    // The gold ranking lists both players, the richest first.
    Json::Value top = Cmd(game::CLI_TOP_LIST);
    top["type"] = 1;
    cb.Send(top);
    ASSERT_TRUE(cb.WaitFor(game::CLI_TOP_LIST, &answer));
    // Read data before the next WaitFor writes into answer, as it may refer to a part of it.
    const Json::Value& data = NetE::JMember(answer, "data");
    ASSERT_EQ(NetE::JSize(data), 2u);
    // Bert's record was not edited, so the check asks for the order only and lets equal amounts
    // pass.
    EXPECT_GE(JInt(data[0], "num"), JInt(data[1], "num"));
    Json::Value zb = Cmd(game::CLI_ZB_LIST);
    zb["type"] = 0;
    cb.Send(zb);
    ASSERT_TRUE(cb.WaitFor(game::CLI_ZB_LIST, &answer));
    EXPECT_EQ(NetE::JSize(NetE::JMember(answer, "paiHang")), 2u) << "this week and last";
}

TEST_F(ExchangeWorldTest, APostAndItsLikeOutliveTheGameServer) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    EditRecord(a.playerId, Rich);
    {
        // The clients live in this block so that both connections are closed before the game
        // server stops.
        GameTestClient ca, cb;
        Json::Value answer;
        ASSERT_TRUE(SignIn(&ca, a, &answer));
        ASSERT_TRUE(SignIn(&cb, b, &answer));
        Json::Value add = Cmd(game::CLI_TIE_BA_ADD);
        add["type"] = 1;
        add["jiaGe"] = 2;
        add["title"] = "Kept";
        add["content"] = "This post is kept by the world.";
        ca.Send(add);
        ASSERT_TRUE(ca.WaitFor(game::CLI_TIE_BA_ADD, &answer));
        ASSERT_EQ(JInt(answer, "result"), 0) << "krocoin is enough";
        // A post is named by its board and its poster's id; the message carries no id of the post
        // itself.
        Json::Value like = Cmd(game::CLI_TIE_BA_DIANZAN);
        like["type"] = 1;
        like["playerId"] = a.playerId;
        cb.Send(like);
        ASSERT_TRUE(cb.WaitFor(game::CLI_TIE_BA_DIANZAN, &answer));
        // Waiting for the reply makes sure that the like was handled before the server is stopped.
        ASSERT_EQ(JInt(answer, "result"), 0);
    }
    StopGame();
    StartGame();
    GameTestClient cb;
    Json::Value answer;
    // Only Bert signs in again, so the post has to be listed while its poster is away.
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    Json::Value list = Cmd(game::CLI_TIE_BA_LIST);
    list["type"] = 1;
    cb.Send(list);
    ASSERT_TRUE(cb.WaitFor(game::CLI_TIE_BA_LIST, &answer));
    const Json::Value& data = NetE::JMember(answer, "data");
    ASSERT_EQ(NetE::JSize(data), 1u);
    EXPECT_EQ(JString(data[0], "title"), "Kept");
    EXPECT_EQ(JInt(data[0], "dianZan"), 1);
}

TEST_F(ExchangeWorldTest, AForwardedOfferOutlivesTheGameServer) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    EditRecord(a.playerId, Rich);
    EditRecord(b.playerId, Rich);
    // Declared outside the block because the offer's serial number is needed again after the
    // restart.
    Json::Value offer, answer;
    {
        GameTestClient ca, cb;
        ASSERT_TRUE(SignIn(&ca, a, &answer));
        ASSERT_TRUE(SignIn(&cb, b, &answer));
        ca.Send(Offer(b.playerId, 3));
        // Once Bert has received the offer it has been forwarded; stopping the server earlier
        // could lose it on the way.
        ASSERT_TRUE(cb.WaitFor(game::CLI_USE_YGBH3, &offer));
    }
    StopGame();
    StartGame();
    GameTestClient ca, cb;
    // Anna has to be back online as well, since the completion is also checked on her side.
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    // Uses the serial number handed out before the restart, so it is accepted only if the number
    // was kept together with the offer.
    cb.Send(Answer(0, offer));
    ASSERT_TRUE(cb.WaitFor(game::CLI_SWITCH_ENTER, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    ASSERT_TRUE(ca.WaitFor(game::CLI_USE_YGBH3, &answer));
    EXPECT_EQ(JInt(answer, "count"), 3);
    // Answered once, it is gone for good.
    cb.Send(Answer(0, offer));
    ASSERT_TRUE(cb.WaitFor(game::CLI_SWITCH_ENTER, &answer));
    // The completed exchange used up the offer, so the second answer gets 4, as after a refusal.
    EXPECT_EQ(JInt(answer, "result"), 4);
}

}  // namespace
}  // namespace vesk::world::testing
