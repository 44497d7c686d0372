// The battles of several groups a side as the map panel speaks them: the world's own
// battle is fought to its end and every message for one player's seat is fed to the
// panel, whose every line is then read as a listener hears it.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/map/map_fixture.h"
#include "world/game/game_data.h"
#include "world/game/game_sides_battle.h"

namespace vesk_test {
namespace {

namespace game = vesk::world::game;

class MapsSidesSpeechTest : public MapTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(data_.Load(std::string(VESK_SOURCE_DIR) + "/res", &error)) << error;
    }

    // A player other than the listener, with one pet of `hp` life striking for `attack`.
    Json::Value Record(const std::string& petName, int hp, int attack) {
        Json::Value r(Json::objectValue);
        Json::Value pet(Json::objectValue);
        pet["petid"] = data_.FirstPetId();
        pet["name"] = petName;
        pet["hp"] = hp;
        pet["maxHp"] = hp;
        pet["minGongJi"] = pet["maxGongJi"] = attack;
        r["Pets"].append(pet);
        r["Maps"]["junTuan"].append(0);
        return r;
    }

    // What the panel said for one message: its spoken lines and its queued texts.
    std::vector<std::string> Heard() {
        std::vector<std::string> lines = game.TakeSpoken();
        for (const std::string& t : QueuedTexts()) lines.push_back(t);
        DrainQueue();
        return lines;
    }

    game::CGameData data_;
    std::mt19937 rng_{3};
};

// The faults a listener hears in a line; empty when there is none.
std::string FaultIn(const std::string& line) {
    static const std::regex kRunTogether("[0-9][A-Za-z]|[A-Za-z][0-9]");
    static const std::regex kEmptyPart("^[ ,]|,\\s*,|[ ,]$|  ");
    if (line.empty()) return "an empty line";
    if (std::regex_search(line, kRunTogether)) return "a number run into a word";
    if (std::regex_search(line, kEmptyPart)) return "an empty name or a doubled comma";
    return std::string();
}

TEST_F(MapsSidesSpeechTest, EveryLineOfABattleOfGroupsIsHeardWholeAndOnce) {
    static const struct {
        const char* name;
        bool monsters;
        int listener;  // the seat the panel's player sits at
    } kCases[] = {
        {"group against group, on the side challenged", false, 0},
        {"group against group, among the challengers", false, 2},
        {"a group against the bands of a boss", true, 1},
    };
    const Json::Value pets = host.player.Pets;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        host.player.Pets = pets;  // whole again after the last battle
        CMapsUI* maps = Join();
        ASSERT_NE(maps, nullptr);
        // The listener's record is the panel's own player's; the others fight beside and
        // against them.
        std::vector<Json::Value> records = {Record("Moon rabbit", 300, 30),
                                            Record("Grey wolf", 300, 30),
                                            Record("Stone bear", 300, 30)};
        Json::Value& mine = records[c.listener];
        mine["Pets"] = host.player.Pets;
        mine["Maps"] = host.player.Maps;
        std::vector<game::CHand> hands(records.size());
        game::CSidesBattle::Fighters fighters;
        static const char* const kNames[] = {"Asha", "Bren", "Cato"};
        for (size_t i = 0; i < records.size(); ++i) {
            hands[i].Deal(&rng_);
            fighters.push_back({static_cast<int>(i) == c.listener ? 7 : 20 + static_cast<int>(i),
                                kNames[i], static_cast<int>(i % 2), &records[i], &hands[i], false});
        }
        std::unique_ptr<game::CSidesBattle> battle;
        std::vector<int> kinds;
        for (const game::MapSpot& spot : data_.Map(1, 0)->spots) {
            for (int id : spot.monsters) kinds.push_back(id);
        }
        ASSERT_FALSE(kinds.empty());
        if (c.monsters) {
            battle = std::make_unique<game::CSidesBattle>(
                data_, std::vector<std::vector<int>>{{kinds.back()}, {kinds[0]}, {kinds[0]}},
                kinds.back(), &rng_);
        } else {
            battle = std::make_unique<game::CSidesBattle>(data_, &rng_);
        }
        game::CSidesBattle::Outbox out;
        ASSERT_TRUE(battle->Start(fighters, c.monsters ? 0 : 1, 0, &out));
        for (int turns = 0; !battle->Over(); ++turns) {
            ASSERT_LT(turns, 500);
            Json::Value request(Json::objectValue);
            request["cardPos"].append(turns % 5);
            request["targetPos"] = 0;
            ASSERT_TRUE(battle->PlayerAttack(fighters, battle->readySeat(), request, 10, &out));
        }
        Json::Value result(Json::objectValue);
        result["cmd"] = vesk::cmd::CLI_RPG_ZHANDOU_RESULT;
        result["win"] = battle->winner() == battle->SideOf(c.listener) ? 1 : 0;
        result["gold"] = 12;
        result["expe"] = 0;
        result["itemNames"] = Json::Value(Json::arrayValue);
        out.push_back({c.listener, result});

        std::string previous;
        int lines = 0, turnLines = 0;
        for (const auto& note : out) {
            if (note.to != game::CSidesBattle::kAll && note.to != c.listener) continue;
            Feed(NetE::JCompact(note.message));
            for (const std::string& line : Heard()) {
                ++lines;
                EXPECT_EQ(FaultIn(line), "")
                    << "\"" << line << "\" after " << NetE::JCompact(note.message);
                EXPECT_NE(line, previous) << "said twice after " << NetE::JCompact(note.message);
                if (NetE::JInt(note.message, "cmd") == vesk::cmd::CLI_RPG_ATTACK_REDAY) ++turnLines;
                previous = line;
            }
        }
        EXPECT_GT(turnLines, 3) << "the turns are heard";
        EXPECT_EQ(maps->m_nMode, 0) << "the result ends the battle";
        EXPECT_GT(lines, turnLines);
        while (GM->GetUICount() > 0) GM->PopUI();
        game.ClearRecords();
    }
}

}  // namespace
}  // namespace vesk_test
