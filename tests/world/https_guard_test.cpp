// The HTTPS services under hostile peers: connections that say nothing or trickle a
// hand-shake byte by byte neither take every worker nor stay open past their limits,
// and one peer address holds only so many connections.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "net/json_safe.h"
#include "tests/world/world_fixture.h"
#include "world/https_listener.h"
#include "world/world_tls.h"

namespace vesk::world::testing {
namespace {

using Steady = std::chrono::steady_clock;

// A TCP connection from `source` (any loopback address) to address:port; -1 on failure.
int ConnectFrom(const std::string& source, const std::string& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server closes `fd` within `ms` real milliseconds.
bool ClosedWithin(int fd, int ms) {
    auto end = Steady::now() + std::chrono::milliseconds(ms);
    while (Steady::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[256];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return true;
        }
    }
    return false;
}

void CloseAll(std::vector<int>* fds) {
    for (int fd : *fds) {
        if (fd >= 0) ::close(fd);
    }
    fds->clear();
}

Json::Value QuickLoginRequest() {
    Json::Value req(Json::objectValue);
    req["CMD"] = 4097;
    req["region"] = 0;
    return req;
}

TEST_F(WorldTest, IdleAndTricklingConnectionsLeaveALogInServed) {
    // Two hundred peers on twenty addresses: within the limit per address, so every one
    // of them is let in and holds a connection.
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) {
        std::string source = "127.0.3." + std::to_string(1 + i % 20);
        int fd = ConnectFrom(source, address_, world_->accountPort());
        ASSERT_GE(fd, 0) << i;
        // Half send the first byte of a hand-shake and nothing more.
        if (i % 2 == 1) {
            ASSERT_EQ(::send(fd, "\x16", 1, MSG_NOSIGNAL), 1);
        }
        fds.push_back(fd);
    }
    // The well-behaved client: its log-in is answered as if nobody else were there.
    for (int round = 0; round < 3; ++round) {
        auto start = Steady::now();
        Json::Value reply;
        HttpResult http = PostAccount(0, QuickLoginRequest(), &reply);
        double seconds = std::chrono::duration<double>(Steady::now() - start).count();
        EXPECT_EQ(http.code, CURLE_OK) << round << ": " << curl_easy_strerror(http.code);
        EXPECT_EQ(NetE::JString(reply, "ERR"), "no") << round;
        // Unloaded it takes a few milliseconds; stalled behind the idle peers, seconds.
        EXPECT_LT(seconds, 3.0) << round;
    }
    HttpResult file = GetResource("/packet/android/vesk/fileindex.txt");
    EXPECT_EQ(file.status, 200);
    CloseAll(&fds);
}

// One listener on its own certificate, with small limits and a clock the test turns.
class GuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vesk-guard-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        std::string error;
        ASSERT_TRUE(EnsureWorldCertificates(root_ + "/tls", {kHost}, &certs_, &error)) << error;
    }
    void TearDown() override {
        if (listener_) listener_->Stop();
        listener_.reset();
        std::filesystem::remove_all(root_);
    }

    void Start(HttpsLimits limits) {
        listener_ = std::make_unique<CHttpsListener>("test service", limits,
                                                     [this] { return nowMs_.load(); });
        std::string error;
        ASSERT_TRUE(listener_->Start(
            certs_, kAddress, 0,
            [](httplib::Server& s) {
                s.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
                    res.set_content("pong", "text/plain");
                });
            },
            &error))
            << error;
    }

    // A GET of /ping as the client makes it; the body, empty on failure.
    std::string Ping() {
        std::string body;
        CURL* curl = curl_easy_init();
        std::string url = std::string("https://") + kHost + ":" +
                          std::to_string(listener_->port()) + "/ping";
        std::string resolve =
            std::string(kHost) + ":" + std::to_string(listener_->port()) + ":" + kAddress;
        curl_slist* list = curl_slist_append(nullptr, resolve.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_RESOLVE, list);
        curl_easy_setopt(curl, CURLOPT_CAINFO, certs_.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
                static_cast<std::string*>(out)->append(d, s * n);
                return s * n;
            });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        curl_slist_free_all(list);
        return code == CURLE_OK ? body : std::string();
    }

    // Waits (real time, bounded) until the guard counts `n` open connections.
    bool OpenBecomes(size_t n) {
        for (int i = 0; i < 200; ++i) {
            if (listener_->guard()->Open() == n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static constexpr const char* kHost = "guard.test";
    static constexpr const char* kAddress = "127.0.0.1";
    std::string root_;
    WorldCertificates certs_;
    std::atomic<uint64_t> nowMs_{1'000'000};
    std::unique_ptr<CHttpsListener> listener_;
};

TEST_F(GuardTest, AHandshakeThatDoesNotFinishInTimeIsClosed) {
    HttpsLimits limits;
    limits.handshakeMs = 2'000;
    limits.connectionMs = 60'000;
    Start(limits);
    static const struct {
        const char* name;
        const char* bytes;
    } kCases[] = {
        {"silent", ""},
        {"one byte of a hand-shake", "\x16"},
        {"a record header", "\x16\x03\x01\x02\x00"},
    };
    for (const auto& c : kCases) {
        int fd = ConnectFrom("127.0.0.2", kAddress, listener_->port());
        ASSERT_GE(fd, 0) << c.name;
        if (*c.bytes) ::send(fd, c.bytes, std::strlen(c.bytes), MSG_NOSIGNAL);
        ASSERT_TRUE(OpenBecomes(1)) << c.name;
        nowMs_ += 1'500;
        EXPECT_FALSE(ClosedWithin(fd, 300)) << c.name << ": closed before its limit";
        nowMs_ += 1'000;
        EXPECT_TRUE(ClosedWithin(fd, 3000)) << c.name << ": still open past its limit";
        ::close(fd);
        ASSERT_TRUE(OpenBecomes(0)) << c.name;
    }
    EXPECT_EQ(listener_->guard()->TimedOut(), 3u);
    EXPECT_EQ(Ping(), "pong") << "the service goes on serving";
}

TEST_F(GuardTest, AConnectionIsClosedAtTheEndOfItsLifeEvenAfterItsHandshake) {
    HttpsLimits limits;
    limits.handshakeMs = 2'000;
    limits.connectionMs = 5'000;
    limits.keepAliveSeconds = 60;
    Start(limits);
    // A client that finishes its hand-shake and then trickles nothing more.
    httplib::SSLClient client(kAddress, listener_->port());
    client.enable_server_certificate_verification(false);
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/ping"));
    ASSERT_TRUE(OpenBecomes(1));
    nowMs_ += 3'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(listener_->guard()->Open(), 1u) << "the hand-shake limit is over once it is done";
    nowMs_ += 3'000;
    EXPECT_TRUE(OpenBecomes(0)) << "still open past the connection's limit";
}

TEST_F(GuardTest, OneAddressHoldsOnlyItsShareOfConnections) {
    HttpsLimits limits;
    limits.perAddress = 4;
    Start(limits);
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(ConnectFrom("127.0.0.2", kAddress, listener_->port()));
        ASSERT_GE(held.back(), 0);
    }
    ASSERT_TRUE(OpenBecomes(4));
    int extra = ConnectFrom("127.0.0.2", kAddress, listener_->port());
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(ClosedWithin(extra, 3000)) << "a fifth connection from the same address";
    ::close(extra);
    EXPECT_EQ(listener_->guard()->Refused(), 1u);
    // Another address is served as usual.
    EXPECT_EQ(Ping(), "pong");
    // Once the first four are gone the address is welcome again.
    CloseAll(&held);
    ASSERT_TRUE(OpenBecomes(0));
    int again = ConnectFrom("127.0.0.2", kAddress, listener_->port());
    ASSERT_TRUE(OpenBecomes(1));
    EXPECT_FALSE(ClosedWithin(again, 300));
    ::close(again);
}

TEST(CWorkerPool, GrowsWithItsJobsAndRunsEveryOne) {
    CWorkerPool pool(64, 50);
    std::atomic<int> started{0}, done{0};
    std::atomic<bool> release{false};
    // Forty jobs that block: forty workers, not a fixed handful.
    for (int i = 0; i < 40; ++i) {
        pool.enqueue([&] {
            ++started;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++done;
        });
    }
    for (int i = 0; i < 500 && started < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(started.load(), 40);
    release = true;
    for (int i = 0; i < 500 && done < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(done.load(), 40);
    // Idle workers leave again; one stays.
    for (int i = 0; i < 500 && pool.Workers() > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pool.enqueue([] {});
    EXPECT_LE(pool.Workers(), 2u);
    pool.shutdown();
}

}  // namespace
}  // namespace vesk::world::testing
