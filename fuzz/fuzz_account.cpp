// The account service's request handler without a network: each input line is one
// request (first byte: the path, the rest: the form body) against a fresh in-memory
// store, and the session cookie an answer sets is sent with the next request, so
// the fuzzer can reach the handlers behind the log-in. Every answer is an object
// with a string "ERR".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/json_safe.h"
#include "net/log.h"
#include "world/account_service.h"
#include "world/auth_signer.h"
#include "world/world_store.h"

namespace {
std::string g_folder;
vesk::world::CAuthSigner g_signer;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Every request logs a line, which the log worker frees later on its own thread, so
    // each input would end with more allocations than frees and pay for a full leak scan
    // (ten times the cost of the request). Leaks are left to the sanitizer test stage.
    static std::vector<char*> args(*argv, *argv + *argc);
    static char noLeakScan[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noLeakScan);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    g_folder =
        (std::filesystem::temp_directory_path() / ("vesk-fuzz-account-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(g_folder);
    NetE::SetLogFolder(g_folder);
    if (!g_signer.Open(g_folder + "/secret")) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::world::CWorldStore store;
    std::string error;
    if (!store.Open(":memory:", &error)) abort();
    vesk::world::AccountServiceConfig config;
    config.address = "127.0.0.1";
    config.gamePort = 1;
    config.guestPassword = "guest";
    config.mailFolder = g_folder + "/mail";
    vesk::world::CAccountService service(&store, &g_signer, config);

    std::string input(reinterpret_cast<const char*>(data), size);
    std::string cookie;
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        int path = static_cast<unsigned char>(line[0]) % 4;  // 3 is not a path
        vesk::world::CAccountService::Reply reply =
            service.Handle(path, line.substr(1), cookie, "127.0.0.1");
        if (!reply.body.isObject() || !NetE::JMember(reply.body, "ERR").isString()) abort();
        // "VESKSID=<id>; Path=/; ..." goes back as the Cookie header "VESKSID=<id>".
        if (!reply.setCookie.empty()) cookie = reply.setCookie.substr(0, reply.setCookie.find(';'));
    }
    return 0;
}
