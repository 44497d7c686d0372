/*
 * Runs the system's nginx as a child process for the length of a test. Start makes a temporary
 * folder, writes a configuration that keeps logs, pid file and temporary files inside it, spawns
 * the process and polls the port until a connection succeeds. A pid_ above zero means there is a
 * child to end; Stop ends it and sets pid_ back to -1. The folder outlives Stop, so the access log
 * can still be read until the destructor removes it.
 */
#include "tests/account/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/spawn.h"

namespace vesk_test {
namespace {

using vesk::testing::SpawnChild;

constexpr const char* kNginx = "/usr/sbin/nginx";

// Tells whether something accepts connections there by making one and closing it at once. It is
// plain TCP with no TLS handshake, so it says nothing about the certificate.
bool Listening(const std::string& address, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

NginxServer::NginxServer(Options options) : options_(std::move(options)) {}

NginxServer::~NginxServer() {
    // The process has to be gone before its folder is, or it could still be writing there.
    Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        // The overload with an error code, so that a failed removal does not throw out of the
        // destructor.
        std::filesystem::remove_all(dir_, ec);
    }
}

bool NginxServer::Start(std::string* error) {
    if (::access(kNginx, X_OK) != 0) {
        *error = "nginx is not installed";
        return false;
    }
    char templ[] = "/tmp/vesk-nginx-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
        *error = "no temporary folder";
        return false;
    }
    // Kept as soon as the folder exists, so the destructor removes it even when a later step
    // fails.
    dir_ = templ;
    std::ofstream conf(dir_ + "/nginx.conf");
    // One process in the foreground, everything it writes inside its own folder.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << dir_ << "/nginx.pid;\nerror_log " << dir_ << "/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  log_format ranges '$request $status \"$http_range\"';\n"
         << "  access_log " << dir_ << "/access.log ranges;\n"
         << "  client_body_temp_path " << dir_ << "/body;\n"
         << "  proxy_temp_path " << dir_ << "/proxy;\n"
         << "  fastcgi_temp_path " << dir_ << "/fastcgi;\n"
         << "  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
         << "  scgi_temp_path " << dir_ << "/scgi;\n"
         << "  server {\n"
         << "    listen " << options_.address << ":" << options_.port << " ssl;\n"
         << "    ssl_certificate " << options_.certFile << ";\n"
         << "    ssl_certificate_key " << options_.keyFile << ";\n"
         << "    location " << options_.urlPrefix << "/ { alias " << options_.folder << "/; }\n"
         << "  }\n}\n";
    // Closing flushes the text to disk; nginx reads the file as soon as it is spawned.
    conf.close();
    const std::string confPath = dir_ + "/nginx.conf";
    const std::string errorLog = dir_ + "/error.log";
    // The error log is also given on the command line, because nginx opens a log before it has
    // read its configuration.
    pid_ = SpawnChild({kNginx, "-p", dir_, "-c", confPath, "-e", errorLog}, {}, {}).pid;
    if (pid_ <= 0) {
        *error = "cannot start nginx";
        return false;
    }
    // Bounded wait for the listener (nginx needs some milliseconds to come up).
    for (int i = 0; i < 500; ++i) {
        if (Listening(options_.address, options_.port)) return true;
        int status = 0;
        // With WNOHANG the call returns 0 while the child runs. Its pid comes back once it has
        // ended and been reaped, and pid_ is then dropped so that Stop does not signal a number
        // the system may reuse.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream log(errorLog);
            std::ostringstream text;
            text << log.rdbuf();
            *error = "nginx ended: " + text.str();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "nginx does not listen";
    // The child is still running here, only not listening, so it has to be ended.
    Stop();
    return false;
}

void NginxServer::Stop() {
    // Makes a second call harmless, as when a test stops the server and the destructor follows.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string NginxServer::AccessLog() const {
    std::ifstream in(dir_ + "/access.log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace vesk_test
