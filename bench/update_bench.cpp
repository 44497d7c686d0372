// The updater's downloads against the local world: a few hundred data files, tens of
// megabytes in all, fetched by CDownloads on its five workers, beside the curl program
// fetching the same set in the same run (one after the other on one connection, and
// five at a time). The ratio of the times is printed at the end.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "account/downloads.h"
#include "endpoint/hosts.h"
#include "config/settings.h"
#include "net/crc32.h"
#include "world/world.h"

extern char** environ;

namespace {

constexpr int kFiles = 300;

struct Fixture {
    std::string root;
    std::string packed;
    // The bytes stay in memory after being written to disk because the updater benchmark computes
    // each file's expected CRC from them.
    std::vector<std::pair<std::string, std::string>> files;  // url path, bytes
    size_t totalBytes = 0;
    std::unique_ptr<vesk::world::CWorld> world;
    std::string address;

    bool Start() {
        char templ[] = "/tmp/vesk-update-bench-XXXXXX";
        if (::mkdtemp(templ) == nullptr) return false;
        root = templ;
        packed = root + "/packed";
        // The files subfolder must exist first, since opening an ofstream does not create missing
        // directories.
        std::filesystem::create_directories(packed + "/files");
        // Sizes from 20 KB to about 200 KB: some 30 MB in all.
        uint32_t seed = 12345;
        for (int i = 0; i < kFiles; ++i) {
            // A fixed starting seed and wrapping unsigned arithmetic give the same sizes and
            // contents on each run. The shift drops the low bits, which vary least in such a
            // generator; the remainder keeps sizes between 20000 and 199999.
            seed = seed * 1103515245u + 12345u;
            const size_t size = 20000 + (seed >> 8) % 180000;
            std::string bytes(size, '\0');
            for (size_t j = 0; j < size; ++j) {
                seed = seed * 1103515245u + 12345u;
                bytes[j] = static_cast<char>(seed >> 24);
            }
            const std::string url = "files/f" + std::to_string(i) + ".bin";
            // The temporary stream closes at the end of this statement, so each file is flushed
            // before the world starts.
            std::ofstream(packed + "/" + url, std::ios::binary) << bytes;
            totalBytes += size;
            files.emplace_back(url, std::move(bytes));
        }
        vesk::world::WorldOptions options;
        options.dataDir = root + "/world";
        // The third octet comes from the process id and stays within 1 to 250: pid 1234 leaves
        // 234, giving 235. Runs at the same time get different addresses unless their pids agree
        // modulo 250.
        address = "127.77." + std::to_string(1 + ::getpid() % 250) + ".127";
        options.address = address;
        options.packedDir = packed;
        world = std::make_unique<vesk::world::CWorld>(options);
        std::string error;
        // The settings are loaded only if the world started, and both steps report through the
        // same error string.
        if (!world->Start(&error) || !vesk::LoadSettings(world->clientSettingsPath(), &error)) {
            std::fprintf(stderr, "world: %s\n", error.c_str());
            return false;
        }
        return true;
    }
    void Stop() {
        // The world is stopped before its folder is deleted, so it is not still running on files
        // that vanish.
        if (world) world->Stop();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string Out(const std::string& name) const { return root + "/out/" + name; }
};

// Benchmark functions receive only their state, so main passes the fixture through this pointer,
// set before any of them runs. It does not own the fixture.
Fixture* g_fixture = nullptr;
std::map<std::string, double> g_seconds;  // best time of each way

void Record(const std::string& name, double seconds) {
    // Keeps the minimum: times of 0.9, 0.7 and 0.8 leave 0.7.
    auto it = g_seconds.find(name);
    if (it == g_seconds.end() || seconds < it->second) g_seconds[name] = seconds;
}

void BM_UpdaterFiveWorkers(benchmark::State& state) {
    Fixture& f = *g_fixture;
    const std::string base = vesk::account::ResourceBaseUrl(vesk::account::kDataBase);
    for (auto _ : state) {
        // Each iteration starts with no earlier output, so files already fetched cannot shorten
        // it. This cleanup falls outside the manual timing.
        std::filesystem::remove_all(f.root + "/out");
        CDownloads loader;
        loader.SetBaseUrl(base);
        loader.SetResolveEntry(vesk::account::ResourceResolveEntry(f.address));
        for (const auto& [url, bytes] : f.files) {
            loader.AddDownloadFile(url, f.Out(url), CRC32_C(bytes.data(), bytes.size()), 0);
        }
        // Queueing and the CRC work above are not timed. Completion is polled with sleeps of at
        // least 1 ms, so the result can overshoot by about that much.
        const auto start = std::chrono::steady_clock::now();
        loader.StartDownload({}, 5);
        while (loader.Pending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The time is taken before StopDownload, which keeps shutdown out of the figure.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (loader.Failures() != 0) state.SkipWithError("a file failed");
        loader.StopDownload();
        state.SetIterationTime(seconds);
        Record("updater", seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
}

// The curl program on the same set: `parallel` transfers at a time (1: one after the
// other, reusing its connection).
void BM_CurlProgram(benchmark::State& state) {
    Fixture& f = *g_fixture;
    const int parallel = static_cast<int>(state.range(0));
    const std::string config = f.root + "/curl.cfg";
    {
        // The inner scope closes the stream so that the config is complete on disk before curl
        // reads it. Each url line is paired with the output line after it.
        std::ofstream cfg(config);
        for (const auto& [url, bytes] : f.files) {
            cfg << "url = \"" << vesk::account::ResourceBaseUrl(vesk::account::kDataBase) << "/"
                << url << "\"\noutput = \"" << f.Out(url) << "\"\n";
        }
    }
    // These strings must outlive argv, which holds only raw pointers into them.
    const std::string resolve = vesk::account::ResourceResolveEntry(f.address);
    const std::string caFile = vesk::Settings().caFile;
    const std::string parallelMax = std::to_string(parallel);
    for (auto _ : state) {
        std::filesystem::remove_all(f.root + "/out");
        std::vector<const char*> argv = {
            "curl",          "-s",       "--create-dirs", "--fail", "--resolve",
            resolve.c_str(), "--cacert", caFile.c_str(),  "-K",     config.c_str()};
        if (parallel > 1) {
            argv.insert(argv.end(), {"--parallel", "--parallel-max", parallelMax.c_str()});
        }
        // posix_spawnp finds the end of the argument list by this null.
        argv.push_back(nullptr);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        // Starting at -1 makes a failed spawn count as an error below, as no wait then overwrites
        // it.
        int status = -1;
        // The timed span includes starting the curl process and waiting for its exit, not just the
        // transfers.
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv.data()),
                         environ) == 0) {
            ::waitpid(pid, &status, 0);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The raw wait status is nonzero both for a failing exit code and for death by a signal.
        if (status != 0) state.SkipWithError("curl failed");
        state.SetIterationTime(seconds);
        // The fixed label matches the registered arguments, where 5 is the only value above 1.
        Record(parallel > 1 ? "curl --parallel 5" : "curl", seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
}

// Manual time makes the library report the values given to SetIterationTime, leaving out the setup
// inside the loop.
BENCHMARK(BM_UpdaterFiveWorkers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlProgram)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    if (!fixture.Start()) return 1;
    g_fixture = &fixture;
    std::printf("%d files, %.1f MB\n", kFiles, fixture.totalBytes / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    // A benchmark filter may have left the updater out; without its time there is nothing to
    // compare, so no ratios are printed.
    const auto updater = g_seconds.find("updater");
    if (updater != g_seconds.end()) {
        for (const auto& [name, seconds] : g_seconds) {
            if (name == "updater") continue;
            // Below 1 means the updater was faster: 0.6 s against 0.8 s prints 0.75.
            std::printf("updater / %s: %.2f (%.3f s against %.3f s)\n", name.c_str(),
                        updater->second / seconds, updater->second, seconds);
        }
    }
    fixture.Stop();
    benchmark::Shutdown();
    return 0;
}
