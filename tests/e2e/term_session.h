// vesk-term run for a test: its standard input is a pipe the test writes commands to,
// its standard output (one spoken sentence a line) is read as it comes, so a script can
// wait for the sentence it needs before it goes on. Owns the child process and kills it
// if it still runs when this goes. Test thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk_e2e {

class TermSession {
public:
    // `env` adds NAME=VALUE entries to the test's environment; standard errors go to
    // `errorsPath`.
    TermSession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& errorsPath);
    ~TermSession();
    TermSession(const TermSession&) = delete;
    TermSession& operator=(const TermSession&) = delete;

    bool Started() const { return pid_ > 0; }
    // Sends one command line of the input language.
    void Send(const std::string& command);
    void CloseInput();

    // Waits at most `limitMs` for a line after the last one matched that satisfies
    // `match`; moves past it and answers it. Empty (and the position unchanged) when
    // none came in time or the program ended first.
    using Match = std::function<bool(const std::string&)>;
    std::string WaitFor(const Match& match, int limitMs);
    // The common cases: a line equal to, or starting with, `text`.
    std::string WaitForLine(const std::string& text, int limitMs);
    std::string WaitForPrefix(const std::string& prefix, int limitMs);

    // Waits at most `limitMs` for the program to end; true with its exit code when it did.
    bool WaitForExit(int limitMs, int& exitCode);

    // Every line read so far, and when each came (milliseconds since the start).
    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<int64_t>& lineTimesMs() const { return times_; }
    size_t position() const { return next_; }
    // The lines read so far, one a line, for failure messages.
    std::string Transcript() const;
    int pid() const { return pid_; }

private:
    // Reads what is there, waiting at most `waitMs`; false when the output ended.
    bool ReadSome(int waitMs);

    int pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    bool exited_ = false;
    int64_t startMs_ = 0;
    std::string partial_;
    std::vector<std::string> lines_;
    std::vector<int64_t> times_;
    size_t next_ = 0;
};

int64_t SteadyMs();

}  // namespace vesk_e2e
