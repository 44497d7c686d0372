// Arbitrary frame bodies through the body reader, and arbitrary (plain) streams
// through the whole receive path. The first byte picks which.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "net/frame.h"
#include "net/json_safe.h"
#include "net/log.h"

// Refused input is logged; keep those lines out of the working folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NetE::SetLogFolder(std::filesystem::temp_directory_path().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<Json::Value> messages;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    if (data[0] & 1) {
        NetE::FrameError error = NetE::ReadFrameBody(std::string_view(rest, size - 1), &messages);
        if (error == NetE::FrameError::kNone && messages.empty()) abort();
    } else {
        NetE::_tagCHECK_PACK pack;
        NetE::ReceiveFrames(nullptr, &pack, rest, static_cast<int>(size - 1), &messages);
    }
    // Whatever was read writes back into a frame that reads the same.
    for (const Json::Value& m : messages) {
        std::string text = NetE::JCompact(m), frame;
        if (!NetE::WriteFrame(text, nullptr, &frame)) abort();
        std::vector<Json::Value> again;
        std::string_view body(frame.data() + 6, frame.size() - 8);
        if (NetE::ReadFrameBody(body, &again) != NetE::FrameError::kNone || again.size() != 1)
            abort();
        if (NetE::JCompact(again[0]) != text) abort();
    }
    return 0;
}
