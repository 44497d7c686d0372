// The resource service as the panels see it: a downloader on the resource hosts of the
// speed test, and a file of the program base fetched whole. The game layer hands these
// out through its panel seam. Main thread only; a downloader's transfers run on its
// own workers.
#pragma once

#include <memory>
#include <string>

#include "ui/game_host.h"

namespace vesk::account {

// A new downloader on the hosts that answered the speed test.
std::unique_ptr<CLobbyDownload> NewResourceDownload();

// Fetches `name` below the program base into `body`; false when the name would leave
// the base or the transfer failed.
bool FetchProgramFile(const std::string& name, std::string* body);

}  // namespace vesk::account
