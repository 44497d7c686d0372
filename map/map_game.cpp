/*
 * Runs the game layer's side of the map: it asks to join, takes the server's answers about
 * joining, tasks and territory wars, and keeps the list of life-restoring items. A join has two
 * halves: JoinMap marks the state as awaited and sends the request, and the answer handler acts
 * only while that mark stands, then fills Maps in the player record and pushes the map panel. The
 * territory handlers refresh the stored territory object first, then speak and record the news.
 * RegisterMapFamily ties the commands to these handlers, so it has to run before their messages
 * arrive.
 */
#include "map/map_game.h"

#include "data/format.h"
#include "data/mapinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "data/sound.h"
#include "map/ai_setup_ui.h"
#include "map/map_family.h"
#include "map/maps_ui.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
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

CMapGame& MapGame() {
    return Host().Family<CMapGame>();
}

// The awaited state is set before the request goes out, because the answer handler drops an answer
// that finds the state at another value.
void CMapGame::JoinMap() {
    CGameHost& host = Host();
    host.SetMapState(CGameHost::kMapJoinAwaited);
    host.SetRoomType(CGameHost::kRoomMap);
    Json::Value msg(Json::objectValue);
    msg["cmd"] = mc::CLI_RPG_JION_MAP;
    host.SendJson(msg);
}

void CMapGame::CLI_RPG_JION_MAP(Json::Value& msg) {
    CGameHost& host = Host();
    // The first success moves the state on to kMapOnMap, so a repeated answer stops here and
    // cannot push a second map panel.
    if (host.MapState() != CGameHost::kMapJoinAwaited) return;
    host.SetRoomType(CGameHost::kRoomMap);
    if (JInt(msg, "result") != 0) {
        SpeakKey("jionMapFail");
        host.SetRoomType(0);
        host.SetMapState(CGameHost::kMapLobby);
        return;
    }
    host.SetMapState(CGameHost::kMapOnMap);
    CPlayer& player = host.Player();
    // jsoncpp takes a string key only on an object or null, so any other value is replaced first.
    // An existing object keeps its other members, such as an earlier pos when the answer brings
    // none.
    if (!player.Maps.isObject()) player.Maps = Json::Value(Json::objectValue);
    player.Maps["bigMap"] = JInt(msg, "bigMap");
    player.Maps["smallMap"] = JInt(msg, "smallMap");
    if (NetE::JHas(msg, "pos")) player.Maps["pos"] = JInt(msg, "pos");
    m_nFuBenId = JInt(msg, "fuBenId");
    m_jLingDi = JMember(msg, "lingDi");
    if (CListTouch* stack = CListTouch::Layer()) stack->PushUI(new CMapsUI());
}

// Result 0 replaces the whole task list; a refusal leaves it as it was.
void CMapGame::CLI_RPG_REQUEST_TASK(Json::Value& msg) {
    const int result = JInt(msg, "result");
    if (result == 0) Host().Player().Tasks = JMember(msg, "tasks");
    SpeakByResult(result, {"rpgTaskAcceptOk", "rpgTaskAcceptFail", "rpgTaskAcceptFail1",
                           "rpgTaskAcceptFail2"});
}

void CMapGame::CLI_RPG_COMPLETE_TASK(Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("rpgTaskCompleteFail");
        return;
    }
    Json::Value& tasks = Host().Player().Tasks;
    const int taskId = JInt(msg, "taskId");
    for (Json::ArrayIndex k = 0; k < JSize(tasks); ++k) {
        // The JHas test keeps an entry without a taskId from matching when the id looked for is 0.
        if (JInt(tasks[k], "taskId") == taskId && NetE::JHas(tasks[k], "taskId")) {
            tasks[k] = Json::nullValue;
            ResortJson(tasks);
            break;
        }
    }
    // The reward is spoken whether or not the task was found in the list. Gold 50 adds "50", the
    // gold word and a comma, and the item text follows.
    std::string text = MessText("rpgTaskCompleteOk") + MessText("rpgGets");
    if (JInt(msg, "gold") > 0)
        text += vesk::Format("%d%s,", JInt(msg, "gold"), MessText("rpgGold"));
    text += JString(msg, "items");
    if (JInt(msg, "newTaskId") != 0) text += MessText("rpgTaskAcceptOk");
    SpeakMess(text, 0);
}

void CMapGame::TakeLingDi(const Json::Value& msg) {
    const Json::Value& maps = Host().Player().Maps;
    if (JInt(msg, "bigMap") == JInt(maps, "bigMap") &&
        JInt(msg, "smallMap") == JInt(maps, "smallMap")) {
        m_jLingDi = JMember(msg, "lingDi");
    }
}

void CMapGame::Broadcast(const std::string& line) {
    Host().AddBroadcast(line, Json::Value());
    SpeakMess(line, 0);
}

// Result 0 goes into the broadcast history as well; refusals 1 to 4 are just spoken, and other
// values stay silent.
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
            SpeakKey("xuanZhanFail1");
            break;
        case 2:
            SpeakKey("xuanZhanFail2");
            break;
        case 3:
            SpeakKey("xuanZhanFail3");
            break;
        case 4:
            SpeakKey("xuanZhanFail4", JString(msg, "xuanZhanShiMenName"));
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
    const size_t before = m_vResumeHpItems.size();
    m_vResumeHpItems.clear();
    const Json::Value& items = Host().Player().Items;
    for (Json::ArrayIndex k = 0; k < JSize(items); ++k) {
        const int id = JInt(items[k], "itemid");
        if (id < kHpItemFirst || id > kHpItemLast) continue;
        std::string name = JString(Host().Res().GetItems(id), "itemname");
        m_vResumeHpItems.push_back({id, vesk::Format("%s,%d", name, JInt(items[k], "count"))});
    }
    // An empty list has no selection (-1). A changed size resets it to 0, since index 2 of three
    // entries would be out of range with two left. An equal size keeps the index.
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
    SpeakKey("rpgJunTuanInstPos", m_vResumeHpItems[i].text);
}

// [SECTION] The family's registry rows

namespace {

// The handler is a template argument, so each instance is a plain function that fits the route
// table, and MapGame() is looked up again for each message.
template <void (CMapGame::*Handler)(Json::Value&)>
void OnMapGame(Json::Value& msg) {
    (MapGame().*Handler)(msg);
}

}  // namespace

void vesk::RegisterMapFamily() {
    AddPanels({
        Row<CMapsUI>("CMapsUI", CMapsUI::kType, ""),
        Row<CAiSetupUI>("CAiSetupUI", CAiSetupUI::kType, CAiSetupUI::kMenuFile),
    });
    AddGameRoutes({
        {mc::CLI_RPG_JION_MAP, &OnMapGame<&CMapGame::CLI_RPG_JION_MAP>},
        {mc::CLI_RPG_REQUEST_TASK, &OnMapGame<&CMapGame::CLI_RPG_REQUEST_TASK>},
        {mc::CLI_RPG_COMPLETE_TASK, &OnMapGame<&CMapGame::CLI_RPG_COMPLETE_TASK>},
        {mc::CLI_RPG_LINGDI_XUANZHAN, &OnMapGame<&CMapGame::CLI_RPG_LINGDI_XUANZHAN>},
        {mc::CLI_RPG_LINGDI_ZHANDOU, &OnMapGame<&CMapGame::CLI_RPG_LINGDI_ZHANDOU>},
    });
}
