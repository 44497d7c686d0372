/*
 * Starts a program through the spawn helper and keeps its process id and the descriptor that feeds
 * its input. Writing and closing work on the descriptor, waiting works on the id, and each is set
 * to -1 once given up, so that the destructor can follow any of these calls.
 */
#include "tests/hosts/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/spawn.h"

namespace hosts_test {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& outputFolder,
                           bool terminalInput)
    : outPath_(outputFolder + "/stdout.txt"), errPath_(outputFolder + "/stderr.txt") {
    vesk::testing::ChildStdio stdio;
    stdio.pipeIn = !terminalInput;
    stdio.terminalIn = terminalInput;
    stdio.outPath = outPath_;
    stdio.errPath = errPath_;
    const vesk::testing::SpawnedChild child = vesk::testing::SpawnChild(argv, env, stdio);
    pid_ = child.pid;
    stdinFd_ = child.in;
}

ChildProcess::~ChildProcess() {
    CloseInput();
    vesk::testing::KillChild(pid_);
}

void ChildProcess::Write(const std::string& text) {
    if (stdinFd_ < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(stdinFd_, text.data() + done, text.size() - done);
        // One write may take only part of the text, so the loop goes on from `done`. On an error
        // the rest is dropped without a report.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void ChildProcess::CloseInput() {
    if (stdinFd_ >= 0) close(stdinFd_);
    stdinFd_ = -1;
}

bool ChildProcess::WaitForExit(int limitMs, int& exitCode) {
    if (pid_ <= 0) return false;
    // A bounded poll: the child ends on its own, the limit only catches a hung one.
    for (int waited = 0; waited <= limitMs; waited += 10) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A reaped id may be given to another process, so it is forgotten before the
            // destructor could kill it.
            pid_ = -1;
            exitCode = vesk::testing::ExitCode(status);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ChildProcess::Output() const {
    return ReadFile(outPath_);
}

std::string ChildProcess::Errors() const {
    return ReadFile(errPath_);
}

}  // namespace hosts_test
