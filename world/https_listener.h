// One HTTPS listener of the world: an httplib TLS server bound to one address and
// port, serving on its own thread until Stop. Start and Stop from one thread; the
// mounted handlers run on the server's worker threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vesk::world {

struct WorldCertificates;

class CHttpsListener {
public:
    using MountFn = std::function<void(httplib::Server&)>;

    explicit CHttpsListener(std::string name);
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

private:
    std::string name_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace vesk::world
