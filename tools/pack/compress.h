// The compressor for downloads, when the network library has one.
#pragma once

#include "tools/pack/pack.h"

namespace vesk::pack {

// The LZ compressor of the wire format, or an empty function when this build has none.
Compressor DownloadCompressor();

}  // namespace vesk::pack
