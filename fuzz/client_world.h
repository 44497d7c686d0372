// The client's game layer on the headless engine for the fuzz targets: the game tables
// from the source tree's res/, and the input bytes read in order.
// Made once for a whole run and shared by every input.
#pragma once

#include <json/json.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/app_delegate.h"
#include "app/game.h"
#include "config/settings.h"
#include "data/datafile.h"
#include "data/messinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "data/save.h"
#include "engine/headless/headless.h"
#include "host/recording.h"
#include "map/maps_ui.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/xxtea.h"

namespace {

// The bytes of one input, read front to back; zeros once they run out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The game on the headless engine, made once for the whole run.
struct World {
    World() {
        char templ[] = "/tmp/vesk-fuzz-map-XXXXXX";
        const char* made = ::mkdtemp(templ);
        root = made != nullptr ? made : "/tmp";
        const std::string res = root + "/res";
        std::filesystem::create_directories(res);
        std::filesystem::create_directories(root + "/files");
        SetDataSearchPath(res, root + "/files/");
        CMessInfo::Reset();
        CSave::Reset();
        Write(res, "messinfo.json", true);
        Write(res, "baseinfo.json", false);
        for (const char* name :
             {"monster.json", "pet.json", "mapinfo.json", "rpgsound.json", "itemscmd.json",
              "dropitems.json", "skilltabcmd.json", "tasks.json", "aisetupcmd.json"}) {
            Write(res, name, true);
        }
        activity = std::make_unique<host::RecordingActivity>(true);
        engine::HeadlessEngine::Options eo;
        eo.manualClock = &clock.clock();
        eo.framesPerSecond = 30;
        eo.dataRoot = root;
        engine = std::make_unique<engine::HeadlessEngine>(eo);
        app = std::make_unique<AppDelegate>(root);
        if (!engine->Launch(*app)) ::abort();
        engine->AdvanceFrames(2);
        if (GM == nullptr) ::abort();
        GM->Unschedule("CGame::CheckDownload");
        GM->m_hRes.Init();
        GM->m_hPlayer.SetRes(&GM->m_hRes);
    }

    static void Write(const std::string& res, const char* name, bool encipher) {
        std::ifstream in(std::string(VESK_SOURCE_DIR) + "/res/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string bytes = text.str();
        if (encipher) {
            XXTEAEncrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                         static_cast<unsigned int>(bytes.size()),
                         vesk::Settings().dataFileKey.data());
        }
        std::ofstream(res + "/" + name, std::ios::binary) << bytes;
    }

    // A fresh player and the map panel on top, joined to map 1.
    CMapsUI* Join() {
        while (GM->GetUICount() > 0) GM->PopUI();
        CPlayer& p = GM->m_hPlayer;
        p.UserID = 7;
        p.GroupId = 0;
        NetE::JParse(R"([{"petid": 100001, "hp": 100, "tiLi": 50},
                         {"petid": 100005, "hp": 80, "tiLi": 50}])",
                     &p.Pets);
        NetE::JParse(R"({"bigMap": 1, "smallMap": 0, "pos": 5, "junTuan": [0, 1]})", &p.Maps);
        NetE::JParse(R"({"chickNum": 0})", &p.SheJiao);
        p.Cards = {{3, 1}, {5, 2}, {2, 3}, {4, 4}, {1, 5}};
        GM->m_nMapState = CGame::kMapJoinAwaited;
        Json::Value join;
        NetE::JParse(R"({"cmd": 16385, "result": 0, "bigMap": 1, "smallMap": 0})", &join);
        GM->PushPack(join);
        GM->AnalyPacket();
        return dynamic_cast<CMapsUI*>(GM->GetCurrUI());
    }

    std::string root;
    NetE::ScopedManualClock clock;
    std::unique_ptr<host::RecordingActivity> activity;
    std::unique_ptr<engine::HeadlessEngine> engine;
    std::unique_ptr<AppDelegate> app;
};

World& TheWorld() {
    static World* world = new World();  // lives to the end of the process
    return *world;
}

}  // namespace
