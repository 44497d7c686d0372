// The panel sweep: every panel of the registry (ui/panel_registry.h) is opened on the
// headless game with a player record (one well into the game, one a beginner), the game
// tables and every data file of res/. Its items are walked by key and by finger; each
// item is pressed once on a fresh panel (so an item that confirms hears only its first
// press), an item that asks for a text gets one, and every request a press sends is
// answered by the server once with success and once with a failure. The map panel is
// walked band by band, on the map and in a battle. The sweep checks that every message
// key spoken on the way is in the message table (a missing key speaks ""), that no item
// has an empty text, that the menu file a panel is built on is in res/ and gives items,
// that a plain menu panel a press opens is not empty (its file is missing), and that
// every sound and music file played is in res/. Under ASan it checks that nothing on
// the way crashes.
//
// Adding a panel to the sweep:
//   1. Add a row for the class to its family's registration (name, type, menu file or
//      "", factory). The sweep picks it up by itself; a panel class declared in a
//      header without a row fails CPanelRegistry.HoldsEveryPanelClassOfTheGame.
//   2. If the panel needs more than the record, the tables and the files below (a list
//      in the player record, a server list, a file of the program base), add it to
//      SweepTest::Prepare under the panel's name.
//   3. A panel that is no list of items (like the map panel) gets a walk of its own in
//      SweepTest::WalkSpecial.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "endpoint/hosts.h"
#include "app/families.h"
#include "app/game.h"
#include "config/settings.h"
#include "data/datafile.h"
#include "data/format.h"
#include "data/mapinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "data/save.h"
#include "map/maps_ui.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/support/headless_game.h"
#include "tests/support/hosts_nowhere.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/login.h"

namespace vesk {
// Test names carry the panel's name; the failure lines say it too.
void PrintTo(const PanelEntry& entry, std::ostream* out) {
    *out << entry.name;
}
}  // namespace vesk

namespace vesk_test {
namespace {

namespace fs = std::filesystem;

std::string SourceRes() {
    return std::string(VESK_SOURCE_DIR) + "/res";
}

// Every data file of res/, as the game ships them ("baseinfo.json" stays plain).
std::vector<HeadlessGame::Options::File> AllDataFiles() {
    std::vector<HeadlessGame::Options::File> files;
    for (const fs::directory_entry& e : fs::directory_iterator(SourceRes())) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        const std::string name = e.path().filename().string();
        if (name == "messinfo.json") continue;  // the headless game writes it itself
        files.push_back(
            {name, HeadlessGame::ReadSourceFile("res/" + name), name != "baseinfo.json"});
    }
    return files;
}

// Build settings whose every service host and web page answers with an address of this
// machine where nothing listens. The address reads the same with its first and last
// octets swapped, as the host choice does, so that no probe leaves the machine either.
// The build's own settings come back at the end of the scope.
class SweepSettings {
public:
    SweepSettings() {
        vesk::testing::LoadSettingsValue(vesk::testing::SettingsWithHostsNowhere("127.0.0.127"));
    }
    ~SweepSettings() {
        std::string error;
        vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
    }
    SweepSettings(const SweepSettings&) = delete;
    SweepSettings& operator=(const SweepSettings&) = delete;
};

// The host of the sweep: the recording one on the game's own player record, with the
// real panels behind every item; what is sent is recorded and dropped.
class SweepHost : public CRecordingHost {
public:
    SweepHost() : CRecordingHost(kGameState) {}
};

Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(NetE::JParse(text, &v)) << text;
    return v;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::ostringstream out;
    for (const std::string& t : texts) out << "[" << t << "] ";
    return out.str();
}

// The player the panel meets: one well into the game, who passes every check of gold,
// level and krocoin, and a beginner, who fails them and hears why.
enum class Who { kRich, kPoor };

using SweepCase = std::tuple<vesk::PanelEntry, Who>;

class SweepTest : public ::testing::TestWithParam<SweepCase> {
protected:
    SweepTest() { StartGame(); }
    ~SweepTest() override { StopGame(); }

    void StartGame() {
        HeadlessGame::Options o;
        o.files = AllDataFiles();
        game_ = std::make_unique<HeadlessGame>(o);
        ASSERT_NE(GM, nullptr);
        GM->Unschedule("CGame::CheckDownload");  // no update check in the middle
        ClearPanels(*game_);
        CMapInfo::Reset();
        CRpgSound::Reset();
        GM->m_hRes.Init();
        Prepare(Entry().name, std::get<1>(GetParam()));
    }

    static const vesk::PanelEntry& Entry() { return std::get<0>(GetParam()); }
    static std::string Name() {
        return Entry().name + (std::get<1>(GetParam()) == Who::kPoor ? " (beginner)" : "");
    }

    void StopGame() {
        if (GM != nullptr) {
            ClearPanels(*game_);
        }
        game_.reset();
        CMapsUI::s_nEmptySpots = 0;
        CMapInfo::Reset();
        CRpgSound::Reset();
        std::lock_guard<std::mutex> lock(g_hMutex);
        g_hURLList.clear();
        g_strSrvID.clear();
        g_nQuickLogin = 0;
    }

    // A player with two pets in the legion, a map position and a hand; well into the
    // game (level, gold, krocoin and a sect for every action that checks them) or a
    // beginner without any of them whose pets are tired.
    void Prepare(const std::string& panel, Who who) {
        CPlayer& p = GM->m_hPlayer;
        p.SetRes(&GM->m_hRes);
        p.Loaded = 1;
        p.UserID = 7;
        p.UserName = "Tester";
        p.Lev = 30;
        p.Gold = 5000;
        p.KROCoin = 500;
        p.Pets = Parse(R"([{"petid": 100001, "hp": 100, "tiLi": 50, "teShu": 300},
                           {"petid": 100005, "hp": 80, "tiLi": 50}])");
        p.Maps = Parse(R"({"bigMap": 1, "smallMap": 0, "pos": 5, "junTuan": [0, 1]})");
        p.SheJiao = Parse(R"({"chickNum": 0, "shiMenId": 3})");
        p.Items = Parse(R"([{"itemid": 30100, "num": 2}])");
        p.Tasks = Json::Value(Json::arrayValue);
        p.Cards = {{3, 1}, {5, 2}, {2, 3}, {4, 4}, {1, 5}};
        // The sect of the player, who is its deputy: members, buildings, rooms, products.
        p.ShiMenInfo = Parse(R"({"creatorId": 3, "creatorName": "Anna", "fuZhangMenId": 7,
            "fuZhangMenName": "Tester", "name": "Oak", "level": 2, "gold": 1000000,
            "maxGoldLimit": 10000000, "gongGao": "Welcome", "transmitMap": [1, 2],
            "transmit": {"inSell": 5, "outSell": 9},
            "players": [{"playerId": 3, "name": "Anna", "sex": 0, "lev": 40, "gongxiandu": 90},
                        {"playerId": 7, "name": "Tester", "sex": 1, "lev": 30, "gongxiandu": 30}],
            "gongXianDu": {"duiHuanGold": 100},
            "lingLiTaLu": {"level": 1, "lingLi": 50, "lingLiLimit": 100, "inSell": 1, "outSell": 2},
            "baGuaLu": {"level": 1, "num": 5, "numLimit": 10, "inSell": 1, "outSell": 2},
            "yuShouChao": {"num": 5, "numLimit": 10, "inSell": 1, "outSell": 2},
            "shengYuGuangHui": {"count": 3, "needGongXianDu": [0, 20, 60]},
            "jianShengYeLianGe": {"num": 3, "maxNum": 10, "inSell": 1, "outSell": 2},
            "shenYaoLin": {"items": [{"itemid": 30001, "itemname": "Life potion", "num": 4,
                                      "inSell": 3, "outSell": 6}]}})");
        if (who == Who::kPoor) {
            p.ShiMenInfo = Json::Value();
            p.Lev = 1;
            p.Gold = 10;
            p.KROCoin = 0;
            p.SheJiao = Parse(R"({"chickNum": 0, "shiMenId": 0})");
            p.Items = Json::Value(Json::arrayValue);
            for (Json::Value& pet : p.Pets) pet["tiLi"] = 0;
        }
        // The lobby's game menu awaits its map; the map panel stands on it.
        GM->m_nMapState = panel == "CMapsUI" ? CGame::kMapOnMap : CGame::kMapJoinAwaited;
        GM->m_nRoomType = panel == "CMapsUI" ? CGame::kRoomMap : 0;
        if (panel.rfind("CServerListUI", 0) == 0) {
            GM->m_vServerList.clear();
            for (int id : {3, 4}) {
                _tagSERVER_INFO s;
                s.nServerID = id;
                s.strServerName = "Server " + std::to_string(id);
                s.strIP = "127.0.0.127";
                s.wPort = 9;
                GM->m_vServerList.push_back(s);
            }
        }
        if (panel == "CMoreGamesUI") {
            lobby_.programFiles["moregames.txt"] =
                R"([{"cmd": "Bubbles", "filename": "bubbles.apk", "url": "/games/"}])";
        }
    }

    // Pushes a new panel of the entry and forgets what was heard so far.
    CUIBase* Open() {
        ClearPanels(*game_);
        CUIBase* panel = Entry().make(Json::Value());
        game_->Push(panel);
        game_->AdvanceMs(100);
        return panel;
    }

    // What was spoken since the last call, the sound queue played to its end; fails the
    // test on every empty text, and on every sound or music file played that res/ lacks.
    void CheckStep(const std::string& what) {
        // The queued sound plays (battle lines, step reports) are spoken out first.
        for (int i = 0; i < 1000 && GM != nullptr && !GM->GetSoundQueue().empty(); ++i) {
            GM->UpdateSoundList(1.0f);
        }
        std::vector<std::string> files = game_->Sounds();
        files.push_back(game_->engine().audio().GetMusicFile());
        for (const std::string& f : files) {
            if (f.empty() || std::count(soundsChecked_.begin(), soundsChecked_.end(), f) > 0) {
                continue;
            }
            soundsChecked_.push_back(f);
            EXPECT_TRUE(fs::is_regular_file(SourceRes() + "/" + f))
                << Name() << " " << what << " played " << f << ", which res/ lacks";
        }
        const std::vector<std::string> heard = game_->TakeSpoken();
        int empty = 0;
        for (const std::string& t : heard) empty += t.empty();
        EXPECT_EQ(empty, 0) << Name() << " " << what
                            << " spoke an empty text (a message key the table lacks): "
                            << Joined(heard);
    }

    // Every request sent since the last call is answered by the server, once with
    // success and once with a failure, the way the dispatcher hands messages over.
    void AnswerRequests(const std::string& what) {
        std::vector<int> cmds;
        for (const Json::Value& m : lobby_.sent) cmds.push_back(NetE::JInt(m, "cmd"));
        lobby_.sent.clear();
        for (int cmd : cmds) {
            for (int result : {0, 1}) {
                if (GM == nullptr || game_->engine().Ended()) return;
                Json::Value answer(Json::objectValue);
                answer["cmd"] = cmd;
                answer["result"] = result;
                GM->PushPack(answer);
                GM->AnalyPacket();
                game_->AdvanceMs(3000);  // the sound queue speaks what it holds
                CheckStep(what + ", answer " + std::to_string(cmd) + " with result " +
                          std::to_string(result));
            }
        }
    }

    // A press opened a plain menu panel without items: its menu file is missing.
    void ExpectNoEmptyMenu(const CUIBase* before, const std::string& what) {
        const CUIBase* top = game_->Top();
        if (top == nullptr || top == before) return;
        if (typeid(*top) == typeid(CStaticUI) && top->m_nCount == 0) {
            ADD_FAILURE() << Name() << " " << what << " opened a menu panel of type "
                          << top->m_nType << " without items: its menu file is missing";
        }
    }

    // The map panel is no list: the finger goes over every column of its bands, taps
    // each column of the bottom bar and slides in the middle.
    void WalkSpecial(CUIBase* panel) {
        if (dynamic_cast<CMapsUI*>(panel) == nullptr) {
            ADD_FAILURE() << Name() << " has no walk of its own in the sweep";
            return;
        }
        // The server deals the hand, so the card row speaks and the slides move.
        Feed("{\"cmd\": " + std::to_string(vesk::cmd::CLI_RPG_UPDATE_CARDS) +
                 R"(, "cards": [{"num": 3, "type": 1}, {"num": 5, "type": 2},
                 {"num": 2, "type": 3}, {"num": 4, "type": 4}, {"num": 1, "type": 5}]})",
             "dealing the hand");
        WalkBands("");
        for (int c = 0; c < CMapsUI::kColumns && game_->Top() == panel; ++c) {
            game_->Tap({c * 128.0f + 64, 60});
            game_->AdvanceMs(2000);
            CheckStep("tapping bottom column " + std::to_string(c));
            AnswerRequests("tapping bottom column " + std::to_string(c));
        }
        if (game_->Top() != panel) return;
        game_->Tap();  // the middle: the position is spoken
        CheckStep("tapping the middle");
        for (int i = 0; i < 2 && game_->Top() == panel; ++i) {
            game_->SlideUp();
            game_->AdvanceMs(2000);
            game_->SlideDown();
            game_->AdvanceMs(2000);
            game_->SlideRight();
            CheckStep("sliding in the middle");
            AnswerRequests("sliding in the middle");
        }
        if (game_->Top() != panel) return;

        // A battle against monsters: the bands speak the legion, the hand and the
        // targets; a card is chosen and played on the player's turn; the server
        // reports an attack each way and the result.
        Feed(R"({"cmd": 16391, "result": 0, "monsters": [
            {"id": 110001, "name": "Field rat", "hp": 60, "aSound": "gongji1", "bSound": "beida1"},
            {"id": 110002, "name": "Wild boar", "hp": 90, "aSound": "gongji2", "bSound": "beida3"}]})",
             "the battle start");
        WalkBands(" in battle");
        Feed(R"({"cmd": 16399, "time": 3000, "pos": 0})", "the player's turn");
        game_->Tap({64, 300});  // the first card
        CheckStep("choosing a card");
        game_->Tap({64, 900});  // the first target
        CheckStep("attacking");
        AnswerRequests("attacking");
        for (const char* report :
             {R"({"cmd": 16392, "sourceObjsPos": 0, "sourceMemberPos": 0, "targetObjsPos": 0,
                  "targetMemberPos": 0, "result": {"cardType": 1, "dmg": 5, "sourceHp": 80,
                  "targetHp": 50}})",
              R"({"cmd": 16392, "sourceObjsPos": 1, "sourceMemberPos": 0, "targetObjsPos": 0,
                  "targetMemberPos": 0, "result": {"cardType": 1, "dmg": -1, "sourceHp": 60,
                  "targetHp": 100}})",
              R"({"cmd": 16388, "win": 1, "gold": 25, "itemNames": ["Herb"]})"}) {
            Feed(report, "a battle report");
        }
    }

    // A finger held over every column of the bottom band, the card row and the top row.
    void WalkBands(const std::string& where) {
        for (float y : {100.0f, 300.0f, 900.0f}) {
            for (int c = 0; c < CMapsUI::kColumns; ++c) {
                game_->Down(0, {c * 128.0f + 64, y});
                game_->AdvanceMs(700);
                game_->Up(0, {c * 128.0f + 64, y});
                CheckStep("over column " + std::to_string(c) + " at height " +
                          std::to_string(static_cast<int>(y)) + where);
            }
        }
    }

    // A server message handed over the way the dispatcher does it.
    void Feed(const std::string& json, const std::string& what) {
        GM->PushPack(Parse(json));
        GM->AnalyPacket();
        game_->AdvanceMs(100);
        CheckStep(what);
    }

    SweepSettings settings_;
    SweepHost lobby_;
    std::unique_ptr<HeadlessGame> game_;
    std::vector<std::string> soundsChecked_;
};

TEST_P(SweepTest, OpensWalksAndPressesEveryItemWithoutAMissingText) {
    const vesk::PanelEntry& entry = Entry();
    const std::string name = Name();
    ASSERT_NE(GM, nullptr);
    if (!entry.menuFile.empty()) {
        EXPECT_TRUE(fs::is_regular_file(SourceRes() + "/" + entry.menuFile))
            << name << " is built on " << entry.menuFile << ", which res/ lacks";
    }

    CUIBase* panel = Open();
    EXPECT_EQ(panel->m_nType, entry.type) << name;
    EXPECT_EQ(game_->TopType(), entry.type) << name;
    CheckStep("on opening");
    if (!entry.menuFile.empty()) {
        EXPECT_GT(panel->m_nCount, 0) << name << ": " << entry.menuFile << " gave no items";
    }

    auto* menu = dynamic_cast<CStaticUI*>(panel);
    if (menu == nullptr) {
        WalkSpecial(panel);
        return;
    }
    EXPECT_EQ(panel->m_nCount, static_cast<int>(NetE::JSize(panel->m_jItems))) << name;
    EXPECT_EQ(panel->m_nFocus, panel->m_nCount > 0 ? 0 : -1) << name;
    for (int i = 0; i < menu->m_nCount; ++i) {
        EXPECT_FALSE(menu->ItemText(i).empty()) << name << " item " << i << " has no text";
    }
    const int count = panel->m_nCount;

    // By key: Home, then down to the last item, End and back up.
    game_->TakeSpoken();
    game_->Key(engine::kKeyKpHome);
    for (int i = 1; i < count && game_->Top() == panel; ++i) game_->Key(engine::kKeyDownArrow);
    if (game_->Top() == panel) game_->Key(engine::kKeyEnd);
    for (int i = 1; i < count && game_->Top() == panel; ++i) game_->Key(engine::kKeyUpArrow);
    ASSERT_EQ(game_->Top(), panel) << name << " closed while its items were walked by key";
    CheckStep("walked by key");

    // By finger: a fresh panel, walked down one item at a time, then back up.
    panel = Open();
    game_->TakeSpoken();
    for (int i = 1; i < count && game_->Top() == panel; ++i) game_->Drag(-180);
    for (int i = 1; i < count && game_->Top() == panel; ++i) game_->Drag(180);
    ASSERT_EQ(game_->Top(), panel) << name << " closed while its items were walked by finger";
    CheckStep("walked by finger");

    // Each item pressed once on a fresh panel: the finger goes to it, then slides right.
    for (int i = 0; i < count; ++i) {
        const std::string what = "pressing item " + std::to_string(i);
        if (game_->engine().Ended()) {
            StopGame();  // the last press ended the program
            StartGame();
        }
        panel = Open();
        for (int k = 0; k < i && game_->Top() == panel; ++k) game_->Drag(-180);
        ASSERT_EQ(panel->m_nFocus, i) << name << " " << what << ": the finger missed it";
        game_->TakeSpoken();
        game_->SlideRight();
        game_->AdvanceMs(500);
        CheckStep(what);
        ExpectNoEmptyMenu(panel, what);
        // An item that asks for a text gets one, and the panel answers it.
        if (GM->IsOpenInput()) {
            game_->Type("sweep12345");
            game_->Key(engine::kKeyEnter);
            game_->AdvanceMs(500);
            CheckStep(what + " and typing a text");
        }
        AnswerRequests(what);
    }

    // Back on a fresh panel.
    if (game_->engine().Ended()) {
        StopGame();
        StartGame();
    }
    Open();
    game_->TakeSpoken();
    game_->Back();
    game_->AdvanceMs(500);
    CheckStep("going back");
}

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) {
    std::string name;
    for (char c : std::get<0>(info.param).name) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name + (std::get<1>(info.param) == Who::kPoor ? "Beginner" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, SweepTest,
                         ::testing::Combine(::testing::ValuesIn((vesk::InstallFamilies(), vesk::Panels())),
                                            ::testing::Values(Who::kRich, Who::kPoor)),
                         CaseName);

// Every data file the game's code names is in res/ (the sweep only sees the files
// of the panels it reaches).
TEST(CPanelMenuFiles, EveryDataFileTheCodeNamesIsInRes) {
    const std::regex kName("\"([A-Za-z0-9_]+\\.json)\"");
    for (const char* folder : {"app", "ui", "session", "account", "data", "map"}) {
        const fs::path dir = fs::path(VESK_SOURCE_DIR) / folder;
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                for (std::sregex_iterator m(line.begin(), line.end(), kName), end; m != end; ++m) {
                    const std::string file = (*m)[1];
                    EXPECT_TRUE(fs::is_regular_file(SourceRes() + "/" + file))
                        << fs::relative(e.path(), VESK_SOURCE_DIR).string() << ":" << n << " names "
                        << file << ", which res/ lacks";
                }
            }
        }
    }
}

// The registry itself: names are unique, and every entry makes a panel of its type.
TEST(CPanelRegistry, NamesAreUniqueAndFactoriesMakePanels) {
    vesk::InstallFamilies();
    std::vector<std::string> seen;
    for (const vesk::PanelEntry& e : vesk::Panels()) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), e.name), 0) << e.name << " twice";
        seen.push_back(e.name);
        EXPECT_TRUE(static_cast<bool>(e.make)) << e.name;
        EXPECT_EQ(vesk::FindPanel(e.name), &e) << e.name;
    }
    EXPECT_EQ(vesk::FindPanel("CNoSuchUI"), nullptr);
}

// Every game-layer route answers a command of the table that the game layer owns, and
// no two routes claim one code.
TEST(CPanelRegistry, GameRoutesAreGameCommandsEachClaimedOnce) {
    vesk::InstallFamilies();
    std::vector<int> seen;
    for (const vesk::GameRoute& r : vesk::GameRoutes()) {
        EXPECT_TRUE(vesk::IsGameCommand(r.code))
            << r.code << " (" << vesk::CommandName(r.code) << ") is not a game-layer command";
        EXPECT_EQ(std::count(seen.begin(), seen.end(), r.code), 0)
            << vesk::CommandName(r.code) << " has two routes";
        EXPECT_NE(r.handle, nullptr) << vesk::CommandName(r.code);
        seen.push_back(r.code);
    }
}

// Every panel class the game declares has a row, so that the sweep reaches it.
TEST(CPanelRegistry, HoldsEveryPanelClassOfTheGame) {
    vesk::InstallFamilies();
    const std::regex kClass("class (C[A-Za-z0-9_]+UI)\\b[^;{]*:\\s*public");
    for (const char* folder : {"app", "ui", "session", "account", "data", "map"}) {
        const fs::path dir = fs::path(VESK_SOURCE_DIR) / folder;
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().extension() != ".h") continue;
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, kClass) || m[1] == "CStaticUI") continue;
                const std::string name = m[1];
                bool found = false;
                for (const vesk::PanelEntry& p : vesk::Panels()) {
                    found = found || p.name == name || p.name.rfind(name + "(", 0) == 0;
                }
                EXPECT_TRUE(found)
                    << fs::relative(e.path(), VESK_SOURCE_DIR).string() << ":" << n << " declares "
                    << name << ", which no family registers";
            }
        }
    }
}

}  // namespace
}  // namespace vesk_test
