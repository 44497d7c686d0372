// The battles of several groups a side on their own: the challenge between groups and
// its refusals, a group against a group fought to its end with every member's turn in
// the round's order, a group against the bands of a boss, a player leaving, and turns
// the clock plays.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_sides_battle.h"
#include "world/game/sides_handlers.h"

namespace vesk::world::game {
namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

// In this table a PkParty reads as player id, id of the group's leader and free to fight. {4, 3,
// true} is player 4 in the group led by 3, a leader carries their own id twice, and 0 in the
// second place means no group. The last row fixes the order of the checks: with both sides busy, a
// challenger who does not lead still hears kGroupPkGroupsOnly, so group standing is judged before
// anyone's freedom.
TEST(GroupPkAnswer, OnlyALeaderChallengesAnotherGroupWhoseMemberIsFree) {
    static const struct {
        const char* name;
        PkParty challenger;
        PkParty target;
        GroupPkResult answer;
    } kCases[] = {
        {"a leader at another group's member", {1, 1, true}, {4, 3, true}, kGroupPkOk},
        {"a leader at another leader", {1, 1, true}, {3, 3, true}, kGroupPkOk},
        {"a member who does not lead", {2, 1, true}, {3, 3, true}, kGroupPkGroupsOnly},
        {"a lone player at a group", {1, 0, true}, {3, 3, true}, kGroupPkGroupsOnly},
        {"a leader at a lone player", {1, 1, true}, {3, 0, true}, kGroupPkGroupsOnly},
        {"a leader at their own member", {1, 1, true}, {2, 1, true}, kGroupPkGroupsOnly},
        {"a leader not free to fight", {1, 1, false}, {3, 3, true}, kGroupPkFail},
        {"the one challenged busy or elsewhere", {1, 1, true}, {3, 3, false}, kGroupPkBusy},
        {"a member who does not lead, busy", {2, 1, false}, {3, 3, false}, kGroupPkGroupsOnly},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(GroupPkAnswer(c.challenger, c.target), c.answer) << c.name;
}

// A player's record with a legion of `pets` pets of `hp` life striking for `attack`.
struct Player {
    std::string name;
    Json::Value record;
    // Lent to the battle by pointer, like the record, so a Player must outlive the fights that use
    // it.
    CHand hand;
};

class SidesBattleTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test reads data_ half loaded.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(data_.Load(std::string(VESK_SOURCE_DIR) + "/res", &error)) << error;
    }

    // The new player's seat is their place in players_, so the order of the Add calls decides who
    // sits on which side. With hp 0 the pets come in already fallen.
    void Add(const std::string& name, int hp, int attack, int pets = 1) {
        Player p;
        p.name = name;
        for (int i = 0; i < pets; ++i) {
            Json::Value pet(Json::objectValue);
            pet["petid"] = data_.FirstPetId();
            pet["name"] = name + "'s fox " + std::to_string(i + 1);
            pet["hp"] = hp;
            pet["maxHp"] = hp;  // on top of the species' own
            pet["minGongJi"] = attack;
            pet["maxGongJi"] = attack;
            p.record["Pets"].append(pet);
            // junTuan lists places in Pets, not pet ids: two pets give [0,1].
            p.record["Maps"]["junTuan"].append(i);
        }
        // Dealing draws from the generator the battle uses too, so adding or reordering players
        // changes the later rolls of that test.
        p.hand.Deal(&rng_);
        players_.push_back(std::move(p));
    }

    // Seat i gets player id 100 + i and pointers into players_. Call this only after the last Add:
    // a later push_back may move the players and leave the pointers dangling.
    CSidesBattle::Fighters Fighters() {
        CSidesBattle::Fighters f;
        for (size_t i = 0; i < players_.size(); ++i) {
            Player& p = players_[i];
            f.push_back({static_cast<int>(100 + i), p.name, static_cast<int>(i % 2), &p.record,
                         &p.hand, false});
        }
        return f;
    }

    // The weakest and the strongest monster of the first adventure map.
    std::vector<int> MonsterKinds() {
        // Ids go in spot by spot with repeats kept, so the front is the first monster listed on
        // the map and the back is the last.
        std::vector<int> kinds;
        const MapLayout* map = data_.Map(1, 0);
        for (const MapSpot& spot : map->spots) {
            for (int id : spot.monsters) kinds.push_back(id);
        }
        return kinds;
    }

    // cardPos is an array of places in the hand, while targetPos is a single place in the legion
    // struck.
    static Json::Value Attack(int card, int target) {
        Json::Value m(Json::objectValue);
        m["cmd"] = CLI_RPG_ATTACK;
        m["cardPos"].append(card);
        m["targetPos"] = target;
        return m;
    }

    // Keeps the order of sending and copies each message, so a result outlives out.clear(). The
    // receiver is dropped, and a message addressed to kAll counts once.
    static std::vector<Json::Value> Of(const CSidesBattle::Outbox& out, int cmd) {
        std::vector<Json::Value> found;
        for (const auto& n : out) {
            if (JInt(n.message, "cmd") == cmd) found.push_back(n.message);
        }
        return found;
    }

    // Plays every player's turn with the first card at place 0 until the battle ends.
    void PlayOut(CSidesBattle& battle, CSidesBattle::Fighters& fighters,
                 CSidesBattle::Outbox* out) {
        // A battle not over must be waiting for a player after every call, which also holds
        // against monsters: their turns have to be played inside Start and PlayerAttack. The cap
        // of 2000 turns makes an endless fight a failure instead of a hang.
        for (int turns = 0; !battle.Over(); ++turns) {
            ASSERT_LT(turns, 2000) << "the battle never ended";
            ASSERT_GE(battle.readySeat(), 0) << "no one's turn in a battle not over";
            ASSERT_TRUE(battle.PlayerAttack(fighters, battle.readySeat(), Attack(0, 0), 1000, out));
        }
    }

    CGameData data_;
    // The fixed seed, fresh for each test, makes hands and blows repeat from run to run.
    std::mt19937 rng_{5};
    std::vector<Player> players_;
};

// side0Seats counts how many seats, from the first, stand on side 0. With three players, 3 leaves
// side 1 empty and 4 asks for more than there are. Against monsters side 0 belongs to the bands,
// so even 1 is refused.
TEST_F(SidesBattleTest, NoBattleStartsWithAnEmptySideOrALegionAllFallen) {
    static const struct {
        const char* name;
        bool monsters;
        int side0Seats;
        // Leaves Bren, in seat 1, with a single pet at 0 life; the other two legions stay fit.
        bool fallen;
    } kCases[] = {
        {"nobody on side 0", false, 0, false},
        {"nobody on side 1", false, 3, false},
        {"more seats on side 0 than players", false, 4, false},
        {"a legion all fallen", false, 1, true},
        {"a player on the monsters' side", true, 1, false},
        {"a group with a legion fallen against monsters", true, 0, true},
    };
    for (const auto& c : kCases) {
        // The fixture lasts for the whole test, so each case has to drop the players of the one
        // before.
        players_.clear();
        Add("Asha", 100, 10);
        Add("Bren", c.fallen ? 0 : 100, 10);
        Add("Cato", 100, 10);
        CSidesBattle::Fighters fighters = Fighters();
        // The band list is spelled out as a vector because make_unique cannot deduce a type from a
        // bare braced list.
        std::unique_ptr<CSidesBattle> battle =
            c.monsters ? std::make_unique<CSidesBattle>(
                             data_, std::vector<std::vector<int>>{MonsterKinds()}, 0, &rng_)
                       : std::make_unique<CSidesBattle>(data_, &rng_);
        CSidesBattle::Outbox out;
        // A refused Start has to leave no trace: nothing in the outbox and no seat waiting for a
        // move.
        EXPECT_FALSE(battle->Start(fighters, c.side0Seats, 0, &out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_EQ(battle->readySeat(), -1) << c.name;
    }
    // One fit player on the players' side leaves the empty band as the only ground for refusal.
    players_.clear();
    Add("Asha", 100, 10);
    CSidesBattle::Fighters fighters = Fighters();
    CSidesBattle bandless(data_, {{}}, 0, &rng_);
    CSidesBattle::Outbox out;
    EXPECT_FALSE(bandless.Start(fighters, 0, 0, &out)) << "a band without monsters";
}

TEST_F(SidesBattleTest, EachSeatHearsTheStartFromItsOwnSideAndTheRoundGoesThroughEveryMember) {
    // Asha and Bren are challenged by Cato and Dara; nobody falls in the first round.
    Add("Asha", 1000, 20, 2);
    Add("Bren", 1000, 20);
    Add("Cato", 1000, 20);
    Add("Dara", 1000, 20, 2);
    CSidesBattle::Fighters fighters = Fighters();
    CSidesBattle battle(data_, &rng_);
    CSidesBattle::Outbox out;
    // The 2 puts seats 0 and 1 on side 0 and seats 2 and 3 on side 1; a group's place counts from
    // 0 again on each side.
    ASSERT_TRUE(battle.Start(fighters, 2, 0, &out));
    // Four starts, one line-up and at least the first call to play.
    ASSERT_GE(out.size(), 6u);
    static const struct {
        int side, group, formation;
    } kSeats[] = {{0, 0, CSidesBattle::kSquare},
                  {0, 1, CSidesBattle::kSquare},
                  {1, 0, CSidesBattle::kWedge},
                  {1, 1, CSidesBattle::kWedge}};
    // The first four messages are private, one for each seat in seat order, because vsPos, objPos
    // and the formations depend on who is listening.
    for (int seat = 0; seat < 4; ++seat) {
        const Json::Value& start = out[seat].message;
        EXPECT_EQ(out[seat].to, seat);
        EXPECT_EQ(JInt(start, "cmd"), CLI_RPG_MPVMP) << seat;
        EXPECT_EQ(JInt(start, "vsPos"), kSeats[seat].side) << seat;
        EXPECT_EQ(JInt(start, "objPos"), kSeats[seat].group) << seat;
        EXPECT_EQ(JInt(start, "zhenXing0"), kSeats[seat].formation) << "their own first, " << seat;
        // Works only while kSquare and kWedge are 0 and 1, so that 1 minus one of them gives the
        // other.
        EXPECT_EQ(JInt(start, "zhenXing1"), 1 - kSeats[seat].formation) << seat;
        const Json::Value& mine =
            JAt(JMember(start, kSeats[seat].side ? "objs1" : "objs0"), kSeats[seat].group);
        EXPECT_EQ(JString(mine, "name"), players_[seat].name) << seat;
        EXPECT_EQ(JInt(mine, "playerId"), 100 + seat) << seat;
        EXPECT_EQ(JMember(mine, "member").size(), players_[seat].record["Pets"].size()) << seat;
        EXPECT_EQ(JString(JAt(JMember(mine, "member"), 0), "name"),
                  players_[seat].name + "'s fox 1");
    }
    const Json::Value& lineup = out[4].message;
    EXPECT_EQ(JInt(lineup, "cmd"), CLI_RPG_ZHANDOU_BEGIN);
    // The line-up reads the same for everybody, so one entry addressed to kAll serves all four
    // seats.
    EXPECT_EQ(out[4].to, CSidesBattle::kAll);
    EXPECT_EQ(NetE::JCompact(JMember(lineup, "objsPos0")), "[0,1]");
    EXPECT_EQ(NetE::JCompact(JMember(lineup, "objsPos1")), "[0,1]");

    // The round: Cato, Dara's two pets, then Asha's two and Bren, then Cato again; each
    // blow at the first group of the other side, each hand to the one who played.
    static const struct {
        int seat, side, group, member;
    } kRound[] = {{2, 1, 0, 0}, {3, 1, 1, 0}, {3, 1, 1, 1}, {0, 0, 0, 0},
                  {0, 0, 0, 1}, {1, 0, 1, 0}, {2, 1, 0, 0}};
    // Six pets make a round of six turns; the seventh row shows that the order wraps back to Cato.
    for (const auto& t : kRound) {
        // The call to play was left in the outbox by Start or by the blow before, so it has to be
        // copied out before the outbox is cleared below.
        const Json::Value ready = Of(out, CLI_RPG_ATTACK_REDAY).back();
        EXPECT_EQ(JInt(ready, "pos"), PackPos(t.side, t.group, t.member)) << "seat " << t.seat;
        EXPECT_EQ(JString(ready, "name"), players_[t.seat].name);
        ASSERT_EQ(battle.readySeat(), t.seat);
        // The next seat round the table, 0 after 3, is a real player but not the one awaited. The
        // refusal must change nothing, since the right seat plays the same turn just after.
        EXPECT_FALSE(battle.PlayerAttack(fighters, (t.seat + 1) % 4, Attack(0, 0), 10, &out))
            << "out of turn";
        out.clear();
        ASSERT_TRUE(battle.PlayerAttack(fighters, t.seat, Attack(0, 0), 10, &out));
        const std::vector<Json::Value> blows = Of(out, CLI_RPG_ATTACK);
        // One accepted request is one pet's blow. Dara and Asha, with two pets each, have to send
        // a request for each pet.
        ASSERT_EQ(blows.size(), 1u);
        EXPECT_EQ(JInt(blows[0], "sourceVSPos"), t.side);
        EXPECT_EQ(JInt(blows[0], "sourceObjsPos"), t.group);
        EXPECT_EQ(JInt(blows[0], "sourceMemberPos"), t.member);
        EXPECT_EQ(JInt(blows[0], "targetVSPos"), 1 - t.side);
        // Nobody falls in this round, so the first group standing stays at place 0.
        EXPECT_EQ(JInt(blows[0], "targetObjsPos"), 0);
        for (const auto& n : out) {
            // A hand is private: only the seat that just played may be sent its new cards.
            if (JInt(n.message, "cmd") == CLI_RPG_UPDATE_CARDS) {
                EXPECT_EQ(n.to, t.seat);
            }
        }
    }
}

TEST_F(SidesBattleTest, RefusesBlowsThatAreNotValidMoves) {
    Add("Asha", 1000, 20, 2);
    Add("Cato", 1000, 20);
    CSidesBattle::Fighters fighters = Fighters();
    CSidesBattle battle(data_, &rng_);
    CSidesBattle::Outbox out;
    ASSERT_TRUE(battle.Start(fighters, 1, 0, &out));
    ASSERT_EQ(battle.readySeat(), 1);
    // Each request differs from a valid one in a single field, so a refusal can only come from
    // that field.
    Json::Value noCards = Attack(0, 0);
    noCards["cardPos"] = Json::Value(Json::arrayValue);
    Json::Value textTarget = Attack(0, 0);
    textTarget["targetPos"] = "0";
    // Two players fill seats 0 and 1, so 2 is the first seat beyond them. Likewise kSize is the
    // first place past the hand, and 2 the first past Asha's two pets.
    const struct {
        const char* name;
        int seat;
        Json::Value request;
    } kCases[] = {
        {"the other side's player", 0, Attack(0, 0)},
        {"a seat that is not there", 2, Attack(0, 0)},
        {"a negative seat", -1, Attack(0, 0)},
        {"no card", 1, noCards},
        {"a card beyond the hand", 1, Attack(CHand::kSize, 0)},
        {"a place beyond the legion", 1, Attack(0, 2)},
        {"a negative place", 1, Attack(0, -1)},
        {"a place given as text", 1, textTarget},
    };
    // A snapshot of the side being struck, to show that a refused blow costs no life.
    const std::string asha = NetE::JCompact(players_[0].record);
    for (const auto& c : kCases) {
        out.clear();
        EXPECT_FALSE(battle.PlayerAttack(fighters, c.seat, c.request, 10, &out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_EQ(battle.readySeat(), 1) << c.name;
        EXPECT_EQ(NetE::JCompact(players_[0].record), asha) << c.name;
    }
    // A blow at a fallen pet goes to the one still standing.
    players_[0].record["Pets"][0]["hp"] = 0;
    out.clear();
    // The battle reads life from the record it was lent, so the change made in players_ counts at
    // once and the blow aimed at place 0 lands on place 1.
    ASSERT_TRUE(battle.PlayerAttack(fighters, 1, Attack(0, 0), 10, &out));
    EXPECT_EQ(JInt(Of(out, CLI_RPG_ATTACK)[0], "targetMemberPos"), 1);
}

// Asha and Bren hold side 0 with weak legions, while Cato and Dara on side 1 have far more life
// and attack, so the winner does not hang on the rolls.
TEST_F(SidesBattleTest, AGroupAgainstAGroupIsFoughtUntilOneSideHasNobodyStanding) {
    // The challengers strike hard; the side challenged falls group by group.
    Add("Asha", 120, 5);
    Add("Bren", 120, 5, 2);
    Add("Cato", 2000, 60);
    Add("Dara", 2000, 60);
    CSidesBattle::Fighters fighters = Fighters();
    CSidesBattle battle(data_, &rng_);
    CSidesBattle::Outbox out;
    ASSERT_TRUE(battle.Start(fighters, 2, 0, &out));
    PlayOut(battle, fighters, &out);
    ASSERT_TRUE(battle.Over());
    EXPECT_EQ(battle.winner(), 1);
    EXPECT_EQ(battle.readySeat(), -1);
    EXPECT_TRUE(battle.Fell(0));
    EXPECT_TRUE(battle.Fell(1));
    EXPECT_FALSE(battle.Fell(2));

    // Walk the messages as a client hears them: no turn and no blow for a group that is
    // out, every blow at the first group of the other side still standing, and after
    // each group out the groups still standing.
    std::set<std::pair<int, int>> out_;
    std::vector<int> fellOrder;
    // True from the moment a group is out until the next line-up is heard; no turn may be called
    // in between.
    bool lineupDue = false;
    for (const auto& n : out) {
        const Json::Value& m = n.message;
        const int cmd = JInt(m, "cmd");
        if (cmd == CLI_RPG_ZHANDOU_SIWANG) {
            const std::pair<int, int> g{JInt(m, "vsPos"), JInt(m, "objsPos")};
            EXPECT_TRUE(out_.insert(g).second) << "a group out twice";
            fellOrder.push_back(g.second);
            // The walk starts after the battle is over, so the count decides. After the first
            // group out the size is 1 and a line-up is due; after the second it is 2, side 0 is
            // gone and none is needed.
            lineupDue = !battle.Over() || out_.size() < 2;
        } else if (cmd == CLI_RPG_ZHANDOU_BEGIN) {
            lineupDue = false;
            for (const Json::Value& p : JMember(m, "objsPos0"))
                EXPECT_EQ(out_.count({0, JInt(p)}), 0u) << "a group out listed standing";
        } else if (cmd == CLI_RPG_ATTACK_REDAY) {
            const int pos = JInt(m, "pos");
            // The low byte of pos is the side and the next byte the group: low bits 0x0100 mean
            // side 0, group 1.
            EXPECT_EQ(out_.count({pos & 0xFF, (pos >> 8) & 0xFF}), 0u) << "a turn for a group out";
            EXPECT_FALSE(lineupDue) << "a turn before the groups standing were told";
        } else if (cmd == CLI_RPG_ATTACK) {
            const int side = JInt(m, "targetVSPos");
            int first = 0;
            while (out_.count({side, first})) ++first;
            // With (0, 0) out, the search stops at 1, so blows at side 0 must then name group 1.
            // Groups keep their places when others fall.
            EXPECT_EQ(JInt(m, "targetObjsPos"), first);
        }
    }
    EXPECT_EQ(fellOrder, (std::vector<int>{0, 1})) << "the first group standing falls first";
    // The life lost is written back to the player's own record, and a fallen pet ends at exactly 0
    // however hard the last blow was.
    EXPECT_EQ(JInt(players_[1].record["Pets"][1], "hp"), 0);
}

TEST_F(SidesBattleTest, AGroupAgainstTheBandsOfABossSharesWhatTheyLeave) {
    const std::vector<int> kinds = MonsterKinds();
    ASSERT_GE(kinds.size(), 2u);
    // Taken from the far end of the list so that it can differ from kinds[0], which fills the
    // other bands.
    const int boss = kinds.back();
    Add("Asha", 5000, 400);
    Add("Bren", 5000, 400);
    Add("Cato", 100, 1);
    CSidesBattle::Fighters fighters = Fighters();
    // Three bands of one, two and one monsters; the id after them tells the battle which monster
    // is the boss.
    CSidesBattle battle(data_, {{boss}, {kinds[0], kinds[0]}, {kinds[0]}}, boss, &rng_);
    CSidesBattle::Outbox out;
    // With 0 seats on side 0 all the players stand on side 1, and seat and group place are the
    // same number.
    ASSERT_TRUE(battle.Start(fighters, 0, 0, &out));
    const Json::Value& start = out[0].message;
    EXPECT_EQ(JInt(start, "cmd"), CLI_RPG_MPVME);
    EXPECT_EQ(JMember(start, "objs0").size(), 3u);
    EXPECT_EQ(JMember(start, "objs1").size(), 3u);
    EXPECT_EQ(JString(JAt(JMember(start, "objs0"), 0), "name"),
              JString(data_.Monster(boss), "name"))
        << "a band is known by its leader";
    EXPECT_EQ(JInt(JAt(JMember(JAt(JMember(start, "objs0"), 0), "member"), 0), "boss"), 1);
    EXPECT_EQ(JInt(JAt(JMember(JAt(JMember(start, "objs0"), 1), "member"), 0), "boss"), 0);
    for (int seat = 0; seat < 3; ++seat) EXPECT_EQ(JInt(out[seat].message, "objPos"), seat);

    // This has to come after Start, which refuses a player whose legion has already fallen.
    players_[2].record["Pets"][0]["hp"] = 0;  // Cato's legion falls before the end
    PlayOut(battle, fighters, &out);
    ASSERT_EQ(battle.winner(), 1);
    // Each band struck on its own: a monster's turn, then its blow at a player's pet.
    int monsterBlows = 0;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        const Json::Value& m = out[i].message;
        // A low byte of 0 in pos marks side 0, the monsters; players' turns are skipped.
        if (JInt(m, "cmd") != CLI_RPG_ATTACK_REDAY || (JInt(m, "pos") & 0xFF) != 0) continue;
        const Json::Value& blow = out[i + 1].message;
        // Monsters wait for nobody, so the blow has to be the very next message after the call.
        ASSERT_EQ(JInt(blow, "cmd"), CLI_RPG_ATTACK);
        EXPECT_EQ(JInt(blow, "sourceVSPos"), 0);
        EXPECT_EQ(JInt(blow, "sourceObjsPos"), (JInt(m, "pos") >> 8) & 0xFF);
        EXPECT_EQ(JInt(blow, "targetVSPos"), 1);
        EXPECT_EQ(JString(m, "name"), "");
        ++monsterBlows;
    }
    // Makes sure the loop above really met monsters' turns and did not pass by finding none.
    EXPECT_GT(monsterBlows, 0);
    ASSERT_TRUE(battle.Fell(2));
    int gold = 0;
    // The boss's gold counts three times. If the boss held 10 and each of the other three 5, the
    // sum would be 30 + 15 = 45, and each of the two standing would get 23, since the half is
    // rounded up.
    for (int id : {boss, kinds[0], kinds[0], kinds[0]})
        gold += JInt(data_.Monster(id), "gold") * (id == boss ? 3 : 1);
    for (int seat = 0; seat < 2; ++seat) {
        const BattleOutcome& share = battle.ShareFor(seat);
        EXPECT_TRUE(share.win) << seat;
        EXPECT_EQ(share.gold, (gold + 1) / 2) << "shared by the two standing, " << seat;
        // Gold is divided but the kills are not: each winner's list names all four monsters, 1 + 2
        // + 1.
        EXPECT_EQ(share.killed.size(), 4u) << seat;
        EXPECT_GE(share.items.size(), JMember(data_.Monster(boss), "drop").empty() ? 0u : 1u)
            << "a boss always leaves a drop";
    }
    // Cato's side won, yet a share depends on the player's own legion still standing at the end.
    EXPECT_FALSE(battle.ShareFor(2).win) << "the one who fell has no share";
    EXPECT_EQ(battle.ShareFor(2).gold, 0);
}

TEST_F(SidesBattleTest, APlayerWhoLeavesIsOutAndTheLastOfASideLeavingEndsIt) {
    Add("Asha", 1000, 5);
    Add("Cato", 1000, 5);
    Add("Dara", 1000, 5);
    CSidesBattle::Fighters fighters = Fighters();
    CSidesBattle battle(data_, &rng_);
    CSidesBattle::Outbox out;
    ASSERT_TRUE(battle.Start(fighters, 1, 0, &out));
    ASSERT_EQ(battle.readySeat(), 1);
    // Cato leaves on their own turn: out, the groups standing told, Dara's turn.
    out.clear();
    // The copy blanks only Cato's entry and still points at the others' records, so Leave has to
    // work without the record and hand of the one who goes.
    CSidesBattle::Fighters lent = fighters;
    lent[1] = CSidesBattle::Fighter();
    battle.Leave(lent, 1, 20, &out);
    // The order matters to a client: the group out, then the groups still standing, then the next
    // turn.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(JInt(out[0].message, "cmd"), CLI_RPG_ZHANDOU_SIWANG);
    EXPECT_EQ(JInt(out[0].message, "vsPos"), 1);
    EXPECT_EQ(JInt(out[0].message, "objsPos"), 0);
    // Dara keeps place 1 after place 0 is empty; groups are not renumbered.
    EXPECT_EQ(NetE::JCompact(JMember(out[1].message, "objsPos1")), "[1]");
    EXPECT_EQ(JInt(out[2].message, "pos"), PackPos(1, 1, 0));
    EXPECT_EQ(battle.readySeat(), 2);
    EXPECT_FALSE(battle.PlayerAttack(lent, 1, Attack(0, 0), 30, &out)) << "gone";
    // Asha, the whole of side 0, leaves: side 1 has won.
    out.clear();
    lent[0] = CSidesBattle::Fighter();
    // It is Dara's turn, not Asha's, so leaving out of turn must end the battle as well.
    battle.Leave(lent, 0, 40, &out);
    EXPECT_TRUE(battle.Over());
    EXPECT_EQ(battle.winner(), 1);
    EXPECT_TRUE(Of(out, CLI_RPG_ATTACK_REDAY).empty());
    out.clear();
    battle.Leave(lent, 2, 50, &out);
    EXPECT_TRUE(out.empty()) << "nothing more once over";
}

// The steps run in order on one battle, each starting from the state the last one left. The clock
// begins at 1000, the time given to Start.
TEST_F(SidesBattleTest, TheClockPlaysATurnLetPassAndTheAutomaticPlayersTurnSooner) {
    Add("Asha", 1000, 5);
    Add("Cato", 1000, 5);
    CSidesBattle::Fighters fighters = Fighters();
    fighters[0].autoPlay = true;
    CSidesBattle battle(data_, &rng_);
    CSidesBattle::Outbox out;
    ASSERT_TRUE(battle.Start(fighters, 1, 1000, &out));
    ASSERT_EQ(battle.readySeat(), 1);
    static const struct {
        const char* name;
        uint32_t at;
        int readyAfter;
    } kSteps[] = {
        {"Cato's turn just begun", 1000 + CSidesBattle::kTurnMs - 1, 1},
        {"Cato's turn run out", 1000 + CSidesBattle::kTurnMs, 0},
        {"Asha plays automatically, not yet", 1000 + CSidesBattle::kTurnMs + 1, 0},
        {"Asha plays automatically", 1000 + CSidesBattle::kTurnMs + CSidesBattle::kAutoDelayMs, 1},
    };
    for (const auto& step : kSteps) {
        out.clear();
        battle.Tick(fighters, step.at, &out);
        EXPECT_EQ(battle.readySeat(), step.readyAfter) << step.name;
        // A tick either does nothing and sends nothing, or plays exactly one blow.
        EXPECT_EQ(Of(out, CLI_RPG_ATTACK).size(), out.empty() ? 0u : 1u) << step.name;
    }
}

}  // namespace
}  // namespace vesk::world::game
