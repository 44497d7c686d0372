// Arbitrary received streams through the reassembly buffer: the first byte of every
// chunk gives the chunk's length, so the fuzzer also explores how frames are split.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "net/log.h"
#include "net/pack.h"

// Refused input is logged; keep those lines out of the working folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NetE::SetLogFolder(std::filesystem::temp_directory_path().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NetE::_tagCHECK_PACK pack;
    std::string body;
    size_t at = 0;
    while (at < size) {
        size_t chunk = 1 + data[at++] % 64;
        if (chunk > size - at) chunk = size - at;
        if (chunk == 0) break;
        pack.PushPack(data + at, static_cast<int>(chunk));
        at += chunk;
        while (pack.PopPack(&body)) {
            if (body.empty()) abort();  // a popped frame always has a body
        }
        if (pack.start < 0 || pack.pending < 0 ||
            static_cast<size_t>(pack.start) + pack.pending > pack.store.size())
            abort();
        if (pack.error > NetE::_tagCHECK_PACK::kTooLong) abort();
    }
    // The field readers over the same bytes, with a limit inside them.
    NetE::CPack in(data, static_cast<int>(size), 0, 0);
    char narrow[64];
    wchar_t wide[64];
    while (!in.IsEnd()) {
        int before = in.Cursor();
        switch (in.GetByte(0) % 6) {
            case 0:
                in.GetVarStringA(narrow, sizeof(narrow));
                break;
            case 1:
                in.GetVarString(wide, 64);
                break;
            case 2:
                in.GetString(wide, in.GetByte(0) % 64, 2 + 2 * (in.GetByte(0) & 1));
                break;
            case 3:
                in.GetStringA(narrow, in.GetByte(0) % 63);
                break;
            case 4:
                in.GetInt64(0);
                break;
            default:
                in.GetShort(0);
                break;
        }
        if (in.Cursor() <= before || in.Cursor() > in.Capacity()) {
            if (in.Cursor() > in.Capacity()) abort();
            break;
        }
    }
    return 0;
}
