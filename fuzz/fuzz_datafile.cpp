// The data file reader over arbitrary deciphered bytes: the input is enciphered as
// the packer would, written as a data file and read back. The reader must answer
// true and give exactly what the JSON parser makes of the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/settings.h"
#include "data/datafile.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/xxtea.h"

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder =
        (std::filesystem::temp_directory_path() / ("vesk-fuzz-data-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(g_folder);
    SetDataSearchPath(g_folder, g_folder);
    NetE::SetLogFolder(g_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string plain(reinterpret_cast<const char*>(data), size);
    std::string bytes = plain;
    XXTEAEncrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                 static_cast<unsigned int>(bytes.size()), vesk::Settings().dataFileKey.data());
    {
        std::ofstream out(g_folder + "/fuzz.json", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Json::Value read(Json::objectValue);
    if (!ReadFileToJson("fuzz.json", read, true)) abort();
    Json::Value expected;
    if (!plain.empty()) NetE::JParse(plain, &expected);
    if (!(read == expected)) abort();
    // The reader's result is then used through the safe accessors.
    NetE::JString(read, "key");
    NetE::JInt(NetE::JAt(read, 0), "cmd");
    return 0;
}
