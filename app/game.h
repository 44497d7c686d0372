// CGame, the one game layer: the gesture layer with the panel stack (CListTouch), the
// base information, the sound queue and the root Back count. The global GM points at it
// while it is in the scene. The server connection (CClient), the data tables (CRes), the
// player record (CPlayer) and the update check join it as further bases and members in
// their own modules. It is the panels' one way to the game (CGameHost). Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/player.h"
#include "data/res.h"
#include "data/sound_queue.h"
#include "endpoint/server_info.h"
#include "engine/node.h"
#include "session/client.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"

class CMapGame;

class CGame : public CListTouch, public CClient, public CGameHost {
public:
    // Tags and z-orders of the layer's own children.
    static constexpr int kLogoTag = 99;
    static constexpr int kLabelTag = 100;
    static constexpr int kBackgroundTag = 101;
    static constexpr int kLabelZOrder = 10;
    static constexpr int kBackgroundCount = 5;

    CGame();
    ~CGame() override;

    // Makes the device folders, adds the writable folder to the engine's search path,
    // and builds a scene holding an initialised game layer (GM points at it). When the
    // layer does not initialise the scene comes back without it and GM stays null.
    static engine::Scene* scene();

    bool init() override;
    // The per-frame work once the game plays.
    void Update(float dt);
    // The steps that start the game once the resources are checked: the logo goes, the
    // first background and the music come, and Update runs every frame.
    void StartPlaying();

    void KeyBackClicked() override;
    void onTouchEnded(const engine::Touch& touch) override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;

    // Shows background picture `index` (0 to 4; other indexes change nothing).
    void ChangeBackgroundImage(int index) override;

    // [SECTION] Sound queue.
    void PushSoundNode(_tagSoundNode& node) override;
    void UpdateSoundList(float dt);
    const vesk::CSoundQueue& GetSoundQueue() const { return m_soundQueue; }

    // [SECTION] Map and battle.
    // The dungeon, territory and life-item list: the map family's game-layer state.
    CMapGame& Map();

    // [SECTION] The panels' host (app/game_host.cpp).
    int SendJson(Json::Value& msg) override;
    bool ConnectGame(const std::string& ip, int port) override;
    void DisconnectGame() override;
    int MapState() const override { return m_nMapState; }
    void SetMapState(int state) override { m_nMapState = state; }
    int RoomType() const override { return m_nRoomType; }
    void SetRoomType(int type) override { m_nRoomType = type; }
    int& TreasureGold() override { return m_nTreasureGold; }
    int& TreasureCount() override { return m_nTreasureCount; }
    void AddBroadcast(std::string text, Json::Value value) override;
    BroadcastHistory& Broadcasts() override { return m_hSysBroadcast; }
    bool OpenCheckIfDue() override;
    CPlayer& Player() override { return m_hPlayer; }
    CRes& Res() override { return m_hRes; }
    const Json::Value& BaseInfo() const override { return m_jBaseInfo; }
    bool PostAccount(const Json::Value& request, Json::Value* reply) override;
    void ForgetAccountLogIn() override;
    const std::vector<_tagSERVER_INFO>& ServerList() const override { return m_vServerList; }
    int TimeHost(const std::string& address) override;
    std::unique_ptr<CLobbyDownload> NewDownload() override;
    bool FetchProgramFile(const std::string& name, std::string* body) override;
    std::string NewestVersion() override { return m_strNewVer; }
    std::string AccountName() const override { return m_strAccountName; }
    std::string AccountEMail() const override { return m_strEMail; }
    engine::Node* DrawLayer() override { return this; }

    // [SECTION] Account
    // Requests to the account web service (they block the main thread) and the update
    // check that runs every frame until the game starts. Non-zero on success.
    int AuthUser(const std::string& name, const std::string& password) override;
    int LoadUser() override;
    int CreateUser(const std::string& name, int sex) override;
    int DownloadServerList() override;
    int QuickLogin() override;
    // Tests hosts 0 to 9 and chooses the fastest; speaks the choice when `announce`.
    void FindServer(bool announce) override;
    // 0 same program version, 1 a newer one announced, 2 failure.
    int CheckExeUpdate();
    // 0 nothing to fetch, 1 download started, 2 failure.
    int DownloadRes();
    void CheckDownload(float dt);
    void ScheduleUpdateCheck();
    // The check is done: the downloader stops, the check's schedule ends, the game starts.
    void StartPlayingAfterUpdate();
    // While the start-up download runs, a touch or key first hears its progress.
    void SpeakDownloadProgress();
    // The checks after a successful log-in (guest and by name): a default password on
    // an account with gold must be changed first; failed attention checks hold the
    // log-in off for a while. True (and spoken) when the log-in stops here.
    bool LoginNeedsNewPassword(const std::string& name, const std::string& password) override;
    bool LoginRefusedAfterChecks() override;
    // The base information text `key`, or the message table's when the base lacks it.
    std::string BaseText(const char* key) const;

    // Values kept from the log-in and sent on to the game server.
    unsigned int m_nLoginTime = 0;
    std::string m_strSign;
    int m_nAccountID = 0;
    int m_nKROCoin = 0;
    int m_nConsumeKROCoin = 0;
    int m_nCsIntegral = 0;
    std::string m_strAccountName;
    std::string m_strEMail;
    std::vector<_tagSERVER_INFO> m_vServerList;
    std::string m_strNewVer;  // "Ver" of the program manifest
    CPlayer m_hPlayer;        // the logged-in player's record

    // [SECTION] Session
    // The game server session: connecting, the per-frame reconnect check, one received
    // message a frame with its handler, the room requests and the session state.

    // Connects and sends the authentication ("reconnect" 1 after silence); the result
    // of SendJson, 0 when the connection failed.
    int ConnectServer(const std::string& address, uint16_t port, int reconnect);
    void CheckReconnect();
    void AnalyPacket();
    void SendJionRoom(int type, int roomId);
    void SendRequestRoom(int type, int baseGold, int outCardTime);
    // Pops panels until one of `type` is on top, keeping the bottom panel; true when
    // one of that type is then on top.
    bool PopToUIType(int type);
    // Pops panels until the main menu is on top; when none was open, only a new main
    // menu remains.
    void UnwindToMainMenu();

    void CLI_AUTH(Json::Value& msg);
    void CLI_JOIN_ROOM(Json::Value& msg);
    void CLI_QUIT_ROOM(Json::Value& msg);
    void CLI_REQUEST_ROOM(Json::Value& msg);
    void CLI_GOLD_UPDATE(Json::Value& msg);
    void CLI_PLAYER_UPDATE(Json::Value& msg);
    void CLI_SYS_BROADCAST(Json::Value& msg);
    void CLI_EXCHANGE_MONEY_KEY(Json::Value& msg);
    void CLI_READ_TREASURE(Json::Value& msg);
    void CLI_KROCOIN_UPDATE(Json::Value& msg);
    void CLI_CHICK_NUM(Json::Value& msg);
    void CLI_OPEN_ZC_PWD(Json::Value& msg);
    void CLI_CHANGE_ZC_PWD(Json::Value& msg);
    void CLI_GM_KILL_PLAYER(Json::Value& msg);
    // The pets of the record: 4113 replaces the first, 16389 all of them. Neither speaks.
    void CLI_UPDATE_PET(Json::Value& msg);
    void CLI_RPG_UPDATE_PETS(Json::Value& msg);
    // Battle starts: only on a map (room type 1) they reach the map panel.
    void CLI_RPG_PVE(Json::Value& msg);
    void CLI_RPG_FAST_PVE(Json::Value& msg);
    void CLI_RPG_PVP(Json::Value& msg);
    void CLI_RPG_MPVE(Json::Value& msg);
    void CLI_RPG_MPVMP(Json::Value& msg);
    void CLI_RPG_MPVME(Json::Value& msg);

    static constexpr size_t kBroadcastHistory = 50;

    int m_nMapState = kMapNoSession;
    int m_nRoomType = 0;        // the room joined or being joined; kRoomMap on a map
    bool m_bConnected = false;  // the last result of ConnectServer
    // The system broadcast channel, newest first: the text and the broadcast's value.
    BroadcastHistory m_hSysBroadcast;
    int m_nTreasureGold = 0;
    int m_nTreasureCount = 0;
    CRes m_hRes;  // the game tables

    const Json::Value& GetBaseInfo() const { return m_jBaseInfo; }
    int GetRootBackCount() const { return m_nRootBackCount; }

    Json::Value m_jBaseInfo;        // "baseinfo.json", read plain at start
    std::string m_strMachineCode;   // the device identity, sent with account requests
    uint32_t m_nNextCheckTime = 0;  // earliest tick for the check panel

private:
    // [SECTION] Session
    bool InitSession();
    void RouteBattleStart(Json::Value& msg);

    vesk::CSoundQueue m_soundQueue;
    int m_nRootBackCount = 0;  // Back presses while the panel stack is empty
};

// The game layer; null until it is created and after it is destroyed.
extern CGame* GM;
