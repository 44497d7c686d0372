// The world's form body parser over arbitrary request bodies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/form_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    std::string decoded = vesk::world::FormDecode(body);
    if (decoded.size() > body.size()) abort();  // decoding never lengthens a text
    std::string value;
    if (vesk::world::FormField(body, "data", &value) && value.size() > body.size()) abort();
    Json::Value request;
    std::string why;
    if (vesk::world::ParseDataBody(body, &request, &why) && !request.isObject()) abort();
    return 0;
}
