#include "map/map_game.h"

#include "app/game.h"
#include "data/format.h"
#include "data/mapinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "data/sound.h"
#include "map/game_map_host.h"
#include "map/map_host.h"
#include "map/maps_ui.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/speak.h"

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {
constexpr int kHpItemFirst = 30000;
constexpr int kHpItemLast = 30010;
}  // namespace

const std::vector<int>& CMapGame::Commands() {
    static const std::vector<int> kCommands = {
        mc::CLI_RPG_JION_MAP,        mc::CLI_RPG_REQUEST_TASK,   mc::CLI_RPG_COMPLETE_TASK,
        mc::CLI_RPG_LINGDI_XUANZHAN, mc::CLI_RPG_LINGDI_ZHANDOU,
    };
    return kCommands;
}

void CMapGame::Handle(Json::Value& msg) {
    switch (JInt(msg, "cmd")) {
        case mc::CLI_RPG_JION_MAP:
            CLI_RPG_JION_MAP(msg);
            break;
        case mc::CLI_RPG_REQUEST_TASK:
            CLI_RPG_REQUEST_TASK(msg);
            break;
        case mc::CLI_RPG_COMPLETE_TASK:
            CLI_RPG_COMPLETE_TASK(msg);
            break;
        case mc::CLI_RPG_LINGDI_XUANZHAN:
            CLI_RPG_LINGDI_XUANZHAN(msg);
            break;
        case mc::CLI_RPG_LINGDI_ZHANDOU:
            CLI_RPG_LINGDI_ZHANDOU(msg);
            break;
        default:
            break;
    }
}

void CMapGame::UseGameHost() {
    if (!m_pGameHost) m_pGameHost = std::make_unique<CGameMapHost>();
    m_pHost = m_pGameHost.get();
}

void CMapGame::JoinMap() {
    if (GM == nullptr) return;
    GM->m_nMapState = CGame::kMapJoinAwaited;
    GM->m_nRoomType = CGame::kRoomMap;
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_JION_MAP;
    if (m_pHost != nullptr) m_pHost->SendJson(msg);
}

void CMapGame::CLI_RPG_JION_MAP(Json::Value& msg) {
    if (GM == nullptr || GM->m_nMapState != CGame::kMapJoinAwaited || m_pHost == nullptr) return;
    GM->m_nRoomType = CGame::kRoomMap;
    if (JInt(msg, "result") != 0) {
        SpeakMess(MessText("jionMapFail"), 0);
        GM->m_nRoomType = 0;
        GM->m_nMapState = CGame::kMapLobby;
        return;
    }
    GM->m_nMapState = CGame::kMapOnMap;
    CPlayer& player = m_pHost->Player();
    if (!player.Maps.isObject()) player.Maps = Json::Value(Json::objectValue);
    player.Maps["bigMap"] = JInt(msg, "bigMap");
    player.Maps["smallMap"] = JInt(msg, "smallMap");
    if (NetE::JHas(msg, "pos")) player.Maps["pos"] = JInt(msg, "pos");
    m_nFuBenId = JInt(msg, "fuBenId");
    m_jLingDi = JMember(msg, "lingDi");
    GM->PushUI(new CMapsUI());
}

void CMapGame::CLI_RPG_REQUEST_TASK(Json::Value& msg) {
    if (m_pHost == nullptr) return;
    switch (JInt(msg, "result")) {
        case 0:
            m_pHost->Player().Tasks = JMember(msg, "tasks");
            SpeakMess(MessText("rpgTaskAcceptOk"), 0);
            break;
        case 1:
            SpeakMess(MessText("rpgTaskAcceptFail"), 0);
            break;
        case 2:
            SpeakMess(MessText("rpgTaskAcceptFail1"), 0);
            break;
        case 3:
            SpeakMess(MessText("rpgTaskAcceptFail2"), 0);
            break;
        default:
            break;
    }
}

void CMapGame::CLI_RPG_COMPLETE_TASK(Json::Value& msg) {
    if (m_pHost == nullptr) return;
    if (JInt(msg, "result") != 0) {
        SpeakMess(MessText("rpgTaskCompleteFail"), 0);
        return;
    }
    Json::Value& tasks = m_pHost->Player().Tasks;
    const int taskId = JInt(msg, "taskId");
    for (Json::ArrayIndex k = 0; k < JSize(tasks); ++k) {
        if (JInt(tasks[k], "taskId") == taskId && NetE::JHas(tasks[k], "taskId")) {
            tasks[k] = Json::nullValue;
            ResortJson(tasks);
            break;
        }
    }
    std::string text = MessText("rpgTaskCompleteOk") + MessText("rpgGets");
    if (JInt(msg, "gold") > 0)
        text += vesk::Format("%d%s,", JInt(msg, "gold"), MessText("rpgGold"));
    text += JString(msg, "items");
    if (JInt(msg, "newTaskId") != 0) text += MessText("rpgTaskAcceptOk");
    SpeakMess(text, 0);
}

void CMapGame::TakeLingDi(const Json::Value& msg) {
    if (m_pHost == nullptr) return;
    const Json::Value& maps = m_pHost->Player().Maps;
    if (JInt(msg, "bigMap") == JInt(maps, "bigMap") &&
        JInt(msg, "smallMap") == JInt(maps, "smallMap")) {
        m_jLingDi = JMember(msg, "lingDi");
    }
}

void CMapGame::Broadcast(const std::string& line) {
    if (m_pHost != nullptr) m_pHost->StoreBroadcast(line);
    SpeakMess(line, 0);
}

void CMapGame::CLI_RPG_LINGDI_XUANZHAN(Json::Value& msg) {
    TakeLingDi(msg);
    const Json::Value& lingDi = JMember(msg, "lingDi");
    const std::string map = CMapInfo::Name(JInt(msg, "bigMap"), JInt(msg, "smallMap"));
    switch (JInt(msg, "result")) {
        case 0:
            Broadcast(Mess("xuanZhanOk", map, JString(lingDi, "xuanZhanShiMenName"),
                           JString(lingDi, "shiMenName")));
            break;
        case 1:
            SpeakMess(MessText("xuanZhanFail1"), 0);
            break;
        case 2:
            SpeakMess(MessText("xuanZhanFail2"), 0);
            break;
        case 3:
            SpeakMess(MessText("xuanZhanFail3"), 0);
            break;
        case 4:
            SpeakMess(Mess("xuanZhanFail4", JString(msg, "xuanZhanShiMenName")), 0);
            break;
        default:
            break;
    }
}

void CMapGame::CLI_RPG_LINGDI_ZHANDOU(Json::Value& msg) {
    TakeLingDi(msg);
    const std::string map = CMapInfo::Name(JInt(msg, "bigMap"), JInt(msg, "smallMap"));
    Broadcast(Mess("zhanLingOk", JString(JMember(msg, "lingDi"), "shiMenName"), map));
}

// [SECTION] Life-restoring items.

void CMapGame::RefuResumeHpItems() {
    if (m_pHost == nullptr) return;
    const size_t before = m_vResumeHpItems.size();
    m_vResumeHpItems.clear();
    const Json::Value& items = m_pHost->Player().Items;
    for (Json::ArrayIndex k = 0; k < JSize(items); ++k) {
        const int id = JInt(items[k], "itemid");
        if (id < kHpItemFirst || id > kHpItemLast) continue;
        std::string name = JString(m_pHost->Res().GetItems(id), "itemname");
        m_vResumeHpItems.push_back({id, vesk::Format("%s,%d", name, JInt(items[k], "count"))});
    }
    if (m_vResumeHpItems.empty()) {
        m_nResumeHpSelect = -1;
    } else if (m_vResumeHpItems.size() != before) {
        m_nResumeHpSelect = 0;
    }
}

void CMapGame::SelectResumeHpItem(int i) {
    if (m_vResumeHpItems.empty() || i < 0 || i >= static_cast<int>(m_vResumeHpItems.size()) ||
        i == m_nResumeHpSelect) {
        return;
    }
    PlaySound("sound/chose.ogg");
    m_nResumeHpSelect = i;
    SpeakMess(Mess("rpgJunTuanInstPos", m_vResumeHpItems[i].text), 0);
}
