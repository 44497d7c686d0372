// One HTTPS listener of the world: an httplib TLS server bound to one address and
// port, serving on its own thread until Stop, with its connections guarded (time
// limits, a limit per peer address, workers that grow with the load). Start and Stop from one thread; the
// mounted handlers run on the server's worker threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "world/https_guard.h"

namespace vesk::world {

struct WorldCertificates;

class CHttpsListener {
public:
    using MountFn = std::function<void(httplib::Server&)>;

    explicit CHttpsListener(std::string name, HttpsLimits limits = HttpsLimits(),
                            CConnectionGuard::Clock clock = CConnectionGuard::Clock());
    ~CHttpsListener();
    CHttpsListener(const CHttpsListener&) = delete;
    CHttpsListener& operator=(const CHttpsListener&) = delete;

    // Loads the certificate, lets `mount` add the routes, binds address:port (port 0:
    // any free port) and starts serving. False with a reason when any step fails.
    bool Start(const WorldCertificates& certs, const std::string& address, int port,
               const MountFn& mount, std::string* error);
    // Stops serving and waits for the thread. Safe to call twice.
    void Stop();

    int port() const { return port_; }
    // Null before Start.
    CConnectionGuard* guard() { return guard_.get(); }

private:
    std::string name_;
    HttpsLimits limits_;
    CConnectionGuard::Clock clock_;
    std::unique_ptr<CConnectionGuard> guard_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace vesk::world
