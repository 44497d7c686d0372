// The adventure panels (dungeons, the legion, arenas) on the headless game with the
// recording host: the game's own menu and data files of these panels, a player record
// of the test's own, and answers from the server handed to the top panel.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "data/res.h"
#include "net/json_safe.h"
#include "tests/ui/lobby_fixture.h"

namespace vesk_test {

inline std::vector<HeadlessGame::Options::File> AdventureFiles(
    std::vector<HeadlessGame::Options::File> extra = {}) {
    std::vector<HeadlessGame::Options::File> files;
    for (const char* name : {"fubencmd.json", "fubentypecmd.json", "createmapfubencmd.json",
                             "fuben.json", "leitaisetupcmd.json", "selectitem.json", "pet.json",
                             "itemscmd.json", "dropitems.json"}) {
        files.push_back({name, HeadlessGame::ReadSourceFile(std::string("res/") + name)});
    }
    files.insert(files.end(), extra.begin(), extra.end());
    return files;
}

class AdventureTest : public LobbyTest {
protected:
    static constexpr int kMe = 501;
    explicit AdventureTest(std::vector<HeadlessGame::Options::File> extra = {})
        : LobbyTest(AdventureFiles(std::move(extra))) {
        CPlayer& p = lobby.player;
        p.UserID = kMe;
        p.UserName = "Me";
        p.Lev = 10;
        p.Gold = 500000;
        res.Init();
        p.SetRes(&res);
        p.Pets = Parse(R"([{"petid": 100001, "hp": 50}, {"petid": 100002, "hp": 30},
                           {"petid": 0}, {"petid": 100003, "hp": 20}])");
        p.Maps =
            Parse(R"({"bigMap": 2, "smallMap": 1, "pos": 0, "junTuan": [0], "junTuanNum": 3})");
    }

    CRes res;  // the species the record's pets are named by

    static Json::Value Parse(const std::string& text) {
        Json::Value v;
        EXPECT_TRUE(NetE::JParse(text, &v)) << text;
        return v;
    }
    // The server's answer `json` handed to the top panel.
    void Answer(const std::string& json) {
        Json::Value msg = Parse(json);
        game.Top()->AnalyPack(msg);
    }
    // The last message sent to the game server ({} when none was).
    Json::Value LastSent() const {
        return lobby.sent.empty() ? Json::Value(Json::objectValue) : lobby.sent.back();
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> texts;
        const Json::Value& items = game.Top()->m_jItems;
        for (Json::ArrayIndex i = 0; i < NetE::JSize(items); ++i) {
            texts.push_back(NetE::JString(items[i], "cmd"));
        }
        return texts;
    }
};

}  // namespace vesk_test
