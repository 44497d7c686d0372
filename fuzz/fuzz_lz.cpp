// Arbitrary streams through the decoder with an arbitrary expected length (the
// destination is exactly that long, so any overrun is caught), checked against the
// classic decoder; the input is also compressed and must match the classic encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "net/log.h"
#include "net/lz.h"
#include "tests/support/lzss_reference.h"

// Refused input is logged; keep those lines out of the working folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NetE::SetLogFolder(std::filesystem::temp_directory_path().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int expected = (data[0] | (data[1] << 8)) % 20000;
    const uint8_t* stream = data + 2;
    const int length = static_cast<int>(size - 2);

    auto lz = std::make_unique<NetE::CLZCompress>();
    std::unique_ptr<uint8_t[]> out(new uint8_t[expected > 0 ? expected : 1]);
    int got = lz->UnCompress(stream, length, out.get(), expected);
    std::vector<uint8_t> classic = vesk_test::ReferenceLzss::Decode(stream, length);
    if (classic.size() > static_cast<size_t>(expected)) {
        if (got != -1) abort();
    } else {
        if (got != static_cast<int>(classic.size())) abort();
        if (got > 0 && std::memcmp(out.get(), classic.data(), got) != 0) abort();
    }
    if (static_cast<int64_t>(classic.size()) > NetE::CLZCompress::MaxExpandedSize(length)) abort();

    std::vector<uint8_t> packed(static_cast<size_t>(length) * 3 + 16);
    int n = lz->Compress(stream, length, packed.data(), static_cast<int>(packed.size()));
    packed.resize(n < 0 ? 0 : n);
    if (packed != vesk_test::ReferenceLzss::Encode(stream, length)) abort();
    std::vector<uint8_t> back(length > 0 ? length : 1);
    if (lz->UnCompress(packed.data(), n, back.data(), length) != length) abort();
    if (length > 0 && std::memcmp(back.data(), stream, length) != 0) abort();
    return 0;
}
