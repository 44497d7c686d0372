// The world's answers to the inventory, the equipment and the pets, called directly on
// a record with the game's tables: what each request changes, what it refuses and the
// fields and updates it answers with.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/json_safe.h"
#include "proto/command_table.h"
#include "world/game/game_data.h"
#include "world/game/items_handlers.h"
#include "world/game/routes.h"

namespace vesk_test {
namespace {

namespace game = vesk::world::game;
using NetE::JInt;
using NetE::JMember;

// A fixed time handed to the handlers, so that deadlines can be compared to the second, for
// example kNow + 1800 for an evolution.
constexpr int64_t kNow = 1'700'000'000;

// EXPECT is used because ASSERT returns without a value and works only in void functions. Bad JSON
// therefore marks the test as failed but still returns v.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(text, &v)) << text;
    return v;
}

// The handlers work straight on the record, without server or connection. A test calls Run, reads
// the result from the outcome's replies and then looks at the record to see what was changed in
// place.
class ItemsWorldTest : public ::testing::Test {
protected:
    // The tables are loaded once for the whole suite into a static member, while googletest builds
    // a new fixture, and so a fresh record, for each test.
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(data_.Load(std::string(VESK_SOURCE_DIR) + "/res", &error)) << error;
    }
    ItemsWorldTest() {
        // Each pet has its part: 100001 at index 0 is the active one, wounded and tired; 100005
        // has its weapon slot open; 100002 does not. junTuan [0, 2, 1] puts pet 2 in legion slot 1
        // and pet 1 in slot 2.
        record = Parse(R"({"Gold": 1000, "ConsumeGold": 0, "KROCoin": 100, "ConsumeKROCoin": 0,
            "SheJiao": {"shiMenId": 3},
            "Items": [{"itemid": 40101, "count": 1, "lingLi": 12}, {"itemid": 41101, "count": 2},
                      {"itemid": 30000, "count": 3}, {"itemid": 13010, "count": 1}],
            "Pets": [{"petid": 100001, "hp": 50, "tiLi": 10},
                     {"petid": 100005, "wuQiOpen": 1},
                     {"petid": 100002}],
            "Maps": {"junTuan": [0, 2, 1]}})");
    }
    // Runs `cmd` with the fields of `fields` and answers the outcome.
    game::Outcome Run(int cmd, const std::string& fields, int64_t now = kNow) {
        // Callers write just the fields that matter; the command number is added here and also
        // passed separately to the handler.
        Json::Value msg = Parse(fields);
        msg["cmd"] = cmd;
        // The sender carries the record by reference, so changes made by one Run are seen by the
        // next. Cases within a test therefore build on each other.
        game::Sender sender{record, name_, 7, now, rng_, &data_};
        return game::HandleItemsCommand(cmd, msg, sender);
    }
    // The answer of `cmd` among the outcome's replies (null when there is none).
    static Json::Value Answer(const game::Outcome& o, int cmd) {
        for (const Json::Value& r : o.replies) {
            if (JInt(r, "cmd") == cmd) return r;
        }
        // Reading a result from a null value gives the fallback of JInt, which would look like
        // success if it were 0. Tests that expect 0 therefore pass -1 as the fallback, so a
        // missing answer fails them.
        return Json::Value();
    }
    // Keeps the order of the replies, for tests where it matters which message the client handles
    // first.
    static std::vector<int> Cmds(const game::Outcome& o) {
        std::vector<int> cmds;
        for (const Json::Value& r : o.replies) cmds.push_back(JInt(r, "cmd"));
        return cmds;
    }

    static game::CGameData data_;
    Json::Value record;
    std::string name_ = "Tester";
    // A fixed seed makes the random draws repeat from run to run. Where the drawn amount does not
    // matter, the tests ask for at least 1 instead of an exact value.
    std::mt19937 rng_{1};
};

game::CGameData ItemsWorldTest::data_;

TEST_F(ItemsWorldTest, EveryRouteIsAGameCommandClaimedOnce) {
    // One family is handed over, so a command that some other family claims as well would not show
    // up here.
    std::vector<game::RouteFamily> families = {{"items and pets", game::ItemsFamilyRoutes()}};
    EXPECT_TRUE(game::RouteFaults(families).empty());
    for (const game::Route& r : game::ItemsFamilyRoutes()) EXPECT_NE(r.pure, nullptr) << r.cmd;
}

// [SECTION] Equipment

TEST_F(ItemsWorldTest, EquipmentGoesOnWhereItFitsAndComesOffWhole) {
    // The order counts, as the cases share one record. The refusals come first and must leave it
    // untouched. The second try with the sword fails because the first one put it on and used up
    // the single piece held. junTuanPos is a pet's index here: 2 means pet 2, which has no open
    // weapon slot, and 1 means pet 1, which has.
    static const struct {
        const char* name;
        const char* fields;
        int result;
    } kCases[] = {
        {"a pet outside the legion", R"({"mode": 1, "type": 0, "junTuanPos": 5, "itemid": 40101})",
         1},
        {"slot 0 takes no legion weapon",
         R"({"mode": 1, "type": 0, "junTuanPos": 0, "itemid": 41101})", 1},
        {"not held", R"({"mode": 1, "type": 1, "junTuanPos": 0, "itemid": 42101})", 1},
        {"a drop item in the weapon range",
         R"({"mode": 1, "type": 0, "junTuanPos": 0, "itemid": 40001})", 1},
        {"the tool beyond slot 0", R"({"mode": 1, "type": 4, "junTuanPos": 2, "itemid": 48001})",
         1},
        {"a closed slot (pet 2 in legion slot 1)",
         R"({"mode": 1, "type": 0, "junTuanPos": 2, "itemid": 41101})", 1},
        {"nothing worn to take off", R"({"mode": 0, "type": 2, "junTuanPos": 0})", 1},
        {"on the leading pet", R"({"mode": 1, "type": 0, "junTuanPos": 0, "itemid": 40101})", 0},
        {"the same slot again", R"({"mode": 1, "type": 0, "junTuanPos": 0, "itemid": 40101})", 1},
        {"an open slot of a legion pet",
         R"({"mode": 1, "type": 0, "junTuanPos": 1, "itemid": 41101})", 0},
    };
    for (const auto& c : kCases) {
        // A full copy is kept so that a refusal can be shown to change nothing in the record, not
        // just in the fields the request names.
        const Json::Value before = record;
        game::Outcome o = Run(vesk::cmd::CLI_RPG_INSTALL_EQUIP, c.fields);
        const Json::Value a = Answer(o, vesk::cmd::CLI_RPG_INSTALL_EQUIP);
        EXPECT_EQ(JInt(a, "result", -1), c.result) << c.name;
        EXPECT_EQ(JInt(a, "mode"), JInt(Parse(c.fields), "mode")) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(record, before) << c.name << ": nothing changes";
            // The outcome must agree with the record: dirty stays false for a refusal and is set
            // once something has changed.
            EXPECT_FALSE(o.dirty) << c.name;
        } else {
            EXPECT_TRUE(o.dirty) << c.name;
            // The records come before the answer, which rebuilds the panel from them.
            EXPECT_EQ(Cmds(o), (std::vector<int>{vesk::cmd::CLI_RPG_UPDATE_PETS,
                                                 vesk::cmd::CLI_PLAYER_UPDATE,
                                                 vesk::cmd::CLI_RPG_INSTALL_EQUIP}))
                << c.name;
        }
    }
    EXPECT_EQ(JInt(record["Pets"][0]["wuQi"], "itemid"), 40101);
    // The spirit moves with the sword from the inventory entry to the pet; losing it would make
    // the weapon impossible to take off.
    EXPECT_EQ(JInt(record["Pets"][0]["wuQi"], "lingLi"), 12);
    EXPECT_EQ(JInt(record["Pets"][1]["wuQi"], "itemid"), 41101);
    // An entry that falls to zero is removed, so the spears move up to index 0. One of the two was
    // put on, which leaves a count of 1.
    EXPECT_EQ(JInt(record["Items"][0], "itemid"), 41101) << "the sword left the inventory";
    EXPECT_EQ(JInt(record["Items"][0], "count"), 1);

    // Below full spirit a weapon stays on; at full spirit it comes back to the inventory.
    record["Pets"][0]["wuQi"]["lingLi"] = 11;
    game::Outcome o =
        Run(vesk::cmd::CLI_RPG_INSTALL_EQUIP, R"({"mode": 0, "type": 0, "junTuanPos": 0})");
    // Result 2 is kept for missing spirit and sets it apart from the general refusal 1.
    EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_RPG_INSTALL_EQUIP), "result"), 2);
    record["Pets"][0]["wuQi"]["lingLi"] = 12;
    o = Run(vesk::cmd::CLI_RPG_INSTALL_EQUIP, R"({"mode": 0, "type": 0, "junTuanPos": 0})");
    EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_RPG_INSTALL_EQUIP), "result", -1), 0);
    // An emptied slot reads as item id 0.
    EXPECT_EQ(JInt(record["Pets"][0]["wuQi"], "itemid"), 0);
    // Held as a value because Answer returns a temporary that is gone after this statement.
    const Json::Value items = JMember(Answer(o, vesk::cmd::CLI_PLAYER_UPDATE), "items");
    bool back = false;
    for (const Json::Value& e : items) back = back || JInt(e, "itemid") == 40101;
    EXPECT_TRUE(back);
}

TEST_F(ItemsWorldTest, TheSectRestoresSpiritForGoldAndOnlyInOwnSect) {
    // The weapons lack 10 and 5 of their 12 spirit, so restoring both takes 15 points. At one gold
    // a point, 14 gold is refused and 15 is enough. They belong to pets 0 and 2, which shows that
    // one request covers more than the active pet.
    record["Pets"][0]["wuQi"] = Parse(R"({"itemid": 40101, "lingLi": 2})");
    record["Pets"][2]["wuQi"] = Parse(R"({"itemid": 41101, "lingLi": 7})");
    static const struct {
        const char* name;
        const char* fields;
        int gold;
        int result;
    } kCases[] = {
        {"another sect", R"({"shiMenId": 4, "type": 0})", 1000, 1},
        {"nothing worn of that kind", R"({"shiMenId": 3, "type": 1})", 1000, 2},
        {"too little gold for 15 points", R"({"shiMenId": 3, "type": 0})", 14, 3},
        {"restored", R"({"shiMenId": 3, "type": 0})", 15, 0},
        {"nothing left to restore", R"({"shiMenId": 3, "type": 0})", 15, 2},
    };
    for (const auto& c : kCases) {
        // Gold at hand is Gold less ConsumeGold. Adding what was spent so far gives the case
        // exactly its amount: in the last case Gold is 30, of which 15 is already spent.
        record["Gold"] = c.gold + JInt(record, "ConsumeGold");
        game::Outcome o = Run(vesk::cmd::CLI_RPG_RESUME_EQUIP, c.fields);
        EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_RPG_RESUME_EQUIP), "result", -1), c.result)
            << c.name;
    }
    EXPECT_EQ(JInt(record["Pets"][0]["wuQi"], "lingLi"), 12);
    EXPECT_EQ(JInt(record["Pets"][2]["wuQi"], "lingLi"), 12);
    // The total is still 15 after the last request, so finding nothing to restore costs nothing.
    EXPECT_EQ(JInt(record, "ConsumeGold"), 15);
}

TEST_F(ItemsWorldTest, ARecipeTakesItsIngredientsAndFiveGold) {
    // The last two cases belong together: the accepted one uses up the potions, and the same
    // request then fails although there is plenty of gold. Each refusal answers with result 1,
    // whatever the reason.
    static const struct {
        const char* name;
        int gold;
        int product;
        int result;
    } kCases[] = {
        {"unknown recipe", 100, 30001, 1},
        {"missing an ore", 100, 40101, 1},
        {"4 gold", 4, 30002, 1},
        {"5 gold", 5, 30002, 0},
        {"the potions are used up", 100, 30002, 1},
    };
    for (const auto& c : kCases) {
        record["Gold"] = c.gold + JInt(record, "ConsumeGold");
        game::Outcome o =
            Run(vesk::cmd::CLI_PEI_FANG, "{\"itemid\": " + std::to_string(c.product) + "}");
        EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_PEI_FANG), "result", -1), c.result) << c.name;
    }
    // Starting from 0 lets an entry that was removed count the same as one left with a count of 0.
    int made = 0, small = 0;
    for (const Json::Value& e : record["Items"]) {
        if (JInt(e, "itemid") == 30002) made = JInt(e, "count");
        if (JInt(e, "itemid") == 30000) small = JInt(e, "count");
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(JInt(record, "ConsumeGold"), 5);
}

// [SECTION] Pets

TEST_F(ItemsWorldTest, HealingStopsAtTheLobbysLimits) {
    // Life 280 is refused although the pet's maximum is 300, and stamina 55 although it could rise
    // to 100: the lobby has limits of its own below the pet's maximum. Life 120 is refused because
    // it is already full.
    static const struct {
        const char* name;
        int cmd;
        const char* field;
        int value;
        int result;
        int after;
    } kCases[] = {
        {"life 280", vesk::cmd::CLI_PET_RESUME_HP, "hp", 280, 1, 280},
        {"life at its maximum", vesk::cmd::CLI_PET_RESUME_HP, "hp", 120, 1, 120},
        {"life 50", vesk::cmd::CLI_PET_RESUME_HP, "hp", 50, 0, 120},
        {"stamina 55", vesk::cmd::CLI_PET_RESUME_TILI, "tiLi", 55, 1, 55},
        {"stamina 10", vesk::cmd::CLI_PET_RESUME_TILI, "tiLi", 10, 0, 100},
    };
    for (const auto& c : kCases) {
        // The case with 280 needs a maximum above it, or it would be refused for being full
        // instead. With maxHp at 0 the pet's maximum comes out as 120, the value life 50 is
        // restored to.
        record["Pets"][0]["maxHp"] = c.value == 280 ? 300 : 0;
        record["Pets"][0][c.field] = c.value;
        game::Outcome o = Run(c.cmd, "{}");
        const Json::Value a = Answer(o, c.cmd);
        EXPECT_EQ(JInt(a, "result", -1), c.result) << c.name;
        EXPECT_EQ(JInt(record["Pets"][0], c.field), c.after) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(JInt(a, c.field), c.after) << c.name;
            // This is the reverse of the equipment request, where the updated records go out
            // before the answer.
            EXPECT_EQ(JInt(o.replies.front(), "cmd"), c.cmd)
                << c.name << ": the answer comes first";
        }
    }
}

TEST_F(ItemsWorldTest, ASaleChecksTheSpeciesAtThePlaceAndKeepsTheLegion) {
    // Place and species must agree, so that a request made from an outdated list cannot sell the
    // wrong pet. Index 3 is the first one past the three pets.
    static const struct {
        const char* name;
        const char* fields;
        int result;
    } kCases[] = {
        {"the active pet", R"({"pos": 0, "petid": 100001})", 1},
        {"another species at the place", R"({"pos": 1, "petid": 100002})", 1},
        {"past the end", R"({"pos": 3, "petid": 100002})", 1},
        {"the pet at the place", R"({"pos": 1, "petid": 100005})", 0},
    };
    for (const auto& c : kCases) {
        game::Outcome o = Run(vesk::cmd::CLI_SELL_PET, c.fields);
        const Json::Value a = Answer(o, vesk::cmd::CLI_SELL_PET);
        EXPECT_EQ(JInt(a, "result", -1), c.result) << c.name;
        EXPECT_EQ(JInt(a, "pos"), JInt(Parse(c.fields), "pos")) << c.name;
    }
    ASSERT_EQ(record["Pets"].size(), 2u);
    EXPECT_EQ(JInt(record["Pets"][1], "petid"), 100002);
    // Selling index 1 turns [0, 2, 1] into [0, 1]: the entry of the sold pet goes, and the 2
    // becomes 1 because 100002 moved down one place.
    EXPECT_EQ(record["Maps"]["junTuan"], Parse("[0, 1]"));
    EXPECT_GT(JInt(record, "Gold"), 1000);
    // An equipped pet is not sold.
    record["Pets"][1]["zuoJia"] = Parse(R"({"itemid": 45101})");
    game::Outcome o = Run(vesk::cmd::CLI_SELL_PET, R"({"pos": 1, "petid": 100002})");
    EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_SELL_PET), "result"), 1);
    // Selling the last reserve pet leaves no hole.
    record["Pets"][1].removeMember("zuoJia");
    o = Run(vesk::cmd::CLI_SELL_PET, R"({"pos": 1, "petid": 100002})");
    EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_SELL_PET), "result", -1), 0);
    EXPECT_EQ(record["Pets"].size(), 1u);
    EXPECT_EQ(record["Maps"]["junTuan"], Parse("[0]"));
}

TEST_F(ItemsWorldTest, AHatchIsFreeOnlyOnceItsTimeHasRunOut) {
    // The prices fit one krocoin for each hour begun: 1799 seconds cost 1 and 5400 seconds cost 2.
    // Result 1 refuses a free collection before the time is up, and result 2 means that too few
    // krocoins are held.
    static const struct {
        const char* name;
        int64_t left;
        int useKROCoin;
        int krocoin;
        int result;
        int paid;
    } kCases[] = {
        {"1799 s left, free", 1799, 0, 100, 1, 0},
        {"1799 s left, 1 krocoin", 1799, 1, 100, 0, 1},
        {"5400 s left, 2 krocoin", 5400, 1, 100, 0, 2},
        {"5400 s left, 1 krocoin held", 5400, 1, 1, 2, 0},
        {"run out", 0, 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        record["KROCoin"] = c.krocoin;
        record["ConsumeKROCoin"] = 0;
        // A new hatch is set up for each case, because a successful one removes it from the
        // record.
        record["Maps"]["fuHua"] = Parse(R"({"name": "Fluffy", "petid": 100003})");
        record["Maps"]["fuHua"]["time"] = static_cast<Json::UInt>(kNow + c.left);
        // Hatched pets stay in the record for the later cases, so the number is compared with the
        // one just before the request.
        const Json::ArrayIndex pets = record["Pets"].size();
        game::Outcome o =
            Run(vesk::cmd::CLI_PET_FUHUA, "{\"useKROCoin\": " + std::to_string(c.useKROCoin) + "}");
        const Json::Value a = Answer(o, vesk::cmd::CLI_PET_FUHUA);
        EXPECT_EQ(JInt(a, "result", -1), c.result) << c.name;
        EXPECT_EQ(JInt(record, "ConsumeKROCoin"), c.paid) << c.name;
        EXPECT_EQ(record["Pets"].size(), pets + (c.result == 0 ? 1 : 0)) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(NetE::JString(a, "name"), "Fluffy") << c.name;
            // The entry has to go, since its presence is what blocks the next hatch.
            EXPECT_FALSE(record["Maps"].isMember("fuHua")) << c.name;
        }
    }
}

TEST_F(ItemsWorldTest, ASpeciesChangeStaysInTheFamilyAndCostsTwoHundredGold) {
    // The default species is replaced by 100011 so that 100012 is a valid target in the same
    // family.
    record["Pets"][0]["petid"] = 100011;
    static const struct {
        const char* name;
        int target;
        int gold;
        int result;
    } kCases[] = {
        {"outside the family", 100005, 1000, 1},
        {"the same species", 100011, 1000, 1},
        {"199 gold", 100012, 199, 1},
        {"200 gold", 100012, 200, 0},
    };
    for (const auto& c : kCases) {
        record["Gold"] = c.gold;
        record["ConsumeGold"] = 0;
        game::Outcome o =
            Run(vesk::cmd::CLI_PET_CHANGE, "{\"petid\": " + std::to_string(c.target) + "}");
        const Json::Value a = Answer(o, vesk::cmd::CLI_PET_CHANGE);
        EXPECT_EQ(JInt(a, "result", -1), c.result) << c.name;
        if (c.result == 0) {
            // The answer carries the changed pet itself, already with its new species.
            EXPECT_EQ(JInt(JMember(a, "pet"), "petid"), c.target) << c.name;
        }
    }
    EXPECT_EQ(JInt(record, "ConsumeGold"), 200);
}

TEST_F(ItemsWorldTest, AMergeMovesOneBonusAndRefusesASecondOfTheSameKind) {
    // The appended pets get indexes 3 and 4 and stand in no legion slot, while 100005 and 100002
    // do. The merges thus use up one pet from inside the legion and one from outside it.
    record["Pets"].append(Parse(R"({"petid": 100003})"));
    record["Pets"].append(Parse(R"({"petid": 100004})"));
    // The ids select the bonus. Ids 3 and 1 both count as attack, so after the first the second is
    // refused with 2, while id 6 adds defence to the same pet. Id 13 is outside the range.
    static const struct {
        const char* name;
        const char* fields;
        int result;
    } kCases[] = {
        {"the active pet is no reserve",
         R"({"firstPetId": 100001, "secondPetId": 100002, "id": 3})", 1},
        {"a pet with itself", R"({"firstPetId": 100002, "secondPetId": 100002, "id": 3})", 1},
        {"kind 13", R"({"firstPetId": 100005, "secondPetId": 100002, "id": 13})", 1},
        {"attack onto 100005", R"({"firstPetId": 100005, "secondPetId": 100002, "id": 3})", 0},
        {"attack again", R"({"firstPetId": 100005, "secondPetId": 100003, "id": 1})", 2},
        {"defence instead", R"({"firstPetId": 100005, "secondPetId": 100003, "id": 6})", 0},
    };
    for (const auto& c : kCases) {
        game::Outcome o = Run(vesk::cmd::CLI_PET_HE_TI, c.fields);
        EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_PET_HE_TI), "result", -1), c.result) << c.name;
    }
    // Two pets went into 100005; the legion follows the pets that are left.
    ASSERT_EQ(record["Pets"].size(), 3u);
    const Json::Value& heTi = record["Pets"][1]["heTi"];
    EXPECT_GE(JInt(heTi, "minGongJi"), 1);
    EXPECT_GE(JInt(heTi, "fangYu"), 1);
    EXPECT_EQ(JInt(record["Pets"][2], "petid"), 100004);
    // Taking out index 2 removes the 2 from [0, 2, 1] and leaves [0, 1]. The second merge takes
    // out 100003, which was in no slot, so nothing more changes.
    EXPECT_EQ(record["Maps"]["junTuan"], Parse("[0, 1]"));
    // Splitting the attack bonus costs 1200 gold and leaves the defence.
    record["Gold"] = 1200;
    game::Outcome o = Run(vesk::cmd::CLI_PET_FEN_TI, R"({"petid": 100005, "id": 3})");
    // Splitting numbers its kinds differently from merging: id 3 gave attack there but asks for
    // the life bonus here, which this pet does not have. Attack is id 1.
    EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_PET_FEN_TI), "result"), 2) << "no life bonus";
    o = Run(vesk::cmd::CLI_PET_FEN_TI, R"({"petid": 100005, "id": 1})");
    EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_PET_FEN_TI), "result", -1), 0);
    // The bonus reads as 0 after the split, and the defence from the other merge must survive it.
    EXPECT_EQ(JInt(record["Pets"][1]["heTi"], "minGongJi"), 0);
    EXPECT_GE(JInt(record["Pets"][1]["heTi"], "fangYu"), 1);
}

TEST_F(ItemsWorldTest, FinishingAnEvolutionCostsAGoldAMinuteTruncatedTowardZero) {
    // The cases fit a price of left / 60 + 1 in integer division. 30 seconds give 0 + 1, 150 give
    // 2 + 1, and 60 seconds past give -1 + 1, which is free. At 30 seconds past, the division
    // truncates to 0, so one gold is still due; rounding down would make it free.
    static const struct {
        const char* name;
        int64_t left;
        int gold;
        int result;
    } kCases[] = {
        {"none running", 0, 100, 1},       {"30 s left, no gold", 30, 0, 1},
        {"30 s past, 1 gold", -30, 1, 0},  {"60 s past, no gold", -60, 0, 0},
        {"150 s left, 3 gold", 150, 3, 0},
    };
    for (const auto& c : kCases) {
        record["Gold"] = c.gold;
        record["ConsumeGold"] = 0;
        // updateType is what marks an evolution as running. It is removed first, and of the five
        // cases just the first leaves it out.
        record["Pets"][0].removeMember("updateType");
        if (c.left != 0 || c.result == 0) {
            record["Pets"][0]["updateType"] = 2;
            record["Pets"][0]["updateTime"] = static_cast<Json::Int64>(kNow + c.left);
        }
        game::Outcome o = Run(vesk::cmd::CLI_PET_ACTIVE_JINSHENG, "{}");
        const Json::Value a = Answer(o, vesk::cmd::CLI_PET_ACTIVE_JINSHENG);
        EXPECT_EQ(JInt(a, "result", -1), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(JInt(a, "gold"), JInt(record, "ConsumeGold")) << c.name;
            // The answer gives both the price and the gold left after paying it, so the client
            // need not work out either.
            EXPECT_EQ(JInt(a, "value"), c.gold - JInt(record, "ConsumeGold")) << c.name;
            EXPECT_FALSE(record["Pets"][0].isMember("updateType")) << c.name;
        }
    }
}

TEST_F(ItemsWorldTest, SlotsOpenForTheirPriceAndTheSectHatchTakesAnEgg) {
    record["Gold"] = 20000;
    record["Items"] = Parse(R"([{"itemid": 30223, "count": 1}, {"itemid": 12125, "count": 6}])");
    // The order matters again: the last case repeats an accepted request and is refused, although
    // the price of 359 krocoins is there once more. With 358 the same request fails for want of a
    // single krocoin.
    static const struct {
        const char* name;
        const char* fields;
        int krocoin;
        int result;
    } kCases[] = {
        {"the active pet", R"({"petid": 100001, "id": 1})", 0, 1},
        {"armour runes missing", R"({"petid": 100005, "id": 2})", 0, 1},
        {"the weapon slot", R"({"petid": 100002, "id": 1})", 0, 0},
        {"358 krocoin", R"({"petid": 100005, "id": 5})", 358, 1},
        {"359 krocoin", R"({"petid": 100005, "id": 5})", 359, 0},
        {"all open now", R"({"petid": 100005, "id": 5})", 359, 1},
    };
    for (const auto& c : kCases) {
        record["KROCoin"] = c.krocoin;
        record["ConsumeKROCoin"] = 0;
        game::Outcome o = Run(vesk::cmd::CLI_PET_JHZP, c.fields);
        EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_PET_JHZP), "result", -1), c.result) << c.name;
    }
    EXPECT_EQ(JInt(record["Pets"][2], "wuQiOpen"), 1);
    EXPECT_EQ(JInt(record["Pets"][1], "peiShiOpen"), 1);
    // This is the total over all six cases, so none of the refused ones may have taken gold.
    EXPECT_EQ(JInt(record, "ConsumeGold"), 10000);
    EXPECT_EQ(game::items::HeldCount(record, 12125), 0);

    // Collecting with nothing hatching is refused and leaves the map record as it was,
    // so that a hatch can still start.
    game::Outcome none = Run(vesk::cmd::CLI_PET_FUHUA, R"({"useKROCoin": 0})");
    EXPECT_EQ(JInt(Answer(none, vesk::cmd::CLI_PET_FUHUA), "result"), 1);
    // With JsonCpp, reading a missing member through the non-const operator[] adds it as null. A
    // handler that looked that way would leave an empty fuHua behind, and this check would catch
    // it.
    EXPECT_FALSE(record["Maps"].isMember("fuHua"));
    static const struct {
        const char* name;
        bool egg;
        int result;
    } kHatch[] = {{"no egg", false, 3}, {"an egg", true, 0}, {"one at a time", true, 2}};
    for (const auto& c : kHatch) {
        // The third case gets an egg of its own, so its refusal with 2 comes from the hatch
        // already running and not from a missing egg, which would be 3.
        if (c.egg) game::items::GiveItem(record, Parse(R"({"itemid": 30211, "count": 1})"));
        game::Outcome o = Run(vesk::cmd::CLI_RPG_SHIMEM_YUSHOUCHAO_BUY,
                              R"({"firstPetId": 100005, "secondPetId": 100002, "shiMenId": 41})");
        const Json::Value a = Answer(o, vesk::cmd::CLI_RPG_SHIMEM_YUSHOUCHAO_BUY);
        EXPECT_EQ(JInt(a, "result", -1), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_FALSE(NetE::JString(a, "name").empty()) << c.name;
        }
    }
    // A sect hatch takes 7200 seconds. The end is stored as an absolute time, not as a remaining
    // duration, and is read back as unsigned.
    EXPECT_EQ(NetE::JUInt(record["Maps"]["fuHua"], "time"), static_cast<uint32_t>(kNow + 7200));
}

TEST_F(ItemsWorldTest, TheTreatmentRestoresByKindForGold) {
    // The record carries over from case to case. Life costs 20, so 19 is refused and hp stays at
    // 50. When both are asked for, life is already at 120 from the case before, and the request
    // still succeeds and raises stamina from 10 to 100. Kind 3 is outside the range.
    static const struct {
        const char* name;
        int kind;
        int gold;
        int result;
        int hp, tiLi;
    } kCases[] = {
        {"kind 3", 3, 100, 1, 50, 10},
        {"life, too little gold", 0, 19, 2, 50, 10},
        {"life", 0, 20, 0, 120, 10},
        {"both", 2, 60, 0, 120, 100},
    };
    for (const auto& c : kCases) {
        record["Gold"] = c.gold;
        record["ConsumeGold"] = 0;
        game::Outcome o = Run(vesk::cmd::CLI_RPG_MUYU_PET,
                              "{\"petid\": 100001, \"type\": " + std::to_string(c.kind) + "}");
        EXPECT_EQ(JInt(Answer(o, vesk::cmd::CLI_RPG_MUYU_PET), "result", -1), c.result) << c.name;
        EXPECT_EQ(JInt(record["Pets"][0], "hp"), c.hp) << c.name;
        EXPECT_EQ(JInt(record["Pets"][0], "tiLi"), c.tiLi) << c.name;
    }
}

TEST_F(ItemsWorldTest, EvolutionSlotsAndCardsAreCheckedAndPaidFor) {
    // A single piece of 30100 is held, enough for one evolution, so the count at the end shows
    // whether it was taken.
    record["Items"] = Parse(R"([{"itemid": 30100, "count": 1}])");
    record["Maps"]["junTuanNum"] = 1;
    static const struct {
        const char* name;
        int cmd;
        const char* fields;
        int result;
    } kCases[] = {
        {"the ability row without one", vesk::cmd::CLI_PET_JINSHENG, R"({"type": 2})", 1},
        {"row 31", vesk::cmd::CLI_PET_JINSHENG, R"({"type": 31})", 1},
        {"row 3", vesk::cmd::CLI_PET_JINSHENG, R"({"type": 3})", 0},
        {"another while it runs", vesk::cmd::CLI_PET_JINSHENG, R"({"type": 1})", 1},
        {"a third legion slot before the second", vesk::cmd::CLI_UPDATE_JUNCAO, R"({"num": 3})", 1},
        {"the second legion slot", vesk::cmd::CLI_UPDATE_JUNCAO, R"({"num": 2})", 0},
        {"a fourth card after two", vesk::cmd::CLI_UPDATE_PET_CARDS, R"({"num": 4})", 1},
        {"a third card", vesk::cmd::CLI_UPDATE_PET_CARDS, R"({"num": 3})", 0},
        {"a class change into a family with no species", vesk::cmd::CLI_PET_ZHUAN_ZHI,
         R"({"petid": 100021, "buyType": 0})", 1},
    };
    for (const auto& c : kCases) {
        game::Outcome o = Run(c.cmd, c.fields);
        EXPECT_EQ(JInt(Answer(o, c.cmd), "result", -1), c.result) << c.name;
    }
    EXPECT_EQ(JInt(record["Pets"][0], "updateType"), 3);
    EXPECT_EQ(JInt(record["Pets"][0], "updateTime"), kNow + 1800);
    EXPECT_EQ(JInt(record["Maps"], "junTuanNum"), 2);
    // cardNum counts the cards beyond the first two, so owning a third card is stored as 1.
    EXPECT_EQ(JInt(record["Pets"][0], "cardNum"), 1);
    // The three accepted requests add up to 201 gold, and the six refused ones add nothing.
    EXPECT_EQ(JInt(record, "ConsumeGold"), 1 + 100 + 100);
    EXPECT_EQ(game::items::HeldCount(record, 30100), 0);
}

}  // namespace
}  // namespace vesk_test
