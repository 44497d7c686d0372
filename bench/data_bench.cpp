// The data layer's costs on the main thread: formatting a spoken message, deciphering
// a data file, reading the message table and the game tables, masking a chat line.
#include <benchmark/benchmark.h>

#include <string>

#include "config/settings.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/format.h"
#include "data/res.h"
#include "net/xxtea.h"

namespace {

// Times single calls into the data layer, each benchmark repeating one operation on fixed input.
// Those that need the packed files call this first, outside their timed loop; the flag makes the
// search path be set once however many of them run. Formatting and deciphering work on memory
// alone and do without it.
void UsePackedData() {
    static bool set = false;
    if (set) return;
    SetDataSearchPath(std::string(VESK_BINARY_DIR) + "/packed", "/tmp/vesk-data-bench");
    set = true;
}

void BM_FormatMessage(benchmark::State& state) {
    const std::string name = "Lin";
    for (auto _ : state) {
        benchmark::DoNotOptimize(vesk::Format(
            "You have %d krocoin. Buy %s for %d? You would keep %d.", 1200, name, 300, 900));
    }
}
BENCHMARK(BM_FormatMessage);

void BM_DecipherDataFile(benchmark::State& state) {
    std::string bytes(static_cast<size_t>(state.range(0)), 'x');
    const auto& key = vesk::Settings().dataFileKey;
    for (auto _ : state) {
        // Works in place, so each pass takes the output of the last one as its input. The bytes
        // mean nothing; only their number matters to the figure.
        XXTEADecrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                     static_cast<unsigned int>(bytes.size()), key.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecipherDataFile)->Arg(4 << 10)->Arg(64 << 10);

void BM_ReadMessageTable(benchmark::State& state) {
    UsePackedData();
    for (auto _ : state) {
        Json::Value v;
        ReadFileToJson("messinfo.json", v, true);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ReadMessageTable)->Unit(benchmark::kMicrosecond);

void BM_LoadGameTables(benchmark::State& state) {
    UsePackedData();
    for (auto _ : state) {
        // A new object each time, so every pass loads the tables from the beginning.
        CRes res;
        res.Init();
        benchmark::DoNotOptimize(res.Items().size());
    }
}
BENCHMARK(BM_LoadGameTables)->Unit(benchmark::kMicrosecond);

void BM_MaskChatLine(benchmark::State& state) {
    UsePackedData();
    const std::string line =
        "Hello everyone, is anyone going to the dragon peak tonight? I need two more for the "
        "group, bring potions";
    for (auto _ : state) {
        // The call may change its argument, so each pass starts from a fresh copy, and the time
        // includes making it.
        std::string text = line;
        MessCheckReplace(text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_MaskChatLine);

}  // namespace

BENCHMARK_MAIN();
