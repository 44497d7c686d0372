// The device identity sent with account requests: the MD5 of the hardware address as 32
// lower-case hex digits in a 64-byte field, kept in two copies of "reg.code" (4-byte
// little-endian CRC-32 of the field, then the field). Main thread only.
#pragma once

#include <string>

namespace vesk::account {

constexpr size_t kIdentityFieldSize = 64;

// The two identity files: on the storage root and in the writable folder.
std::string PrimaryIdentityFile();
std::string SecondaryIdentityFile();

// The identity field read from `path`, or false when the file is 10 bytes or shorter,
// its stored CRC is 0 or it does not match the rest.
bool ReadIdentityFile(const std::string& path, std::string* field);

// The identity from the first valid file; when neither is valid, a new field made from
// `hardwareAddress` (all zero bytes when it is empty) is written to both files (each
// only when it can be written). Answers the field's text up to its first zero byte.
std::string MachineCode(const std::string& primary, const std::string& secondary,
                        const std::string& hardwareAddress);

}  // namespace vesk::account

// The device identity, from the identity files or the host's hardware address.
std::string MyGetMachineCode();
