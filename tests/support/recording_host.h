// CRecordingHost, the tests' one stand-in for the game behind the panels: it stands in
// front of the game layer (installed while it lives), records what the panels send to
// the game server and the account service, the panels they open and the broadcasts
// they store, answers the account service and the resource service from a script, and
// passes everything else on to the game layer. With `kOwnState` it keeps a player
// record and session values of its own instead of the game's. Main thread only.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/player.h"
#include "ui/game_host.h"

namespace vesk_test {

// What one download was asked to fetch, and how it is to end. Shared between the
// test and the downloader the panel owns.
struct DownloadRecord {
    std::string base;
    struct File {
        std::string urlPath;
        std::string localPath;
        uint32_t crc = 0;
        int compressSize = 0;
    };
    std::vector<File> files;
    bool started = false;
    bool stopped = false;
    bool working = true;  // the test clears it to finish the transfer
    int failures = 0;
};

class FakeDownload : public CLobbyDownload {
public:
    explicit FakeDownload(std::shared_ptr<DownloadRecord> r) : r_(std::move(r)) {}
    void SetBase(const std::string& base) override { r_->base = base; }
    void AddFile(const std::string& urlPath, const std::string& localPath, uint32_t crc,
                 int compressSize) override {
        r_->files.push_back({urlPath, localPath, crc, compressSize});
    }
    bool Start() override { return r_->started = true; }
    // Like the real downloader, stopping empties the queue and forgets the failures.
    void Stop() override {
        r_->stopped = true;
        r_->working = false;
        r_->failures = 0;
    }
    bool HasWork() const override { return r_->started && r_->working; }
    int Failures() const override { return r_->stopped ? 0 : r_->failures; }
    int Progress() override { return 40; }
    int Rate() const override { return 12; }

private:
    std::shared_ptr<DownloadRecord> r_;
};

class CRecordingHost : public CGameHost {
public:
    enum State { kGameState, kOwnState };
    explicit CRecordingHost(State state = kGameState);
    ~CRecordingHost() override;

    // [SECTION] Recorded and scripted.
    int SendJson(Json::Value& msg) override;
    bool ConnectGame(const std::string& ip, int port) override;
    void DisconnectGame() override;
    bool PostAccount(const Json::Value& request, Json::Value* reply) override;
    std::unique_ptr<CLobbyDownload> NewDownload() override;
    bool FetchProgramFile(const std::string& name, std::string* body) override;
    std::string NewestVersion() override { return newest; }
    std::string AccountName() const override { return accountName; }
    std::string AccountEMail() const override { return accountEMail; }
    bool OpenPanel(const std::string& name, const Json::Value& arg = Json::Value()) override;
    bool OpenCheckIfDue() override;
    void AddBroadcast(std::string text, Json::Value value) override;
    BroadcastHistory& Broadcasts() override;
    // The guest log-in and the host test only count; the other log-in steps are the
    // game's.
    int QuickLogin() override;
    void FindServer(bool announce) override;

    // [SECTION] Own or the game's.
    CPlayer& Player() override;
    int MapState() const override;
    void SetMapState(int state) override;
    int RoomType() const override;
    void SetRoomType(int type) override;
    int& TreasureGold() override;
    int& TreasureCount() override;

    // [SECTION] The game's.
    int AuthUser(const std::string& name, const std::string& password) override;
    int LoadUser() override;
    int CreateUser(const std::string& name, int sex) override;
    int DownloadServerList() override;
    bool LoginNeedsNewPassword(const std::string& name, const std::string& password) override;
    bool LoginRefusedAfterChecks() override;
    void ForgetAccountLogIn() override;
    const std::vector<_tagSERVER_INFO>& ServerList() const override;
    int TimeHost(const std::string& address) override;
    CRes& Res() override;
    const Json::Value& BaseInfo() const override;
    engine::Node* DrawLayer() override;
    void ChangeBackgroundImage(int index) override;
    void PushSoundNode(_tagSoundNode& node) override;

    // The "cmd" of every message sent to the game server, in order.
    std::vector<int> SentCmds() const;

    std::vector<Json::Value> sent;
    bool forwardSends = false;  // also send them on the game's connection
    std::vector<Json::Value> posted;
    Json::Value accountReply;
    bool accountUp = true;
    int disconnects = 0;
    std::vector<std::string> opened;      // panel names asked for, in order
    std::vector<Json::Value> openedArgs;  // their arguments
    bool panelsOpen = true;               // false: the panels asked for do not open
    std::vector<std::string> broadcasts;  // lines stored in the broadcast history
    int checks = 0;                       // attention checks asked for
    int quickLogins = 0;
    int serverSearches = 0;
    bool checkOpens = false;
    std::vector<std::shared_ptr<DownloadRecord>> downloads;
    std::map<std::string, std::string> programFiles;
    std::string newest = "1.9.0";
    std::string accountName;   // the log-in's account name and e-mail address
    std::string accountEMail;
    CPlayer player;  // the record with kOwnState
    int mapState = 0;
    int roomType = 0;
    int treasureGold = 0;
    int treasureCount = 0;

protected:
    FamilyTable& FamilySlots() override;

private:
    CGameHost* Game() const { return GameLayerHost(); }
    State state_;
};

}  // namespace vesk_test
