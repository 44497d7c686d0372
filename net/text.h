// Text helpers of the network library: formatting into strings, UTF-8 and wide
// conversions, character counting. Wide characters are 4-byte UTF-32 code units.
#pragma once

#include <string>

namespace NetE {

// UTF-8 text of a wide text; code units above 0x10FFFF are dropped.
std::string wtoutf8(const std::wstring& wide);

}  // namespace NetE
