// The program version, one build setting (the VESK_VERSION cache entry of the build):
// the client compares it with the manifests, the world announces it, the packer writes it.
#pragma once

#ifndef VESK_VERSION
#error "VESK_VERSION comes from the build (the vesk_config library hands it on)"
#endif

namespace vesk {
inline constexpr const char kProgramVersion[] = VESK_VERSION;
}  // namespace vesk
