// The first play-through as a player makes it: vesk-term against a fresh local world on
// its own loopback address, from the launch through the host choice, the data update,
// the main menu, a guest log-in, the server list, the lobby, the game menu, the map and
// its moves, a battle won, the pet lobby and the leading pet's sheet, and back to the
// lobby. Every step waits for the sentence the
// player would hear (texts of the game's own data files, formatted as the game formats
// them), and the world's store shows afterwards what the world was asked to do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/spoken.h"
#include "net/json_safe.h"
#include "tests/e2e/term_session.h"
#include "tests/support/world_launcher.h"
#include "world/account_service.h"
#include "world/world.h"

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;
using vesk_e2e::TermSession;

// Generous: a sentence comes within a second on a quiet machine; only a hung program,
// or a sanitizer build on a loaded machine, comes near these.
constexpr int kLineMs = 30000;
constexpr int kExitMs = 30000;
// The client refuses moves closer together than this (the map panel's own interval).
constexpr int kMoveGapMs = 1600;
// Enough moves to walk the town's three squares and reach the first monsters.
constexpr int kMaxMoves = 40;
// Longer than the client's window for dropping a repeated message.
constexpr int kActGapMs = 700;
constexpr int kMaxTurns = 60;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A data file of the source tree (plain, commented JSON), as the game reads it.
Json::Value DataFile(const char* name) {
    Json::Value v;
    std::string error;
    EXPECT_TRUE(NetE::JParse(ReadFile(std::string(VESK_SOURCE_DIR) + "/res/" + name), &v, &error))
        << name << ": " << error;
    return v;
}

// The message table's text of `key`, formatted as the game formats it.
std::string Text(const char* key) {
    static const Json::Value table = DataFile("messinfo.json");
    const std::string text = JString(table, key);
    EXPECT_FALSE(text.empty()) << "no message " << key;
    return text;
}
template <typename... Args>
std::string Said(const char* key, const Args&... args) {
    return vesk::Format(Text(key), args...);
}
// The text before the first argument of a message, for lines that go on with numbers.
std::string Opening(const char* key) {
    const std::string text = Text(key);
    return text.substr(0, text.find('%'));
}
std::string MenuItem(const char* file, int index) {
    return JString(NetE::JAt(DataFile(file), index), "cmd");
}
std::string MapName(int big, int small) {
    return JString(NetE::JAt(NetE::JAt(DataFile("mapinfo.json"), big), small));
}
std::string BaseText(const char* key) {
    return JString(DataFile("baseinfo.json"), key);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
bool StartsWith(const std::string& text, const std::string& part) {
    return text.rfind(part, 0) == 0;
}

// Resident memory of a process in kB, 0 when unknown.
long ResidentKb(int pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (StartsWith(line, "VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

vesk::testing::WorldLauncher::Options ChildWorld() {
    vesk::testing::WorldLauncher::Options o;
    o.mode = vesk::testing::WorldLauncher::Mode::kChildProcess;
    o.gameSeed = 20261223;  // fixed dice: the same battle, won, on every run
    return o;
}

class PlayThroughTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = std::string(VESK_BINARY_DIR) + "/apps/vesk-term/vesk-term";
        if (::access(program_.c_str(), X_OK) != 0) GTEST_SKIP() << "vesk-term is not built here";

        // The world as a player runs it: the vesk-world program of this build.
        std::string error;
        ASSERT_TRUE(world_.Start(&error)) << error;

        // The client's own folders, kept after the test for a look at what it wrote.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        out_ = std::string(VESK_BINARY_DIR) + "/tests/e2e_output/" + info->name();
        std::error_code ec;
        std::filesystem::remove_all(out_, ec);
        std::filesystem::create_directories(out_ + "/data", ec);
    }

    void TearDown() override {
        // What was heard, kept beside the client's folders for a listener to read.
        if (term_ != nullptr) std::ofstream(out_ + "/heard.txt") << term_->Transcript();
        term_.reset();
        world_.Stop();
    }

    void Launch() {
        term_ = std::make_unique<TermSession>(
            std::vector<std::string>{program_, "--data", out_ + "/data"},
            std::vector<std::string>{"VESK_SETTINGS=" + world_.clientSettingsPath()},
            out_ + "/errors.txt");
        ASSERT_TRUE(term_->Started());
    }

    // Waits for a line equal to `text`; false, with what was heard, when it never came.
    bool Hear(const std::string& text) {
        if (text.empty()) {
            ADD_FAILURE() << "the data files lack a text this step needs";
            return false;
        }
        if (term_->WaitForLine(text, kLineMs) == text) return true;
        ADD_FAILURE() << "never heard \"" << text << "\"; heard:\n"
                      << term_->Transcript() << ReadFile(out_ + "/errors.txt");
        return false;
    }
    std::string HearStarting(const std::string& prefix) {
        const std::string line = term_->WaitForPrefix(prefix, kLineMs);
        if (line.empty())
            ADD_FAILURE() << "never heard \"" << prefix << "...\"; heard:\n"
                          << term_->Transcript() << ReadFile(out_ + "/errors.txt");
        return line;
    }

    // Every sentence heard reads as a listener needs it: none empty, no leading, doubled
    // or trailing separator, no number run into a word, and none said twice running
    // unless `mayRepeat` allows that line (two blows of a battle may be alike).
    void ExpectHeardAsAListenerNeeds(
        const std::function<bool(const std::string&)>& mayRepeat = nullptr) {
        const std::vector<std::string>& heard = term_->lines();
        for (size_t i = 0; i < heard.size(); ++i) {
            const std::string& l = heard[i];
            if (i > 0 && !(mayRepeat && mayRepeat(l))) {
                EXPECT_NE(l, heard[i - 1]) << "said twice running, line " << i;
            }
            EXPECT_FALSE(l.empty()) << "line " << i;
            if (l.empty()) continue;
            EXPECT_NE(l.front(), ',') << l;
            EXPECT_NE(l.front(), ' ') << l;
            EXPECT_NE(l.back(), ',') << l;
            EXPECT_NE(l.back(), ' ') << l;
            EXPECT_FALSE(Contains(l, ",,") || Contains(l, ", ,") || Contains(l, "  ")) << l;
            for (size_t k = 1; k < l.size(); ++k) {
                const bool digit = std::isdigit(static_cast<unsigned char>(l[k])) != 0;
                const bool letter = std::isalpha(static_cast<unsigned char>(l[k])) != 0;
                const bool digitBefore = std::isdigit(static_cast<unsigned char>(l[k - 1])) != 0;
                const bool letterBefore = std::isalpha(static_cast<unsigned char>(l[k - 1])) != 0;
                EXPECT_FALSE((digit && letterBefore) || (letter && digitBefore))
                    << "a number run into a word: " << l;
            }
        }
    }

    // Launches vesk-term and logs in as a new guest by the main menu's quick log-in, up
    // to the lobby and its welcome; the welcome in *welcome.
    void LogInAsGuest(std::string* welcome = nullptr) {
        Launch();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Hear(vesk::Format(BaseText("serverIds"), 1)));
        term_->Send("enter");
        ASSERT_TRUE(Hear(MenuItem("maincmd.json", 0)));
        term_->Send("down");
        ASSERT_TRUE(Hear(MenuItem("maincmd.json", 1)));
        term_->Send("enter");
        ASSERT_TRUE(Hear(Text("loginOk")));
        ASSERT_TRUE(Hear(vesk::world::AccountServiceConfig().serverName));
        term_->Send("enter");
        ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 0)));
        const std::string line = HearStarting(Opening("linkOk"));
        ASSERT_FALSE(line.empty());
        if (welcome != nullptr) *welcome = line;
    }

    // Ends the game by the quit command: vesk-term ends, with exit code 0.
    void Quit() {
        term_->Send("quit");
        int code = -1;
        ASSERT_TRUE(term_->WaitForExit(kExitMs, code)) << "vesk-term did not end on quit";
        EXPECT_EQ(code, 0) << ReadFile(out_ + "/errors.txt");
    }

    // From the first item of a menu down to item `to`, each heard on the way.
    void StepDown(const char* menuFile, int to) {
        for (int i = 1; i <= to; ++i) {
            term_->Send("down");
            ASSERT_TRUE(Hear(MenuItem(menuFile, i)));
        }
    }

    // From the lobby's first item: the shopping menu (lobby item 3), its gold shop (item
    // 4) and the shop's first item, bought with a new character's gold on the second
    // press. The item's row of the item table.
    Json::Value BuyTheFirstItemOfTheGoldShop() {
        Json::Value potion = NetE::JAt(DataFile("itemscmd.json"), 0);
        StepDown("lobbycmd.json", 3);
        term_->Send("enter");
        EXPECT_TRUE(Hear(MenuItem("lobby3cmd.json", 0)));
        StepDown("lobby3cmd.json", 4);
        const std::string name = JString(potion, "itemname");
        const int price = JInt(potion, "gold");
        const Json::Value fresh = vesk::world::CAccountService::NewCharacterRecord();
        const int gold = JInt(fresh, "Gold") - JInt(fresh, "ConsumeGold");
        EXPECT_GE(gold, price) << "a new character cannot buy the first item";
        term_->Send("enter");
        EXPECT_TRUE(Hear(Said("buyItemsItem", name, price)));
        term_->Send("enter");
        EXPECT_TRUE(Hear(Said("buySmallInfo", gold, name, price, gold - price)));
        term_->Send("enter");
        EXPECT_TRUE(Hear(Said("buyOk", gold - price)));
        return potion;
    }

    std::string program_;
    std::string out_;
    vesk::testing::WorldLauncher world_{ChildWorld()};
    std::unique_ptr<TermSession> term_;
};

TEST_F(PlayThroughTest, AGuestLogsInWalksOutOfTownWinsAFightAndComesBackToTheLobby) {
    Launch();
    if (HasFatalFailure()) return;

    // The host choice, then the data update from the world's resource service, then
    // the main menu.
    ASSERT_TRUE(Hear(vesk::Format(BaseText("serverIds"), 1)));
    const long long firstWordMs = term_->lineTimesMs().front();
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("maincmd.json", 0)));
    for (const char* file : {"messinfo.json", "maincmd.json", "mapinfo.json"}) {
        EXPECT_TRUE(std::filesystem::exists(out_ + "/data/files/" + file))
            << file << " was not brought by the data update";
    }

    // The log-in panel opens with its title once, and Back says where it led; then a
    // guest log-in, and the server list with the world's one server.
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("maincmd.json", 1)));
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("maincmd.json", 2)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("logincmd.json", 0)));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    ASSERT_TRUE(Hear(Said("inMainMenu", MenuItem("maincmd.json", 2))));
    term_->Send("up");
    ASSERT_TRUE(Hear(MenuItem("maincmd.json", 1)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("inQuickLogin")));
    ASSERT_TRUE(Hear(Text("noCreate")));  // a fresh device has no guest yet: the world makes one
    ASSERT_TRUE(Hear(Text("loginOk")));
    const vesk::world::AccountServiceConfig serverList;
    ASSERT_TRUE(Hear(serverList.serverName));

    // The lobby, with the welcome of the new character and its first pet.
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 0)));
    const std::string welcome = HearStarting(Opening("linkOk"));
    ASSERT_TRUE(Contains(welcome, Opening("createPet"))) << welcome;
    // For the record of the run (the figures are measured, not judged, here).
    const long residentKb = ResidentKb(term_->pid());
    ::testing::Test::RecordProperty("first_word_ms", static_cast<int>(firstWordMs));
    ::testing::Test::RecordProperty("resident_kb_in_lobby", static_cast<int>(residentKb));

    // The top of the lobby's list is said, and an item whose panel is not built says so.
    term_->Send("up");
    ASSERT_TRUE(Hear(Text("listTop")));
    for (int i = 1; i <= 6; ++i) {  // item 6, "coming soon", has no panel
        term_->Send("down");
        ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", i)));
    }
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("notAvailable")));
    term_->Send("home");
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 0)));

    // The game menu, and into the town.
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("lobby2cmd.json", 0)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MapName(0, 0)));

    // Up the road, square by square, through the gates, until monsters stand there.
    const std::vector<std::pair<int, int>> road = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};
    size_t at = 0;
    bool monsters = false, battle = false;
    const std::string forward = Opening("mapsMoveUp"), backward = Opening("mapsMoveDown");
    const std::string stay = Text("mapsMove"), begin = Text("rpgBeginZhanDou");
    for (int move = 0; move < kMaxMoves && !monsters && !battle; ++move) {
        term_->Send("wait " + std::to_string(kMoveGapMs));
        term_->Send("slide up");
        const std::string line = term_->WaitFor(
            [&](const std::string& l) {
                return StartsWith(l, forward) || StartsWith(l, backward) || l == stay || l == begin;
            },
            kLineMs);
        ASSERT_FALSE(line.empty()) << "no answer to move " << move << ":\n" << term_->Transcript();
        if (line == begin) {
            battle = true;  // the game may start the fight on its own
        } else if (Contains(line, Opening("rpgFindMonster"))) {
            monsters = true;
            EXPECT_TRUE(Contains(line, Text("yuanLingPo"))) << line;
        } else if (at + 1 < road.size() &&
                   Contains(line, Said("rpgFindTransmit",
                                       MapName(road[at + 1].first, road[at + 1].second)))) {
            term_->Send("slide right");  // through the gate
            ++at;
            ASSERT_TRUE(Hear(MapName(road[at].first, road[at].second)));
        }
    }
    ASSERT_TRUE(monsters || battle) << "no monsters on the way:\n" << term_->Transcript();
    EXPECT_EQ(at, road.size() - 1) << "the first monsters stand outside the town";

    // The fight: on each of the player's turns a card (the top row) and an attack on
    // the first enemy (the bottom row).
    if (!battle) {
        term_->Send("slide right");
        ASSERT_TRUE(Hear(begin));
    }
    // The player's own turn names the pet and its place, counted from 1.
    const std::string petName = welcome.substr(welcome.find(Opening("createPet")) +
                                               Opening("createPet").size());
    const std::string myTurn = vesk::Format("%s, %s 1 %s", petName, Text("rpgTraget"),
                                            vesk::TrimSpoken(Text("petDaiMing")));
    const std::string win = Opening("rpgWin"), lost = Text("rpgLost");
    const std::string noCard = Text("rpgCardNoSelect");
    std::string result;
    for (int turn = 0; turn < kMaxTurns && result.empty(); ++turn) {
        const std::string line = term_->WaitFor(
            [&](const std::string& l) {
                return l == myTurn || l == noCard || StartsWith(l, win) || Contains(l, lost);
            },
            kLineMs);
        ASSERT_FALSE(line.empty()) << "the battle stalled:\n" << term_->Transcript();
        if (line == myTurn || line == noCard) {
            // At a player's pace: the client drops a message identical to one it sent
            // less than half a second before, as the last turn's attack may be.
            term_->Send("wait " + std::to_string(kActGapMs));
            term_->Send("tap 64 300");
            term_->Send("tap 64 900");
        } else {
            result = line;
        }
    }
    ASSERT_TRUE(StartsWith(result, win)) << result << "\n" << term_->Transcript();
    const int goldWon = std::atoi(result.c_str() + win.size());

    // The battle was heard in the order of events: the result last, after every blow.
    {
        const std::vector<std::string>& heard = term_->lines();
        size_t resultAt = 0, lastBlow = 0;
        for (size_t i = 0; i < heard.size(); ++i) {
            if (StartsWith(heard[i], win)) resultAt = i;
            if (Contains(heard[i], " hits ")) lastBlow = i;
        }
        EXPECT_GT(resultAt, lastBlow) << term_->Transcript();
    }

    // The first Back on the map warns, the second leaves it for the game menu, which
    // says itself; the pets are not built yet; Back once more for the lobby, and once
    // more for the main menu, which says itself too.
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("mapBackAgain")));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("quitRoom")));
    ASSERT_TRUE(Hear(Said("inGameMenu", MenuItem("lobby2cmd.json", 0))));
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("lobby2cmd.json", 1)));
    // The pets: the lobby, the leading pet's sheet by name, the next item, and back.
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("petlobbycmd.json", 0)));
    term_->Send("enter");
    const std::string sheet = MenuItem("mypetinfocmd.json", 0);
    const std::string petLine = HearStarting(sheet.substr(0, sheet.find('%')));
    EXPECT_TRUE(Contains(welcome, petLine.substr(sheet.find('%')))) << petLine << " / " << welcome;
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("petlobbycmd.json", 1)));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));

    // The dungeon menu from the game menu: the open dungeons, none yet, and back.
    for (int i = 2; i <= 7; ++i) term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("lobby2cmd.json", 7)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("fubencmd.json", 0)));
    for (int i = 1; i <= 4; ++i) term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("fubencmd.json", 4)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("wu")));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    term_->Send("up");  // back in the dungeon menu, where the focus was
    ASSERT_TRUE(Hear(MenuItem("fubencmd.json", 3)));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    term_->Send("down");  // back in the game menu, past the dungeons
    ASSERT_TRUE(Hear(MenuItem("lobby2cmd.json", 8)));
    term_->Send("back");
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 0)));
    term_->Send("back");
    ASSERT_TRUE(Hear(Said("inMainMenu", MenuItem("maincmd.json", 1))));  // the guest log-in

    // The end of the main menu is said, and its last item leaves with a word.
    term_->Send("end");
    ASSERT_TRUE(Hear(MenuItem("maincmd.json", 8)));
    term_->Send("down");
    ASSERT_TRUE(Hear(Text("listEnd")));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("exitGame")));
    int code = -1;
    ASSERT_TRUE(term_->WaitForExit(kExitMs, code)) << "vesk-term did not end on the exit item";
    EXPECT_EQ(code, 0) << ReadFile(out_ + "/errors.txt");

    // Every sentence reads as a listener needs it: no number run into a word, no empty
    // piece, no leading, doubled or trailing separator, no battle line after the map was
    // left, no line said twice running (outside the battle, where two blows may be alike).
    {
        const std::vector<std::string>& heard = term_->lines();
        ExpectHeardAsAListenerNeeds([](const std::string& l) {
            return Contains(l, " hits ") || Contains(l, "is waiting");
        });
        // The main menu's first item at the start, and the log-in's title, each once.
        size_t starts = 0, logIns = 0;
        for (const std::string& l : heard) {
            if (l == MenuItem("maincmd.json", 0)) ++starts;
            if (l == MenuItem("logincmd.json", 0)) ++logIns;
        }
        EXPECT_EQ(starts, 1u) << term_->Transcript();
        EXPECT_EQ(logIns, 1u) << term_->Transcript();
        // Where Back led is said only right after it, not when a panel makes way for the
        // next (the server list for the lobby, a gate for the next map).
        size_t gameMenus = 0;
        for (size_t i = 1; i < heard.size(); ++i) {
            if (StartsWith(heard[i], Opening("inMainMenu"))) {
                EXPECT_EQ(heard[i - 1], Text("return")) << "line " << i << ": " << heard[i];
            }
            if (StartsWith(heard[i], Opening("inGameMenu"))) {
                EXPECT_EQ(heard[i - 1], Text("quitRoom")) << "line " << i << ": " << heard[i];
                ++gameMenus;
            }
        }
        EXPECT_EQ(gameMenus, 1u) << "only the last leaving stops in the game menu";
        // Gates also say "quitRoom"; the last one is the player's leaving after the fight.
        size_t leftAt = heard.size();
        for (size_t i = 0; i < heard.size(); ++i) {
            if (heard[i] == Text("quitRoom")) leftAt = i;
        }
        for (size_t i = 0; i < heard.size(); ++i) {
            const std::string& l = heard[i];
            if (i > leftAt) {
                EXPECT_FALSE(Contains(l, " hits ") || Contains(l, "is waiting") ||
                             StartsWith(l, win))
                    << "a battle line after the map was left: " << l;
            }
            if (StartsWith(l, Opening("linkOk"))) {
                EXPECT_FALSE(Contains(l, "guest")) << "the guest is named twice: " << l;
            }
        }
    }

    // What the world did on the player's behalf: it signed the guest in on the game
    // server, and its store holds a guest account with a character that stands on the
    // adventure map with the gold the fight brought (the game server saves the record
    // when the player leaves, and everything once more when it stops).
    world_.Stop();
    EXPECT_TRUE(Contains(ReadFile(world_.dataDir() + "/nete.log"), "signed in from"))
        << ReadFile(world_.dataDir() + "/nete.log");
    vesk::world::CWorldStore store;
    std::string error;
    ASSERT_TRUE(store.Open(world_.dataDir() + "/world.db", &error)) << error;
    Json::Value kept;
    ASSERT_TRUE(NetE::JParse(ReadFile(out_ + "/data/files/usersave.cfg"), &kept));
    vesk::world::AccountRow account;
    ASSERT_TRUE(store.FindAccount(JString(kept, "quickName"), &account))
        << "the client keeps a guest the world does not know: " << NetE::JCompact(kept);
    EXPECT_TRUE(account.guest);
    vesk::world::CharacterRow role;
    ASSERT_TRUE(store.FindCharacterOfAccount(account.id, &role));
    EXPECT_EQ(JInt(JMember(role.record, "Maps"), "bigMap"), 1) << NetE::JCompact(role.record);
    EXPECT_TRUE(Contains(welcome, role.name)) << welcome;
    EXPECT_EQ(JInt(JMember(role.record, "Maps"), "smallMap"), 0);
    EXPECT_EQ(JInt(role.record, "Gold"),
              JInt(vesk::world::CAccountService::NewCharacterRecord(), "Gold") + goldWon)
        << NetE::JCompact(role.record);
}

TEST_F(PlayThroughTest, AGuestBuysAPotionInTheGoldShopByEar) {
    ASSERT_NO_FATAL_FAILURE(LogInAsGuest());
    const Json::Value potion = BuyTheFirstItemOfTheGoldShop();
    if (HasFailure()) return;
    const int price = JInt(potion, "gold");
    const Json::Value fresh = vesk::world::CAccountService::NewCharacterRecord();
    ASSERT_NO_FATAL_FAILURE(Quit());

    // The world kept the purchase.
    world_.Stop();
    vesk::world::CWorldStore store;
    std::string error;
    ASSERT_TRUE(store.Open(world_.dataDir() + "/world.db", &error)) << error;
    Json::Value kept;
    ASSERT_TRUE(NetE::JParse(ReadFile(out_ + "/data/files/usersave.cfg"), &kept));
    vesk::world::AccountRow account;
    ASSERT_TRUE(store.FindAccount(JString(kept, "quickName"), &account));
    vesk::world::CharacterRow role;
    ASSERT_TRUE(store.FindCharacterOfAccount(account.id, &role));
    EXPECT_EQ(JInt(role.record, "ConsumeGold"), JInt(fresh, "ConsumeGold") + price)
        << NetE::JCompact(role.record);
    bool held = false;
    for (const Json::Value& item : JMember(role.record, "Items")) {
        held = held || JInt(item, "itemid") == JInt(potion, "itemid");
    }
    EXPECT_TRUE(held) << NetE::JCompact(role.record);
}

// The personal space by ear: from the lobby into the space, the own sheet with the
// account's guest name, back, and the friend list of a new character, which says that
// it holds nobody.
TEST_F(PlayThroughTest, AGuestHearsThePersonalSpaceTheSheetAndAnEmptyFriendList) {
    ASSERT_NO_FATAL_FAILURE(LogInAsGuest());

    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 1)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("myspacecmd.json", 0)));
    term_->Send("enter");
    const std::string account = MenuItem("myinfocmd.json", 0);
    const std::string sheet = HearStarting(account.substr(0, account.find('%')));
    ASSERT_FALSE(sheet.empty());
    EXPECT_GT(sheet.size(), account.size() - 2) << "the account name is in the line: " << sheet;
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    ASSERT_NO_FATAL_FAILURE(StepDown("myspacecmd.json", 4));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("wu")));
    ASSERT_NO_FATAL_FAILURE(Quit());
}

// The sect hall by ear: a new guest without a sect hears that it has none, the joining
// fee of the set-up panel, the founding refused for want of gold, and the search.
TEST_F(PlayThroughTest, AGuestVisitsTheSectHallAndHearsWhatItMayDo) {
    ASSERT_NO_FATAL_FAILURE(LogInAsGuest());
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("lobby2cmd.json", 0)));
    for (int i = 0; i < 6; ++i) term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("lobby2cmd.json", 6)));

    // The hall; a player without a sect has no information to hear.
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("shimencmd.json", 0)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("notShiMen")));

    // The set-up names the joining fee: a new player's basis of 0 makes it 100.
    for (int i = 0; i < 4; ++i) term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("shimencmd.json", 4)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("shimensetupcmd.json", 0)));
    term_->Send("down");
    ASSERT_TRUE(Hear(vesk::Format(MenuItem("shimensetupcmd.json", 1), 100)));

    // Founding costs more gold than a guest holds.
    term_->Send("up");
    ASSERT_TRUE(Hear(MenuItem("shimensetupcmd.json", 0)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("createshimencmd.json", 0)));
    term_->Send("down");
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("createshimencmd.json", 2)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("goldNotEnough")));

    // Back to the hall, and its search.
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    term_->Send("up");
    term_->Send("up");
    ASSERT_TRUE(Hear(MenuItem("shimencmd.json", 2)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("searchshimencmd.json", 0)));
    ASSERT_NO_FATAL_FAILURE(Quit());
}

TEST_F(PlayThroughTest, AGuestHearsTheRankingTheNoticeTheBoardAndAnAdvertisement) {
    ASSERT_NO_FATAL_FAILURE(LogInAsGuest());

    // The rankings: the gold ranking names the one player on the server first.
    ASSERT_NO_FATAL_FAILURE(StepDown("lobbycmd.json", 4));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("totaltopcmd.json", 0)));
    term_->Send("enter");
    const std::string first = HearStarting("1, ");
    EXPECT_TRUE(Contains(first, " gold")) << first;
    // Back in the lobby, which starts again at its first item.
    term_->Send("back");
    term_->Send("back");
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 0)));

    // The notice, cut into pieces, and the empty message board.
    ASSERT_NO_FATAL_FAILURE(StepDown("lobbycmd.json", 5));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("lobby5cmd.json", 0)));
    term_->Send("enter");
    ASSERT_TRUE(Hear("Welcome to the world"));
    term_->Send("back");
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("lobby5cmd.json", 1)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("teiBaEnter")));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("buildMiShiFail2"))) << "a new character writes there from level 10";
    term_->Send("back");
    term_->Send("back");
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 0)));

    // The advertisements the world serves, and the first sentence of one.
    ASSERT_NO_FATAL_FAILURE(StepDown("lobbycmd.json", 8));
    term_->Send("enter");
    ASSERT_FALSE(HearStarting("The autumn fair, ").empty());
    term_->Send("enter");
    ASSERT_TRUE(Hear("The autumn fair opens in the town square this week"));
    ASSERT_NO_FATAL_FAILURE(Quit());
}

// The public chat by ear: from the lobby into the chat menu, whose public channel has
// no line yet, into the public chat, a line written (a forbidden word in it) and heard
// back from the world masked, and the menu naming it as the channel's newest line.
TEST_F(PlayThroughTest, AGuestWritesInThePublicChatAndHearsTheLineComeBack) {
    std::string welcome;
    ASSERT_NO_FATAL_FAILURE(LogInAsGuest(&welcome));
    const size_t nameAt = Opening("linkOk").size();
    const std::string name = welcome.substr(nameAt, welcome.find(Opening("createPet")) - nameAt);
    ASSERT_FALSE(name.empty()) << welcome;

    ASSERT_NO_FATAL_FAILURE(StepDown("lobbycmd.json", 7));
    term_->Send("enter");
    ASSERT_TRUE(Hear(vesk::Format(MenuItem("chatselectcmd.json", 0), Text("wu"))));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("openPublicChat")));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("inputMess")));
    term_->Send("type Hello everyone, what a shit day");
    term_->Send("enter");
    const std::string line = Said("chatPublic", name, "Hello everyone, what a **** day");
    ASSERT_TRUE(Hear(line));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    ASSERT_TRUE(Hear(Text("closeChat")));
    ASSERT_TRUE(Hear(vesk::Format(MenuItem("chatselectcmd.json", 0), line)));
    // Straight after the closing: the menu is not first heard without the new line.
    EXPECT_EQ(term_->lines().at(term_->position() - 2), Text("closeChat")) << term_->Transcript();
    ASSERT_NO_FATAL_FAILURE(Quit());
    ExpectHeardAsAListenerNeeds();
}

// The commission shop by ear: a guest buys a potion in the gold shop, offers it from the
// items for trading for 10 gold, hears it among its own offers and takes it back, and the
// list closes saying that nothing is on offer.
TEST_F(PlayThroughTest, AGuestOffersAPotionInTheCommissionShopAndTakesItBack) {
    ASSERT_NO_FATAL_FAILURE(LogInAsGuest());
    const Json::Value potion = BuyTheFirstItemOfTheGoldShop();
    if (HasFailure()) return;
    const std::string name = JString(potion, "itemname");
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    term_->Send("wait " + std::to_string(kActGapMs));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 0)));

    // The items for trading: the potions' kind holds it; it is offered for 10 gold.
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 1)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("myspacecmd.json", 0)));
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("myspacecmd.json", 1)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("myitemcmd1.json", 0)));
    ASSERT_NO_FATAL_FAILURE(StepDown("myitemcmd1.json", 4));
    term_->Send("enter");
    ASSERT_TRUE(Hear(vesk::Format("%s: %d", name, 1)));
    term_->Send("slide right");  // a tap would offer it to a player
    ASSERT_TRUE(Hear(MenuItem("commissionshopsellcmd.json", 0)));
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("commissionshopsellcmd.json", 1)));
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("commissionshopsellcmd.json", 2)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("inputNum")));
    term_->Send("type 10");
    term_->Send("enter");
    ASSERT_TRUE(Hear(Said("inputOk", "10")));
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("commissionshopsellcmd.json", 3)));
    term_->Send("down");
    ASSERT_TRUE(Hear(MenuItem("commissionshopsellcmd.json", 4)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("commissionShopSellOk1")));

    // Back in the lobby, the shopping menu's own offers: the potion, taken back.
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    term_->Send("wait " + std::to_string(kActGapMs));
    term_->Send("back");
    ASSERT_TRUE(Hear(Text("return")));
    ASSERT_TRUE(Hear(MenuItem("lobbycmd.json", 0)));
    ASSERT_NO_FATAL_FAILURE(StepDown("lobbycmd.json", 3));
    term_->Send("enter");
    ASSERT_TRUE(Hear(MenuItem("lobby3cmd.json", 0)));
    ASSERT_NO_FATAL_FAILURE(StepDown("lobby3cmd.json", 7));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Said("CommissionShopInfo", 1, name, 10, 1, 10)));
    term_->Send("enter");
    ASSERT_TRUE(Hear(Text("commissionShopCancelOk")));
    ASSERT_TRUE(Hear(Text("noCommissionShopItems")));
    ASSERT_NO_FATAL_FAILURE(Quit());

    // The world holds the potion again and lists nothing.
    world_.Stop();
    vesk::world::CWorldStore store;
    std::string error;
    ASSERT_TRUE(store.Open(world_.dataDir() + "/world.db", &error)) << error;
    EXPECT_TRUE(store.LoadCommission().empty());
}

}  // namespace
