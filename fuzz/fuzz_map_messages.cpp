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
#include "map/maps_ui.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/xxtea.h"
#include "fuzz/client_world.h"

namespace {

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
