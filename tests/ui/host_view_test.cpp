// What the hosts read of the open panel and the tap given without a place: it acts on
// the focused item, whichever way the focus got there.
#include "app/host_view.h"

#include <gtest/gtest.h>

#include "tests/support/headless_game.h"

namespace vesk_test {
namespace {

HeadlessGame::Options Menus() {
    HeadlessGame::Options o;
    o.files = {
        {"fivecmd.json", HeadlessGame::MenuJson({"Zero", "One", "Two", "Three", "Four"})},
        {"statecmd.json", R"([{"cmd": ["Music off", "Music on"]}, {"cmd": "Done"}])"},
    };
    return o;
}

class HostViewTest : public ::testing::Test {
protected:
    HostViewTest() : game(Menus()) {}
    // The five-item menu, each item noting its index in `ran`.
    CStaticUI* PushFive() {
        CStaticUI* p = game.PushMenu("fivecmd.json", 50);
        for (int i = 0; i < 5; ++i) p->OnItem(i, [this, i] { ran.push_back(i); });
        game.ClearRecords();
        return p;
    }
    // A tap as the hosts give one without a place: aimed, then at the centre.
    void TapAtFocus() {
        vesk::AimTapAtFocus();
        game.Tap();
    }
    HeadlessGame game;
    std::vector<int> ran;
};

TEST_F(HostViewTest, ATapWithoutAPlaceActsOnTheItemHeardLast) {
    static const struct {
        const char* name;
        std::vector<engine::KeyCode> keys;
        int expected;
    } kCases[] = {
        {"no key: the first item", {}, 0},
        {"two downs", {engine::kKeyDownArrow, engine::kKeyDownArrow}, 2},
        {"End", {engine::kKeyEnd}, 4},
        {"End then up", {engine::kKeyEnd, engine::kKeyUpArrow}, 3},
        {"End then Home", {engine::kKeyEnd, engine::kKeyKpHome}, 0},
    };
    for (const auto& c : kCases) {
        PushFive();
        ran.clear();
        for (engine::KeyCode k : c.keys) game.Key(k);
        TapAtFocus();
        EXPECT_EQ(ran, (std::vector<int>{c.expected})) << c.name;
        // A second tap stays on the same item.
        TapAtFocus();
        EXPECT_EQ(ran, (std::vector<int>{c.expected, c.expected})) << c.name;
        GM->PopUI();
    }
}

TEST_F(HostViewTest, AFingerWalkStillDecidesAndATapAtAPlaceIsLeftAsItIs) {
    PushFive();
    game.Drag(-360);  // the finger walks to item 2
    TapAtFocus();
    EXPECT_EQ(ran, (std::vector<int>{2}));
    // Keys move the focus; a tap at a place is not aimed, so the finger's item acts.
    game.Key(engine::kKeyKpHome);
    game.Tap();
    EXPECT_EQ(ran, (std::vector<int>{2, 2}));
}

TEST_F(HostViewTest, TheViewHoldsTheItemsAndTheFocus) {
    engine::PanelView view;
    view.lastSentence = "kept";
    EXPECT_FALSE(vesk::ReadTopPanel(view)) << "no panel is open yet";
    game.PushMenu("statecmd.json", 50);
    game.Key(engine::kKeyDownArrow);
    ASSERT_TRUE(vesk::ReadTopPanel(view));
    EXPECT_EQ(view.items, (std::vector<std::string>{"Music off", "Done"}));
    EXPECT_EQ(view.focus, 1);
    EXPECT_TRUE(view.bands.empty());
    EXPECT_EQ(view.lastSentence, "kept");
}

}  // namespace
}  // namespace vesk_test
