/*
 * Fetches files over HTTPS, checks them against a CRC and stores them, either one at a time on the
 * caller's thread or from a queue served by pool tasks. StartDownload gives each worker a
 * funcDownload task, and DownloadOne carries an entry through the check of the local copy, the
 * fetch, the write and, where needed, the return to the queue. Both ways fetch bodies through
 * PerformCurlS. The host entry is shared, so a change made for one file moves all later transfers
 * that read it. StopDownload empties the queue and the base URL, so both must be set again before
 * another start.
 */
#include "account/downloads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "account/curl_transfer.h"
#include "config/settings.h"
#include "net/clock.h"
#include "net/crc32.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/lz.h"

std::atomic<int> CDownloads::m_nDownLoadRate{0};
CDownloads g_hDownloads;

namespace vesk::account {

std::string ResourceBaseUrl(const char* base) {
    return "https://" + vesk::Settings().resourceHost + ":" + std::to_string(kResourcePort) + base;
}

// The port has to equal the one in ResourceBaseUrl, because libcurl applies a resolve entry only
// to its exact pair of host and port.
std::string ResourceResolveEntry(const std::string& address) {
    return vesk::Settings().resourceHost + ":" + std::to_string(kResourcePort) + ":" + address;
}

// Backslashes are turned first, so a ".." between backslashes is caught by the same segment test.
// *out is written only on success.
bool SafeRelativePath(const std::string& raw, std::string* out) {
    std::string path = CDownloads::string_replace(raw, "\\", "/");
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) return false;
    size_t start = 0;
    // The test is <= so that a trailing slash is seen: for "a/" the second pass starts at 2, equal
    // to the size, and finds an empty segment. For "a/b" start ends at 4 and the loop stops.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    *out = path;
    return true;
}

// The result 0 also stands for a file that cannot be opened; CheckFileCRC refuses an expected 0,
// so a missing file never counts as a match.
uint32_t FileCRC(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    uint32_t crc = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        std::rewind(file);
        crc = CRC32FromFile(file, size);
    }
    std::fclose(file);
    return crc;
}

}  // namespace vesk::account

void CreateDir(const std::string& path) {
    const size_t last = path.rfind('/');
    if (last == std::string::npos) return;
    const std::string folder = path.substr(0, last + 1);
    // Starting at 1 skips the root slash, and the slash kept at the end of folder makes the last
    // directory count too: "/a/b/f" gives "/a/b/", then the steps "/a" and "/a/b".
    for (size_t i = 1; i < folder.size(); ++i) {
        if (folder[i] != '/') continue;
        const std::string step = folder.substr(0, i);
        struct stat st {};
        if (::stat(step.c_str(), &st) == 0) continue;
        // Another worker may make the same folder at the same moment.
        if (::mkdir(step.c_str(), 0755) != 0 && errno != EEXIST) {
            OutLogA(NetE::kNetLog, "mkdir  %s error", step.c_str());
            return;
        }
    }
}

namespace {

using vesk::account::CurlTransfer;

// Bounds one PerformCurlS call: 111 transfers of at most 20 seconds each are 2220 seconds, or 37
// minutes.
constexpr int kMaxTransfers = 111;
constexpr int kMaxEqualRetries = 15;
// An entry is dropped once its count exceeds this, so with no further host it is fetched 11 times,
// at counts 0 to 10.
constexpr int kMaxAttempts = 10;
constexpr int kRunsPerSecond = 30;

// State of one transfer for OnProgress: before is what the text held when it began, seen is how
// much of this transfer has already been added to *bytes.
struct Progress {
    int64_t before = 0;
    std::atomic<int64_t>* bytes = nullptr;
    curl_off_t seen = 0;
};

// libcurl reports running totals for this transfer alone, so only the growth since the last call
// is added to the shared counter. With 1000 bytes held, 3000 to come and 500 received, the rate is
// 100 * 1500 / 4000 = 37. A non-zero return would abort the transfer.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* p = static_cast<Progress*>(user);
    if (p->bytes != nullptr && now > p->seen) {
        *p->bytes += now - p->seen;
        p->seen = now;
    }
    const int64_t whole = p->before + total;
    if (whole > 0) CDownloads::m_nDownLoadRate = static_cast<int>(100 * (p->before + now) / whole);
    return 0;
}

}  // namespace

CDownloads::~CDownloads() {
    // The queued tasks capture this object, so they have to be removed before its members are
    // destroyed.
    StopDownload();
}

void CDownloads::SetResolveEntry(const std::string& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strResolve = entry;
}

std::string CDownloads::GetResolveEntry() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strResolve;
}

std::string CDownloads::string_replace(std::string text, const std::string& from,
                                       const std::string& to) {
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty()) return text;
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// [SECTION] Single transfers

int64_t CDownloads::GetDownloadFileLenth(const std::string& url, const std::string& resolveEntry) {
    CurlTransfer transfer(url, resolveEntry, m_strClientAddress, CurlTransfer::Limits{15, 20});
    CURL* curl = transfer.handle();
    if (curl == nullptr) return -1;
    // Only the length is wanted: the headers of a HEAD request carry it.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode code = transfer.Perform();
    if (code != CURLE_OK) {
        OutLogA(NetE::kNetLog, "perform len error %d", static_cast<int>(code));
        return -1;
    }
    // An HTTP error status still gives CURLE_OK here, since CURLOPT_FAILONERROR is not set for
    // this request.
    if (transfer.ResponseCode() != 200) return -1;
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return length;
}

// The size of text is the resume position: every pass builds a new transfer that starts where the
// text ends. Bytes the caller leaves in text therefore count as the beginning of the file.
bool CDownloads::PerformCurlS(const std::string& base, const std::string& name, std::string& text,
                              const std::string& resolveEntry, const std::string& clientAddress) {
    const std::string url = base + "/" + name;
    // The whole length is learnt from the first transfer's answer: a file that arrives
    // in one piece needs no separate length request.
    int64_t expected = -1;
    int64_t lastGain = -1;
    int equalGains = 0;
    for (int transfer = 0; transfer < kMaxTransfers; ++transfer) {
        const int64_t before = static_cast<int64_t>(text.size());
        CurlTransfer t(url, resolveEntry, clientAddress, CurlTransfer::Limits{15, 20});
        CURL* curl = t.handle();
        if (curl == nullptr) return false;
        Progress progress{before, &m_nBytes, 0};
        curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(before));
        // Turns a status of 400 or above into an error code, so that an error page is not appended
        // to the file's bytes.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
        t.CollectInto(&text);
        const CURLcode code = t.Perform();
        if (code == CURLE_OK) return true;
        if (expected < 0) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0) {
                // A resumed answer announces only the remaining part, hence the sum: 600 bytes
                // held and 400 announced make 1000.
                expected = before + length;
            }
        }
        const int64_t gain = static_cast<int64_t>(text.size()) - before;
        // A transfer that timed out or whose connection broke off mid-body keeps its
        // bytes; the next one asks for the rest.
        const bool cut = code == CURLE_OPERATION_TIMEDOUT || code == CURLE_PARTIAL_FILE ||
                         code == CURLE_RECV_ERROR;
        // When no length was announced, expected is still -1 and this is false, so a cut transfer
        // of unknown length is not resumed.
        const bool resumable = cut && static_cast<int64_t>(text.size()) < expected;
        if (!resumable) {
            OutLogA(NetE::kNetLog, "transfer of %s failed: %d", url.c_str(),
                    static_cast<int>(code));
            return false;
        }
        // A connection that keeps bringing the same trickle is given up.
        equalGains = gain == lastGain ? equalGains + 1 : 0;
        lastGain = gain;
        // The first transfer of a given gain sets the count to 0, so the sixteenth in a row with
        // that gain gives up. A gain of 0 counts like any other.
        if (equalGains >= kMaxEqualRetries) return false;
    }
    return false;
}

uint32_t CDownloads::GetUrlFileCRC(const std::string& base, const std::string& name) {
    std::string text;
    if (!PerformCurlS(base, name, text, GetResolveEntry(), m_strClientAddress)) return 0;
    if (text.size() < 4) return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    // Bytes 78 56 34 12 (hex) give 0x12345678. The top byte is widened to unsigned first, as
    // shifting it by 24 in an int could reach the sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

int64_t CDownloads::GetURLFileSize(const std::string& base, const std::string& name) {
    return GetDownloadFileLenth(base + "/" + name, GetResolveEntry());
}

bool CDownloads::GetUrlFile(const std::string& base, const std::string& name, Json::Value& json,
                            std::string& text) {
    for (int tries = 0; tries < 2; ++tries) {
        // PerformCurlS would otherwise resume behind the text left by the failed try.
        text.clear();
        if (PerformCurlS(base, name, text, GetResolveEntry(), m_strClientAddress) &&
            NetE::JParse(text, &json) && !json.isNull()) {
            return true;
        }
        json = Json::Value();
        if (tries == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nRetryPauseMs > 0 ? 300 : 0));
            if (!ChangeNextHost()) return false;
        }
    }
    return false;
}

// [SECTION] The queue and its workers

void CDownloads::AddDownloadFile(const std::string& url, const std::string& local, uint32_t crc,
                                 int compressSize) {
    _FILE_INFO file;
    file.strUrl = url;
    file.strLocal = local;
    file.nCRC = crc;
    file.nCompressSize = compressSize;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lFiles.push_back(std::move(file));
}

bool CDownloads::StartDownload(const std::vector<std::string>& hosts, int threads) {
    if (m_bRunning) return true;
    // Set before anything can fail, because StopDownload returns at once when this flag is false
    // and the error paths below rely on its cleanup.
    m_bRunning = true;
    bool haveHost = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vHosts = hosts;
        m_nStartCount = static_cast<int>(m_lFiles.size());
        m_nMaxRate = 0;
    }
    // Called outside the block above: both functions lock m_mutex themselves, and it is not
    // recursive.
    if (GetResolveEntry().empty()) haveHost = ChangeNextHost();
    if (!haveHost) {
        StopDownload();
        return false;
    }
    // The byte count and the start tick are reset before any worker runs, so that GetSpeedKBps
    // measures this start only.
    m_nBytes = 0;
    m_nStartTick = EGetTickCount();
    if (!m_hThreadPool.Create(threads)) {
        OutLogA(NetE::kNetLog, "create threadpool is fail!");
        StopDownload();
        return false;
    }
    for (int i = 0; i < threads; ++i) {
        NetE::CThreadPool::_TASK_PARAM* task =
            m_hThreadPool.AddTask([this] { funcDownload(); }, kRunsPerSecond);
        if (task == nullptr) {
            OutLogA(NetE::kNetLog, "addtask to threadpool error!");
            continue;
        }
        m_vTasks.push_back(task);
    }
    return m_bRunning;
}

// The flag comes first, so that funcDownload takes no further file. The pool is then shut down
// without m_mutex held, since a worker needs that lock to finish its file. Clearing m_bStopping at
// the end lets the workers of a later start run.
void CDownloads::StopDownload() {
    if (!m_bRunning) return;
    m_bStopping = true;  // a worker ends its run after the file in hand
    for (NetE::CThreadPool::_TASK_PARAM* task : m_vTasks) m_hThreadPool.RemoveTask(task);
    m_vTasks.clear();
    m_hThreadPool.Destory();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lFiles.clear();
    m_nFailures = 0;
    m_nInProgress = 0;
    m_strBaseUrl.clear();
    m_bRunning = false;
    m_bStopping = false;
}

bool CDownloads::CheckFileCRC(const std::string& path, uint32_t crc) {
    return crc != 0 && vesk::account::FileCRC(path) == crc;
}

// Each entry is removed as it is taken, so a host is offered once per list. When none is left, the
// current entry stays in use.
bool CDownloads::ChangeNextHost() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_vHosts.empty()) return false;
    m_strResolve = m_vHosts.front();
    m_vHosts.erase(m_vHosts.begin());
    return true;
}

// With 8 files at the start and 6 still queued the rate is 25. If one is put back, 7 are queued
// and the sum gives 12, but the stored maximum keeps the answer at 25.
int CDownloads::GetDownLoadRate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    int rate = 0;
    if (m_nStartCount > 0) {
        rate = static_cast<int>(100 * (m_nStartCount - static_cast<int>(m_lFiles.size())) /
                                m_nStartCount);
    }
    // Files added after the start are not in m_nStartCount, so the queue can be longer than it and
    // the rate negative.
    rate = std::clamp(rate, 0, 100);
    m_nMaxRate = std::max(m_nMaxRate, rate);
    return m_nMaxRate;
}

int CDownloads::GetSpeedKBps() const {
    const uint32_t elapsed = EGetTickCount() - m_nStartTick;
    if (!m_bRunning || elapsed == 0) return 0;
    return static_cast<int>(m_nBytes.load() / static_cast<int64_t>(elapsed));  // bytes/ms ~ KB/s
}

int CDownloads::Pending() const {
    // Queue and in-progress count are read under one lock, and DownloadOne changes both under it,
    // so a file moving between them is never missed.
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_lFiles.size()) + m_nInProgress;
}

void CDownloads::AppendCacheRecord(const std::string& path, uint32_t crc) {
    if (m_strCachePath.empty()) return;
    FILE* cache = std::fopen(m_strCachePath.c_str(), "a");
    if (cache == nullptr) return;
    std::fprintf(cache, "%s %u\n", path.c_str(), crc);
    std::fclose(cache);
}

bool CDownloads::WriteFile(const _FILE_INFO& file, const std::string& body, bool* verified) {
    CreateDir(file.strLocal);
    FILE* out = std::fopen(file.strLocal.c_str(), "wb");
    if (out == nullptr) return false;
    bool ok;
    // Without a listed CRC the body is written as it came, whatever nCompressSize says. For a
    // packed file the CRC is that of the unpacked content, which exists only on disk, so it is
    // checked there.
    const bool compressed = file.nCRC != 0 && file.nCompressSize > 0;
    if (compressed) {
        auto lz = std::make_unique<NetE::CLZCompress>();
        ok = lz->UnCompress(body.data(), static_cast<int>(body.size()), out) >= 0;
    } else {
        ok = std::fwrite(body.data(), 1, body.size(), out) == body.size();
    }
    // fclose flushes the last buffered bytes and can fail itself. It stands left of && so that it
    // also runs after a failed write, and before the CRC check reopens the file.
    ok = std::fclose(out) == 0 && ok;
    // A plain file is what was fetched: its CRC comes from memory, not from the disk.
    *verified =
        ok && (file.nCRC == 0 || (compressed ? CheckFileCRC(file.strLocal, file.nCRC)
                                             : CRC32_C(body.data(), body.size()) == file.nCRC));
    return ok;
}

void CDownloads::funcDownload() {
    // A run goes on with the next file while files are queued: the schedule only paces
    // a worker that found the queue empty.
    while (!m_bStopping && DownloadOne()) {
    }
}

// The result only says whether there was an entry to take: a failed or abandoned file also gives
// true, so that funcDownload goes on with the next one.
bool CDownloads::DownloadOne() {
    _FILE_INFO file;
    std::string base, resolve;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lFiles.empty()) return false;
        file = std::move(m_lFiles.front());
        m_lFiles.pop_front();
        ++m_nInProgress;
        base = m_strBaseUrl;
    }
    // Locks m_mutex itself, so it must not be called where the lock is already held; those places
    // decrement the count directly.
    auto endProgress = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_nInProgress;
    };
    if (file.nAttempts > kMaxAttempts) {
        OutLogA(NetE::kNetLog, "%s reconnect count > 10", file.strUrl.c_str());
        ++m_nFailures;
        endProgress();
        return true;
    }
    // A good copy from an earlier run is recorded without a fetch. The file is read before the
    // lock is taken, so other workers are not held up.
    if (CheckFileCRC(file.strLocal, file.nCRC)) {
        // Recorded only once its CRC is proven, so a broken copy is never taken as done.
        std::lock_guard<std::mutex> lock(m_mutex);
        AppendCacheRecord(file.strLocal, file.nCRC);
        --m_nInProgress;
        return true;
    }
    // After three tries, at counts 0, 1 and 2, the next host is taken and the count starts again.
    // The order of the test matters: ChangeNextHost uses up an entry, so it must not run for a
    // fresh file.
    if (file.nAttempts > 2 && ChangeNextHost()) file.nAttempts = 0;
    resolve = GetResolveEntry();

    std::string body;
    bool failed = false;
    bool verified = false;
    if (!PerformCurlS(base, file.strUrl, body, resolve, m_strClientAddress) || body.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_nRetryPauseMs));
        OutLogA(NetE::kNetLog, "download %s error", file.strUrl.c_str());
        failed = true;
    } else if (!WriteFile(file, body, &verified)) {
        OutLogA(NetE::kNetLog, "not write %s file", file.strLocal.c_str());
        ++m_nFailures;
        failed = true;
    }

    // Counted for every outcome, so a file whose CRC never matches cannot circle at the front of
    // the queue for ever.
    ++file.nAttempts;
    // The CRC of a fetched file is checked at once; a copy that does not match goes
    // back to the front of the queue to be fetched again.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (verified) {
        AppendCacheRecord(file.strLocal, file.nCRC);
    } else if (failed) {
        // A file that could not be fetched or written goes to the back, so the others get their
        // turn first.
        m_lFiles.push_back(std::move(file));
    } else {
        m_lFiles.push_front(std::move(file));
    }
    --m_nInProgress;
    return true;
}
