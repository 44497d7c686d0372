// vesk-world: the local world as one process. Starts the services on one loopback
// address, prints "ready" once they listen, and stops cleanly on SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/log.h"
#include "world/game/board_handlers.h"
#include "world/world.h"

namespace {

void Usage() {
    std::fprintf(
        stderr,
        "usage: vesk-world [--data DIR] [--address 127.a.b.127] [--packed DIR]\n"
        "                  [--program DIR] [--client-settings FILE] [--seed N] [--quiet]\n");
}

// An empty variable counts as unset. Without HOME the folder lies below the current directory.
std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/vesk/world";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/vesk/world";
}

}  // namespace

int main(int argc, char** argv) {
    vesk::world::WorldOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop does not
        // read it again as an option. False when the option is the last argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--data") {
            ok = value(&options.dataDir);
        } else if (arg == "--address") {
            ok = value(&options.address);
        } else if (arg == "--packed") {
            ok = value(&options.packedDir);
        } else if (arg == "--program") {
            ok = value(&options.programDir);
        } else if (arg == "--client-settings") {
            ok = value(&options.clientSettingsPath);
        } else if (arg == "--seed") {
            // Fixed dice make a play session repeatable (tests, bug reports).
            std::string seed;
            // At most nine decimal digits: the largest seed, 999999999, fits 32 bits, and stoul
            // has nothing to throw on. A minus sign or a blank fails the digit test.
            ok = value(&seed) && !seed.empty() &&
                 seed.find_first_not_of("0123456789") == std::string::npos && seed.size() <= 9;
            if (ok) options.gameSeed = static_cast<uint32_t>(std::stoul(seed));
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            ok = false;
        }
        if (!ok) {
            Usage();
            return 2;
        }
    }
    // Filled in after the loop, so an empty value given with --data also ends up as the default.
    if (options.dataDir.empty()) options.dataDir = DefaultDataDir();

    // The signals are taken by sigwait below; block them before any thread starts so
    // that every thread inherits the mask and none of them is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    vesk::world::CWorld world(options);
    // This has to come before Start, which walks the module list once; AddModule asserts that the
    // world is not running.
    vesk::world::AddStandardModules(world);
    std::string error;
    if (!world.Start(&error)) {
        std::fprintf(stderr, "vesk-world: %s\n", error.c_str());
        NetE::FlushLog();
        return 1;
    }
    if (!quiet) {
        std::fprintf(stderr,
                     "vesk-world: account service https://%s:%d, resource service https://%s:%d, "
                     "game port %d\nvesk-world: data in %s; client settings %s\n",
                     options.address.c_str(), world.accountPort(), options.address.c_str(),
                     world.resourcePort(), world.options().gamePort,
                     world.options().dataDir.c_str(), world.clientSettingsPath().c_str());
    }
    // Only a warning, since the world is already up and runs on without the data. The folder is
    // read from world.options(), because the constructor fills in its default there and not in the
    // local options.
    if (!quiet && ::access((world.options().packedDir + "/fileindex.txt").c_str(), R_OK) != 0) {
        std::fprintf(stderr,
                     "vesk-world: warning: no packed data in %s (no fileindex.txt); clients "
                     "cannot update their data files\n",
                     world.options().packedDir.c_str());
    }
    // Needs the store, which is open only after Start has succeeded.
    vesk::world::game::SeedAdvertisements(world.store());
    // The other messages of main go to stderr, so a parent process can wait for this line on
    // stdout. The flush is needed because stdout is fully buffered when it is a pipe.
    std::printf("ready\n");
    std::fflush(stdout);

    int sig = 0;
    // A stop signal that came during the start is still pending because of the mask, and is taken
    // here at once.
    sigwait(&stopSignals, &sig);
    if (!quiet) std::fprintf(stderr, "vesk-world: stopping (%s)\n", strsignal(sig));
    world.Stop();
    NetE::FlushLog();
    return 0;
}
