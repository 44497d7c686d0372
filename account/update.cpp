// The host speed test of the resource service. Blocks the calling thread.
#include "account/update.h"

#include <mutex>

#include "account/downloads.h"
#include "endpoint/hosts.h"
#include "config/settings.h"
#include "net/clock.h"

using namespace vesk::account;

int NewTest(const std::string& address, int port) {
    CDownloads probe;
    probe.SetResolveEntry(vesk::Settings().resourceHost + ":" + std::to_string(port) + ":" +
                          address);
    const uint32_t start = EGetTickCount();
    const int64_t size = probe.GetURLFileSize(ResourceBaseUrl(kProgramBase), kFileIndexCrc);
    if (size <= 0) return -1;
    // An answer within the same millisecond still counts as an answer.
    return std::max<int>(1, static_cast<int>(EGetTickCount() - start));
}

void TestTask(int n) {
    const std::string address = SwapFirstLastOctet(ResolveHost(vesk::Settings().SeriesHost(n)));
    if (address.empty()) return;
    const int ms = NewTest(address, kResourcePort);
    if (ms <= 0) return;
    std::lock_guard<std::mutex> lock(g_hMutex);
    g_hURLList.emplace_back(ms, address);
}

// [SECTION] Account

