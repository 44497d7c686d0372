// The log-in and account panels on the headless game against the local world.
#include <gtest/gtest.h>

#include "endpoint/hosts.h"
#include "account/web_request.h"
#include "app/game.h"
#include "data/save.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "tests/account/account_fixture.h"
#include "ui/panels/login.h"

namespace vesk_test {
namespace {

using LoginPanelTest = AccountWorldTest;

// Writes the "value" member of the item straight into the panel's JSON, with no key events, so a
// case can hold text of any length, including none. Set all the values first: Act is what makes
// the panel read them.
void SetValue(CUIBase* panel, int index, const std::string& value) {
    panel->m_jItems[index]["value"] = value;
}

// A right slide on item `index` of the top panel.
void Act(HeadlessGame& game, int index) {
    // The cast is unchecked, so the panel on top of the stack must be a CStaticUI whenever Act is
    // called.
    auto* panel = static_cast<CStaticUI*>(game.Top());
    // The slide takes no index and applies to the item that has the focus, so the focus has to
    // move first.
    panel->SetFocus(index);
    panel->OnOneRightSlide();
}

TEST_F(LoginPanelTest, TheHostChoiceListsTheSeriesAndChoosesATimedHost) {
    auto* panel = game->Push(new CServerIDUI());
    ASSERT_EQ(panel->m_nCount, 6);  // the world answers for hosts 0 to 5
    EXPECT_EQ(NetE::JString(NetE::JAt(panel->m_jItems, 0), "cmd"), "Server 1");
    EXPECT_EQ(NetE::JString(NetE::JAt(panel->m_jItems, 5), "ip"), world->address());

    // A host that does not answer is refused.
    panel->m_jItems[0]["ip"] = "127.0.0.2";
    // Emptied so that an address found here after the second slide can only have come from the
    // slides below.
    g_strSrvID.clear();
    Act(*game, 0);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("connectFail"));
    EXPECT_EQ(game->Top(), panel);

    // Item 1 still has the address the world gave it, since only item 0 was redirected above.
    Act(*game, 1);
    EXPECT_EQ(g_strSrvID, world->address());
    // The choice must reach the save data too, not just the global.
    EXPECT_EQ(NetE::JString(CSave::get(), "srvsid"), world->address());
    EXPECT_NE(game->Top(), panel) << "the choice closes";
    // The lock is held until the test body ends, so nothing added below may take g_hMutex again.
    std::lock_guard<std::mutex> lock(g_hMutex);
    // Fatal on failure, because the next line indexes entry 0 and would read past an empty list.
    ASSERT_EQ(g_hURLList.size(), 1u);
    EXPECT_GE(g_hURLList[0].first, 1);
}

TEST_F(LoginPanelTest, ANameOrPasswordOfTheWrongLengthIsRefusedBeforeAnythingIsSent) {
    // The last two names have four letters and pass the name check, so only the password can be
    // refused: "ab" is too short and "123456789", with nine characters, too long.
    static const struct {
        const char* name;
        const char* login;
        const char* password;
        int length;
        const char* key;  // what is said instead of the name, or null for "nameOrPwd"
    } kCases[] = {
        {"short name", "ab", "secret", 2, nullptr},
        {"no name", "", "secret", 0, "nameEmpty"},
        {"short password", "abcd", "ab", 4, "pwdInputFail"},
        {"long password", "abcd", "123456789", 4, "pwdInputFail"},
    };
    for (const auto& c : kCases) {
        auto* panel = game->Push(new CLoginUI());
        SetValue(panel, 1, c.login);
        SetValue(panel, 2, c.password);
        Act(*game, 3);
        // With a null key the expected text is built from the name and its length, so "ab" must be
        // reported with 2. Otherwise the key picks a fixed text and the length plays no part.
        EXPECT_EQ(game->LastSpoken(),
                  c.key ? MessText(c.key) : Mess("nameOrPwd", c.login, c.length))
            << c.name;
        // The save data still have no name, so the refusal came before the log-in name was stored.
        EXPECT_EQ(NetE::JString(CSave::get(), "loginName"), "") << c.name;
        // Takes the panel away so that the cases do not pile up on the stack.
        GM->PopUI();
    }
}

TEST_F(LoginPanelTest, ALogInByNameMakesTheRoleThenOpensTheServerList) {
    Json::Value req(Json::objectValue), reply;
    // The reply to this command brings a Name and Pwd that the log-in below accepts, so the test
    // depends on no fixed account.
    req["CMD"] = 4097;
    ASSERT_TRUE(PostToCurl(req, reply, 0, 0));
    const std::string name = NetE::JString(reply, "Name");
    const std::string password = NetE::JString(reply, "Pwd");

    auto* panel = game->Push(new CLoginUI());
    SetValue(panel, 1, name);
    SetValue(panel, 2, password);
    Act(*game, 0);
    // No role yet: one is made from the start of the name, and the panel stays.
    EXPECT_EQ(game->Top(), panel);
    // At most eight characters are kept: "guest12345" would become "guest123", while a shorter
    // name is used whole.
    EXPECT_EQ(GM->m_hPlayer.UserName, name.substr(0, 8));
    EXPECT_EQ(NetE::JString(CSave::get(), "loginName"), name);

    // The role exists now, so this second slide gets through to the server list, which is type 10.
    Act(*game, 3);
    // Looks through everything heard, since the list that opens may speak after this message.
    EXPECT_TRUE(Contains(Heard(), HeadlessGame::Text("loginOk")));
    EXPECT_EQ(game->TopType(), 10);
    // A guest log-in leaves this flag at 1, as the start-up test shows; a log-in by name must
    // leave it at 0.
    EXPECT_EQ(g_nQuickLogin, 0);
}

TEST_F(LoginPanelTest, AnAddressBindingOfTheWrongLengthNamesWhatIsWrong) {
    // "player1" passes the account check, so its case reaches the check of the address. Its length
    // of 7 is not used, because a key is given.
    static const struct {
        const char* name;
        const char* account;
        const char* mail;
        int length;
        const char* key;  // what is said instead of the name, or null for "nameOrPwd"
    } kCases[] = {
        {"short account", "ab", "me@example.org", 2, nullptr},
        {"long account", "abcdefghijkl", "me@example.org", 12, nullptr},
        {"short address", "player1", "m@", 7, "mailInputFail"},
    };
    for (const auto& c : kCases) {
        auto* panel = game->Push(new CBindMailUI());
        SetValue(panel, 0, c.account);
        SetValue(panel, 1, c.mail);
        Act(*game, 2);
        EXPECT_EQ(game->LastSpoken(),
                  c.key ? MessText(c.key) : Mess("nameOrPwd", c.account, c.length))
            << c.name;
        EXPECT_EQ(game->Top(), panel) << c.name;
        GM->PopUI();
    }
}

TEST_F(LoginPanelTest, ChangingThePasswordNeedsTwoEqualNewEntries) {
    auto* panel = game->Push(new CChangePwdUI());
    SetValue(panel, 0, "someone");
    SetValue(panel, 1, "old1");
    SetValue(panel, 2, "new1");
    // Differs from the entry above but has the same length, so the mismatch is the only thing to
    // refuse.
    SetValue(panel, 3, "new2");
    Act(*game, 4);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("secondPwdErr"));
    EXPECT_EQ(game->Top(), panel);
    // Equal entries reach the service, which knows no such account.
    SetValue(panel, 3, "new1");
    // Only item 3 has changed since the first slide, so a different message shows that the
    // comparison was passed.
    Act(*game, 4);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("changePwdFail"));
}

TEST_F(LoginPanelTest, TheSexItemCyclesThroughItsTexts) {
    // Set before the panel is made. From 1 the three slides give 0, 1, 0, which covers both the
    // step back to 0 and the return to 1.
    GM->m_hPlayer.Sex = 1;
    auto* panel = game->Push(new CCreateUI());
    std::vector<int> choices;
    for (int i = 0; i < 3; ++i) {
        Act(*game, 1);
        choices.push_back(panel->Choice());
        EXPECT_EQ(game->LastSpoken(), panel->ItemText(1));
    }
    EXPECT_EQ(choices, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(panel->ItemText(1), "Sex: female");
}

TEST_F(LoginPanelTest, FiveWrongAnswersCountOneCheckErrorAndTheFourthHoldsLogInsOff) {
    static const struct {
        const char* name;
        int errorsBefore;
        bool refusalSet;
    } kCases[] = {{"first error", 0, false}, {"fourth error", 3, true}};
    for (const auto& c : kCases) {
        CSave::get()["checkError"] = c.errorsBefore;
        // Removed so that, after the five answers, its presence tells what this case alone has
        // written.
        CSave::get().removeMember("lastErrorTime");
        auto* panel = game->Push(new CCheckUI());
        // The player hears which number to pick.
        EXPECT_EQ(game->LastSpoken(), Mess("chickNum", panel->Target(), 4)) << c.name;
        EXPECT_NE(game->LastSpoken().find(std::to_string(panel->Target())), std::string::npos);
        // Another digit whatever the target is: 3 gives 4, and 9 wraps round to 0, so the index
        // stays within the ten items.
        const int wrong = (panel->Target() + 1) % 10;
        std::vector<int> tries;
        for (int i = 0; i < 5; ++i) {
            Act(*game, wrong);
            tries.push_back(panel->TriesLeft());
        }
        // The count starts at the 4 that was spoken, and the check fails when it drops below zero,
        // on the fifth answer.
        EXPECT_EQ(tries, (std::vector<int>{3, 2, 1, 0, -1})) << c.name;
        // All five answers together add one error: 0 becomes 1, and 3 becomes 4, the count at
        // which the time is also stored.
        EXPECT_EQ(NetE::JInt(CSave::get(), "checkError"), c.errorsBefore + 1) << c.name;
        EXPECT_EQ(NetE::JHas(CSave::get(), "lastErrorTime"), c.refusalSet) << c.name;
        if (c.refusalSet) {
            // The stored value is the end of the waiting time, 300 past the present, and not the
            // moment of the error.
            EXPECT_EQ(NetE::JInt64(CSave::get(), "lastErrorTime"), NetE::EUnixTime() + 300);
        }
        EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("checkError")) << c.name;
        EXPECT_TRUE(game->engine().Ended()) << c.name;
        GM->PopUI();
    }
}

TEST_F(LoginPanelTest, TheRightAnswerClearsTheCounters) {
    // All three values start out set, so that clearing each of them can be seen.
    CSave::get()["checkError"] = 2;
    CSave::get()["moveCount"] = 31;
    CSave::get()["lastErrorTime"] = 5;
    auto* panel = game->Push(new CCheckUI());
    game->Back();  // Back does nothing here
    EXPECT_EQ(game->Top(), panel);
    // An item's index is the number it stands for, so the target serves as the index.
    Act(*game, panel->Target());
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("checkOk"));
    EXPECT_EQ(NetE::JInt(CSave::get(), "checkError"), 0);
    EXPECT_EQ(NetE::JInt(CSave::get(), "moveCount"), 0);
    // The member has to be gone, not zero, which is why its presence is tested and not its value.
    EXPECT_FALSE(NetE::JHas(CSave::get(), "lastErrorTime"));
    EXPECT_NE(game->Top(), panel);
}

}  // namespace
}  // namespace vesk_test
