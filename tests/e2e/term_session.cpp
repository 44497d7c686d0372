/*
 * Runs a child program behind pipes so that a test can send it lines and wait for its answers.
 * Output is pulled in only during a wait: ReadSome cuts it into lines_, with arrival times at the
 * same index in times_, and WaitFor searches from next_ on. A match moves next_ past it, so waits
 * must follow the order in which the lines are expected.
 */
#include "tests/e2e/term_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/spawn.h"

namespace vesk_e2e {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TermSession::TermSession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& errorsPath) {
    vesk::testing::ChildStdio stdio;
    stdio.pipeIn = true;
    stdio.pipeOut = true;
    stdio.errPath = errorsPath;
    startMs_ = SteadyMs();
    const vesk::testing::SpawnedChild child = vesk::testing::SpawnChild(argv, env, stdio);
    if (child.pid <= 0) return;
    pid_ = child.pid;
    stdinFd_ = child.in;
    stdoutFd_ = child.out;
}

TermSession::~TermSession() {
    CloseInput();
    if (!exited_) vesk::testing::KillChild(pid_);
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

void TermSession::Send(const std::string& command) {
    if (stdinFd_ < 0) return;
    const std::string line = command + "\n";
    size_t done = 0;
    // A pipe may take only part of the line, so the loop goes on from the first unwritten byte.
    while (done < line.size()) {
        const ssize_t n = ::write(stdinFd_, line.data() + done, line.size() - done);
        if (n <= 0) return;  // the program has gone; the waits that follow report it
        done += static_cast<size_t>(n);
    }
}

void TermSession::CloseInput() {
    if (stdinFd_ >= 0) ::close(stdinFd_);
    // The -1 lets the destructor call this again after a test has closed the input itself.
    stdinFd_ = -1;
}

// True means the output is still open, not that a line came: a timeout returns true too, so
// callers keep their own deadline.
bool TermSession::ReadSome(int waitMs) {
    if (stdoutFd_ < 0) return false;
    pollfd p{stdoutFd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::read(stdoutFd_, buf, sizeof buf);
    if (n <= 0) {
        ::close(stdoutFd_);
        stdoutFd_ = -1;
        return false;
    }
    partial_.append(buf, static_cast<size_t>(n));
    // One read can hold several lines or a piece of one: "ab\ncd" yields the line "ab" and leaves
    // "cd" for the next read to complete.
    for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, nl));
        times_.push_back(SteadyMs() - startMs_);
        partial_.erase(0, nl + 1);
    }
    return true;
}

std::string TermSession::WaitFor(const Match& match, int limitMs) {
    const int64_t deadline = SteadyMs() + limitMs;
    // next_ changes only on a match, so lines skipped by a failed wait can still be found by the
    // next one. With a limit of 0, only lines already read are searched.
    for (size_t i = next_;;) {
        for (; i < lines_.size(); ++i) {
            if (match(lines_[i])) {
                next_ = i + 1;
                return lines_[i];
            }
        }
        const int64_t left = deadline - SteadyMs();
        if (left <= 0) return "";
        if (!ReadSome(static_cast<int>(left)) && i == lines_.size()) return "";
    }
}

std::string TermSession::WaitForLine(const std::string& text, int limitMs) {
    return WaitFor([&](const std::string& line) { return line == text; }, limitMs);
}

std::string TermSession::WaitForPrefix(const std::string& prefix, int limitMs) {
    return WaitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, limitMs);
}

bool TermSession::WaitForExit(int limitMs, int& exitCode) {
    // waitpid would take -1 as any child of the test process.
    if (pid_ <= 0) return false;
    const int64_t deadline = SteadyMs() + limitMs;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            exitCode = vesk::testing::ExitCode(status);
            // Collects what the child left in the pipe. The poll is needed because ReadSome also
            // returns true when nothing is ready, which would keep this loop turning.
            while (ReadSome(0) && stdoutFd_ >= 0) {
                pollfd p{stdoutFd_, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0) break;
            }
            return true;
        }
        const int64_t left = deadline - SteadyMs();
        if (left <= 0) return false;
        // Reading keeps the child from blocking on a full pipe while it ends.
        if (!ReadSome(static_cast<int>(left < 50 ? left : 50))) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 5);  // output closed: a bounded wait for the exit status
        }
    }
}

std::string TermSession::Transcript() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // The star marks the last matched line: with next_ at 3, that is index 2.
        out +=
            (i + 1 == next_ ? "* " : "  ") + std::to_string(times_[i]) + " ms  " + lines_[i] + "\n";
    }
    return out;
}

}  // namespace vesk_e2e
