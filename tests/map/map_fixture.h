// The map tests' fixture: a headless game with the game tables, a map host holding a
// player record and recording what is sent, and helpers that feed server messages the
// way the dispatcher does (the game layer first, then the open panels).
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "config/settings.h"
#include "data/mapinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "data/save.h"
#include "map/map_game.h"
#include "map/maps_ui.h"
#include "net/json_safe.h"
#include "tests/support/headless_game.h"
#include "tests/support/hosts_nowhere.h"
#include "tests/support/recording_host.h"

namespace vesk_test {

// The map tests' host: the recording one on the game layer's own record and tables;
// the panels of other families the map asks for do not open.
class FakeMapHost : public CRecordingHost {
public:
    FakeMapHost() : CRecordingHost(kGameState), player(Player()), res(Res()) {
        panelsOpen = false;
    }
    CPlayer& player;
    CRes& res;
};

// Makes every service host name of the settings answer with an unused loopback address,
// so that the start-up probes of the server list fail at once instead of waiting on the
// system resolver. Once per process, before the first game starts.
inline void UseLoopbackHosts() {
    static bool done = false;
    if (done) return;
    done = true;
    vesk::testing::LoadSettingsValue(
        vesk::testing::SettingsWithHostsNowhere("127.255.255.254", /*keepLanIpPage=*/true));
}

inline Json::Value ParseJson(const std::string& text) {
    Json::Value v;
    std::string error;
    EXPECT_TRUE(NetE::JParse(text, &v, &error)) << error << " in " << text;
    return v;
}

// Every text (or every sound file) queued on the game layer's sound queue, in order.
// The map panel on top of the stack, null when another panel is there.
inline CMapsUI* TopMap(CGame* game) {
    return dynamic_cast<CMapsUI*>(game->GetCurrUI());
}
// The game's sequences, then the battle lines of the map on top.
inline std::vector<const _tagSoundNode*> SequencesOf(CGame* game) {
    std::vector<const _tagSoundNode*> out;
    for (const _tagSoundNode& node : game->GetSoundQueue().sequences()) out.push_back(&node);
    if (CMapsUI* maps = TopMap(game)) {
        for (const _tagSoundNode& node : maps->BattleSpeech().sequences()) out.push_back(&node);
    }
    return out;
}
inline std::vector<std::string> QueuedOf(CGame* game, bool texts) {
    std::vector<std::string> out;
    for (const _tagSoundNode* node : SequencesOf(game)) {
        for (const _tagSoundNode::_CARD& c : node->cards) {
            if ((c.type != 0) == texts) out.push_back(c.name);
        }
    }
    return out;
}
inline std::vector<std::string> QueuedTextsOf(CGame* game) {
    return QueuedOf(game, true);
}
// Plays the sound queue to its end.
inline void DrainOf(CGame* game) {
    while (!game->GetSoundQueue().empty()) game->UpdateSoundList(1.0f);
    if (CMapsUI* maps = TopMap(game)) {
        while (!maps->BattleSpeech().empty()) maps->OnUpdate(1.0f);
    }
}

class MapTest : public ::testing::Test {
protected:
    MapTest() : game((UseLoopbackHosts(), Files())) {
        CMapInfo::Reset();
        CRpgSound::Reset();
        host.res.Init();
        host.player.SetRes(&host.res);
        host.player.UserID = 7;
        host.player.Gold = 1000;
        host.player.Pets = ParseJson(
            R"([{"petid": 100001, "hp": 100, "tiLi": 50, "teShu": 300},
                {"petid": 100005, "hp": 80, "tiLi": 50}])");
        host.player.Maps =
            ParseJson(R"({"bigMap": 1, "smallMap": 0, "pos": 5, "junTuan": [0, 1]})");
        host.player.SheJiao = ParseJson(R"({"chickNum": 0, "shiMenId": 3})");
        host.player.Cards = {{3, 1}, {5, 2}, {2, 3}, {4, 4}, {1, 5}};
        CMapsUI::s_nEmptySpots = 0;
        StandAlone();
        game.ClearRecords();  // what the start-up panels said
    }

public:
    // The map tests start with an empty panel stack and without the start-up update
    // check, as when the player reaches the lobby.
    static void StandAlone() {
        GM->Unschedule("CGame::CheckDownload");
        while (GM->GetUICount() > 0) GM->PopUI();
    }

protected:
    ~MapTest() override {
        while (GM != nullptr && GM->GetUICount() > 0) GM->PopUI();
        CMapsUI::s_nEmptySpots = 0;
        CMapInfo::Reset();
        CRpgSound::Reset();
    }

public:
    static HeadlessGame::Options Files() {
        HeadlessGame::Options o;
        for (const char* name :
             {"monster.json", "pet.json", "mapinfo.json", "rpgsound.json", "itemscmd.json",
              "dropitems.json", "skilltabcmd.json", "tasks.json", "aisetupcmd.json", "lobby2cmd.json"}) {
            o.files.push_back({name, HeadlessGame::ReadSourceFile(std::string("res/") + name)});
        }
        return o;
    }

protected:
    // Feeds one server message through the received queue and the dispatcher.
    void Feed(const std::string& json) {
        GM->PushPack(ParseJson(json));
        GM->AnalyPacket();
    }

    // The panels under the map in the game: the main menu, the lobby and the game menu.
    void PushLobby() {
        for (int type : {2, 19, 16}) game.PushMenu("aisetupcmd.json", type);
        game.ClearRecords();
    }

    // Joins the map (big map 1, small map 0) and answers the map panel, with a hand drawn.
    CMapsUI* Join(int fuBenId = 0, const std::string& lingDi = R"({"shiMenName": "Iron Fist"})") {
        GM->m_nMapState = CGame::kMapJoinAwaited;
        Feed(R"({"cmd": 16385, "result": 0, "bigMap": 1, "smallMap": 0, "fuBenId": )" +
             std::to_string(fuBenId) + R"(, "lingDi": )" + lingDi + "}");
        CMapsUI* maps = dynamic_cast<CMapsUI*>(game.Top());
        EXPECT_NE(maps, nullptr);
        if (maps != nullptr) maps->DrawCards();
        game.ClearRecords();
        host.sent.clear();
        return maps;
    }

    // Every text and every sound file queued on the sound queue so far, in order.
    std::vector<std::string> QueuedTexts() const { return Queued(true); }
    std::vector<std::string> QueuedSounds() const { return Queued(false); }
    std::vector<std::string> Queued(bool texts) const { return QueuedOf(GM, texts); }
    // The hold of the queued text `text` (-1 when it is not queued).
    float HoldOf(const std::string& text) const {
        for (const _tagSoundNode* node : SequencesOf(GM)) {
            for (const _tagSoundNode::_CARD& c : node->cards) {
                if (c.type != 0 && c.name == text) return c.delay;
            }
        }
        return -1;
    }
    // Drains the sound queue by running frames.
    void DrainQueue() {
        DrainOf(GM);
        game.ClearRecords();
    }

    // Middle-zone gestures on the panel, as the gesture layer hands them over.
    static constexpr engine::Vec2 kMiddleLeft{100, 600};
    static constexpr engine::Vec2 kMiddleRight{500, 600};
    void SlideOn(CMapsUI* maps, engine::Vec2 start, void (CMapsUI::*slide)()) {
        maps->OnBegan(start);
        maps->OnEnded(start);
        (maps->*slide)();
    }
    void MoveUp(CMapsUI* maps, engine::Vec2 start = kMiddleRight) {
        SlideOn(maps, start, &CMapsUI::OnOneUpSlide);
    }
    void MoveDown(CMapsUI* maps) { SlideOn(maps, kMiddleRight, &CMapsUI::OnOneDownSlide); }
    void RightSlide(CMapsUI* maps) { SlideOn(maps, kMiddleRight, &CMapsUI::OnOneRightSlide); }
    // A tap at `p` (design units).
    void TapAt(CMapsUI* maps, engine::Vec2 p) {
        maps->OnBegan(p);
        maps->OnEnded(p);
        maps->OnOneChick(0);
    }
    // A finger put down over column `c` of a band (y in design units).
    void Touch(CMapsUI* maps, int column, float y) {
        engine::Vec2 p{column * 128.0f + 64, y};
        maps->OnBegan(p);
        maps->OnEnded(p);
    }
    static constexpr float kBottomY = 100;  // bottom band
    static constexpr float kCardY = 300;    // card row (240 to 360)
    static constexpr float kTopY = 900;     // top row (above 840)

    HeadlessGame game;
    FakeMapHost host;
};

}  // namespace vesk_test
