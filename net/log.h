// The library's logger: a line is formatted on the caller's thread and written by
// one background worker, so callers never block on file output. Any thread may log.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#define NETE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

extern "C" {
// Console lines: queued only while the display switch is on (it starts off).
void OutString(const wchar_t* format, ...);
void OutStringA(const char* format, ...) NETE_PRINTF(1, 2);
// File lines: always queued, appended to `path` with a date header by the worker.
// A relative path is taken below the log folder (see NetE::SetLogFolder).
void OutLog(const char* path, const wchar_t* format, ...);
void OutLogA(const char* path, const char* format, ...) NETE_PRINTF(2, 3);
// Sets the display switch (console lines go to standard error with the tag "nete").
void DisplayOutString(int on);
}

namespace NetE {

// The file the library's own lines go to.
inline constexpr const char* kNetLog = "nete.log";

// Folder that relative log paths are resolved against (default: the working folder).
void SetLogFolder(const std::string& folder);

// How log files are kept: the permission bits a file is created with and kept at
// (the default 0666 leaves it to the umask and changes nothing), and the size past
// which a file is moved aside to "<name>.1" (replacing the one before) and begun
// anew (0: no limit, the default).
void SetLogFileLimits(unsigned mode, uint64_t maxBytes);
std::string ResolveLogPath(const std::string& path);

// Waits until every line queued so far has been written, at most `timeoutMs`.
// True when the queue was drained.
bool FlushLog(int timeoutMs = 2000);

bool DisplaySwitch();

/// One instance (`g_hOC`), created with the library and never destroyed.
class COutConsoleThread {
public:
    COutConsoleThread() = default;
    COutConsoleThread(const COutConsoleThread&) = delete;
    COutConsoleThread& operator=(const COutConsoleThread&) = delete;

    void PushString(const std::wstring& text, const std::string& path);
    void PushString(const std::string& text, const std::string& path);

    // True when nothing is queued and the worker is not writing a line.
    bool Idle();
    // Number of lines queued since the library was loaded.
    uint64_t PushedCount();

private:
    struct Entry {
        std::string narrow;
        std::wstring wide;
        std::string path;
    };
    void Push(Entry entry);
    void OCFunction();

    std::mutex mutex_;
    std::list<Entry> list_;  // guarded by mutex_
    bool started_ = false;   // guarded by mutex_
    bool busy_ = false;      // guarded by mutex_: worker holds an entry
    uint64_t pushed_ = 0;    // guarded by mutex_
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

extern COutConsoleThread* g_hOC;
// The same instance, safe to reach before static initialisation has finished.
COutConsoleThread* Logger();

}  // namespace NetE
