/*
 * Adapts a CDownloads loader to the CLobbyDownload interface and fetches single program files into
 * memory. A caller sets the base, adds its files and then calls Start, which gives the loader the
 * client address, the chosen host and the speed-test hosts; progress, rate and failures are read
 * straight from the loader. Both ways of fetching use g_strSrvID and g_strXLanIp as they stand at
 * the call.
 */
#include "account/resource_download.h"

#include "account/downloads.h"
#include "endpoint/hosts.h"
#include "config/settings.h"

namespace {

constexpr int kDownloadThreads = 5;

// A CDownloads on the resource hosts of the speed test, for the lobby's panels.
class CResourceDownload : public CLobbyDownload {
public:
    void SetBase(const std::string& base) override {
        // A program base is a path on the resource host; a game's own base is a full URL.
        m_hLoader.SetBaseUrl(base.rfind("https://", 0) == 0
                                 ? base
                                 : "https://" + vesk::Settings().resourceHost + ":" +
                                       std::to_string(vesk::account::kResourcePort) + base);
    }
    void AddFile(const std::string& urlPath, const std::string& localPath, uint32_t crc,
                 int compressSize) override {
        std::string url;
        // A refused path is dropped without a message and never reaches the loader.
        if (!vesk::account::SafeRelativePath(urlPath, &url)) return;
        m_hLoader.AddDownloadFile(url, localPath, crc, compressSize);
    }
    bool Start() override {
        m_hLoader.SetClientAddress(g_strXLanIp);
        m_hLoader.SetResolveEntry(vesk::account::ResourceResolveEntry(g_strSrvID));
        std::vector<std::string> hosts;
        {
            // Held only for the copy, so StartDownload runs without the mutex.
            std::lock_guard<std::mutex> lock(g_hMutex);
            for (const auto& host : g_hURLList) {
                hosts.push_back(vesk::account::ResourceResolveEntry(host.second));
            }
        }
        return m_hLoader.StartDownload(hosts, kDownloadThreads);
    }
    void Stop() override { m_hLoader.StopDownload(); }
    bool HasWork() const override { return m_hLoader.IsRunning() && m_hLoader.Pending() > 0; }
    int Failures() const override { return m_hLoader.Failures(); }
    int Progress() override { return m_hLoader.GetDownLoadRate(); }
    int Rate() const override { return m_hLoader.GetSpeedKBps(); }

private:
    CDownloads m_hLoader;
};

}  // namespace

namespace vesk::account {

std::unique_ptr<CLobbyDownload> NewResourceDownload() {
    return std::make_unique<CResourceDownload>();
}

bool FetchProgramFile(const std::string& name, std::string* body) {
    std::string relative;
    if (body == nullptr || !SafeRelativePath(name, &relative)) return false;
    // Cleared after the checks, so a refused name leaves the caller's text as it was.
    body->clear();
    CDownloads probe;
    probe.SetClientAddress(g_strXLanIp);
    const std::string resolve = ResourceResolveEntry(g_strSrvID);
    return probe.PerformCurlS(ResourceBaseUrl(kProgramBase), relative, *body, resolve, g_strXLanIp);
}

}  // namespace vesk::account
