// The NPC dialogue, the task list, the searches and the travel panels on the headless
// game: what each speaks, what it refuses without sending, and what it sends.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/mapinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "net/json_safe.h"
#include "tests/support/headless_game.h"
#include "tests/support/recording_host.h"
#include "ui/panels/npc.h"

namespace vesk_test {
namespace {

// Bad JSON fails the running test but does not stop it, since EXPECT goes on; the caller then
// works with whatever the parser left in v.
Json::Value J(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(text, &v)) << text;
    return v;
}

std::string T(const char* key) {
    return HeadlessGame::Text(key);
}

// Each test gets its own headless game loaded with the data files from res/, a host that records
// what the panels send, and a player at level 5 with 1000 gold. The player belongs to sect 3, is
// in no group and has a legion of two, the entries 0 and 1 of junTuan. Tests change these fields
// directly before they open a panel.
class NpcTest : public ::testing::Test {
protected:
    NpcTest() : game(Files()) {
        // The map data is reached through static calls and so outlives a single test; it is reset
        // here and again in the destructor.
        CMapInfo::Reset();
        host.Res().Init();
        host.Player().SetRes(&host.Res());
        CPlayer& p = host.Player();
        p.Lev = 5;
        p.Gold = 1000;
        p.ConsumeGold = 0;
        p.GroupId = 0;
        p.Pets = J(R"([{"petid": 100001, "hp": 100}, {"petid": 100005, "hp": 80}])");
        p.Maps = J(R"({"bigMap": 1, "smallMap": 0, "pos": 5, "junTuan": [0, 1]})");
        p.SheJiao = J(R"({"shiMenId": 3})");
        p.Tasks = Json::Value(Json::arrayValue);
        p.Items = Json::Value(Json::arrayValue);
        p.FriendList = Json::Value(Json::arrayValue);
        while (GM->GetUICount() > 0) GM->PopUI();
        // Whatever was spoken during setup is dropped, so a test hears only its own panels.
        game.ClearRecords();
    }
    // This body runs before the members are destroyed, so the remaining panels are popped while
    // both the host and the game still exist.
    ~NpcTest() override {
        while (GM != nullptr && GM->GetUICount() > 0) GM->PopUI();
        CMapInfo::Reset();
    }
    // Static because it runs in the initialiser of game, when no member of the fixture has been
    // built yet.
    static HeadlessGame::Options Files() {
        HeadlessGame::Options o;
        for (const char* name :
             {"monster.json", "pet.json", "mapinfo.json", "itemscmd.json", "dropitems.json",
              "tasks.json", "opennpccmd.json", "rpgcmd.json", "rpghelpcmd.json", "rpgsound.json"}) {
            o.files.push_back({name, HeadlessGame::ReadSourceFile(std::string("res/") + name)});
        }
        return o;
    }
    // Returns the pushed panel with its own type, so a test can reach the members of that class.
    // The tests take panels off with PopUI rather than delete them, and do not touch the pointer
    // afterwards.
    template <typename Panel>
    Panel* Open(Panel* panel) {
        game.Push(panel);
        return panel;
    }

    HeadlessGame game;
    // Declared after game, so it is built once the game exists and is destroyed before it.
    CRecordingHost host{CRecordingHost::kGameState};
};

// [SECTION] NPC dialogue

TEST_F(NpcTest, TheDialogueOffersOnlyWhatTheNpcDoesAndSendsFromEachPosition) {
    // The greeting is item 0. The accept item follows if sTaskId is not 0, then the hand-in item
    // if rTaskId is not 0. With give 0 and take 2 there are only two items and the hand-in moves
    // up to position 1, so an action cannot be tied to a fixed position.
    static const struct {
        const char* name;
        int give, take;
        int items;
        int press;
        std::vector<int> sent;
    } kCases[] = {
        {"takes back only: the hand-in is at position 1", 0, 2, 2, 1, {16402}},
        {"gives only", 1, 0, 2, 1, {16401}},
        {"both: position 1 accepts", 1, 2, 3, 1, {16401}},
        {"both: position 2 hands in", 1, 2, 3, 2, {16402}},
        {"the greeting does nothing", 1, 2, 3, 0, {}},
    };
    for (const auto& c : kCases) {
        host.sent.clear();
        // Task 2 is held with no kills left and no items asked, so the hand-in is not refused and
        // the position alone decides what is sent.
        host.Player().Tasks = J(R"([{"taskId": 2, "needKills": [[110002, 0]], "needItems": []}])");
        Json::Value npc = J(R"({"name": "Miller", "note": "Hello there"})");
        npc["sTaskId"] = c.give;
        npc["rTaskId"] = c.take;
        COpenNpcUI* panel = Open(new COpenNpcUI(npc));
        EXPECT_EQ(panel->m_nCount, c.items) << c.name;
        EXPECT_EQ(panel->ItemText(0), "Miller: Hello there") << c.name;
        panel->SetFocus(c.press);
        panel->OnOneRightSlide();
        // In the table 16401 is the accept and 16402 the hand-in; an empty list means that the
        // press sent nothing.
        EXPECT_EQ(host.SentCmds(), c.sent) << c.name;
        GM->PopUI();
    }
}

TEST_F(NpcTest, RefusalsAreSpokenAndSendNothing) {
    // Each row breaks one rule. The ten held tasks are 11 to 20, so task 1 is not among them and
    // the refusal must come from the count, not from a task held twice.
    static const struct {
        const char* name;
        int lev;
        const char* tasks;
        int press;  // 1 accepts task 1, 2 hands in task 2
        const char* key;
    } kCases[] = {
        {"accept below level 1", 0, "[]", 1, "levNoEnough"},
        {"accept a task held", 5, R"([{"taskId": 1}])", 1, "rpgTaskExist"},
        {"accept with ten tasks", 5,
         R"([{"taskId": 11}, {"taskId": 12}, {"taskId": 13}, {"taskId": 14}, {"taskId": 15},
             {"taskId": 16}, {"taskId": 17}, {"taskId": 18}, {"taskId": 19}, {"taskId": 20}])",
         1, "fullLimit"},
        {"hand in below level 1", 0, R"([{"taskId": 2}])", 2, "levNoEnough"},
        {"hand in a task not held", 5, "[]", 2, "rpgTaskNoExist"},
    };
    for (const auto& c : kCases) {
        host.sent.clear();
        host.Player().Lev = c.lev;
        host.Player().Tasks = J(c.tasks);
        COpenNpcUI* panel = Open(new COpenNpcUI(J(R"({"name": "Miller", "note": "Hi",
                                                      "sTaskId": 1, "rTaskId": 2})")));
        // Cleared after opening, so the text checked below can come only from the press and not
        // from the greeting.
        game.ClearRecords();
        panel->SetFocus(c.press);
        panel->OnOneRightSlide();
        EXPECT_TRUE(host.sent.empty()) << c.name;
        EXPECT_EQ(game.LastSpoken(), T(c.key)) << c.name;
        GM->PopUI();
    }
}

// CheckTaskComplete returns an empty text when the task can be handed in, and otherwise a sentence
// about what is still open. It is static and reads the player's gold, items and tasks, so no panel
// is opened here.
TEST_F(NpcTest, TheCompletionCheckNamesWhatIsMissing) {
    const std::string boar = "Wild boar";
    const std::string tusk = "Boar tusk";
    const std::string lacks = T("queShao");
    // In the first row 110001 has 0 kills left and is passed over, so the text names 110002 with
    // 3. In the second row two tusks are wanted and the first stack holds 1; the expected shortage
    // is 1, as the 5 in the next stack do not count.
    static const struct {
        const char* name;
        int gold;
        const char* items;
        const char* entry;
        std::string expected;
    } kCases[] = {
        {"kills with a zero count first", 1000, "[]",
         R"({"taskId": 2, "needKills": [[110001, 0], [110002, 3]]})",
         T("rpgNeed") + T("rpgKill") + boar + ", 3"},
        {"a small stack before a big one", 1000,
         R"([{"itemid": 40002, "count": 1}, {"itemid": 40002, "count": 5}])",
         R"({"taskId": 2, "needKills": [], "needItems": [{"itemid": 40002, "count": 2}]})",
         lacks + ": " + tusk + " 1"},
        {"no stack at all", 1000, "[]",
         R"({"taskId": 2, "needItems": [{"itemid": 40002, "count": 2}]})",
         lacks + ": " + tusk + " 2"},
        {"enough in the first stack", 1000, R"([{"itemid": 40002, "count": 2}])",
         R"({"taskId": 2, "needItems": [{"itemid": 40002, "count": 2}]})", ""},
        {"nothing asked", 1000, "[]", R"({"taskId": 2})", ""},
    };
    for (const auto& c : kCases) {
        host.Player().Gold = c.gold;
        host.Player().Items = J(c.items);
        // The list is emptied before the append, so the player holds exactly one entry for task 2
        // in each case.
        host.Player().Tasks = Json::Value(Json::arrayValue);
        host.Player().Tasks.append(J(c.entry));
        EXPECT_EQ(COpenNpcUI::CheckTaskComplete(2), c.expected) << c.name;
    }
}

TEST_F(NpcTest, TheCompletionCheckWantsTheTablesGoldBeforeAnythingElse) {
    const int needGold = NetE::JInt(host.Res().GetTasks(3), "needGold");
    // The amount comes from the task table, not from the player's entry. Were it 0, one gold less
    // would be a negative purse and the boundary below would test nothing.
    ASSERT_GT(needGold, 0);
    // Four kills are still open on purpose: one gold short, the answer must be about gold all the
    // same, and with exactly the needed gold the check has to move on to another answer.
    host.Player().Tasks = J(R"([{"taskId": 3, "needKills": [[110001, 4]]}])");
    host.Player().Gold = needGold - 1;
    EXPECT_EQ(COpenNpcUI::CheckTaskComplete(3), T("goldNotEnough"));
    host.Player().Gold = needGold;
    EXPECT_NE(COpenNpcUI::CheckTaskComplete(3), T("goldNotEnough"));
}

// [SECTION] Task list

TEST_F(NpcTest, TheTaskListKeepsNumbersApartAndTheSecondShakeDropsTheTask) {
    host.Player().Tasks = J(R"([{"taskId": 1, "needKills": [[110001, 5]]},
                                {"taskId": 2, "needKills": [[110002, 3]], "needGold": 0}])");
    CTasksUI* panel = Open(new CTasksUI());
    ASSERT_EQ(panel->m_nCount, 2);
    const std::string first = panel->ItemText(0);
    EXPECT_NE(first.find("Field rat 5"), std::string::npos) << first;
    // The player's entry for task 2 lists kills only, so the tusks have to be added from the task
    // data.
    EXPECT_NE(panel->ItemText(1).find("Boar tusk 2"), std::string::npos) << panel->ItemText(1);
    // A part with nothing to say must not leave an empty place between two commas.
    EXPECT_EQ(first.find(",,"), std::string::npos) << first;
    EXPECT_EQ(first.find(", ,"), std::string::npos) << first;
    game.ClearRecords();

    panel->OnRock(false);  // no finger down: not the gesture
    panel->OnRock(true);
    EXPECT_EQ(game.LastSpoken(), T("rpgTaskEnterRemove"));
    panel->OnOneSlide(1);  // moving starts over
    // The slide dropped the first request, so this shake asks anew, now for the second item, and
    // still sends nothing.
    panel->OnRock(true);
    EXPECT_TRUE(host.sent.empty());
    const size_t before = game.StackSize();
    // The key acts as the confirming shake: it is the second request in a row on the same item, so
    // the removal goes out for task 2, where the slide had moved the focus.
    panel->OnWin32KeyEvent(257, CTasksUI::kRemoveKey, 0);
    ASSERT_EQ(host.SentCmds(), std::vector<int>{16407});
    EXPECT_EQ(NetE::JInt(host.sent[0], "taskId"), 2);
    EXPECT_EQ(game.StackSize(), before - 1) << "the list closes";
}

// [SECTION] Searches

TEST_F(NpcTest, APlayerIsChallengedOnlyWithALivingLegionAndNoSmallerOneOutsideAGroup) {
    // The player's legion counts as 2, the length of junTuan in the fixture, even in the rows that
    // have a single pet. A legion of 1 is therefore smaller and refused unless the player is in a
    // group, and one of 2 is as big and allowed. A legion whose pets all have 0 hp is refused
    // before any message goes out.
    static const struct {
        const char* name;
        const char* pets;
        int group;
        int theirLegion;
        const char* key;  // null: the challenge is sent
    } kCases[] = {
        {"no living legion pet", R"([{"petid": 100001, "hp": 0}, {"petid": 100005, "hp": 0}])", 0,
         2, "junTuanFail"},
        {"a smaller legion outside a group", R"([{"petid": 100001, "hp": 9}])", 0, 1, "rpgNoPk"},
        {"a smaller legion inside a group", R"([{"petid": 100001, "hp": 9}])", 4, 1, nullptr},
        {"as big a legion", R"([{"petid": 100001, "hp": 9}])", 0, 2, nullptr},
    };
    for (const auto& c : kCases) {
        host.sent.clear();
        host.Player().Pets = J(c.pets);
        host.Player().GroupId = c.group;
        CRpgSearchtUI* panel = Open(new CRpgSearchtUI());
        Json::Value answer = J(R"({"cmd": 16396, "fqName": "", "playerInfo": [
            {"playerId": 42, "name": "Ann", "sex": 0, "shiMenName": null, "lev": 3,
             "petName": "Pup"}]})");
        answer["playerInfo"][0]["junTuanNum"] = c.theirLegion;
        panel->AnalyPack(answer);
        ASSERT_EQ(panel->m_nCount, 1) << c.name;
        // The sect and faction names are null or empty in this answer; the item must not speak a
        // label followed straight by a comma.
        EXPECT_EQ(panel->ItemText(0).find("partner ,"), std::string::npos) << panel->ItemText(0);
        game.ClearRecords();
        // One shake is enough here; a challenge has no second step to confirm it.
        panel->OnRock(true);
        if (c.key != nullptr) {
            EXPECT_TRUE(host.sent.empty()) << c.name;
            EXPECT_EQ(game.LastSpoken(), T(c.key)) << c.name;
        } else {
            ASSERT_EQ(host.SentCmds(), std::vector<int>{16397}) << c.name;
            EXPECT_EQ(NetE::JInt(host.sent[0], "playerId"), 42) << c.name;
        }
        GM->PopUI();
    }
}

TEST_F(NpcTest, TheNpcSearchSaysPositionsCountedFromOneAsTheMapDoes) {
    // The server counts places from 0 and the player hears them from 1, so pos 11 is spoken as
    // position 12. The four kinds of find arrive in four different arrays of the answer, and each
    // has to add the 1.
    static const struct {
        const char* name;
        const char* answer;
        const char* heard;
    } kCases[] = {
        {"an NPC at the first place", R"({"cmd": 16406, "npc": [{"name": "Miller", "pos": 0}]})",
         "Miller at position 1"},
        {"a gate further on",
         R"({"cmd": 16406, "transmit": [{"bigMap": 2, "smallMap": 0, "pos": 11}]})",
         "at position 12"},
        {"a formation", R"({"cmd": 16406, "zhenFa": [{"name": "Drill", "pos": 3}]})",
         "Drill at position 4"},
        {"an exam hall", R"({"cmd": 16406, "kaoJi": [{"name": "Exam hall", "pos": 5}]})",
         "Exam hall at position 6"},
    };
    for (const auto& c : kCases) {
        CRpgSearchtNpcUI* npcs = Open(new CRpgSearchtNpcUI());
        Json::Value m = J(c.answer);
        npcs->AnalyPack(m);
        ASSERT_EQ(npcs->m_nCount, 1) << c.name;
        const std::string item = npcs->ItemText(0);
        // Only the end of the item is compared. The min keeps the start of substr from going below
        // 0: with unsigned sizes an item shorter than the expected text would wrap to a huge start
        // and substr would throw.
        EXPECT_EQ(item.substr(item.size() - std::min(item.size(), std::strlen(c.heard))), c.heard)
            << c.name << ": " << item;
        GM->PopUI();
    }
}

TEST_F(NpcTest, EmptyAnswersSayNothingWasFoundAndTheNpcListKeepsTheRest) {
    CRpgSearchtNpcUI* npcs = Open(new CRpgSearchtNpcUI());
    game.ClearRecords();
    {
        // This answer has an exam hall but no NPC: the failure text is spoken, yet the hall still
        // has to be listed.
        Json::Value m = J(R"({"cmd": 16406, "kaoJi": [{"name": "Exam hall", "pos": 4}]})");
        npcs->AnalyPack(m);
    }
    EXPECT_EQ(npcs->m_nCount, 1);
    const std::vector<std::string> heard = game.TakeSpoken();
    ASSERT_FALSE(heard.empty());
    // The first text is checked rather than the last, because the list may go on to speak the item
    // it does have.
    EXPECT_EQ(heard.front(), T("rpgSearchFail"));

    Json::Value found = J(R"({"cmd": 16406, "npc": [{"name": "Miller", "pos": 2}],
        "transmit": [{"bigMap": 2, "smallMap": 0, "pos": 11}]})");
    npcs->AnalyPack(found);
    // A new answer replaces the old list: Miller and the gate make 2, and the exam hall from
    // before is gone.
    ASSERT_EQ(npcs->m_nCount, 2);
    // A gate comes without a name, only with map numbers, so its name has to be looked up in the
    // map data.
    EXPECT_NE(npcs->ItemText(1).find("Forest edge"), std::string::npos) << npcs->ItemText(1);
    GM->PopUI();

    CRpgSearchtGroupUI* groups = Open(new CRpgSearchtGroupUI());
    // A null groupInfo has to be handled like an empty list.
    Json::Value none = J(R"({"cmd": 16417, "groupInfo": null})");
    game.ClearRecords();
    groups->AnalyPack(none);
    EXPECT_EQ(game.LastSpoken(), T("rpgSearchFail"));
    Json::Value one = J(R"({"cmd": 16417, "groupInfo": [
        {"playerId": 9, "name": "Bo", "sex": 1, "num": 2, "maxNum": 5}]})");
    groups->AnalyPack(one);
    host.Player().GroupId = 3;
    groups->OnOneRightSlide();
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(game.LastSpoken(), T("groupIsExist"));
    // With GroupId back at 0 the same press on the same item goes through, which shows that the
    // group alone caused the refusal.
    host.Player().GroupId = 0;
    groups->OnOneRightSlide();
    ASSERT_EQ(host.SentCmds(), std::vector<int>{4126});
    EXPECT_EQ(NetE::JInt(host.sent[0], "groupPlayerId"), 9);
}

// [SECTION] Travel

TEST_F(NpcTest, TheTravelListKeepsItsBigMapAndAsksAgainAfterTheFocusMoves) {
    // Opening the panel is what sends the request for the list; its items come only with the
    // answer.
    CTransmitMapListUI* panel = Open(new CTransmitMapListUI(2));
    EXPECT_EQ(host.SentCmds(), std::vector<int>{4153});
    host.sent.clear();
    // A map id holds the big map in its low 32 bits and the small map in its high 32 bits, so
    // id(2, 4) is 4 * 2^32 + 2 = 17179869186. The arguments are 64 bits wide because shifting a
    // 32-bit value by 32 is undefined.
    const auto id = [](uint64_t big, uint64_t small) {
        return Json::Value(Json::UInt64(big | (small << 32)));
    };
    Json::Value answer = J(R"({"cmd": 4153, "list": []})");
    // Sect 3 is the player's own in the fixture, so the first entry costs its inSell of 10, while
    // the third costs the outSell of 20.
    const int sects[] = {3, 0, 0};
    const Json::Value ids[] = {id(2, 1), id(3, 1), id(2, 4)};
    for (int i = 0; i < 3; ++i) {
        Json::Value e(Json::objectValue);
        e["mapid"] = ids[i];
        e["shiMenId"] = sects[i];
        e["shiMenName"] = "Iron Fist";
        e["inSell"] = 10;
        e["outSell"] = 20;
        answer["list"].append(e);
    }
    panel->AnalyPack(answer);
    ASSERT_EQ(panel->m_nCount, 2) << "big map 3 is left out";
    EXPECT_EQ(NetE::JInt(panel->m_jItems[0], "gold"), 10) << "the player's own sect";
    EXPECT_EQ(NetE::JInt(panel->m_jItems[1], "gold"), 20);
    EXPECT_EQ(NetE::JInt(panel->m_jItems[1], "smallMapId"), 4);

    // The first press only speaks the price and the map; the second one on the same item sends.
    // After the slide the count starts again, so two more presses are needed for small map 4.
    panel->OnOneRightSlide();
    EXPECT_EQ(game.LastSpoken(), Mess("transMapEnter", 10, CMapInfo::Name(2, 1)));
    panel->OnOneSlide(1);
    panel->OnOneRightSlide();
    EXPECT_TRUE(host.sent.empty()) << "another item asks again";
    panel->OnOneRightSlide();
    ASSERT_EQ(host.SentCmds(), std::vector<int>{4152});
    EXPECT_EQ(NetE::JInt(host.sent[0], "bigMapId"), 2);
    EXPECT_EQ(NetE::JInt(host.sent[0], "smallMapId"), 4);

    host.sent.clear();
    Json::Value refused = J(R"({"cmd": 4152, "result": 2})");
    // The result number picks the spoken reason, here the one for 2, and the panel must not go on
    // to join a map.
    panel->AnalyPack(refused);
    EXPECT_EQ(game.LastSpoken(), T("shiMenTransmitFail2"));
    EXPECT_TRUE(host.sent.empty());
    Json::Value ok = J(R"({"cmd": 4152, "result": 0})");
    // On success the panel itself sends the join request, and the host then waits for the answer
    // to it.
    panel->AnalyPack(ok);
    EXPECT_EQ(host.SentCmds(), std::vector<int>{16385});
    EXPECT_EQ(host.MapState(), CGameHost::kMapJoinAwaited);
}

TEST_F(NpcTest, SectTravelSpeaksThePanelsPriceAndNoneWithoutMaps) {
    Json::Value arg = J(R"({"price": 7, "maps": []})");
    // Packed the same way as above: big map 3 in the low half and small map 2 in the high half.
    arg["maps"].append(Json::UInt64(3u | (2ull << 32)));
    CTransmitMapUI* panel = Open(new CTransmitMapUI(arg));
    ASSERT_EQ(panel->m_nCount, 1);
    EXPECT_EQ(panel->ItemText(0), CMapInfo::Name(3, 2));
    panel->OnOneRightSlide();
    EXPECT_EQ(game.LastSpoken(), Mess("transMapEnter", 7, CMapInfo::Name(3, 2)));
    GM->PopUI();
    game.ClearRecords();
    // Without a maps member the list is empty, and the panel says so as soon as it opens.
    Open(new CTransmitMapUI(J(R"({"price": 7})")));
    EXPECT_EQ(game.LastSpoken(), T("wu"));
}

}  // namespace
}  // namespace vesk_test
