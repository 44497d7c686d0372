// CGameHost, the one seam between the panels and the game: the game server connection
// and the session state, the player record and the game tables, the account service,
// the resource downloads, opening panels by name, the layer to draw in and the sound
// queue. The game layer implements it; tests put a recording host in front of it.
// Every operation of the base class is the "no game" answer (nothing sent, nothing
// opened, an empty record), so a panel made before the game, or in a test without one,
// stays silent instead of crashing. Main thread only, except that the downloads it
// hands out run their own workers.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "endpoint/server_info.h"
#include "ui/history.h"

class CPlayer;
class CRes;
class CUIBase;
struct _tagSoundNode;

namespace engine {
class Node;
}

// A downloader for the panels that fetch files (the program package, other games):
// files fetched from the resource hosts on worker threads, polled from the main thread.
class CLobbyDownload {
public:
    virtual ~CLobbyDownload() = default;
    // The base the URL paths are relative to (a program base or a game's "url").
    virtual void SetBase(const std::string& base) = 0;
    // Queues one file: URL path below the base, full local path, CRC-32 (0: never
    // compared) and LZ-compressed size (0: plain).
    virtual void AddFile(const std::string& urlPath, const std::string& localPath, uint32_t crc,
                         int compressSize) = 0;
    // Starts the transfers on the resource hosts; false when nothing could start.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Files still queued or in progress.
    virtual bool HasWork() const = 0;
    virtual int Failures() const = 0;
    // Progress of the queue in percent and the current rate, for the "downloading" text.
    virtual int Progress() = 0;
    virtual int Rate() const = 0;
};

class CGameHost {
public:
    CGameHost() = default;
    CGameHost(const CGameHost&) = delete;
    CGameHost& operator=(const CGameHost&) = delete;
    virtual ~CGameHost() = default;

    // [SECTION] Game server connection.
    // Sends one message (the connection stamps it); above 0 when it was queued.
    virtual int SendJson(Json::Value& msg);
    // Sends {"cmd": code} alone.
    int SendCmd(int code);
    // Drops an open connection, then connects to a game server and sends the
    // authentication; true once connected.
    virtual bool ConnectGame(const std::string& ip, int port);
    virtual void DisconnectGame();

    // [SECTION] Session state.
    static constexpr int kMapNoSession = 0;
    static constexpr int kMapLobby = 1;
    static constexpr int kMapJoinAwaited = 2;
    static constexpr int kMapOnMap = 3;
    static constexpr int kRoomMap = 1;
    // Map state 0 none, 1 lobby, 2 map join awaited, 3 on a map; room type 1 on a map.
    virtual int MapState() const;
    virtual void SetMapState(int state);
    virtual int RoomType() const;
    virtual void SetRoomType(int type);
    // The treasure values the log-in's answer carries.
    virtual int& TreasureGold();
    virtual int& TreasureCount();
    // Puts a line (with the broadcast's value) at the front of the broadcast history.
    virtual void AddBroadcast(std::string text, Json::Value value);
    // The broadcast history itself, newest first (the chat panels read and trim it).
    using BroadcastHistory = vesk::CHistory<std::pair<std::string, Json::Value>>;
    virtual BroadcastHistory& Broadcasts();
    // Opens the attention check when it is due; true when it opened.
    virtual bool OpenCheckIfDue();

    // [SECTION] Records and tables.
    virtual CPlayer& Player();
    virtual CRes& Res();
    // "baseinfo.json", read plain at start (null before the game).
    virtual const Json::Value& BaseInfo() const;
    // The game-layer state of a panel family (its histories, its last answers), made on
    // first use and kept for the whole run: Family<CMapGame>().
    template <typename T>
    T& Family() {
        std::unique_ptr<FamilySlot>& slot = FamilySlots()[std::type_index(typeid(T))];
        if (slot == nullptr) slot = std::make_unique<FamilyOf<T>>();
        return static_cast<FamilyOf<T>&>(*slot).value;
    }

    // [SECTION] Account service (requests block the main thread).
    // Posts `request` (with an upper-case "CMD") on the path its code belongs to;
    // false when the transfer failed or the reply is no JSON.
    virtual bool PostAccount(const Json::Value& request, Json::Value* reply);
    // The log-in steps. Non-zero on success; failures are spoken.
    virtual int AuthUser(const std::string& name, const std::string& password);
    virtual int LoadUser();
    virtual int CreateUser(const std::string& name, int sex);
    virtual int DownloadServerList();
    virtual int QuickLogin();
    virtual void FindServer(bool announce);
    virtual bool LoginNeedsNewPassword(const std::string& name, const std::string& password);
    virtual bool LoginRefusedAfterChecks();
    // Forgets the account service's log-in (its cookie), as leaving the lobby does.
    virtual void ForgetAccountLogIn();
    // The game servers of the account service's last list.
    virtual const std::vector<_tagSERVER_INFO>& ServerList() const;
    // Times the resource service on `address`: milliseconds, below 1 when it failed.
    virtual int TimeHost(const std::string& address);

    // [SECTION] Resource service.
    // A new downloader (null: none can be made), a file of the program base fetched whole
    // ("moregames.txt"), and the newest program version the update check found ("" when
    // it did not run).
    virtual std::unique_ptr<CLobbyDownload> NewDownload();
    virtual bool FetchProgramFile(const std::string& name, std::string* body);
    virtual std::string NewestVersion();
    // The account name and e-mail address kept from the log-in ("" before it).
    virtual std::string AccountName() const { return std::string(); }
    virtual std::string AccountEMail() const { return std::string(); }

    // [SECTION] Panels, the layer and sound.
    // Makes the registered panel `name` (with `arg` for the panels that take one) and
    // pushes it; false when no such panel is registered (its family is not built).
    virtual bool OpenPanel(const std::string& name, const Json::Value& arg = Json::Value());
    // The node the panels draw their pictures in (null before the game).
    virtual engine::Node* DrawLayer();
    virtual void ChangeBackgroundImage(int index);
    virtual void PushSoundNode(_tagSoundNode& node);

protected:
    struct FamilySlot {
        virtual ~FamilySlot() = default;
    };
    template <typename T>
    struct FamilyOf : FamilySlot {
        T value;
    };
    using FamilyTable = std::unordered_map<std::type_index, std::unique_ptr<FamilySlot>>;
    // The families' state; a host standing in front of another hands out the other's.
    virtual FamilyTable& FamilySlots() { return m_families; }

public:
    // For a host standing in front of this one.
    FamilyTable& FamilySlotsOf() { return FamilySlots(); }

private:
    FamilyTable m_families;
};

// The host in force: a test's stand-in, else the game layer, else the "no game" host.
CGameHost& Host();
// The game layer registers itself while it lives (null: gone).
void SetGameLayerHost(CGameHost* host);
CGameHost* GameLayerHost();
// A stand-in in front of the game layer (tests); null removes it.
void InstallHost(CGameHost* host);
