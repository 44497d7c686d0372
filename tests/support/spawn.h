// Starting a program for a test as a child process, and ending it: one spawn for the
// fixtures that run the world, the terminal host, the desktop hosts and nginx. The
// caller owns the child and its pipe ends. Test thread only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vesk::testing {

// Where the child's standard streams go. Unset members keep the test's own.
struct ChildStdio {
    bool pipeIn = false;   // stdin from a pipe; SpawnedChild::in is its writing end
    // stdin from a pseudo-terminal instead; SpawnedChild::in is its master side.
    bool terminalIn = false;
    bool pipeOut = false;  // stdout to a pipe; SpawnedChild::out is its reading end
    std::string outPath;   // stdout to this file (truncated) when not piped
    std::string errPath;   // stderr to this file (truncated)
};

struct SpawnedChild {
    pid_t pid = -1;  // -1: it did not start
    int in = -1;
    int out = -1;
};

// Starts argv[0] (looked up in PATH when it names no folder) with the test's
// environment plus the NAME=VALUE entries of `env`. The pipe ends the child does not
// use are closed on exec, so no other child holds them open.
SpawnedChild SpawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const ChildStdio& stdio);

// The exit code of a waitpid status: the code, or 128 + the signal that ended it.
int ExitCode(int status);

// Kills the child and reaps it.
void KillChild(pid_t pid);

}  // namespace vesk::testing
