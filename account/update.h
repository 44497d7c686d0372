// The host speed test of the resource service and the program version. The test runs
// on the main thread and blocks it for its transfers.
#pragma once

#include <string>

#include "config/version.h"

namespace vesk::account {
// The program's version, compared with the manifests' "Ver".
constexpr const char* kGameVer = vesk::kProgramVersion;
// The game layer's schedule key of the per-frame update check.
constexpr const char* kUpdateCheckKey = "CGame::CheckDownload";
}  // namespace vesk::account

#define GAME_VER (vesk::account::kGameVer)

// Milliseconds (at least 1) for fetching the size of the program manifest's CRC file
// through `address`, or -1 when it does not answer.
int NewTest(const std::string& address, int port);
// Speed test of host number n of the host series: an answering host joins g_hURLList.
void TestTask(int n);
