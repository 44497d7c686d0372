// The compressor for downloads: the LZSS coder of the wire format.
#pragma once

#include "tools/pack/pack.h"

namespace vesk::pack {

// Compresses a whole file with NetE::CLZCompress; refuses empty and very large files.
Compressor DownloadCompressor();

}  // namespace vesk::pack
