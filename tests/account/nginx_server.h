// nginx from the system, started by a test on one loopback address and port with a given
// certificate, serving a folder under a URL prefix with byte ranges, and logging each
// request's Range header. Stopped (and its folder removed) by the destructor.
#pragma once

#include <sys/types.h>

#include <string>

namespace vesk_test {

class NginxServer {
public:
    struct Options {
        std::string address;
        int port = 0;
        std::string certFile;
        std::string keyFile;
        std::string urlPrefix;  // "/packet/res/vesk"
        std::string folder;     // served below the prefix
    };

    explicit NginxServer(Options options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // False with a reason when nginx is missing or does not come up.
    bool Start(std::string* error);
    void Stop();
    // The access log: one line per request, "<request> <status> <range header>".
    std::string AccessLog() const;

private:
    Options options_;
    std::string dir_;
    pid_t pid_ = -1;
};

}  // namespace vesk_test
