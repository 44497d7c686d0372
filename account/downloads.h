// CDownloads, the resumable downloader of the resource service: a queue of files fetched
// by periodic tasks on its own thread pool (each run of a task takes one file), checked by
// CRC-32, optionally LZ-decompressed, recorded in a CRC cache, and moved to the next
// host after repeated failures. It owns its pool, queue and host entries. Configure and
// start it from one thread (the main thread); the workers share the queue, the counters,
// the host entries and the cache file under m_mutex.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "net/thread_pool.h"

namespace vesk::account {

constexpr int kResourcePort = 8094;
// The bases of the resource service.
constexpr const char* kProgramBase = "/packet/android/vesk";
constexpr const char* kDataBase = "/packet/res/vesk";
constexpr const char* kFileIndex = "fileindex.txt";
constexpr const char* kFileIndexCrc = "fileindex.txt.crc.txt";
constexpr const char* kCrcCacheName = "crccache.db";

// "https://<resource host>:8094<base>".
std::string ResourceBaseUrl(const char* base);
// The resolve entry of the resource host for `address`.
std::string ResourceResolveEntry(const std::string& address);

// A relative path from a manifest or a list, backslashes turned into slashes; false when
// it is empty, absolute, has an empty, "." or ".." segment, or holds a NUL byte, so that
// it could name something outside the folder it is joined to.
bool SafeRelativePath(const std::string& raw, std::string* out);

// CRC-32 of a whole file; 0 when it cannot be read or is empty.
uint32_t FileCRC(const std::string& path);

}  // namespace vesk::account

// Creates every missing directory on the way to the file `path` (mode 0755).
void CreateDir(const std::string& path);

class CDownloads {
public:
    struct _FILE_INFO {
        std::string strUrl;    // path below the base URL
        std::string strLocal;  // full local path
        uint32_t nCRC = 0;     // 0: never compared
        int nAttempts = 0;
        std::string strUnused;
        int nCompressSize = 0;  // > 0: the body is LZ-compressed
    };

    // Percentage of the file currently being fetched (any worker's latest report).
    static std::atomic<int> m_nDownLoadRate;

    CDownloads() = default;
    ~CDownloads();
    CDownloads(const CDownloads&) = delete;
    CDownloads& operator=(const CDownloads&) = delete;

    // [SECTION] Settings, before StartDownload.
    void SetBaseUrl(const std::string& url) { m_strBaseUrl = url; }
    const std::string& GetBaseUrl() const { return m_strBaseUrl; }
    void SetCachePath(const std::string& path) { m_strCachePath = path; }
    void SetClientAddress(const std::string& address) { m_strClientAddress = address; }
    void SetResolveEntry(const std::string& entry);
    std::string GetResolveEntry();
    // The pause after a failed fetch (200 ms; tests shorten it).
    void SetRetryPauseMs(int ms) { m_nRetryPauseMs = ms; }

    // [SECTION] Single transfers, on the calling thread with the current resolve entry.
    // The first four bytes of base/name as a little-endian number; 0 on failure.
    uint32_t GetUrlFileCRC(const std::string& base, const std::string& name);
    // The length of base/name; -1 when it cannot be had.
    int64_t GetURLFileSize(const std::string& base, const std::string& name);
    // The body length the server reports for `url` with status 200; -1 otherwise.
    int64_t GetDownloadFileLenth(const std::string& url, const std::string& resolveEntry);
    // base/name parsed as JSON into `json` (its text in `text`); one more try on the next
    // host after a failure.
    bool GetUrlFile(const std::string& base, const std::string& name, Json::Value& json,
                    std::string& text);
    // Fetches base/name into `text`, resuming after the bytes `text` already holds; a
    // transfer that times out or breaks off is resumed until the length its first
    // answer announced is at hand.
    bool PerformCurlS(const std::string& base, const std::string& name, std::string& text,
                      const std::string& resolveEntry, const std::string& clientAddress);

    // [SECTION] The queue and its workers.
    void AddDownloadFile(const std::string& url, const std::string& local, uint32_t crc,
                         int compressSize);
    // Starts `threads` workers on the queue with the given host entries (the first one
    // becomes the current entry when none is set). True while running.
    bool StartDownload(const std::vector<std::string>& hosts, int threads);
    void StopDownload();
    static bool CheckFileCRC(const std::string& path, uint32_t crc);
    // Moves to the next alternative host entry; false when none is left.
    bool ChangeNextHost();
    // Progress of the whole queue in percent, never going back.
    int GetDownLoadRate();
    // Kilobytes a second received since the start.
    int GetSpeedKBps() const;
    // One run of a worker task: takes files while any are queued.
    void funcDownload();
    static std::string string_replace(std::string text, const std::string& from,
                                      const std::string& to);

    bool IsRunning() const { return m_bRunning.load(); }
    // Files queued or in progress.
    int Pending() const;
    int Failures() const { return m_nFailures.load(); }

private:
    // Takes and handles one queued file; false when the queue was empty.
    bool DownloadOne();
    void AppendCacheRecord(const std::string& path, uint32_t crc);  // m_mutex held
    // Writes a fetched body (decompressed when it is packed); *verified tells whether the
    // written file has the listed CRC.
    bool WriteFile(const _FILE_INFO& file, const std::string& body, bool* verified);

    std::string m_strBaseUrl;
    std::string m_strCachePath;
    std::string m_strClientAddress;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopping{false};
    std::vector<NetE::CThreadPool::_TASK_PARAM*> m_vTasks;
    NetE::CThreadPool m_hThreadPool;
    mutable std::mutex m_mutex;
    std::list<_FILE_INFO> m_lFiles;  // guarded by m_mutex
    std::atomic<int> m_nFailures{0};
    int m_nInProgress = 0;              // guarded by m_mutex
    int m_nStartCount = 0;              // guarded by m_mutex
    std::vector<std::string> m_vHosts;  // guarded by m_mutex
    std::string m_strResolve;           // guarded by m_mutex
    int m_nMaxRate = 0;                 // guarded by m_mutex
    std::atomic<int64_t> m_nBytes{0};
    uint32_t m_nStartTick = 0;
    int m_nRetryPauseMs = 200;
};

// The downloader of the start-up update.
extern CDownloads g_hDownloads;
