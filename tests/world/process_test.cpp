// vesk-world as a process: "ready" once it listens, a clean exit on SIGINT and
// SIGTERM, and a refusal to start on an address another world already serves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One vesk-world child with its standard output on a pipe.
class Child {
public:
    Child(const std::string& dataDir, const std::string& address) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        std::string program = std::string(VESK_BINARY_DIR) + "/world/vesk-world";
        std::vector<std::string> args = {program,     "--data", dataDir,
                                         "--address", address,  "--quiet"};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Everything the child printed until it said "ready" or closed its output.
    std::string ReadUntilReady(int timeoutMs = 30000) {
        std::string seen;
        int64_t deadline = NowMs() + timeoutMs;
        while (seen.find("ready\n") == std::string::npos) {
            int64_t left = deadline - NowMs();
            pollfd p{out_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[256];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
        }
        return seen;
    }

    // The exit status after `sig` (0: none sent), waiting at most timeoutMs; -1 on timeout.
    int Finish(int sig, int timeoutMs = 10000) {
        if (sig) ::kill(pid_, sig);
        int64_t deadline = NowMs() + timeoutMs;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (NowMs() > deadline) return -1;
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 5);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

std::string TestAddress() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    size_t h = std::hash<std::string>()(std::string(info->name()) + std::to_string(::getpid()));
    return "127." + std::to_string(1 + h % 254) + "." + std::to_string(1 + (h / 254) % 254) +
           ".127";
}

class WorldProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vesk-world-process-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string root_;
};

TEST_F(WorldProcessTest, StopsCleanlyOnEitherSignal) {
    static const struct {
        const char* name;
        int sig;
    } kCases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
    for (const auto& c : kCases) {
        Child world(root_ + "/data", TestAddress());
        EXPECT_EQ(world.ReadUntilReady(), "ready\n") << c.name;
        EXPECT_EQ(world.Finish(c.sig), 0) << c.name;
    }
    // The second run found the first one's store intact.
    EXPECT_TRUE(std::filesystem::exists(root_ + "/data/world.db"));
}

TEST_F(WorldProcessTest, RefusesAnAddressAnotherWorldServes) {
    std::string address = TestAddress();
    Child first(root_ + "/one", address);
    ASSERT_EQ(first.ReadUntilReady(), "ready\n");
    Child second(root_ + "/two", address);
    EXPECT_EQ(second.ReadUntilReady(), "") << "a second world must not share the ports";
    EXPECT_EQ(second.Finish(0), 1);
    EXPECT_EQ(first.Finish(SIGTERM), 0);
}

TEST_F(WorldProcessTest, RefusesAnAddressTheClientWouldTurnAround) {
    // The client swaps the first and last octets of what it resolves.
    Child world(root_ + "/data", "127.0.0.1");
    EXPECT_EQ(world.ReadUntilReady(), "");
    EXPECT_EQ(world.Finish(0), 1);
}

}  // namespace
