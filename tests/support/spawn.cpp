/*
 * Starts a program with posix_spawnp, its standard streams joined to pipes, a pseudo-terminal or
 * files, and ends it again. SpawnChild opens the parent's and the child's ends, lists the
 * redirections as file actions, spawns, then closes the child's ends and hands the others to the
 * caller. On failure every descriptor opened so far is closed and the pid stays -1.
 */
#include "tests/support/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::testing {

SpawnedChild SpawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const ChildStdio& stdio) {
    SpawnedChild child;
    if (argv.empty()) return child;
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    auto closeAll = [&] {
        for (int fd : {in[0], in[1], out[0], out[1]}) {
            if (fd >= 0) ::close(fd);
        }
    };
    std::string terminal;
    if (stdio.terminalIn) {
        // The master takes the slot of the pipe's writing end, so the code below treats both
        // alike; in[0] stays -1 because the child opens the terminal by name.
        in[1] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (in[1] < 0 || ::grantpt(in[1]) != 0 || ::unlockpt(in[1]) != 0) {
            closeAll();
            return child;
        }
        // Copied into a string, as ptsname may return a static buffer.
        terminal = ::ptsname(in[1]);
    } else if (stdio.pipeIn && ::pipe2(in, O_CLOEXEC) != 0) {
        closeAll();
        return child;
    }
    if (stdio.pipeOut && ::pipe2(out, O_CLOEXEC) != 0) {
        closeAll();
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A dup2 onto a standard stream clears its close-on-exec flag in the child.
    if (stdio.terminalIn) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.c_str(),
                                         O_RDWR | O_NOCTTY, 0);
    } else if (stdio.pipeIn) {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    }
    if (stdio.pipeOut) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    } else if (!stdio.outPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdio.outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!stdio.errPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stdio.errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> cenv, cargv;
    // The arrays point into the strings of envs and args, so they are filled after those vectors
    // have stopped growing.
    for (std::string& e : envs) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (std::string& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    const bool started =
        posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (in[0] >= 0) ::close(in[0]);
    // If the parent kept this end open, reading the child's output would never reach end of file.
    if (out[1] >= 0) ::close(out[1]);
    // Marked as closed so that closeAll does not close the same numbers twice.
    in[0] = out[1] = -1;
    if (!started) {
        closeAll();
        return child;
    }
    child.pid = pid;
    child.in = in[1];
    child.out = out[0];
    // A child that ends early must not kill the test with SIGPIPE on the next write.
    if (stdio.pipeIn || stdio.terminalIn) ::signal(SIGPIPE, SIG_IGN);
    return child;
}

int ExitCode(int status) {
    // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void KillChild(pid_t pid) {
    // kill treats 0 and negative ids as process groups or as every process it may signal, so a
    // child that never started must stop here.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace vesk::testing
