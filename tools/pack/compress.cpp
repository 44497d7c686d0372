#include "tools/pack/compress.h"

namespace vesk::pack {

Compressor DownloadCompressor() { return Compressor(); }

}  // namespace vesk::pack
