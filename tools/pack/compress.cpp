/*
 * Wraps the LZSS coder as a Compressor that returns false, leaving the output untouched, when it
 * cannot compress.
 */
#include "tools/pack/compress.h"

#include <memory>
#include <vector>

#include "net/lz.h"

namespace vesk::pack {

Compressor DownloadCompressor() {
    return [](const std::string& in, std::string* out) {
        if (in.empty() || in.size() > 64u * 1024 * 1024) return false;
        // The coder's trees are large; keep them off the stack.
        auto lz = std::make_unique<NetE::CLZCompress>();
        // Ten input bytes get 94 bytes of room. At the 64 MiB limit the size is 201326656, which
        // still fits the int passed below.
        std::vector<char> buf(in.size() * 3 + 64);
        int n = lz->Compress(in.data(), static_cast<int>(in.size()), buf.data(),
                             static_cast<int>(buf.size()));
        if (n <= 0) return false;
        out->assign(buf.data(), static_cast<size_t>(n));
        return true;
    };
}

}  // namespace vesk::pack
