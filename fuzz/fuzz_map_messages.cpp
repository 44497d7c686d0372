// Feeds server messages built from the fuzzer's bytes into the map panel on the headless
// engine: the bytes pick a command the map and battle handlers know, then the fields those
// handlers read, each with a value of any kind (odd numbers, texts, arrays, objects).
// Between messages the bytes may also drive the player's own actions on the cards and
// targets the messages left behind, and run a frame. A crash or a sanitizer report is a
// fault; the game layer and its panel live for the whole run.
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
#include "map/map_host.h"
#include "map/maps_ui.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/xxtea.h"

namespace {

// The map host of the run: the game layer's player record and tables; sends go nowhere.
class QuietMapHost : public CMapHost {
public:
    CPlayer& Player() override { return GM->m_hPlayer; }
    CRes& Res() override { return GM->m_hRes; }
    void SendJson(Json::Value& /*msg*/) override {}
};

// The commands the map panel and the game layer's map handling read.
const int kCommands[] = {16385, 16386, 16387, 16388, 16389, 16390, 16391, 16392,
                         16394, 16398, 16399, 16400, 16404, 16407, 16408, 16409,
                         16410, 16411, 16412, 16434, 16435, 16437, 16443, 16448};

// The fields those handlers read, at the top level or inside groups and members.
const char* const kFields[] = {
    "result",
    "pos",
    "bigMap",
    "smallMap",
    "fuBenId",
    "lingDi",
    "npc",
    "transmit",
    "zhenFa",
    "kaoJi",
    "monsters",
    "bossId",
    "gongCheng",
    "groupMode",
    "yuanLingPo",
    "cards",
    "num",
    "type",
    "pets",
    "players",
    "objs0",
    "objs1",
    "objsPos0",
    "objsPos1",
    "objsHp0",
    "objsHp1",
    "vsPos",
    "objPos",
    "objsPos",
    "sourceVSPos",
    "sourceObjsPos",
    "sourceMemberPos",
    "targetVSPos",
    "targetObjsPos",
    "targetMemberPos",
    "extTHp",
    "extSHp",
    "sourceNonuse",
    "hp",
    "cardType",
    "dmg",
    "sourceHp",
    "targetHp",
    "fangYu",
    "shanBiLv",
    "addHp",
    "win",
    "gold",
    "itemNames",
    "time",
    "FastTime",
    "attackTime",
    "name",
    "sex",
    "playerId",
    "petid",
    "id",
    "member",
    "taskId",
    "bossName",
    "zhanDou",
    "petPos",
    "tiLi",
    "value",
    "needItemName",
    "music",
    "aiCeLve",
    "open",
    "bSound",
    "aSound",
};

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

Json::Value Value(Bytes& in, int depth);

Json::Value Number(Bytes& in) {
    static const int kEdges[] = {
        0,     1,    -1,  2,  3,       4,          5,          6,
        100,   101,  102, -2, 1 << 30, -(1 << 30), 2147483647, -2147483647 - 1,
        30000, 30010};
    switch (in.Below(4)) {
        case 0:
            return kEdges[in.Below(sizeof kEdges / sizeof kEdges[0])];
        case 1:
            return static_cast<int>(in.Below(8));
        case 2:
            return static_cast<double>(static_cast<int8_t>(in.Next())) * 1e9;
        default:
            return static_cast<int>(static_cast<int8_t>(in.Next()));
    }
}

Json::Value Object(Bytes& in, int depth) {
    Json::Value o(Json::objectValue);
    const size_t n = in.Below(6);
    for (size_t i = 0; i < n && !in.empty(); ++i) {
        o[kFields[in.Below(sizeof kFields / sizeof kFields[0])]] = Value(in, depth + 1);
    }
    return o;
}

Json::Value Value(Bytes& in, int depth) {
    const size_t kind = in.Below(depth > 3 ? 3 : 6);
    switch (kind) {
        case 0:
            return Number(in);
        case 1: {
            static const char* const kTexts[] = {"",        "%s%d%n", "Iron Fist", "..",
                                                 "../../x", "yuguai", "\xff\xfe"};
            return kTexts[in.Below(sizeof kTexts / sizeof kTexts[0])];
        }
        case 2:
            return in.Below(2) == 0 ? Json::Value() : Json::Value(in.Below(2) == 0);
        case 3: {
            Json::Value a(Json::arrayValue);
            const size_t n = in.Below(7);
            for (size_t i = 0; i < n && !in.empty(); ++i) a.append(Value(in, depth + 1));
            return a;
        }
        default:
            return Object(in, depth);
    }
}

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
        GM->Map().SetHost(&mapHost);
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
    QuietMapHost mapHost;
};

World& TheWorld() {
    static World* world = new World();  // lives to the end of the process
    return *world;
}

// One of the player's own actions on what the messages left behind.
void Act(Bytes& in, CMapsUI* maps) {
    const int column = static_cast<int>(in.Below(8)) - 1;
    switch (in.Below(8)) {
        case 0:
            maps->SpeakCards(column);
            break;
        case 1:
            maps->m_nCardCursor = column;
            maps->SelectCards();
            break;
        case 2:
            maps->SpeakObjs(column);
            break;
        case 3:
            maps->m_nBottomCursor = column;
            maps->m_nTargetCursor = static_cast<int>(in.Below(6));
            maps->Attack();
            break;
        case 4:
            maps->m_nBottomCursor = column;
            maps->ResumeHPUseItem();
            break;
        case 5:
            maps->DrawObjs();
            break;
        case 6:
            maps->SpeakOpera(column);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    CMapsUI* maps = world.Join();
    if (maps == nullptr) ::abort();  // the join must open the panel
    Bytes in(data, size);
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.Below(8)) {
            case 0:
                Act(in, maps);
                break;
            case 1:
                world.clock.Advance(1000);
                world.engine->AdvanceFrames(1);
                break;
            default: {
                Json::Value msg = Object(in, 0);
                msg["cmd"] = kCommands[in.Below(sizeof kCommands / sizeof kCommands[0])];
                GM->PushPack(msg);
                GM->AnalyPacket();
                break;
            }
        }
        // A message may take the player off the map; the rest of the input then has
        // no panel to drive.
        if (GM->GetCurrUI() != maps) break;
    }
    while (!GM->GetSoundQueue().empty()) GM->UpdateSoundList(1.0f);
    // What was spoken and drawn is of no use here and would only pile up.
    world.activity->Clear();
    world.engine->ClearRecords();
    world.engine->audio().Clear();
    return 0;
}
