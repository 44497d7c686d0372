// The game layer's start-up update: choosing the fastest host, the program version
// check, the data check against the manifest with its CRC cache, and the per-frame
// check that starts the game once the data are complete. Main thread only; the
// downloads run on g_hDownloads.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "account/downloads.h"
#include "account/update.h"
#include "app/game.h"
#include "config/settings.h"
#include "data/device_paths.h"
#include "data/format.h"
#include "data/messinfo.h"
#include "data/save.h"
#include "data/sound_queue.h"
#include "endpoint/hosts.h"
#include "net/clock.h"
#include "net/crc32.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "ui/speak.h"

using namespace vesk::account;

namespace {

constexpr const char* kCheckKey = kUpdateCheckKey;
// FindServer tries the numbers 0 to 9, one TestTask call each.
constexpr int kHostTestCount = 10;
constexpr int kDownloadThreads = 5;

// When the file can't be opened, `out` keeps its earlier value. An empty file counts as read and
// gives an empty string.
bool ReadWholeFile(const std::string& path, std::string* out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    out->clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->append(buffer, n);
    std::fclose(file);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered bytes may reach the disk only at the close, where a full
    // disk then shows.
    return std::fclose(file) == 0 && ok;
}

// The manifest of `base`: the local copy at `localPath` when its CRC matches the
// published one and it parses, else a fresh copy fetched and stored there.
bool LoadManifest(CDownloads& loader, const char* base, const std::string& localPath,
                  Json::Value* manifest) {
    const std::string url = ResourceBaseUrl(base);
    const uint32_t crc = loader.GetUrlFileCRC(url, kFileIndexCrc);
    // Without a published CRC the load fails even if a local copy exists, as there is nothing to
    // compare that copy with.
    if (crc == 0) return false;
    std::string text;
    if (ReadWholeFile(localPath, &text) && CRC32_C(text.data(), text.size()) == crc &&
        NetE::JParse(text, manifest) && manifest->isObject()) {
        return true;
    }
    if (!loader.GetUrlFile(url, kFileIndex, *manifest, text) || !manifest->isObject()) return false;
    // The folder has to exist before the write, since fopen creates files but not folders. A
    // failed store is not an error: the manifest is already in memory, and the next load fetches
    // it again.
    CreateDir(localPath);
    WriteWholeFile(localPath, text);
    return true;
}

// Path and CRC records of the cache file ("%s %u" a line); records whose path is not
// inside `folder` are dropped, so the cache can never name a file to delete elsewhere.
std::map<std::string, uint32_t> ReadCrcCache(const std::string& cachePath,
                                             const std::string& folder) {
    std::map<std::string, uint32_t> records;
    std::string text;
    if (!ReadWholeFile(cachePath, &text)) return records;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; `start` then passes the size
        // and the loop ends.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The split is at the last space, so a path may itself hold spaces: "a b.ogg 123" gives "a
        // b.ogg" and 123.
        const size_t space = line.rfind(' ');
        if (space == std::string::npos) continue;
        const std::string path = line.substr(0, space);
        std::string relative;
        if (path.compare(0, folder.size(), folder) != 0 ||
            !SafeRelativePath(path.substr(folder.size()), &relative)) {
            continue;
        }
        char* endp = nullptr;
        const unsigned long crc = std::strtoul(line.c_str() + space + 1, &endp, 10);
        // A later line for the same path replaces an earlier one, which suits a file that
        // DownloadRes also appends to.
        records[path] = static_cast<uint32_t>(crc);
    }
    return records;
}

}  // namespace

std::string CGame::BaseText(const char* key) const {
    std::string text = NetE::JString(m_jBaseInfo, key);
    return text.empty() ? MessText(key) : text;
}

// Leaves its outcome in g_strSrvID, which CheckDownload reads each frame: the id of the fastest
// host, or "-2" when no test put a host in g_hURLList. The list is emptied first so that results
// of an earlier search don't compete.
void CGame::FindServer(bool announce) {
    {
        std::lock_guard<std::mutex> lock(g_hMutex);
        g_hURLList.clear();
    }
    for (int n = 0; n < kHostTestCount; ++n) TestTask(n);
    std::lock_guard<std::mutex> lock(g_hMutex);
    if (g_hURLList.empty()) {
        g_strSrvID = "-2";
        return;
    }
    // The order before sorting is kept because the spoken number is a place in it. With times 40,
    // 12 and 30, the second host wins: its position is 1, and the words get number 2 and 12 ms.
    const std::vector<std::pair<int, std::string>> byNumber = g_hURLList;
    // A stable sort lets the host listed earlier win when two times are equal.
    std::stable_sort(g_hURLList.begin(), g_hURLList.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    g_strSrvID = g_hURLList.front().second;
    CSave::get()["srvsid"] = g_strSrvID;
    CSave::save();
    if (announce) {
        int position = 0;
        for (size_t i = 0; i < byNumber.size(); ++i) {
            if (byNumber[i] == g_hURLList.front()) position = static_cast<int>(i);
        }
        // Hosts are numbered from 1, as the host list says them.
        const int ms = g_hURLList.front().first;
        SpeakKey(ms == 1 ? "findServerOkOne" : "findServerOk", position + 1, ms);
    }
}

// Returns 0 when the published version equals GAME_VER, 1 when it differs and a notice was queued,
// and 2 when no manifest could be loaded. It uses a loader of its own, so the queue of
// g_hDownloads is not touched.
int CGame::CheckExeUpdate() {
    CDownloads loader;
    loader.SetClientAddress(g_strXLanIp);
    loader.SetResolveEntry(ResourceResolveEntry(g_strSrvID));
    Json::Value manifest;
    const std::string local = vesk::DevicePath("/mnt/sdcard/vesk/update/") + kFileIndex;
    if (!LoadManifest(loader, kProgramBase, local, &manifest)) return 2;
    m_strNewVer = NetE::JString(manifest, "Ver");
    if (m_strNewVer == GAME_VER) return 0;
    _tagSoundNode notice;
    notice.push(vesk::Format(BaseText("updateVer"), m_strNewVer), 3.0f, 1);
    PushSoundNode(notice);
    return 1;
}

// Returns 0 when there is nothing to fetch or a download is already running, 1 when downloads were
// started, and 2 when the manifest could not be loaded. The work shrinks in two passes, first by
// the CRC cache and then by the CRCs of the files on disk; what is left is queued.
int CGame::DownloadRes() {
    if (g_hDownloads.IsRunning()) return 0;
    g_hDownloads.SetClientAddress(g_strXLanIp);
    g_hDownloads.SetResolveEntry(ResourceResolveEntry(g_strSrvID));
    const std::string folder = vesk::WritableFolder();
    Json::Value manifest;
    if (!LoadManifest(g_hDownloads, kDataBase, folder + kFileIndex, &manifest)) return 2;
    if (NetE::JString(manifest, "Ver") != GAME_VER &&
        NetE::JInt(CSave::get(), "newfullDownload") == 1) {
        return 0;  // the data of another version; this version's data are complete
    }

    const std::string cachePath = folder + kCrcCacheName;
    std::map<std::string, uint32_t> cache = ReadCrcCache(cachePath, folder);

    // The manifest's entries by full path; entries whose paths would leave their folder
    // are refused.
    struct Work {
        // Points into `manifest`, which must therefore stay alive and unchanged until the queueing
        // loop is done.
        const Json::Value* entry;
        uint32_t crc;
    };
    std::map<std::string, Work> work;
    const Json::Value& list = NetE::JMember(manifest, "FileList");
    for (Json::ArrayIndex i = 0; i < NetE::JSize(list); ++i) {
        const Json::Value& entry = list[i];
        std::string local, url;
        if (!SafeRelativePath(NetE::JString(entry, "LocalFile"), &local) ||
            !SafeRelativePath(NetE::JString(entry, "UrlFile"), &url)) {
            OutLogA(NetE::kNetLog, "manifest entry %u refused: its path leaves the folder", i);
            continue;
        }
        work[folder + local] = Work{&entry, NetE::JUInt(entry, "CRC")};
    }

    const size_t cachedBefore = cache.size();
    // Example: the cache holds a=1, b=2, c=3 and the manifest lists a=1, b=5, d=7. File a is up to
    // date and leaves the work without being read, b loses its record and stays in the work, and c
    // is deleted with its record. The work is then b and d.
    for (auto it = cache.begin(); it != cache.end();) {
        auto listed = work.find(it->first);
        if (listed == work.end()) {
            ::unlink(it->first.c_str());  // no longer part of the data
            it = cache.erase(it);
        } else if (listed->second.crc == it->second) {
            work.erase(listed);  // up to date
            ++it;
        } else {
            it = cache.erase(it);
        }
    }
    // When every record was dropped the cache is empty but its size has changed, so the file is
    // still rewritten, as an empty one; otherwise the stale lines would be read again at the next
    // start. Only a cache that was empty from the beginning leaves the file alone.
    if (cache.size() != cachedBefore || !cache.empty()) {
        if (FILE* out = std::fopen(cachePath.c_str(), "wt+")) {
            for (const auto& [path, crc] : cache) std::fprintf(out, "%s %u\n", path.c_str(), crc);
            std::fclose(out);
        }
    }

    int queued = 0;
    for (const auto& [path, w] : work) {
        // A file may be right on disk without having a record, for instance after the cache file
        // was lost. Its CRC is then computed once and appended, so later starts can skip the
        // reading. A listed CRC of 0 is never taken as a match, and such a file is fetched again.
        if (w.crc != 0 && FileCRC(path) == w.crc) {
            if (FILE* out = std::fopen(cachePath.c_str(), "a")) {
                std::fprintf(out, "%s %u\n", path.c_str(), w.crc);
                std::fclose(out);
            }
            continue;
        }
        ::unlink(path.c_str());
        std::string url;
        // The result needs no check: entries whose UrlFile fails this test never entered the work.
        SafeRelativePath(NetE::JString(*w.entry, "UrlFile"), &url);
        g_hDownloads.AddDownloadFile(url, path, w.crc, NetE::JInt(*w.entry, "CompressSize"));
        ++queued;
    }
    if (queued == 0) return 0;

    g_hDownloads.SetBaseUrl(ResourceBaseUrl(kDataBase));
    g_hDownloads.SetCachePath(cachePath);
    // The hosts are copied under the lock, which is released before the download starts. They keep
    // the order of g_hURLList, fastest first once FindServer has sorted it.
    std::vector<std::string> hosts;
    {
        std::lock_guard<std::mutex> lock(g_hMutex);
        for (const auto& host : g_hURLList) hosts.push_back(ResourceResolveEntry(host.second));
    }
    g_hDownloads.StartDownload(hosts, kDownloadThreads);
    return 1;
}

// Runs each frame and steers by g_strSrvID: "-2" is a failed search still to be announced, "-1" is
// idle after a failure, and a longer id lets the update go on. The first frame with such an id
// checks versions and starts the downloads; later frames wait for them to finish.
void CGame::CheckDownload(float /*dt*/) {
    if (g_strSrvID == "-2") {
        SpeakMess(BaseText("noLinkServer"), 0);
        // Moving on to "-1" makes the message sound once and not on every frame.
        g_strSrvID = "-1";
        return;
    }
    // An id needs at least 7 characters to pass, so "-1", with its 2, stops here.
    if (g_strSrvID.size() <= 6) return;
    if (!g_hDownloads.IsRunning()) {
        CheckExeUpdate();
        const int res = DownloadRes();
        if (res == 2) {
            g_strSrvID = "-1";
            SpeakMess(BaseText("downdloadFail"), 0);
            return;
        }
        if (res == 0) {
            StartPlayingAfterUpdate();
            return;
        }
        return;
    }
    if (g_hDownloads.Pending() > 0) return;
    // Failures are looked at only when nothing is pending, so one failed file doesn't cut off the
    // rest. The download is stopped before giving up, so that a new host search can start it
    // afresh.
    if (g_hDownloads.Failures() > 0) {
        g_hDownloads.StopDownload();
        g_strSrvID = "-1";
        SpeakMess(BaseText("downdloadFail"), 0);
        return;
    }
    StartPlayingAfterUpdate();
}

void CGame::StartPlayingAfterUpdate() {
    g_hDownloads.StopDownload();
    // Without this the check would run again on the next frame and start the game a second time.
    Unschedule(kCheckKey);
    StartPlaying();
}

void CGame::ScheduleUpdateCheck() {
    // The key must be the one StartPlayingAfterUpdate unschedules, or the check could not be
    // ended.
    ScheduleEveryFrame(kCheckKey, [this](float dt) { CheckDownload(dt); });
}
