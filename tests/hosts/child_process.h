// A program of the build started for a test: its standard input is a pipe the test
// writes to, its output and errors go to files the test reads once it has ended.
// Owns the child; it is killed if still running when this goes. Test thread only.
#pragma once

#include <string>
#include <vector>

namespace hosts_test {

class ChildProcess {
public:
    // `env` adds NAME=VALUE entries to the test's environment. With `terminalInput` the
    // child's standard input is a pseudo-terminal the test writes to, as a player types.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& outputFolder, bool terminalInput = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Write(const std::string& text);
    // Ends the child's input (end of file).
    void CloseInput();
    // Waits at most `limitMs` for the child to end; true with its exit code when it did.
    bool WaitForExit(int limitMs, int& exitCode);
    std::string Output() const;
    std::string Errors() const;

private:
    int pid_ = -1;
    int stdinFd_ = -1;
    std::string outPath_;
    std::string errPath_;
};

// The whole file ("" when missing).
std::string ReadFile(const std::string& path);

}  // namespace hosts_test
