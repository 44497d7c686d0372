#include "net/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "net/text.h"

namespace NetE {

namespace {
// Read without the list mutex by producers and the worker.
std::atomic<bool> g_display{false};

// The log folder and its mutex, created on first use and never destroyed: the
// worker may still write a line while static objects are torn down at exit.
struct LogFolder {
    std::mutex mutex;
    std::string path;       // guarded by mutex
    unsigned mode = 0666;   // guarded by mutex
    uint64_t maxBytes = 0;  // guarded by mutex
};
LogFolder& Folder() {
    static LogFolder* folder = new LogFolder;
    return *folder;
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
}  // namespace

// Never destroyed: threads may still log while static objects are torn down.
// Reached through Logger() inside the library, so that a line logged by another
// file's static initialiser finds it too.
COutConsoleThread* Logger() {
    static COutConsoleThread* logger = new COutConsoleThread;
    return logger;
}
COutConsoleThread* g_hOC = Logger();

bool DisplaySwitch() {
    return g_display;
}

void SetLogFolder(const std::string& folder) {
    LogFolder& f = Folder();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.path = folder;
}

void SetLogFileLimits(unsigned mode, uint64_t maxBytes) {
    LogFolder& f = Folder();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.mode = mode & 0777;
    f.maxBytes = maxBytes;
}

namespace {
// Opens a log file for appending under the limits; a file past its size is moved to
// "<path>.1" first. Only the worker thread writes files, so nothing races the move.
FILE* OpenLogFile(const std::string& path) {
    unsigned mode;
    uint64_t maxBytes;
    {
        LogFolder& f = Folder();
        std::lock_guard<std::mutex> lock(f.mutex);
        mode = f.mode;
        maxBytes = f.maxBytes;
    }
    struct stat st {};
    if (maxBytes > 0 && ::stat(path.c_str(), &st) == 0 &&
        static_cast<uint64_t>(st.st_size) >= maxBytes) {
        std::rename(path.c_str(), (path + ".1").c_str());
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    // A file made before the limits were set keeps its old bits otherwise.
    if (mode != 0666) ::fchmod(fd, mode);
    FILE* file = ::fdopen(fd, "a");
    if (!file) ::close(fd);
    return file;
}
}  // namespace

std::string ResolveLogPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    LogFolder& f = Folder();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.path.empty()) return path;
    return f.path + "/" + path;
}

void COutConsoleThread::PushString(const std::wstring& text, const std::string& path) {
    Push(Entry{std::string(), text, path});
}

void COutConsoleThread::PushString(const std::string& text, const std::string& path) {
    Push(Entry{text, std::wstring(), path});
}

void COutConsoleThread::Push(Entry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
        started_ = true;
        worker_ = std::thread(&COutConsoleThread::OCFunction, this);
        worker_.detach();
    }
    list_.push_back(std::move(entry));
    ++pushed_;
}

uint64_t COutConsoleThread::PushedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushed_;
}

bool COutConsoleThread::Idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.empty() && !busy_;
}

void COutConsoleThread::OCFunction() {
    while (!stop_) {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || list_.empty()) {
            if (lock.owns_lock()) lock.unlock();
            SleepMs(10);
            continue;
        }
        Entry e = std::move(list_.front());
        list_.pop_front();
        busy_ = true;
        lock.unlock();

        if (!e.narrow.empty() && g_display) {
            std::fprintf(stderr, "nete: %s", e.narrow.c_str());
        } else if (!e.wide.empty()) {
            e.narrow = wtoutf8(e.wide);
            if (g_display) std::fprintf(stderr, "nete: %s", e.narrow.c_str());
        }
        if (!e.path.empty()) {
            if (FILE* f = OpenLogFile(ResolveLogPath(e.path))) {
                time_t now = time(nullptr);
                tm t;
                localtime_r(&now, &t);
                std::fprintf(f, "\n%d-%d-%d %d:%d:%d >> ", t.tm_year + 1900, t.tm_mon + 1,
                             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
                std::fputs(e.narrow.c_str(), f);
                std::fflush(f);
                std::fclose(f);
            }
        }
        lock.lock();
        busy_ = false;
    }
    stop_ = false;
}

bool FlushLog(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 5) {
        if (Logger()->Idle()) return true;
        SleepMs(5);
    }
    return false;
}

}  // namespace NetE

extern "C" {

void DisplayOutString(int on) {
    NetE::g_display = on != 0;
}

void OutString(const wchar_t* format, ...) {
    if (!NetE::g_display) return;
    va_list args;
    va_start(args, format);
    std::wstring line = NetE::vwbuilds(format, args);
    va_end(args);
    NetE::Logger()->PushString(line + L"\n", std::string());
}

void OutStringA(const char* format, ...) {
    if (!NetE::g_display) return;
    va_list args;
    va_start(args, format);
    std::string line = NetE::vbuilds(format, args);
    va_end(args);
    NetE::Logger()->PushString(line + "\n", std::string());
}

void OutLog(const char* path, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring line = NetE::vwbuilds(format, args);
    va_end(args);
    NetE::Logger()->PushString(line, std::string(path ? path : ""));
}

void OutLogA(const char* path, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = NetE::vbuilds(format, args);
    va_end(args);
    NetE::Logger()->PushString(line, std::string(path ? path : ""));
}

}  // extern "C"
