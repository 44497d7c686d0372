// The automatic-play strategy panel: the typed numbers' checks, choices cycling, and
// the whole strategy sent once on closing when something changed.
#include <gtest/gtest.h>

#include "data/format.h"
#include "map/ai_setup_ui.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;

// Works the strategy panel with the slides and typed text a player would use, then compares the
// stored value, the spoken text and the messages the host recorded. The constructor seeds a known
// strategy in the player's SheJiao record before a panel exists. The panel changes that record
// while it is still open, so results are read back through Strategy(). Popping the panel is the
// moment of sending, so a test that wants nothing sent has to clear m_bChanged before the pop.
class AiSetupTest : public MapTest {
protected:
    AiSetupTest() {
        host.player.SheJiao["aiCeLve"] = ParseJson(
            R"({"useSkill": 2, "autoResumeHp": 123456789, "hpResumeRate": 50, "resumeObj": 0,
                "attackObj": 12345, "useCardMode": 123, "cardSort": 1})");
    }
    // The records are cleared after the push, so whatever the panel says on opening stays out of
    // later comparisons.
    CAiSetupUI* Open() {
        CAiSetupUI* panel = game.Push(new CAiSetupUI());
        game.ClearRecords();
        return panel;
    }
    const Json::Value& Strategy() { return host.player.SheJiao["aiCeLve"]; }
    // Reads from the panel on top of the stack, so a strategy panel must be open; Top() is null
    // for another kind of panel.
    const Json::Value& Item(int i) { return Top()->m_jItems[i]; }
    CAiSetupUI* Top() { return dynamic_cast<CAiSetupUI*>(game.Top()); }
};

// The rate takes both ends of 0 to 100. A life order may repeat a digit, as 99999 does, while
// 12345678 is refused.
TEST_F(AiSetupTest, TypedNumbersPassTheirChecks) {
    static const struct {
        const char* name;
        int item;
        const char* member;
        const char* text;
        bool accepted;
        int stored;
    } kCases[] = {
        {"life order nine down to one", 1, "autoResumeHp", "987654321", true, 987654321},
        {"life order five nines", 1, "autoResumeHp", "99999", true, 99999},
        {"life order one to eight", 1, "autoResumeHp", "12345678", false, 0},
        {"life rate 0", 2, "hpResumeRate", "0", true, 0},
        {"life rate 100", 2, "hpResumeRate", "100", true, 100},
        {"life rate 101", 2, "hpResumeRate", "101", false, 0},
        {"life rate -1", 2, "hpResumeRate", "-1", false, 0},
        {"attack order", 4, "attackObj", "54321", true, 54321},
        {"attack order off by one", 4, "attackObj", "5432", false, 0},
        {"card order", 5, "useCardMode", "321", true, 321},
    };
    for (const auto& c : kCases) {
        CAiSetupUI* panel = Open();
        // A copy, because the record is not reset between rows: the refused 12345678 must leave
        // the 99999 stored by the row before it.
        const Json::Value before = Strategy()[c.member];
        panel->OnOneSlide(c.item);
        game.ClearRecords();
        panel->OnOneRightSlide();
        EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("inputNum")}) << c.name;
        EXPECT_TRUE(GM->IsOpenInput()) << c.name;
        panel->OnEndFromInput(c.text);
        if (c.accepted) {
            EXPECT_EQ(Strategy()[c.member].asInt(), c.stored) << c.name;
            // For a typed row "cmd" is a single format string that takes the number; for a choice
            // row it is an array of texts.
            EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{vesk::Format(
                                             NetE::JString(Item(c.item), "cmd"), c.stored)})
                << c.name;
        } else {
            EXPECT_EQ(Strategy()[c.member], before) << c.name;
            EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{MessText("inputMessFail")})
                << c.name;
        }
        EXPECT_EQ(panel->m_bChanged, c.accepted) << c.name;
        panel->m_bChanged = false;  // nothing is sent for these
        GM->PopUI();
    }
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(AiSetupTest, AChoiceCyclesBackToItsFirstText) {
    CAiSetupUI* panel = game.Push(new CAiSetupUI());
    // Pushed without Open() because the opening speech is itself checked: the seeded useSkill of 2
    // picks the third text.
    EXPECT_EQ(game.LastSpoken(), NetE::JString(Item(0)["cmd"][2]));
    game.ClearRecords();
    panel->OnOneRightSlide();
    EXPECT_EQ(Strategy()["useSkill"].asInt(), 0);
    EXPECT_EQ(game.TakeSpoken(), std::vector<std::string>{NetE::JString(Item(0)["cmd"][0])});
    EXPECT_EQ(game.Sounds().back(), "sound/onclick.ogg");
}

// The expected values fit wrapping into 0 to 2 first and stepping afterwards: 7 and -5 both wrap
// to 1, then step to 2. Stepping first would overflow at the largest int.
TEST_F(AiSetupTest, AChoiceFromAValueOutsideItsTextsLandsOnAText) {
    static const struct {
        const char* name;
        int value;
        int next;
    } kCases[] = {
        {"last text", 2, 0},
        {"past the texts", 7, 2},
        {"negative", -5, 2},
        {"end of the int range", 2147483647, 2},
        {"start of the int range", -2147483647 - 1, 2},
    };
    for (const auto& c : kCases) {
        host.player.SheJiao["aiCeLve"]["useSkill"] = c.value;
        CAiSetupUI* panel = Open();
        panel->OnOneRightSlide();
        // The default of -1 is no text's index, so a missing member cannot pass for the choice 0.
        EXPECT_EQ(NetE::JInt(Strategy(), "useSkill", -1), c.next) << c.name;
        EXPECT_EQ(game.LastSpoken(), NetE::JString(Item(0)["cmd"][c.next])) << c.name;
        GM->PopUI();
    }
}

TEST_F(AiSetupTest, ClosingSendsTheWholeStrategyOnceAndOnlyAfterAChange) {
    Open();
    GM->PopUI();
    EXPECT_TRUE(host.sent.empty());
    CAiSetupUI* panel = Open();
    // Two rows are changed in one visit, cardSort from 1 to 2 and resumeObj from 0 to 1, yet a
    // single message may result.
    panel->OnOneSlide(6);
    panel->OnOneRightSlide();
    panel->OnOneSlide(3);
    panel->OnOneRightSlide();
    GM->PopUI();
    ASSERT_EQ(host.SentCmds(), std::vector<int>{mc::CLI_AI_CE_LVE});
    EXPECT_EQ(host.sent[0]["aiCeLve"], Strategy());
    EXPECT_EQ(Strategy()["cardSort"].asInt(), 2);
    EXPECT_EQ(Strategy()["resumeObj"].asInt(), 1);
}

}  // namespace
}  // namespace vesk_test
