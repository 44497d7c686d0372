#include "tests/e2e/term_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace vesk_e2e {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TermSession::TermSession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& errorsPath) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    // Everything the child needs is made before the fork: only async-signal-safe calls
    // run between fork and exec.
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> cenv;
    for (std::string& e : envs) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const int err = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    startMs_ = SteadyMs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        ::execve(cargs[0], cargs.data(), cenv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (err >= 0) ::close(err);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    pid_ = pid;
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
}

TermSession::~TermSession() {
    CloseInput();
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

void TermSession::Send(const std::string& command) {
    if (stdinFd_ < 0) return;
    const std::string line = command + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(stdinFd_, line.data() + done, line.size() - done);
        if (n <= 0) return;  // the program has gone; the waits that follow report it
        done += static_cast<size_t>(n);
    }
}

void TermSession::CloseInput() {
    if (stdinFd_ >= 0) ::close(stdinFd_);
    stdinFd_ = -1;
}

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
    for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, nl));
        times_.push_back(SteadyMs() - startMs_);
        partial_.erase(0, nl + 1);
    }
    return true;
}

std::string TermSession::WaitFor(const Match& match, int limitMs) {
    const int64_t deadline = SteadyMs() + limitMs;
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
    if (pid_ <= 0) return false;
    const int64_t deadline = SteadyMs() + limitMs;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
        out +=
            (i + 1 == next_ ? "* " : "  ") + std::to_string(times_[i]) + " ms  " + lines_[i] + "\n";
    }
    return out;
}

}  // namespace vesk_e2e
