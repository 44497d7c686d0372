// The world's word filter: its tables give the words and the name characters the client
// checks with, a world without them forbids nothing, and every text the world relays or
// keeps for others is masked as the client masks it (the chat channels, the horn, the
// board's posts, a suggestion) while a chosen name with a forbidden word is refused (a
// sect's name, a rename).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/world/game_fixture.h"
#include "world/game/board_handlers.h"
#include "world/game/game_data.h"
#include "world/game/lobby_handlers.h"
#include "world/game/routes.h"
#include "world/game/sect_handlers.h"

namespace vesk::world::testing {
namespace {

using NetE::JInt;
using NetE::JString;

// The world's tables as its game server loads them.
const game::CGameData& Tables() {
    static const game::CGameData data = [] {
        game::CGameData d;
        std::string error;
        EXPECT_TRUE(d.Load(VESK_WORLD_RES_DIR, &error)) << error;
        return d;
    }();
    return data;
}

TEST(WorldWordFilter, TheTablesMaskWordsAndRefuseNamesAsTheClientDoes) {
    const game::CGameData& data = Tables();
    static const struct {
        const char* name;
        const char* text;
        const char* masked;
        bool nameOk;
    } kCases[] = {
        {"a plain line", "hello there", "hello there", true},
        {"a word at the end", "you shit", "you ****", false},
        {"upper case", "SHIT happens", "**** happens", false},
        {"inside a longer word", "bullshitting", "bull****ting", false},
        {"two words", "shit and crap bitch", "**** and crap *****", false},
        {"a forbidden name character", "Ann<a", "Ann<a", false},
        {"a comma in a name", "Ann,a", "Ann,a", false},
        {"an empty text", "", "", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(data.Masked(c.text), c.masked) << c.name;
        EXPECT_EQ(data.NameAcceptable(c.text), c.nameOk) << c.name;
    }
}

TEST(WorldWordFilter, AWorldWithoutTheWordListForbidsNoWord) {
    // The required tables only: no "forbidden.json", no "messinfo.json".
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vesk-words-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* f : {"pet.json", "monster.json", "itemscmd.json", "dropitems.json",
                          "tasks.json", "skilltabcmd.json", "level.json", "mapinfo.json"}) {
        std::filesystem::copy_file(std::string(VESK_WORLD_RES_DIR) + "/" + f, dir / f,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    game::CGameData data;
    std::string error;
    ASSERT_TRUE(data.Load(dir.string(), &error)) << error;
    std::filesystem::remove_all(dir);
    EXPECT_EQ(data.Masked("you shit"), "you shit");
    EXPECT_TRUE(data.NameAcceptable("Ann<a"));
    EXPECT_FALSE(data.NameAcceptable(""));
}

// A pure handler's run with the world's tables, as the server runs it.
struct PureRun {
    Json::Value record = Json::Value(Json::objectValue);
    std::string name = "Anna";
    std::mt19937 rng{7};
    game::Sender Sender() { return game::Sender{record, name, 42, 1000000, rng, &Tables()}; }
};

TEST(WorldWordFilter, TheHornAndAPostAreMaskedAndASectNameIsRefused) {
    // The world horn: paid, heard by everyone with the word masked.
    {
        PureRun run;
        run.record["Lev"] = 5;
        run.record["KROCoin"] = 100;
        Json::Value horn(Json::objectValue);
        horn["cmd"] = game::CLI_LA_BA;
        horn["type"] = 2;
        horn["mess"] = "what a shit day";
        game::Sender sender = run.Sender();
        game::Outcome out;
        game::RunPureRoute(game::LobbyRoutes(), game::CLI_LA_BA, horn, sender, &out);
        EXPECT_EQ(JString(out.broadcast, "mess"), "Anna: what a **** day");
    }
    // A post on the gold board: kept masked, title and content.
    {
        PureRun run;
        run.record["Lev"] = 20;
        run.record["Gold"] = 1000;
        Json::Value post(Json::objectValue);
        post["cmd"] = game::CLI_TIE_BA_ADD;
        post["type"] = game::board::kGoldBoard;
        post["jiaGe"] = 10;
        post["title"] = "Shit for sale";
        post["content"] = "Selling a bitch of a sword";
        game::board::Boards boards;
        game::Sender sender = run.Sender();
        game::Outcome out;
        game::TieBaAdd(post, sender, boards, &out);
        ASSERT_FALSE(out.replies.empty());
        EXPECT_EQ(JInt(out.replies.back(), "cmd"), game::CLI_TIE_BA_ADD);
        EXPECT_EQ(JInt(out.replies.back(), "result"), game::board::kOk);
        ASSERT_EQ(boards.posts[game::board::kGoldBoard].size(), 1u);
        EXPECT_EQ(boards.posts[game::board::kGoldBoard][0].title, "**** for sale");
        EXPECT_EQ(boards.posts[game::board::kGoldBoard][0].content, "Selling a ***** of a sword");
    }
    // A sect's name: refused like any unusable name, with nothing paid; a plain one stands.
    static const struct {
        const char* name;
        const char* sect;
        int result;
    } kSects[] = {
        {"a forbidden word", "Shitclan", 1},
        {"a forbidden character", "Clan<1>", 1},
        {"a plain name", "Moonclan", 0},
    };
    for (const auto& c : kSects) {
        PureRun run;
        run.record["Gold"] = game::sect::kCreateGold;
        Json::Value create(Json::objectValue);
        create["cmd"] = game::CLI_CREATE_SHIMEN;
        create["name"] = c.sect;
        create["pwd"] = "secret";
        game::CSectBook book;
        game::Sender sender = run.Sender();
        game::Outcome out;
        game::HandleSectCommand(game::CLI_CREATE_SHIMEN, create, sender, book, &out);
        ASSERT_FALSE(out.replies.empty()) << c.name;
        EXPECT_EQ(JInt(out.replies[0], "result"), c.result) << c.name;
        EXPECT_EQ(JInt(run.record, "ConsumeGold"), c.result == 0 ? game::sect::kCreateGold : 0)
            << c.name;
    }
}

class WordFilterChatTest : public GameServerTest {
protected:
    static Json::Value Line(int cmd, const std::string& mess) {
        Json::Value m = Cmd(cmd);
        m["mess"] = mess;
        return m;
    }
};

// Every channel's line reaches its hearers masked, the sender's own copy too.
TEST_F(WordFilterChatTest, EveryChannelsLineIsHeardMasked) {
    GameLogin a = NewPlayer("Anna"), b = NewPlayer("Bert");
    {
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(a.playerId, &row));
        row.record["SheJiao"]["shiMenId"] = 7;
        ASSERT_TRUE(world_->store().SaveCharacterRecord(a.playerId, row.record));
    }
    GameTestClient ca, cb;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&ca, a, &answer));
    ASSERT_TRUE(SignIn(&cb, b, &answer));
    // Anna leads a group of her own and stands on a map.
    Json::Value group = Cmd(game::CLI_CREATE_GROUP);
    group["junTuanLimit"] = 5;
    group["num"] = 5;
    ca.Send(group);
    ASSERT_TRUE(ca.WaitFor(game::CLI_CREATE_GROUP, &answer));
    ASSERT_EQ(JInt(answer, "result"), 0);
    ca.Send(Cmd(game::CLI_RPG_JION_MAP));
    ASSERT_TRUE(ca.WaitFor(game::CLI_RPG_JION_MAP, &answer));

    Json::Value privateLine = Line(game::CLI_CHAT_PRIVATE, "");
    privateLine["playerId"] = b.playerId;
    static const struct {
        const char* name;
        int cmd;
        bool bertHears;
    } kChannels[] = {
        {"public", game::CLI_CHAT_PUBLIC, true}, {"private", game::CLI_CHAT_PRIVATE, true},
        {"group", game::CLI_CHAT_GROUP, false},  {"sect", game::CLI_CHAT_SHIMEN, false},
        {"map", game::CLI_RPG_MAP_CHAT, false},
    };
    for (const auto& c : kChannels) {
        Json::Value line = c.cmd == game::CLI_CHAT_PRIVATE ? privateLine : Cmd(c.cmd);
        line["mess"] = std::string("a shit line on ") + c.name;
        ca.Send(line);
        const std::string masked = std::string("a **** line on ") + c.name;
        ASSERT_TRUE(ca.WaitFor(c.cmd, &answer)) << c.name;
        EXPECT_EQ(JString(answer, "mess"), masked) << c.name;
        if (c.bertHears) {
            ASSERT_TRUE(cb.WaitFor(c.cmd, &answer)) << c.name;
            EXPECT_EQ(JString(answer, "mess"), masked) << c.name;
        }
        // Past the pause the world keeps between public and private lines.
        Advance(3000);
    }
}

// The account service: a rename is refused where the client refuses it, and nothing is
// paid for it; a suggestion is kept masked.
TEST_F(WordFilterChatTest, ARenameToAForbiddenNameIsRefusedAndASuggestionIsKeptMasked) {
    GameLogin a = NewPlayer("Anna");  // the account service's session is Anna's now
    static const struct {
        const char* name;
        const char* userName;
        bool ok;
    } kRenames[] = {
        {"a forbidden word", "ShitLord", false},
        {"a forbidden character", "Ann;a", false},
        {"a plain name", "Annabel", true},
    };
    for (const auto& c : kRenames) {
        Json::Value req(Json::objectValue), reply;
        req["CMD"] = 16389;
        req["UserName"] = c.userName;
        req["Sex"] = 0;
        PostAccount(1, req, &reply);
        EXPECT_EQ(JString(reply, "ERR"), c.ok ? "no" : "changeFail") << c.name;
        CharacterRow row;
        ASSERT_TRUE(world_->store().FindCharacter(a.playerId, &row));
        EXPECT_EQ(row.name, c.ok ? c.userName : "Anna") << c.name;
        EXPECT_EQ(JInt(row.record, "ConsumeGold") > 0, c.ok) << c.name << ": paid";
    }

    Json::Value req(Json::objectValue), reply;
    req["CMD"] = 16390;
    req["roleId"] = a.playerId;
    req["name"] = "Annabel";
    req["content"] = "More bosses, this map is shit";
    PostAccount(1, req, &reply);
    ASSERT_EQ(JString(reply, "ERR"), "no");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dataDir_ + "/world.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT content FROM suggestions", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
              "More bosses, this map is ****");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace
}  // namespace vesk::world::testing
