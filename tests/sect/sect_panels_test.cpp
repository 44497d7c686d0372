// The sect family on the headless game with the recording host: the hall and the lobby's
// way in, founding, joining and changing a sect with their limits, the member list's
// expulsion, the contribution table, the sect messages of the game layer (leaving and
// expulsion, the boosts), the building menu, the price panels, the rooms' boosts and
// the treatment checks, and the typed amounts read with range checks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/game.h"
#include "data/format.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/sect.h"
#include "ui/panels/sect_buildings.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
namespace sm = vesk::shimen;
// 501 is at once the player, the sect number and the creatorId in the fixture's record, which
// makes the player master of the sect. Tests that need an ordinary member set creatorId to 1.
constexpr int kMe = 501;
constexpr int kOther = 777;

// The files are read from res/, so the item numbers used with Choose below are those of the real
// menus.
std::vector<HeadlessGame::Options::File> SectFiles() {
    static const char* const kFiles[] = {
        "shimencmd.json",         "shimeninfocmd.json",
        "searchshimencmd.json",   "shimensetupcmd.json",
        "createshimencmd.json",   "baishicmd.json",
        "changeshimencmd.json",   "shimengongxianducmd.json",
        "mishitabcmd.json",       "yushouchaocmd.json",
        "buildshimencmd.json",    "bucangcmd.json",
        "shimenbuildmishicmd.json", "setlltlsellcmd.json",
        "setgongxianducmd.json",  "shimenshengyuguanghuicmd.json",
        "shimenbuildlinglitalucmd.json", "forbidden.json",
    };
    std::vector<HeadlessGame::Options::File> files;
    for (const char* f : kFiles) {
        files.push_back({f, HeadlessGame::ReadSourceFile(std::string("res/") + f)});
    }
    return files;
}

Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(text, &v)) << text;
    return v;
}

// Membership lives in two places: SheJiao holds the number of the sect and the joining basis,
// ShiMenInfo the sect's record with its members and treasury. The player's own entry comes first
// in the member list, with 50 contribution, and Anna's second, with 5. Gold in the record belongs
// to the sect; the player's own 20000 is separate.
class SectTest : public LobbyTest {
protected:
    SectTest() : LobbyTest(SectFiles()) {
        lobby.player.UserID = kMe;
        lobby.player.UserName = "Me";
        lobby.player.Lev = 20;
        lobby.player.Gold = 20000;
        lobby.player.KROCoin = 500;
        lobby.player.SheJiao = Parse(R"({"shiMenId": 501, "baiShiGold": 10})");
        lobby.player.ShiMenInfo = Parse(R"({
            "creatorId": 501, "creatorName": "Me", "fuZhangMenId": 0, "name": "Oak",
            "level": 1, "gold": 1000000, "players": [
                {"playerId": 501, "name": "Me", "sex": 1, "lev": 20, "gongxiandu": 50},
                {"playerId": 777, "name": "Anna", "sex": 0, "lev": 9, "gongxiandu": 5}],
            "gongXianDu": {"duiHuanGold": 100},
            "shengYuGuangHui": {"count": 3, "needGongXianDu": [0, 20, 60]}})");
    }

    // Sends a message to the game layer's handler for its cmd, past the panels. An ASSERT that
    // fails here leaves only this function, so the calling test goes on.
    static void Deliver(const std::string& json) {
        Json::Value msg = Parse(json);
        vesk::GameHandler handle = vesk::FindGameRoute(NetE::JInt(msg, "cmd"));
        ASSERT_NE(handle, nullptr) << json;
        handle(msg);
    }
    // A reply to the panels on the stack.
    void Answer(const std::string& json) {
        Json::Value msg = Parse(json);
        game.game()->AnalyPackToUI(msg);
    }
    // Counts one command instead of comparing the whole list, because opening a panel may send
    // requests of its own.
    int Sends(int cmd) const {
        int n = 0;
        for (int c : lobby.SentCmds()) n += c == cmd;
        return n;
    }
    // Needs at least one sent message, as back() on an empty container is undefined; check Sends
    // first.
    const Json::Value& LastSent() const { return lobby.sent.back(); }
    // Gives a reference, so an assignment through it changes the very record that the handlers and
    // panels read.
    Json::Value& Record() { return lobby.player.ShiMenInfo; }
};

// [SECTION] The shared helpers

TEST(CShiMenHelpers, TheJoiningFeeIsTwiceTheBasisBetween100And60000) {
    // The fee is twice the basis, held between 100 and 60000: 49 gives 98 and is raised to 100,
    // 30001 gives 60002 and is lowered to 60000. The INT_MAX row guards the doubling, which would
    // overflow an int if the limit were applied only afterwards.
    static const struct {
        const char* name;
        int basis;
        int fee;
    } kCases[] = {
        {"nothing", 0, 100},      {"49 doubled is raised", 49, 100}, {"50", 50, 100},
        {"51", 51, 102},          {"30000", 30000, 60000},           {"30001", 30001, 60000},
        {"far above", INT_MAX, 60000}, {"negative", -5, 100},
    };
    for (const auto& c : kCases) EXPECT_EQ(sm::JoinFee(c.basis), c.fee) << c.name;
}

TEST(CShiMenHelpers, ReadsOnlyWholeNumbersThatFit) {
    // Outer spaces are dropped first, so three spaces are empty and not a bad number. 2147483648
    // is one past INT_MAX and has to be refused, not wrapped to a negative amount. Letters after
    // digits spoil the whole text; 12ab must not be read as 12.
    static const struct {
        const char* name;
        const char* text;
        sm::Amount kind;
        int value;
    } kCases[] = {
        {"plain", "20000", sm::Amount::kOk, 20000},
        {"spaces around", " 7 ", sm::Amount::kOk, 7},
        {"negative", "-5", sm::Amount::kOk, -5},
        {"largest", "2147483647", sm::Amount::kOk, INT_MAX},
        {"smallest", "-2147483648", sm::Amount::kOk, INT_MIN},
        {"one past the largest", "2147483648", sm::Amount::kBad, 0},
        {"long", "99999999999999999999999", sm::Amount::kBad, 0},
        {"letters", "12ab", sm::Amount::kBad, 0},
        {"a sign alone", "-", sm::Amount::kBad, 0},
        {"empty", "", sm::Amount::kEmpty, 0},
        {"spaces only", "   ", sm::Amount::kEmpty, 0},
    };
    for (const auto& c : kCases) {
        int value = 0;
        EXPECT_EQ(sm::ReadAmount(c.text, &value), c.kind) << c.name;
        // What the value holds after a refusal is left open, so callers have to look at the result
        // first.
        if (c.kind == sm::Amount::kOk) {
            EXPECT_EQ(value, c.value) << c.name;
        }
    }
}

// [SECTION] The hall and the lobby

TEST_F(SectTest, TheLobbysSectItemOpensTheHallAndAsksForTheRecord) {
    Open(new CLobby2UI());
    Choose(6);
    EXPECT_EQ(game.TopType(), CShiMenUI::kType);
    EXPECT_EQ(lobby.SentCmds(), (std::vector<int>{mc::CLI_SHIMEN_INFO}));
}

TEST_F(SectTest, TheHallNeedsASectForTheInformationAndTheMembers) {
    // A sect number of 0 means no membership. The hall reads it at each press, so the same open
    // panel lets the player in once the number is set.
    lobby.player.SheJiao["shiMenId"] = 0;
    Open(new CShiMenUI());
    Choose(0);
    EXPECT_EQ(game.LastSpoken(), Mess("notShiMen"));
    lobby.player.SheJiao["shiMenId"] = 501;
    Choose(0);
    EXPECT_EQ(game.TopType(), CShiMenInfoUI::kType);
}

TEST_F(SectTest, LeavingTheSectSendsOnlyOnTheSecondPress) {
    Open(new CShiMenUI());
    Choose(8);
    EXPECT_EQ(game.LastSpoken(), Mess("quitShiMenEnter"));
    EXPECT_EQ(Sends(mc::CLI_QUIT_SHIMEN), 0);
    // The right arrow presses the focused item again without moving the focus, which makes it the
    // confirming press.
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(Sends(mc::CLI_QUIT_SHIMEN), 1);
}

TEST_F(SectTest, ALevelOutsideTheTableNamesNothing) {
    // The level comes from the server and picks a name from a table, so both ends need a check: -1
    // lies before the table, 6 and 99 behind it. The panel then speaks the word for none where the
    // name would stand.
    for (int level : {99, 6, -1}) {
        Record()["level"] = level;
        EXPECT_EQ(sm::LevelName(Record()), "") << level;
        // With a null argument the panel shows the player's own record, here with the level just
        // set.
        auto* info = Open(new CShiMenInfoUI(Json::Value()));
        EXPECT_EQ(info->ItemText(1), "Level " + Mess("wu") + ", 0 war flags, 0 declarations of war")
            << level;
    }
    Record()["level"] = 1;
    // A valid level shows that the empty names above came from the range check and not from an
    // empty table.
    EXPECT_EQ(sm::LevelName(Record()), "Hall");
}

// [SECTION] Founding, joining, changing

TEST_F(SectTest, FoundingChecksGoldNameAndPassword) {
    // Each refused row has a single fault, so the text heard tells which check caught it. A name
    // may have 11 characters but not 12, and 2 are too few. The refusal repeats the name with its
    // length, while for the password it gives the length alone. 9999 gold is one short of the
    // price.
    static const struct {
        const char* name;
        int gold;
        std::string sectName;
        std::string pwd;
        bool sent;
        std::string heard;
    } kCases[] = {
        {"eleven characters", 20000, "Elevenchars", "secret", true, ""},
        {"twelve characters", 20000, "Twelvechars1", "secret", false,
         Mess("nameOrPwd", "Twelvechars1", 12)},
        {"two characters", 20000, "Ab", "secret", false, Mess("nameOrPwd", "Ab", 2)},
        {"no name typed", 20000, "", "secret", false, Mess("inputName")},
        {"nine-character password", 20000, "Oak", "ninechars", false, Mess("shiMenPwdLength", 9)},
        {"an underscore", 20000, "Oak_tree", "secret", false, Mess("forbidShiMenName")},
        // The word filter refuses a quote before the sect rule is reached.
        {"a quote", 20000, "Oak's", "secret", false, Mess("nameOrPwd", "Oak's", 5)},
        {"9999 gold", 9999, "Oak", "secret", false, Mess("goldNotEnough")},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        lobby.player.Gold = c.gold;
        Open(new CCreateShiMenUI());
        // Items 0 and 1 open the text fields for the name and the password, and item 2 submits
        // both.
        Choose(0);
        TypeText(c.sectName);
        Choose(1);
        TypeText(c.pwd);
        Choose(2);
        EXPECT_EQ(Sends(mc::CLI_CREATE_SHIMEN), c.sent ? 1 : 0) << c.name;
        if (c.sent) {
            EXPECT_EQ(NetE::JString(LastSent(), "name"), c.sectName) << c.name;
            EXPECT_EQ(game.TopType(), 0) << c.name << ": the panel closes";
        } else {
            EXPECT_EQ(game.LastSpoken(), c.heard) << c.name;
            // A refused panel stays open and has to be popped, or the next case would open on top
            // of it. An accepted one has closed itself, and popping then would be one too many.
            game.game()->PopUI();
        }
        // The password is never heard.
        for (const std::string& t : game.SpokenTexts()) {
            // The records are not cleared inside the loop, so texts from earlier rows may be
            // searched too. Each row needs a password, because an empty one would be found in any
            // text.
            EXPECT_EQ(t.find(c.pwd), std::string::npos) << c.name << ": " << t;
        }
    }
}

TEST_F(SectTest, JoiningReadsTheNumberWithARangeCheck) {
    static const struct {
        const char* name;
        std::string number;
        bool sent;
        std::string heard;
    } kCases[] = {
        {"a sect number", "501", true, ""},
        {"zero", "0", false, Mess("inputMessFail")},
        {"too long to fit", "99999999999999", false, Mess("inputMessFail")},
        {"empty", "", false, Mess("inputBianHao")},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        Open(new CBaiShiUI());
        // For the empty row the field is never opened, so the submit meets a number that was not
        // entered at all. It gets its own text, apart from the one for a number that is wrong.
        if (!c.number.empty()) {
            Choose(0);
            TypeText(c.number);
        }
        Choose(1);
        TypeText("secret");
        // Cleared after the typing, so the last text can come only from the submit.
        game.ClearRecords();
        Choose(2);
        EXPECT_EQ(Sends(mc::CLI_JION_SHIMEN), c.sent ? 1 : 0) << c.name;
        if (c.sent) {
            EXPECT_EQ(NetE::JInt(LastSent(), "id"), 501) << c.name;
        } else {
            EXPECT_EQ(game.LastSpoken(), c.heard) << c.name;
            game.game()->PopUI();
        }
    }
}

TEST_F(SectTest, TheNoticeTakes139CharactersAndNotMore) {
    // 139 is the longest notice that is sent. The refused length comes last, so a panel left open
    // by it cannot disturb another round.
    for (int length : {139, 140}) {
        lobby.sent.clear();
        Open(new CChangeShiMenUI(1));
        Choose(0);
        TypeText(std::string(length, 'a'));
        Choose(1);
        EXPECT_EQ(Sends(mc::CLI_CHANGE_SHIMEN), length == 139 ? 1 : 0) << length;
        if (length == 140) {
            EXPECT_EQ(game.LastSpoken(), Mess("nameOrPwd", std::string(140, 'a'), 140));
        }
    }
}

// [SECTION] The member list

TEST_F(SectTest, AShakeExpelsTheFocusedMemberButNeverThePlayer) {
    auto* list = Open(new CShiMenPlayersListUI());
    game.AdvanceMs(100);
    ASSERT_EQ(list->m_nCount, 2);
    // A member without a pet is heard with none, never with an empty name.
    EXPECT_EQ(list->ItemText(1), Mess("shiMenPlayer", Mess("girl", "Anna"), 9, MessText("wu"), 0, 5));
    list->OnRock(true);  // the player's own entry is first
    EXPECT_EQ(Sends(mc::CLI_KILL_SHIMEN_PLAYER), 0);
    // The same shake that did nothing on the player's own entry now falls on Anna's, and one shake
    // is enough to send the expulsion.
    FocusItem(1);
    list->OnRock(true);
    ASSERT_EQ(Sends(mc::CLI_KILL_SHIMEN_PLAYER), 1);
    EXPECT_EQ(NetE::JInt(LastSent(), "playerId"), kOther);
}

// [SECTION] The game layer's sect messages

TEST_F(SectTest, LeavingOrExpulsionClearsTheRecordAndTheMembership) {
    for (int cmd : {mc::CLI_QUIT_SHIMEN, mc::CLI_KILL_SHIMEN_PLAYER}) {
        // Membership and record are set anew in each round, because the message of the round
        // before has cleared both.
        lobby.player.SheJiao["shiMenId"] = 501;
        Record() = Parse(R"({"creatorId": 1, "players": [{"playerId": 501}]})");
        // The message names the player's own id, which is what separates losing the sect from
        // another member's going.
        Deliver(R"({"cmd": )" + std::to_string(cmd) + R"(, "result": 0, "playerId": 501})");
        EXPECT_TRUE(Record().isNull()) << cmd;
        EXPECT_EQ(NetE::JInt(lobby.player.SheJiao, "shiMenId"), 0) << cmd;
        EXPECT_EQ(game.LastSpoken(),
                  Mess(cmd == mc::CLI_QUIT_SHIMEN ? "quitShiMenOk" : "killShiMenOk"));
    }
}

TEST_F(SectTest, AnotherMembersLeavingDropsOnlyTheirEntry) {
    // With another member's id only that entry leaves the list; the record and the player's own
    // membership stay.
    Deliver(R"({"cmd": 4144, "result": 0, "playerId": 777})");
    ASSERT_EQ(Record()["players"].size(), 1u);
    EXPECT_EQ(NetE::JInt(Record()["players"][0], "playerId"), kMe);
    EXPECT_EQ(NetE::JInt(lobby.player.SheJiao, "shiMenId"), 501);
    // This message does name the player, but a result other than 0 is a refusal, so it must be
    // looked at before the id.
    Deliver(R"({"cmd": 4144, "result": 1, "playerId": 501})");
    EXPECT_TRUE(Record().isObject()) << "a refusal changes nothing";
}

TEST_F(SectTest, ABoostIsStoredAndAnnouncedOnlyOnSuccess) {
    const int64_t now = NetE::EUnixTime();
    // The queue may already hold entries, so the later checks compare with this length and not
    // with 0.
    const size_t queued = game.game()->GetSoundQueue().sequences().size();
    // On a refusal none of the message's values may be taken over: the end time is not stored and
    // the treasury stays at 1000000 instead of 5.
    Deliver(R"({"cmd": 16444, "result": 1, "time": 99999999999, "gold": 5})");
    EXPECT_FALSE(Record().isMember("JinGuangShaQi"));
    EXPECT_EQ(NetE::JInt(Record(), "gold"), 1000000);
    EXPECT_EQ(game.game()->GetSoundQueue().sequences().size(), queued);
    EXPECT_EQ(game.LastSpoken(), Mess("shiMenBoostFail"));

    // The end time is 600 seconds ahead, which is the 10 minutes heard in the announcement and
    // shown by the panel. The gold in the message is the treasury's new total and not the price,
    // so the record ends at 1.
    Deliver(R"({"cmd": 16445, "result": 0, "time": )" + std::to_string(now + 600) +
            R"(, "gold": 1})");
    EXPECT_EQ(NetE::JInt64(Record(), "JinZhongShenZhao"), now + 600);
    EXPECT_EQ(NetE::JInt(Record(), "gold"), 1);
    ASSERT_EQ(game.game()->GetSoundQueue().sequences().size(), queued + 1);
    // The bell and the words form one sequence with two cards, so that the words follow the bell.
    const auto& cards = game.game()->GetSoundQueue().sequences().back().cards;
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].name, "sound/zhongsheng.ogg");
    EXPECT_EQ(cards[1].name, Mess("openJinZhongShenZhao", 10));

    // The information panel built later shows the minutes left.
    auto* info = Open(new CShiMenInfoUI(Json::Value()));
    EXPECT_NE(info->ItemText(16).find("10"), std::string::npos) << info->ItemText(16);

    // Writing a member into a null Json::Value turns it into an object. The handler therefore has
    // to check for a record before it stores the time, or a player without a sect would end up
    // with half a record.
    Record() = Json::Value();
    Deliver(R"({"cmd": 16444, "result": 0, "time": 5, "gold": 1})");
    EXPECT_TRUE(Record().isNull()) << "no record is made for the boost";
}

TEST_F(SectTest, AJoiningPlayerIsHeardOrAddedToTheRecord) {
    // The id decides what happens: the player's own is announced as a successful joining, while
    // another one is added to the two members, which makes 3.
    Deliver(R"({"cmd": 4142, "result": 0, "playerInfo": {"playerId": 501}})");
    EXPECT_EQ(game.LastSpoken(), Mess("jionShiMenOk"));
    Deliver(R"({"cmd": 4142, "result": 0, "playerInfo": {"playerId": 900, "name": "Bo"}})");
    EXPECT_EQ(Record()["players"].size(), 3u);
    Record() = Json::Value();
    Deliver(R"({"cmd": 4142, "result": 0, "playerInfo": {"playerId": 901}})");
    EXPECT_TRUE(Record().isNull());
}

// [SECTION] The contribution table

TEST_F(SectTest, TheContributionNumberMustLieBetween0And20000) {
    // Both limits are allowed: 0 and 20000 arm the panel, -1 and 20001 do not. A number too long
    // for an int fails earlier, while it is read, and so gets another text than one that is merely
    // out of range.
    static const struct {
        const char* name;
        std::string typed;
        bool arms;
        std::string heard;
    } kCases[] = {
        {"20000", "20000", true, ""},
        {"0", "0", true, ""},
        {"20001", "20001", false, Mess("gongXianDuSetError")},
        {"negative", "-1", false, Mess("gongXianDuSetError")},
        {"too long to fit", "123456789012", false, Mess("inputMessFail")},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        auto* panel = Open(new CGongXianDuUI(false));
        Choose(2);
        TypeText(c.typed);
        // A valid number does not send anything yet; it arms the panel, and the next press on the
        // same item sends it.
        EXPECT_EQ(panel->Armed(), c.arms) << c.name;
        if (!c.arms) {
            EXPECT_EQ(game.LastSpoken(), c.heard) << c.name;
        }
        game.ClearRecords();
        // This key has two effects. On an armed panel it sends the number, and otherwise it opens
        // the input field once more.
        game.Key(engine::kKeyRightArrow);
        if (c.arms) {
            ASSERT_EQ(Sends(mc::CLI_GONG_XIAN_DU_DONATE), 1) << c.name;
            // The type sent is the number of the chosen row.
            EXPECT_EQ(NetE::JInt(LastSent(), "gxdType"), 2) << c.name;
            EXPECT_EQ(NetE::JInt(LastSent(), "num"), std::stoi(c.typed)) << c.name;
        } else {
            EXPECT_EQ(Sends(mc::CLI_GONG_XIAN_DU_DONATE), 0) << c.name;
            EXPECT_EQ(game.LastSpoken(), Mess("inputNum")) << c.name << ": the field again";
            // Ends the input that the key has just opened, so that the PopUI below meets the panel
            // itself.
            TypeText("");
        }
        game.game()->PopUI();
    }
}

TEST_F(SectTest, MovingTheFocusDisarmsTheContributionTable) {
    auto* panel = Open(new CGongXianDuUI(false));
    Choose(2);
    TypeText("300");
    ASSERT_TRUE(panel->Armed());
    // Down and up end on the item where the number was typed. The panel has to disarm on the move
    // itself; comparing the item at the next press would not notice that the focus had been away.
    game.Key(engine::kKeyDownArrow);
    game.Key(engine::kKeyUpArrow);
    EXPECT_FALSE(panel->Armed()) << "back on the same item";
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(Sends(mc::CLI_GONG_XIAN_DU_DONATE), 0);
}

TEST_F(SectTest, ADonationReplyOutsideTheTableIsIgnored) {
    auto* panel = Open(new CGongXianDuUI(false));
    // The type picks a key from a table, so 16 and -1 must be dropped before the lookup. The size
    // of 1 below shows that nothing was added beside duiHuanGold.
    Answer(R"({"cmd": 4154, "result": 0, "gxdType": 16, "num": 7})");
    Answer(R"({"cmd": 4154, "result": 0, "gxdType": -1, "num": 7})");
    EXPECT_EQ(Record()["gongXianDu"].size(), 1u);
    // Type 3 lies in the table: its number is stored as buCang, and row 3 of the open panel shows
    // it at once.
    Answer(R"({"cmd": 4154, "result": 0, "gxdType": 3, "num": 7})");
    EXPECT_EQ(NetE::JInt(Record()["gongXianDu"], "buCang"), 7);
    EXPECT_NE(panel->ItemText(3).find('7'), std::string::npos);
}

// [SECTION] The buildings

TEST_F(SectTest, TheBuildingMenuChecksTheMasterOnTheSecondPress) {
    // Another creator and a deputy of 0 leave the player an ordinary member.
    Record()["creatorId"] = 1;
    Open(new CBuildShiMenUI());
    Choose(1);
    game.Key(engine::kKeyRightArrow);
    EXPECT_EQ(game.LastSpoken(), Mess("notZhangMen"));
    EXPECT_EQ(Sends(mc::CLI_RPG_BUILD_SHIMEN), 0);
    // The player is still not the master, but row 0 goes through: the first press asks, and each
    // of the two arrows after it sends once. The confirmation stays valid for further presses.
    Choose(0);
    game.Key(engine::kKeyRightArrow);
    game.Key(engine::kKeyRightArrow);  // and again on every further press
    EXPECT_EQ(Sends(mc::CLI_RPG_BUILD_SHIMEN), 2);
    EXPECT_EQ(NetE::JInt(LastSent(), "operaType"), 0);
}

TEST_F(SectTest, TheFirstPressOnABuildingRowSaysWhatTheNextPressDoes) {
    // Rows that send a building order ask for a confirmation at the first press. The garden and
    // the farm send none, so the first press just speaks the row's own text.
    static const struct {
        const char* name;
        int row;
        bool sends;
    } kCases[] = {
        {"the sect level", 0, true},   {"the member limit", 1, true},
        {"the spirit power", 2, true}, {"recovering the sect", 4, true},
        {"the herb garden", 6, false}, {"the beast farm", 11, false},
    };
    for (const auto& c : kCases) {
        auto* menu = Open(new CBuildShiMenUI());
        // Cleared after the menu is open, so that only the press is judged.
        lobby.sent.clear();
        Choose(c.row);
        EXPECT_EQ(game.LastSpoken(), c.sends ? Mess("shiMenBuildEnter") : menu->ItemText(c.row))
            << c.name;
        EXPECT_EQ(Sends(mc::CLI_RPG_BUILD_SHIMEN), 0) << c.name;
        game.game()->PopUI();
    }
}

TEST_F(SectTest, PricePanelsReadTheirNumbersByTheirRow) {
    // The rule for odd numbers depends on the panel: CSetLltlSellUI sends -30 as 0, while
    // CSetTransmitSellUI refuses -1, and it takes 10000 but not 10001. One bad field is enough to
    // hold back both, as the rows with a valid 5 show.
    static const struct {
        const char* name;
        const char* panel;
        std::string in, out;
        bool sent;
        int inSent, outSent;
    } kCases[] = {
        {"spirit tower, negative is 0", "CSetLltlSellUI", "-30", "50", true, 0, 50},
        {"transfer 10000", "CSetTransmitSellUI", "10000", "0", true, 10000, 0},
        {"transfer 10001", "CSetTransmitSellUI", "10001", "5", false, 0, 0},
        {"transfer negative", "CSetTransmitSellUI", "-1", "5", false, 0, 0},
        {"too long to fit", "CSetBglSellUI", "99999999999", "5", false, 0, 0},
    };
    for (const auto& c : kCases) {
        lobby.sent.clear();
        // One panel class serves several price menus. The configuration found by name also holds
        // the command to send, which is why the count below uses config->cmd.
        const CShiMenPricePanel::Config* config = CShiMenPricePanel::Find(c.panel);
        ASSERT_NE(config, nullptr) << c.name;
        Open(new CShiMenPricePanel(*config));
        Choose(0);
        TypeText(c.in);
        Choose(1);
        TypeText(c.out);
        Choose(2);
        ASSERT_EQ(Sends(config->cmd), c.sent ? 1 : 0) << c.name;
        if (c.sent) {
            EXPECT_EQ(NetE::JInt(LastSent(), "inSell"), c.inSent) << c.name;
            EXPECT_EQ(NetE::JInt(LastSent(), "outSell"), c.outSent) << c.name;
        } else {
            EXPECT_EQ(game.LastSpoken(), Mess("inputMessFail")) << c.name;
            game.game()->PopUI();
        }
    }
}

TEST_F(SectTest, APricePanelWithAnEmptyFieldIgnoresTheSubmit) {
    Open(new CShiMenPricePanel(*CShiMenPricePanel::Find("CSetLltlSellUI")));
    Choose(0);
    TypeText("5");
    // Only the first of the two prices was typed. The submit must then send nothing at all, not a
    // message with a 0 in the second place.
    Choose(2);
    EXPECT_TRUE(lobby.sent.empty());
}

TEST_F(SectTest, ABoostNeedsATreasuryOfAMillion) {
    static const struct {
        const char* name;
        int gold;
        bool sent;
    } kCases[] = {{"1000000", 1000000, true}, {"999999", 999999, false}};
    for (const auto& c : kCases) {
        lobby.sent.clear();
        // The price is checked against the sect's treasury, not the player's purse, which holds
        // 20000 in both rows.
        Record()["gold"] = c.gold;
        Open(new CShiMenBuildMiShiUI());
        Choose(10);
        // Choosing the item only asks; this second press checks the treasury and sends.
        game.Key(engine::kKeyRightArrow);
        EXPECT_EQ(Sends(mc::CLI_RPG_SHIMEN_JINGUANGSHAQI), c.sent ? 1 : 0) << c.name;
        if (!c.sent) {
            EXPECT_EQ(game.LastSpoken(), Mess("goldNotEnough")) << c.name;
            game.game()->PopUI();
        }
    }
}

TEST_F(SectTest, TreatmentNeedsTheFocusedRequirementOfContribution) {
    // needGongXianDu in the fixture is 0, 20, 60, one number for each item. Item 1 therefore needs
    // 20: 5 is refused and exactly 20 is enough, while item 0 is open even to a member with
    // nothing.
    static const struct {
        const char* name;
        int item;
        int contribution;
        bool opens;
    } kCases[] = {
        {"needs 20, has 5", 1, 5, false},
        {"needs 20, has 20", 1, 20, true},
        {"needs 0, has 0", 0, 0, true},
    };
    for (const auto& c : kCases) {
        lobby.opened.clear();
        // The contribution compared is the one in the player's own member entry, so it is set
        // there before the panel opens.
        Record()["players"][0]["gongxiandu"] = c.contribution;
        Open(new CShiMenSyghUI(Record()));
        Choose(c.item);
        EXPECT_EQ(lobby.opened.size(), c.opens ? 1u : 0u) << c.name;
        if (c.opens) {
            EXPECT_EQ(lobby.opened[0], "CMuYuPetUI") << c.name;
        } else {
            EXPECT_EQ(game.LastSpoken(), Mess("gongXianDuNoEnough")) << c.name;
        }
        game.game()->PopUI();
    }
}

}  // namespace
}  // namespace vesk_test
