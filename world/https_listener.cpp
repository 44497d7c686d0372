#include "world/https_listener.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>

#include "net/log.h"
#include "world/world_tls.h"

namespace vesk::world {

namespace {
// Bodies of account requests are a few hundred bytes; anything far larger is garbage.
constexpr size_t kMaxBody = 64 * 1024;
// Connections waiting for the accept thread. The library listens with a queue of
// five, which a handful of peers that connect and say nothing fill at once.
constexpr int kListenQueue = 1024;
}  // namespace

CHttpsListener::CHttpsListener(std::string name, HttpsLimits limits,
                               CConnectionGuard::Clock clock)
    : name_(std::move(name)), limits_(limits), clock_(std::move(clock)) {}

CHttpsListener::~CHttpsListener() {
    Stop();
}

bool CHttpsListener::Start(const WorldCertificates& certs, const std::string& address, int port,
                           const MountFn& mount, std::string* error) {
    auto server =
        std::make_unique<httplib::SSLServer>(certs.certFile.c_str(), certs.keyFile.c_str());
    if (!server->is_valid()) {
        if (error) *error = name_ + ": cannot load the server certificate";
        return false;
    }
    auto guard = std::make_unique<CConnectionGuard>(name_, limits_, clock_);
    if (!guard->Attach(server->ssl_context())) {
        if (error) *error = name_ + ": cannot guard the TLS context";
        return false;
    }
    // Only SO_REUSEADDR: the library's default SO_REUSEPORT would let a second world
    // bind the same address and port silently and steal half the connections.
    auto listening = std::make_shared<int>(-1);
    server->set_socket_options([listening](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (*listening < 0) *listening = sock;
    });
    // Headers and body leave in separate writes; without this each reply waits for
    // the peer's delayed acknowledgement.
    server->set_tcp_nodelay(true);
    server->set_payload_max_length(kMaxBody);
    server->set_read_timeout(limits_.readSeconds, 0);
    server->set_write_timeout(limits_.writeSeconds, 0);
    server->set_keep_alive_timeout(limits_.keepAliveSeconds);
    // Every connection has a worker of its own while it is open; the guard's limits
    // keep that number down.
    const size_t workers = limits_.maxWorkers;
    server->new_task_queue = [workers] { return new CWorkerPool(workers); };
    mount(*server);

    if (port == 0) {
        port = server->bind_to_any_port(address);
        if (port <= 0) {
            if (error) *error = name_ + ": cannot bind " + address;
            return false;
        }
    } else if (!server->bind_to_port(address, port)) {
        if (error) *error = name_ + ": cannot bind " + address + ":" + std::to_string(port);
        return false;
    }
    // Listening again on a listening socket only sets its queue length.
    if (*listening >= 0) ::listen(*listening, kListenQueue);
    port_ = port;
    guard_ = std::move(guard);
    server_ = std::move(server);
    httplib::Server* raw = server_.get();
    thread_ = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only acts on a server that is running, so wait until the thread got there;
    // a Stop right after Start would otherwise leave the thread serving forever.
    for (int i = 0; i < 5000 && !raw->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CHttpsListener::Stop() {
    if (!server_) return;
    // Connections still open are shut down first, so that no worker waits out its
    // time limit before the server can end.
    guard_->Stop();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    guard_.reset();
}

}  // namespace vesk::world
