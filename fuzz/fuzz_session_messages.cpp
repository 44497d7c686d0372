// Feeds server messages built from the fuzzer's bytes into the client's game layer on the
// headless engine with panels open: the map panel, and on top of it the panels the bytes
// pick from the registry. Each message carries a code the server sends (every code of the
// command table but those only the client sends) and fields of any kind, and goes in as
// a received message does, through PushPack and AnalyPacket. Between messages the bytes
// may run a frame. A crash or a sanitizer report is a fault.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/client_world.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/panel_registry.h"

namespace {

// The codes a server sends.
std::vector<int> ServerCodes() {
    std::vector<int> codes;
    for (const vesk::CommandInfo& c : vesk::kCommands) {
        if (c.direction != vesk::CmdDirection::kToServer) codes.push_back(c.code);
    }
    return codes;
}

// Field names the game layer and the panels read, common ones first.
const char* const kFields[] = {
    "result", "type",   "num",      "name",    "playerId", "gold",    "consumeGold",
    "krocoin", "consumeKrocoin", "items", "tasks", "maps",  "pets",    "mess",
    "list",   "players", "groups",  "petid",   "itemid",   "count",   "lev",
    "expe",   "time",   "id",       "pos",     "bigMap",   "smallMap", "reconnect",
    "state",  "text",   "member",   "members", "rank",     "page",    "sex",
    "value",  "url",    "sheJiao",  "VIPLev",  "sendTime", "data",    "info"};

Json::Value Value(Bytes& in, int depth) {
    static const int kEdges[] = {0, 1, -1, 2, 7, 100, 30000, 100001, 2147483647,
                                 -2147483647 - 1};
    switch (in.Below(depth > 2 ? 4 : 6)) {
        case 0:
            return kEdges[in.Below(sizeof kEdges / sizeof kEdges[0])];
        case 1:
            return static_cast<int>(static_cast<int8_t>(in.Next()));
        case 2: {
            static const char* const kTexts[] = {"", "Fox", "%s%d%n", "\xff\xfe", "\xe2\x80\xae",
                                                 "../x"};
            return kTexts[in.Below(sizeof kTexts / sizeof kTexts[0])];
        }
        case 3:
            return in.Below(2) == 0 ? Json::Value() : Json::Value(in.Below(2) == 0);
        case 4: {
            Json::Value a(Json::arrayValue);
            for (size_t n = in.Below(6); n > 0 && !in.empty(); --n) a.append(Value(in, depth + 1));
            return a;
        }
        default: {
            Json::Value o(Json::objectValue);
            for (size_t n = in.Below(6); n > 0 && !in.empty(); --n)
                o[kFields[in.Below(sizeof kFields / sizeof kFields[0])]] = Value(in, depth + 1);
            return o;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<int> codes = ServerCodes();
    World& world = TheWorld();
    if (world.Join() == nullptr) ::abort();  // the join must open the map panel
    Bytes in(data, size);
    const auto& panels = vesk::Panels();
    for (size_t n = in.Below(3); n > 0 && !panels.empty(); --n)
        Host().OpenPanel(panels[in.Below(panels.size())].name);
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        if (in.Below(8) == 0) {
            world.clock.Advance(1000);
            world.engine->AdvanceFrames(1);
            continue;
        }
        Json::Value msg = Value(in, 0);
        if (!msg.isObject()) msg = Json::Value(Json::objectValue);
        msg["cmd"] = codes[in.Below(codes.size())];
        GM->PushPack(msg);
        GM->AnalyPacket();
    }
    while (!GM->GetSoundQueue().empty()) GM->UpdateSoundList(1.0f);
    world.activity->Clear();
    world.engine->ClearRecords();
    world.engine->audio().Clear();
    return 0;
}
