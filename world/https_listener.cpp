#include "world/https_listener.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>

#include "net/log.h"
#include "world/world_tls.h"

namespace vesk::world {

namespace {
// Bodies of account requests are a few hundred bytes; anything far larger is garbage.
constexpr size_t kMaxBody = 64 * 1024;
}  // namespace

CHttpsListener::CHttpsListener(std::string name) : name_(std::move(name)) {}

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
    // Only SO_REUSEADDR: the library's default SO_REUSEPORT would let a second world
    // bind the same address and port silently and steal half the connections.
    server->set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Headers and body leave in separate writes; without this each reply waits for
    // the peer's delayed acknowledgement.
    server->set_tcp_nodelay(true);
    server->set_payload_max_length(kMaxBody);
    server->set_read_timeout(10, 0);
    server->set_write_timeout(30, 0);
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
    port_ = port;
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
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace vesk::world
