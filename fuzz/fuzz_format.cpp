// The message formatter over arbitrary formats and argument lists. The first byte
// gives the number of arguments; each argument is a kind byte followed by its value,
// and the rest of the input is the format. The formatter must never read past what
// it was given, and its output stays within what the format and arguments allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/format.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    template <typename T>
    T Take() {
        T v{};
        size_t n = sizeof(T) < size - at ? sizeof(T) : size - at;
        std::memcpy(&v, data + at, n);
        at += n;
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Reader in{data, size};
    size_t count = in.Take<uint8_t>() % 8;
    std::vector<std::string> texts;  // owns the text arguments the views point into
    texts.reserve(count);
    std::vector<vesk::FmtArg> args;
    for (size_t k = 0; k < count && in.at < size; ++k) {
        switch (in.Take<uint8_t>() % 6) {
            case 0:
                args.emplace_back(in.Take<int32_t>());
                break;
            case 1:
                args.emplace_back(in.Take<int64_t>());
                break;
            case 2:
                args.emplace_back(in.Take<uint32_t>());
                break;
            case 3:
                args.emplace_back(in.Take<uint64_t>());
                break;
            case 4:
                args.emplace_back(in.Take<double>());
                break;
            default: {
                size_t n = in.Take<uint8_t>() % 32;
                if (n > size - in.at) n = size - in.at;
                texts.emplace_back(reinterpret_cast<const char*>(data + in.at), n);
                in.at += n;
                args.emplace_back(texts.back());
                break;
            }
        }
    }
    std::string_view format(reinterpret_cast<const char*>(data + in.at), size - in.at);
    std::string out = vesk::FormatArgs(format, args);

    // Every specifier writes at most one capped field (a double in %f may need its
    // 309 integer digits besides the capped precision).
    size_t bound = format.size() + (args.size() + 1) * 1024;
    if (out.size() > bound) abort();

    std::string kinds;
    vesk::FormatArgKinds(format, &kinds);
    return 0;
}
