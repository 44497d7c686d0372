// CLobbyHost's way to the real modules: the game layer, the account requests, the
// log-in panels and the resource downloader.
#include <memory>
#include <mutex>

#include "account/downloads.h"
#include "account/hosts.h"
#include "account/web_request.h"
#include "app/game.h"
#include "data/player.h"
#include "data/save.h"
#include "net/json_safe.h"
#include "session/panel_factory.h"
#include "ui/panels/lobby.h"
#include "ui/panels/login.h"

namespace {

// The suggestion goes to the game-side account path.
constexpr int kAccountUrlIndex = 1;
constexpr int kDownloadThreads = 5;

// The resource downloader behind a panel's download.
class CResourceDownload : public CLobbyDownload {
public:
    void SetBase(const std::string& base) override {
        // A base is a path on the resource hosts: a download never goes anywhere else.
        m_bBadBase = base.empty() || base[0] != '/';
        m_hDownloads.SetBaseUrl(vesk::account::ResourceBaseUrl(base.c_str()));
    }
    void AddFile(const std::string& urlPath, const std::string& localPath, uint32_t crc,
                 int compressSize) override {
        std::string url;
        if (!vesk::account::SafeRelativePath(urlPath, &url)) {
            m_bBadBase = true;
            return;
        }
        m_hDownloads.AddDownloadFile(url, localPath, crc, compressSize);
    }
    bool Start() override {
        if (m_bBadBase) return false;
        m_hDownloads.SetClientAddress(g_strXLanIp);
        std::vector<std::string> hosts;
        {
            std::lock_guard<std::mutex> lock(g_hMutex);
            for (const auto& host : g_hURLList) {
                hosts.push_back(vesk::account::ResourceResolveEntry(host.second));
            }
        }
        if (hosts.empty() && !g_strSrvID.empty() && g_strSrvID[0] != '-') {
            hosts.push_back(vesk::account::ResourceResolveEntry(g_strSrvID));
        }
        return m_hDownloads.StartDownload(hosts, kDownloadThreads);
    }
    void Stop() override { m_hDownloads.StopDownload(); }
    bool HasWork() const override {
        return m_hDownloads.IsRunning() && const_cast<CDownloads&>(m_hDownloads).Pending() > 0;
    }
    int Failures() const override { return m_hDownloads.Failures(); }
    int Progress() override { return m_hDownloads.GetDownLoadRate(); }
    int Rate() const override { return const_cast<CDownloads&>(m_hDownloads).GetSpeedKBps(); }

private:
    CDownloads m_hDownloads;
    bool m_bBadBase = false;
};

}  // namespace

bool CLobbyHost::SendJson(const Json::Value& msg) {
    if (GM == nullptr) return false;
    Json::Value copy = msg;
    return GM->SendJson(copy) > 0;
}

void CLobbyHost::Disconnect() {
    if (GM != nullptr) GM->Disconnect();
}

void CLobbyHost::SetMapState(int state) {
    if (GM != nullptr) GM->m_nMapState = state;
}

void CLobbyHost::SetRoomType(int type) {
    if (GM != nullptr) GM->m_nRoomType = type;
}

int& CLobbyHost::TreasureGold() {
    static int none = 0;
    return GM != nullptr ? GM->m_nTreasureGold : none;
}

int& CLobbyHost::TreasureCount() {
    static int none = 0;
    return GM != nullptr ? GM->m_nTreasureCount : none;
}

CPlayer& CLobbyHost::Player() {
    static CPlayer none;  // before the game layer exists
    return GM != nullptr ? GM->m_hPlayer : none;
}

bool CLobbyHost::PostAccount(const Json::Value& request, Json::Value* reply) {
    Json::Value copy = request;
    Json::Value answer;
    const int ok = PostToCurl(copy, answer, kAccountUrlIndex, NetE::JInt(CSave::get(), "region"));
    if (reply != nullptr) *reply = answer;
    return ok != 0;
}

void CLobbyHost::QuickLogin() {
    if (GM != nullptr) GM->QuickLogin();
}

void CLobbyHost::FindServer(bool announce) {
    if (GM != nullptr) GM->FindServer(announce);
}

CUIBase* CLobbyHost::NewLoginUI() {
    return new CLoginUI();
}

CUIBase* CLobbyHost::NewAccountUI() {
    return new CAccountUI();
}

std::unique_ptr<CLobbyDownload> CLobbyHost::NewDownload() {
    return std::make_unique<CResourceDownload>();
}

bool CLobbyHost::FetchProgramFile(const std::string& name, std::string* body) {
    std::string path;
    if (body == nullptr || !vesk::account::SafeRelativePath(name, &path)) return false;
    body->clear();
    CDownloads loader;
    const std::string entry = vesk::account::ResourceResolveEntry(g_strSrvID);
    return loader.PerformCurlS(vesk::account::ResourceBaseUrl(vesk::account::kProgramBase), path,
                               *body, entry, g_strXLanIp);
}

std::string CLobbyHost::NewestVersion() {
    return GM != nullptr ? GM->m_strNewVer : std::string();
}

void InstallLobbyPanels() {
    vesk::session::SetPanelFactory(vesk::session::kMainMenuPanel, [] { return new CMainUI(); });
    vesk::session::SetPanelFactory(vesk::session::kLobbyPanel, [] { return new CLobbyUI(); });
}

namespace {
// Wherever this file is linked in, the session opens these panels.
const bool g_lobbyPanelsInstalled = (InstallLobbyPanels(), true);
}  // namespace
