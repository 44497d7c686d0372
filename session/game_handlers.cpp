// The session-wide handlers of the game layer: the authentication answer that opens the
// lobby, the room answers, money and progress updates, system broadcasts, removal
// notices and the answers whose panels have closed; and the two room requests.
#include <string>
#include <utility>

#include "app/game.h"
#include "data/format.h"
#include "data/save.h"
#include "data/sound.h"
#include "data/sound_queue.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "session/session_family.h"
#include "ui/panel_registry.h"
#include "ui/speak.h"
#include "ui/static_ui.h"

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

namespace {

constexpr uint32_t kCheckDelayMs = 60000;
constexpr size_t kQuitRoomKeepPanels = 4;

// The bell before each kind of system broadcast. Kind 2 has none: it is spoken alone.
struct BroadcastBell {
    int type;
    const char* sound;
    float soundSeconds;
    float textSeconds;
    int textStep;  // the step type of the text (spoken either way)
};
constexpr BroadcastBell kBells[] = {
    {0, "sound/zhongsheng.ogg", 1.587f, 1.0f, 1},
    {1, "sound/dingding.ogg", 1.304f, 2.0f, 1},
    {3, "sound/jinggao.ogg", 1.724f, 2.0f, 1},
    {4, "sound/guangbo.ogg", 1.6f, 2.0f, 2},
};

// Speaks the first text when "result" is 0, the second otherwise.
void SpeakResult(const Json::Value& msg, const char* ok, const char* fail) {
    SpeakMess(MessText(JInt(msg, "result") != 0 ? fail : ok), 0);
}

}  // namespace

// [SECTION] Room requests

void CGame::SendJionRoom(int type, int roomId) {
    if (m_nMapState != kMapLobby) return;
    m_nRoomType = type;
    m_nMapState = kMapJoinAwaited;
    Json::Value msg(Json::objectValue);
    msg["cmd"] = vesk::cmd::CLI_JOIN_ROOM;
    msg["type"] = type;
    msg["roomId"] = roomId;
    SendJson(msg);
}

void CGame::SendRequestRoom(int type, int baseGold, int outCardTime) {
    if (m_nMapState != kMapLobby) return;
    m_nRoomType = type;
    Json::Value msg(Json::objectValue);
    msg["cmd"] = vesk::cmd::CLI_REQUEST_ROOM;
    msg["type"] = type;
    msg["baseGold"] = baseGold;
    msg["outCardTime"] = outCardTime;
    SendJson(msg);
    m_nMapState = kMapJoinAwaited;
}

// [SECTION] Authentication and rooms

void CGame::CLI_AUTH(Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        m_nMapState = kMapNoSession;
        Disconnect();
        m_bConnected = false;
        m_hPlayer.Clear();
        UnwindToMainMenu();
        // After the unwinding, so no uncovered panel talks over it.
        SpeakKey("linkFail");
        return;
    }
    if (GetSocket() == -1) UnwindToMainMenu();
    // The answer to a reconnection after silence: the session goes on as it was.
    if (JInt(msg, "reconnect") >= 1) return;

    ChangeBackgroundImage(1);
    // After a log-in by name the log-in panel is on top; after a guest log-in the
    // server list has closed itself and the main menu is.
    if (GetUICount() > 0 && GetCurrUIType() != vesk::PanelType(vesk::session::kMainMenuPanel)) {
        PopUI();
    }
    m_nMapState = kMapLobby;
    OpenPanel(vesk::session::kLobbyPanel);

    std::string text = Mess("linkOk", m_hPlayer.UserName);
    const int petid = JInt(msg, "petid");
    if (petid > 0) text += Mess("createPet", JString(m_hRes.GetPets(petid), "name"));
    m_hPlayer.ApplyFirstPet(msg);  // the first pet, and "shengDouShi" in any case
    SpeakMess(text, 1);

    Json::Value& save = CSave::get();
    const int chickNum = JInt(m_hPlayer.SheJiao, "chickNum");
    if (chickNum != JInt(save, "chickNum")) {
        Json::Value ask(Json::objectValue);
        ask["cmd"] = vesk::cmd::CLI_CHICK_NUM;
        ask["state"] = JInt(save, "chickNum");
        SendJson(ask);
        save["chickNum"] = chickNum;  // saved once the server confirms
    }
    Json::Value treasure(Json::objectValue);
    treasure["cmd"] = vesk::cmd::CLI_READ_TREASURE;
    SendJson(treasure);
}

void CGame::CLI_JOIN_ROOM(Json::Value& msg) {
    (void)JInt(msg, "result");  // any answer ends a pending join
    if (m_nMapState != kMapJoinAwaited) return;
    PlaySound("sound/beginStart.ogg");
    m_nRoomType = 0;
    m_nMapState = kMapLobby;
    SpeakKey("jionRoomFail");
}

void CGame::CLI_QUIT_ROOM(Json::Value& msg) {
    if (JInt(msg, "playerId") != m_hPlayer.UserID) {
        AnalyPackToUI(msg);  // another player left: the map panel removes them
        return;
    }
    const int was = m_nMapState;
    m_nMapState = kMapLobby;
    if (was > kMapJoinAwaited) {
        const int gameMenu = vesk::PanelType(vesk::session::kGameMenuPanel);
        while (GetCurrUIType() != gameMenu && GetUICount() >= kQuitRoomKeepPanels) PopUI();
    }
    m_nRoomType = 0;
    // After the map panel has gone, so the game menu coming on top does not cut it off.
    // A gate's map change is no leaving: the next map's name follows at once.
    if (m_nMapState != kMapJoinAwaited) SpeakKey("quitRoom");
    // Then where the player is now: the game menu and its focused item. A gate's map
    // change is not a stop there: the map panel's going asked for the next map.
    if (auto* menu = dynamic_cast<CStaticUI*>(GetCurrUI());
        menu != nullptr && m_nMapState != kMapJoinAwaited &&
        GetCurrUIType() == vesk::PanelType(vesk::session::kGameMenuPanel)) {
        const std::string text = menu->ItemText(menu->m_nFocus);
        if (!text.empty()) SpeakKeyQueued("inGameMenu", text);
    }
}

void CGame::CLI_REQUEST_ROOM(Json::Value& msg) {
    (void)JInt(msg, "result");
}

// [SECTION] Money and progress

void CGame::CLI_GOLD_UPDATE(Json::Value& msg) {
    m_hPlayer.Gold = JInt(msg, "gold");
    m_hPlayer.ConsumeGold = JInt(msg, "consumeGold");
}

void CGame::CLI_KROCOIN_UPDATE(Json::Value& msg) {
    m_hPlayer.KROCoin = JInt(msg, "krocoin");
    m_hPlayer.ConsumeKROCoin = JInt(msg, "consumeKrocoin");
}

void CGame::CLI_PLAYER_UPDATE(Json::Value& msg) {
    m_hPlayer.ApplyPlayerUpdate(msg);
}

void CGame::CLI_READ_TREASURE(Json::Value& msg) {
    m_nTreasureGold = JInt(msg, "gold");
    m_nTreasureCount = JInt(msg, "count");
}

void CGame::CLI_EXCHANGE_MONEY_KEY(Json::Value& msg) {
    if (JInt(msg, "result") != 0) {
        SpeakKey("rechargeFail");
        return;
    }
    SpeakKey("rechargeOk", JInt(msg, "gold"));
}

void CGame::CLI_CHICK_NUM(Json::Value& msg) {
    const int state = JInt(msg, "state");
    if (!m_hPlayer.SheJiao.isObject()) m_hPlayer.SheJiao = Json::Value(Json::objectValue);
    m_hPlayer.SheJiao["chickNum"] = state;
    CSave::get()["chickNum"] = state;
    CSave::save();
}

void CGame::CLI_OPEN_ZC_PWD(Json::Value& msg) {
    SpeakResult(msg, "zcPwdOpenOk", "zcPwdOpenFail");
}

void CGame::CLI_CHANGE_ZC_PWD(Json::Value& msg) {
    SpeakResult(msg, "zcPwdChangeOk", "zcPwdChangeFail");
}

// [SECTION] Broadcasts and removal notices

void CGame::CLI_SYS_BROADCAST(Json::Value& msg) {
    const std::string text = JString(msg, "mess");
    AddBroadcast(text, JMember(msg, "value"));
    const int type = JInt(msg, "type");
    if (type == 2) {
        SpeakMess(text, 1);
        return;
    }
    for (const BroadcastBell& bell : kBells) {
        if (bell.type != type) continue;
        _tagSoundNode node;
        node.push(bell.sound, bell.soundSeconds, 0);
        node.push(text, bell.textSeconds, bell.textStep);
        PushSoundNode(node);
        if (type == 4) m_nNextCheckTime = EGetTickCount() + kCheckDelayMs;
        return;
    }
    // Other kinds are only kept in the history.
}

// [SECTION] Pets

void CGame::CLI_UPDATE_PET(Json::Value& msg) {
    const Json::Value& pet = JMember(msg, "pet");
    if (!pet.isObject()) return;  // a malformed update must not wipe the pet
    if (!m_hPlayer.Pets.isArray() || m_hPlayer.Pets.empty()) {
        m_hPlayer.Pets = Json::Value(Json::arrayValue);
        m_hPlayer.Pets.append(pet);
        return;
    }
    m_hPlayer.Pets[0] = pet;
}

void CGame::CLI_RPG_UPDATE_PETS(Json::Value& msg) {
    const Json::Value& pets = JMember(msg, "pets");
    if (pets.isArray()) m_hPlayer.Pets = pets;
}

void CGame::CLI_GM_KILL_PLAYER(Json::Value& msg) {
    std::string text = Mess("killPlayer", JInt(msg, "playerId"), JInt(msg, "time"));
    SpeakMess(text, 0);
    AddBroadcast(std::move(text), Json::Value());
}

// [SECTION] The family's routes

namespace {

// Runs a handler of the game layer on the game layer in the scene.
template <void (CGame::*Handler)(Json::Value&)>
void OnGame(Json::Value& msg) {
    if (GM != nullptr) (GM->*Handler)(msg);
}

}  // namespace

void vesk::RegisterSessionFamily() {
    AddGameRoutes({
        {cmd::CLI_AUTH, &OnGame<&CGame::CLI_AUTH>},
        {cmd::CLI_JOIN_ROOM, &OnGame<&CGame::CLI_JOIN_ROOM>},
        {cmd::CLI_QUIT_ROOM, &OnGame<&CGame::CLI_QUIT_ROOM>},
        {cmd::CLI_REQUEST_ROOM, &OnGame<&CGame::CLI_REQUEST_ROOM>},
        {cmd::CLI_GOLD_UPDATE, &OnGame<&CGame::CLI_GOLD_UPDATE>},
        {cmd::CLI_PLAYER_UPDATE, &OnGame<&CGame::CLI_PLAYER_UPDATE>},
        {cmd::CLI_SYS_BROADCAST, &OnGame<&CGame::CLI_SYS_BROADCAST>},
        {cmd::CLI_EXCHANGE_MONEY_KEY, &OnGame<&CGame::CLI_EXCHANGE_MONEY_KEY>},
        {cmd::CLI_READ_TREASURE, &OnGame<&CGame::CLI_READ_TREASURE>},
        {cmd::CLI_KROCOIN_UPDATE, &OnGame<&CGame::CLI_KROCOIN_UPDATE>},
        {cmd::CLI_CHICK_NUM, &OnGame<&CGame::CLI_CHICK_NUM>},
        {cmd::CLI_OPEN_ZC_PWD, &OnGame<&CGame::CLI_OPEN_ZC_PWD>},
        {cmd::CLI_CHANGE_ZC_PWD, &OnGame<&CGame::CLI_CHANGE_ZC_PWD>},
        {cmd::CLI_GM_KILL_PLAYER, &OnGame<&CGame::CLI_GM_KILL_PLAYER>},
        {cmd::CLI_UPDATE_PET, &OnGame<&CGame::CLI_UPDATE_PET>},
        {cmd::CLI_RPG_UPDATE_PETS, &OnGame<&CGame::CLI_RPG_UPDATE_PETS>},
        {cmd::CLI_RPG_PVE, &OnGame<&CGame::CLI_RPG_PVE>},
        {cmd::CLI_RPG_PVP, &OnGame<&CGame::CLI_RPG_PVP>},
        {cmd::CLI_RPG_MPVE, &OnGame<&CGame::CLI_RPG_MPVE>},
        {cmd::CLI_RPG_MPVMP, &OnGame<&CGame::CLI_RPG_MPVMP>},
        {cmd::CLI_RPG_MPVME, &OnGame<&CGame::CLI_RPG_MPVME>},
        {cmd::CLI_RPG_FAST_PVE, &OnGame<&CGame::CLI_RPG_FAST_PVE>},
    });
}
