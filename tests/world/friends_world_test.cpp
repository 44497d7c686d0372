// The world's friends, profiles, medal exchange and marriage: the pure answers called
// directly (a friend listed once, the list's limit, kill counts re-checked), and two
// players on one local world who chat privately, befriend each other, form a group and
// marry; the group's leader alone removes members, a proposal is answered only by the
// player it was made to, and only administrators ban.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/world/game_fixture.h"
#include "world/game/friends_handlers.h"

namespace vesk::world::testing {
namespace {

using NetE::JInt;
using NetE::JString;
namespace fr = game::friends;

// [SECTION] The pure answers

struct PureCall {
    // The handlers change this record in place through the Sender, so changes carry over from one
    // Run to the next and the tests can read them afterwards.
    Json::Value record = Json::Value(Json::objectValue);
    std::string name = "Anna";
    // The fixed seed makes the random numbers the same in every run.
    std::mt19937 rng{1};
    game::Outcome out;
    // Takes the handlers that need only the message and the sender. AddFriend and ViewPlayer also
    // need a Peer, so their tests build the Sender themselves.
    game::Outcome Run(void (*f)(const Json::Value&, game::Sender&, game::Outcome*),
                      const Json::Value& msg) {
        // The 10 is the sender's own player id; the "oneself" row of the friends test relies on
        // it.
        game::Sender sender{record, name, 10, 1000, rng};
        // Starts from an empty outcome, so that replies or a dirty flag from an earlier Run cannot
        // pass for results of this one.
        out = game::Outcome();
        f(msg, sender, &out);
        return out;
    }
};

// A minimal entry of the friend list. Only the id differs, and it is what the tests tell entries
// apart by.
Json::Value Friend(int id) {
    Json::Value f(Json::objectValue);
    f["playerId"] = id;
    f["name"] = "F";
    f["sex"] = 0;
    return f;
}

TEST(FriendsHandlers, AFriendIsListedOnceAndTheListStopsAtThirty) {
    static const struct {
        const char* name;
        int listed;  // friends before (ids 100, 101, ...)
        int target;
        bool online;
        int result;
        int after;
    } kCases[] = {
        {"a new friend with 29 listed", 29, 20, true, fr::kAddOk, 30},
        {"a new friend with 30 listed", 30, 20, true, fr::kAddFull, 30},
        {"one already listed", 3, 101, true, fr::kAddExists, 3},
        {"oneself", 0, 10, true, fr::kAddNoPlayer, 0},
        {"a player not online", 0, 20, false, fr::kAddNoPlayer, 0},
    };
    for (const auto& c : kCases) {
        PureCall call;
        call.record["FriendList"] = Json::Value(Json::arrayValue);
        // Ids run upwards from 100: with 29 listed they end at 128, so target 20 is new, while
        // with 3 listed they are 100 to 102, so target 101 is already there.
        for (int i = 0; i < c.listed; ++i) call.record["FriendList"].append(Friend(100 + i));
        fr::Peer peer;
        peer.playerId = c.target;
        peer.name = "Bert";
        peer.sex = 1;
        Json::Value msg(Json::objectValue);
        msg["playerId"] = c.target;
        game::Sender sender{call.record, call.name, 10, 1000, call.rng};
        game::Outcome out;
        // A null peer stands for a player who is not online. In the "oneself" row the peer is
        // present, so the refusal has to come from comparing the target with the sender's id.
        fr::AddFriend(msg, sender, c.online ? &peer : nullptr, &out);
        ASSERT_EQ(out.replies.size(), 1u) << c.name;
        EXPECT_EQ(JInt(out.replies[0], "result"), c.result) << c.name;
        // The id is expected in refusals too, even with no peer to take it from, so it has to come
        // from the message.
        EXPECT_EQ(JInt(out.replies[0], "playerId"), c.target) << c.name;
        EXPECT_EQ(static_cast<int>(call.record["FriendList"].size()), c.after) << c.name;
        // The record counts as changed only when a friend was really added; a refusal must not ask
        // for a save.
        EXPECT_EQ(out.dirty, c.result == fr::kAddOk) << c.name;
        if (c.result == fr::kAddOk) {
            EXPECT_EQ(JString(out.replies[0], "name"), "Bert") << c.name;
        }
    }
}

TEST(FriendsHandlers, RemovingAFriendNamesThemAndKeepsTheOthersInOrder) {
    PureCall call;
    // The record starts without a friend list; the first append turns the null member into an
    // array.
    for (int id : {100, 101, 102}) call.record["FriendList"].append(Friend(id));
    Json::Value msg(Json::objectValue);
    msg["playerId"] = 101;
    game::Outcome out = call.Run(fr::RemoveFriend, msg);
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(JInt(out.replies[0], "result"), 0);
    EXPECT_EQ(JInt(out.replies[0], "playerId"), 101);
    ASSERT_EQ(call.record["FriendList"].size(), 2u);
    // The gap is closed: 100 stays at index 0 and 102 moves from index 2 to 1.
    EXPECT_EQ(JInt(call.record["FriendList"][1], "playerId"), 102);
    // The same message again, on the record that the first call changed.
    out = call.Run(fr::RemoveFriend, msg);
    EXPECT_EQ(JInt(out.replies[0], "result"), 1) << "no longer a friend";
    EXPECT_FALSE(out.dirty);
}

TEST(FriendsHandlers, MedalsArePaidFromKillCountsTheWorldChecks) {
    // For types 0 and 3 the rows fix the price: a medal costs one kill in the first, so 20 - 5 =
    // 15, and three in the second, so 20 - 5 * 3 = 5. Seven of the latter need 21, one more than
    // there are. A negative number must be refused, since subtracting its cost would add kills.
    static const struct {
        const char* name;
        int type;
        int num;
        int kills;
        int result;
        int killsAfter;
    } kCases[] = {
        {"heroes, 5 of 20", 0, 5, 20, 0, 15},           {"sect war, 5 cost 15", 3, 5, 20, 0, 5},
        {"sect war, 7 cost 21 of 20", 3, 7, 20, 1, 20}, {"no medals", 1, 0, 20, 1, 20},
        {"an unknown type", 4, 1, 20, 1, 20},           {"a negative number", 2, -3, 20, 1, 20},
    };
    // Indexed by the type of each row. The fifth entry repeats the first so that the unknown type
    // 4 stays within the array and has a real counter to check, which must still be 20.
    static const char* const kKinds[] = {"xiaKe", "sds", "zszb", "shiMenZhan", "xiaKe"};
    for (const auto& c : kCases) {
        PureCall call;
        call.record["SheJiao"][kKinds[c.type]]["killPlayers"] = c.kills;
        Json::Value msg(Json::objectValue);
        msg["type"] = c.type;
        msg["num"] = c.num;
        game::Outcome out = call.Run(fr::XunZhangDuiHuan, msg);
        ASSERT_EQ(out.replies.size(), 1u) << c.name;
        EXPECT_EQ(JInt(out.replies[0], "result"), c.result) << c.name;
        EXPECT_EQ(JInt(call.record["SheJiao"][kKinds[c.type]], "killPlayers"), c.killsAfter)
            << c.name;
        // Each row starts with a fresh record without medals, so the total afterwards equals the
        // number bought, or 0 after a refusal.
        EXPECT_EQ(JInt(call.record["SheJiao"], "xunZhang"), c.result == 0 ? c.num : 0) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(JInt(out.replies[0], "xunZhang"), c.num) << c.name;
        }
    }
}

TEST(FriendsHandlers, ViewingTogglesAndAProfileSaysWhyItCannotBeSeen) {
    PureCall call;
    // The handler needs no fields from the message. The setting is kept in the record, so two
    // calls on the same PureCall switch it on and then off again.
    game::Outcome out = call.Run(fr::JinZhiView, Json::Value());
    EXPECT_EQ(JInt(out.replies[0], "result"), 1);
    out = call.Run(fr::JinZhiView, Json::Value());
    EXPECT_EQ(JInt(out.replies[0], "result"), 0);

    Json::Value other(Json::objectValue);
    other["Lev"] = 4;
    other["Pets"].append(Json::Value(Json::objectValue));
    other["Pets"][0]["petid"] = 3;
    other["Pets"][0]["name"] = "Fox";
    fr::Peer peer;
    peer.playerId = 20;
    peer.name = "Bert";
    // The peer points at other instead of holding a copy, so the setting changed in the loop below
    // is seen through it. It also means that other has to outlive peer.
    peer.record = &other;
    // Each refused row has a single reason, and each reason has its own result.
    static const struct {
        const char* name;
        bool online;
        bool inBattle;
        int jinZhi;
        int result;
    } kCases[] = {
        {"offline", false, false, 0, 1},
        {"in a battle", true, true, 0, 2},
        {"forbids viewing", true, false, 1, 3},
        {"seen", true, false, 0, 0},
    };
    for (const auto& c : kCases) {
        peer.inBattle = c.inBattle;
        other["SheJiao"]["jinZhiView"] = c.jinZhi;
        Json::Value msg(Json::objectValue);
        msg["playerId"] = 20;
        game::Sender sender{call.record, call.name, 10, 1000, call.rng};
        game::Outcome o;
        // As with AddFriend, a null peer means that the player is offline; the id in the answer
        // then can only come from the message.
        fr::ViewPlayer(msg, sender, c.online ? &peer : nullptr, &o);
        ASSERT_EQ(o.replies.size(), 1u) << c.name;
        EXPECT_EQ(JInt(o.replies[0], "result"), c.result) << c.name;
        EXPECT_EQ(JInt(o.replies[0], "playerId"), 20) << c.name << ": the answer names the player";
        if (c.result == 0) {
            // The answer writes its members in lower case, "pets" and "lev", while the record has
            // "Pets" and "Lev"; JSON member names are case-sensitive.
            EXPECT_EQ(JString(o.replies[0]["pets"][0], "name"), "Fox") << c.name;
            EXPECT_EQ(JInt(o.replies[0], "lev"), 4) << c.name;
        }
    }
}

// [SECTION] Two players on one world

class FriendsWorldTest : public GameServerTest {
protected:
    // Call it before the player signs in, as the tests below do. A failed ASSERT ends only this
    // helper and not the test.
    void EditRecord(int playerId, const std::function<void(Json::Value&)>& edit) {
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(playerId, &row));
        edit(row.record);
        ASSERT_TRUE(world_->store().SaveCharacterRecord(playerId, row.record));
    }
    // What playerId means depends on the command: the addressee of a chat line or proposal, the
    // member to remove, the player to ban, or, in an answer to a proposal, the one who made it.
    static Json::Value To(int cmd, int playerId) {
        Json::Value m = Cmd(cmd);
        m["playerId"] = playerId;
        return m;
    }
    // Ready to marry: a changed pet, gold and a ring.
    static void Marriageable(Json::Value& r) {
        r["Pets"] = Json::Value(Json::arrayValue);
        r["Pets"].append(Json::Value(Json::objectValue));
        r["Pets"][0]["petid"] = 100021;
        r["Gold"] = 100;
        r["ConsumeGold"] = 0;
        Json::Value ring(Json::objectValue);
        // The proposals below name this same item id, so the two have to be changed together.
        ring["itemid"] = 14004;
        ring["count"] = 1;
        r["Items"] = Json::Value(Json::arrayValue);
        r["Items"].append(ring);
    }
};

// One long scene on the same three connections, in which later steps rest on earlier ones: the
// removal needs the group, and the pet exchange needs the wedding. A message left unread by one
// step can be found by a later wait for the same command.
TEST_F(FriendsWorldTest, TwoPlayersChatBefriendGroupAndMarry) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert"), c = NewPlayer("Cora");
    EditRecord(a.playerId, &Marriageable);
    // Bert is only proposed to, so he is given just a pet. Its id, 5, differs from Anna's 100021,
    // which lets the exchange near the end show that the pets changed hands.
    EditRecord(b.playerId, [](Json::Value& r) {
        r["Pets"] = Json::Value(Json::arrayValue);
        r["Pets"].append(Json::Value(Json::objectValue));
        r["Pets"][0]["petid"] = 5;
    });
    GameTestClient ca, cb, cc;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    ASSERT_TRUE(SignIn(&cc, c, &answer));

    // A private line reaches both sides.
    Json::Value line = To(game::CLI_CHAT_PRIVATE, b.playerId);
    line["mess"] = "hello Bert";
    ca.Send(line);
    ASSERT_TRUE(cb.WaitFor(game::CLI_CHAT_PRIVATE, &answer));
    EXPECT_EQ(JString(answer, "mess"), "hello Bert");
    // The sender gets the line back as well, so a client can show it from the server's message.
    ASSERT_TRUE(ca.WaitFor(game::CLI_CHAT_PRIVATE, &answer));

    // Friends: listed once, kept in the store.
    ca.Send(To(game::CLI_ADD_FRIEND, b.playerId));
    ASSERT_TRUE(ca.WaitFor(game::CLI_ADD_FRIEND, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    EXPECT_EQ(JString(answer, "name"), "Bert");
    ca.Send(To(game::CLI_ADD_FRIEND, b.playerId));
    ASSERT_TRUE(ca.WaitFor(game::CLI_ADD_FRIEND, &answer));
    EXPECT_EQ(JInt(answer, "result"), fr::kAddExists);
    CharacterRow row;
    // Reads the store while Anna is still signed in, so the new friend must have been saved
    // without waiting for her to leave.
    ASSERT_TRUE(world_->store().FindCharacter(a.playerId, &row));
    ASSERT_EQ(row.record["FriendList"].size(), 1u) << "answered, so stored";
    EXPECT_EQ(JInt(row.record["FriendList"][0], "playerId"), b.playerId);

    // A group: Anna leads, Bert and Cora join; only the leader removes.
    Json::Value create = Cmd(game::CLI_CREATE_GROUP);
    create["junTuanLimit"] = 5;
    create["num"] = 3;
    ca.Send(create);
    ASSERT_TRUE(ca.WaitFor(game::CLI_CREATE_GROUP, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    // Each joiner waits for the reply before the next step, so both are members by the time the
    // removals are sent.
    for (GameTestClient* joiner : {&cb, &cc}) {
        Json::Value join = Cmd(game::CLI_JION_GROUP);
        join["groupPlayerId"] = a.playerId;
        joiner->Send(join);
        ASSERT_TRUE(joiner->WaitFor(game::CLI_JION_GROUP, &answer));
        EXPECT_EQ(JInt(answer, "groupPlayerId"), a.playerId);
    }
    cb.Send(To(game::CLI_GROUP_REMOVE_PLAYER, c.playerId));  // not the leader: nothing
    ca.Send(To(game::CLI_GROUP_REMOVE_PLAYER, c.playerId));
    std::vector<Json::Value> skipped;
    // A removal is announced as CLI_QUIT_GROUP with the id of the player who goes, both to that
    // player and to a member who stays.
    ASSERT_TRUE(cc.WaitFor(game::CLI_QUIT_GROUP, &answer));
    EXPECT_EQ(JInt(answer, "playerId"), c.playerId);
    ASSERT_TRUE(cb.WaitFor(game::CLI_QUIT_GROUP, &answer));
    EXPECT_EQ(JInt(answer, "playerId"), c.playerId) << "the first removal heard is the leader's";

    // Cora cannot answer a proposal made to Bert; Bert accepts it.
    Json::Value propose = To(game::CLI_HUNYIN_QIU, b.playerId);
    propose["itemId"] = 14004;
    ca.Send(propose);
    ASSERT_TRUE(ca.WaitFor(game::CLI_HUNYIN_QIU, &answer));
    EXPECT_EQ(JInt(answer, "result"), 0);
    // In the request playerId was the addressee; in the messages sent out it is the one who
    // proposes, on Anna's side as on Bert's.
    EXPECT_EQ(JInt(answer, "playerId"), a.playerId);
    ASSERT_TRUE(cb.WaitFor(game::CLI_HUNYIN_QIU, &answer));
    EXPECT_EQ(JInt(answer, "playerId"), a.playerId);
    EXPECT_EQ(JString(answer, "name"), "Anna");
    Json::Value accept = To(game::CLI_HUNYIN_YING, a.playerId);
    accept["state"] = 1;
    // Cora and Bert send the very same acceptance, so only the sender tells them apart. The names
    // checked below show whose counted: Anna's new state has to name Bert.
    cc.Send(accept);
    cb.Send(accept);
    ASSERT_TRUE(cb.WaitFor(game::CLI_HUNYIN_STATE, &answer));
    // Each partner's message carries the other's name in hunYin, so Bert reads Anna here and Anna
    // reads Bert below.
    EXPECT_EQ(JString(answer["hunYin"], "name"), "Anna");
    ASSERT_TRUE(ca.WaitFor(game::CLI_HUNYIN_STATE, &answer));
    EXPECT_EQ(JString(answer["hunYin"], "name"), "Bert");
    ASSERT_TRUE(cc.WaitFor(game::CLI_HUNYIN_STATE, &answer, &skipped));
    // The bystander gets the same command without hunYin, but with the names and the ring.
    // isMember only looks, while operator[] on a value that is not const would insert the member.
    EXPECT_FALSE(answer.isMember("hunYin")) << "another couple's wedding";
    EXPECT_EQ(JString(answer, "name1"), "Anna");
    EXPECT_EQ(JInt(answer, "itemId"), 14004);

    // The couple's pet exchange: Anna asks, Bert hears the request and accepts it.
    ca.Send(Cmd(game::CLI_FUQI_SWITCH_QUERY));
    ASSERT_TRUE(cb.WaitFor(game::CLI_FUQI_SWITCH_QUERY, &answer));
    EXPECT_EQ(JInt(answer, "playerId"), a.playerId);
    Json::Value yes = Cmd(game::CLI_FUQI_SWITCH_RELAY);
    yes["state"] = 1;
    // For a request with flag 1, say, this sends 2. The wrong answer goes first on the same
    // connection, ahead of the right one.
    yes["flag"] = JInt(answer, "flag") + 1;  // not the request's flag: ignored
    cb.Send(yes);
    // The flag is taken from the request still held in answer, so it has to be read before the
    // next wait overwrites it.
    yes["flag"] = JInt(answer, "flag");
    cb.Send(yes);
    ASSERT_TRUE(cb.WaitFor(game::CLI_FUQI_SWITCH_RELAY, &answer));
    // Both sides get the id of the player who answered. Bert's copy tells him the result and
    // Anna's the state he chose.
    EXPECT_EQ(JInt(answer, "playerId"), b.playerId);
    EXPECT_EQ(JInt(answer, "result"), 0);
    ASSERT_TRUE(ca.WaitFor(game::CLI_FUQI_SWITCH_RELAY, &answer));
    EXPECT_EQ(JInt(answer, "playerId"), b.playerId);
    EXPECT_EQ(JInt(answer, "state"), 1);
    ASSERT_TRUE(ca.WaitFor(game::CLI_RPG_UPDATE_PETS, &answer));
    EXPECT_EQ(JInt(answer["pets"][0], "petid"), 5) << "Bert's pet is Anna's now";

    // A report finds the numbered line once and names its writer.
    Json::Value hello = Cmd(game::CLI_CHAT_PUBLIC);
    hello["mess"] = "report me";
    ca.Send(hello);
    ASSERT_TRUE(cb.WaitFor(game::CLI_CHAT_PUBLIC, &answer));
    Json::Value report = Cmd(game::CLI_CHAT_JU_BAO);
    // The public line arrives with a number, which is how a report points to it. It is copied
    // before the loop, since the waits there write into answer.
    report["count"] = answer["count"];
    // The same report is sent twice: the first finds the line and returns 0 with the writer's
    // name, the second returns 1.
    for (int expected : {0, 1}) {
        cb.Send(report);
        ASSERT_TRUE(cb.WaitFor(game::CLI_CHAT_JU_BAO, &answer));
        EXPECT_EQ(JInt(answer, "result"), expected);
        if (expected == 0) {
            EXPECT_EQ(JString(answer, "name"), "Anna");
        }
    }

    // A ban from someone who is not an administrator reaches nobody.
    cc.Send(To(game::CLI_GM_KILL_PLAYER, a.playerId));
    Json::Value after = Cmd(game::CLI_CHAT_PUBLIC);
    after["mess"] = "after";
    cc.Send(after);
    // Cora's wait for the wedding used the same list; it is emptied so that the check below
    // concerns only what Anna's wait passed over.
    skipped.clear();
    ASSERT_TRUE(ca.WaitFor(game::CLI_CHAT_PUBLIC, &answer, &skipped));
    for (const Json::Value& m : skipped) EXPECT_NE(JInt(m, "cmd"), game::CLI_GM_KILL_PLAYER);
}

TEST_F(FriendsWorldTest, OnlyAnAdministratorBansAndEveryoneHearsIt) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    // Administrator rights come from this member of the stored record, so it is set before Anna
    // signs in.
    EditRecord(a.playerId, [](Json::Value& r) { r["Admin"] = 1; });
    GameTestClient ca, cb;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    // Bert's own try first: refused, nothing goes out, his record keeps no ban.
    cb.Send(To(game::CLI_GM_KILL_PLAYER, a.playerId));
    ca.Send(To(game::CLI_GM_KILL_PLAYER, b.playerId));
    // The banned player is told as well, and his connection stays open: he goes on sending and
    // receiving below. Waiting on both sides also makes sure that the ban is in force before he
    // speaks.
    for (GameTestClient* client : {&ca, &cb}) {
        ASSERT_TRUE(client->WaitFor(game::CLI_GM_KILL_PLAYER, &answer));
        EXPECT_EQ(JInt(answer, "playerId"), b.playerId) << "only the administrator's ban";
        EXPECT_GT(JInt(answer, "time"), 0);
    }
    // The banned player's lines go nowhere now.
    Json::Value line = Cmd(game::CLI_CHAT_PUBLIC);
    line["mess"] = "banned";
    cb.Send(line);
    line["mess"] = "free";
    ca.Send(line);
    // A ban stops Bert's own lines but not his hearing. Had his line gone out, he could have read
    // "banned" here.
    ASSERT_TRUE(cb.WaitFor(game::CLI_CHAT_PUBLIC, &answer));
    EXPECT_EQ(JString(answer, "mess"), "free");
}

TEST_F(FriendsWorldTest, AcceptingTheProposalOfAPlayerWhoLeftIsHeardAsOffline) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    EditRecord(a.playerId, &Marriageable);
    Json::Value answer;
    GameTestClient cb;
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    {
        GameTestClient ca;
        ASSERT_TRUE(SignIn(&ca, a, &answer));
        Json::Value propose = To(game::CLI_HUNYIN_QIU, b.playerId);
        propose["itemId"] = 14004;
        ca.Send(propose);
        // Anna may leave only once Bert has the proposal; closing her connection earlier could
        // mean that it was never made.
        ASSERT_TRUE(cb.WaitFor(game::CLI_HUNYIN_QIU, &answer));
    }  // Anna's connection closes
    // Until the world has seen her leave, her profile can still be viewed.
    bool gone = false;
    // Asks for her profile until the result is 1, which is the answer for an offline player. Each
    // round waits for its reply, so no sleep is needed, and the limit of 100 keeps the test from
    // hanging. Accepting before the server has noticed her leaving could still find her online.
    for (int i = 0; i < 100 && !gone; ++i) {
        cb.Send(To(game::CLI_VIEW_PLAYER, a.playerId));
        ASSERT_TRUE(cb.WaitFor(game::CLI_VIEW_PLAYER, &answer));
        gone = JInt(answer, "result") == 1;
    }
    ASSERT_TRUE(gone);
    Json::Value accept = To(game::CLI_HUNYIN_YING, a.playerId);
    accept["state"] = 1;
    cb.Send(accept);
    std::vector<Json::Value> skipped;
    // The failure comes back under the proposal's command. The proposal itself was read above, so
    // the next such message has to be this answer.
    ASSERT_TRUE(cb.WaitFor(game::CLI_HUNYIN_QIU, &answer, &skipped));
    // No change of marriage state may reach Bert before the failure, or he would have been wed to
    // a player who is gone.
    for (const Json::Value& m : skipped) EXPECT_NE(JInt(m, "cmd"), game::CLI_HUNYIN_STATE);
    EXPECT_EQ(JInt(answer, "result"), 2);
    // Here playerId is Bert's own, the one who accepted, whereas in the proposal it was Anna's.
    EXPECT_EQ(JInt(answer, "playerId"), b.playerId);
}

}  // namespace
}  // namespace vesk::world::testing
