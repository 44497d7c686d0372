/*
 * Gives the device a text identity that stays the same between runs. MyGetMachineCode collects the
 * two paths and the hardware address; MachineCode answers from the first file that
 * ReadIdentityFile accepts and otherwise makes a field and writes both copies. Once a valid copy
 * exists the hardware address no longer matters, and a damaged other copy is not rewritten.
 * WriteIdentityFile and ReadIdentityFile must agree on the byte layout.
 */
#include "account/machine_code.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "data/device_paths.h"
#include "host/host.h"
#include "net/crc32.h"
#include "net/md5.h"

namespace vesk::account {
namespace {

constexpr size_t kCrcSize = 4;
constexpr size_t kShortestFile = 10;  // files of this size or less are never valid

std::string FieldText(const std::string& field) {
    // Without a zero byte find gives npos, the largest size_t, and min then picks the whole field.
    return field.substr(0, std::min(field.find('\0'), field.size()));
}

void WriteIdentityFile(const std::string& path, const std::string& field) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;  // skipped: the other copy may still be written
    const uint32_t crc = CRC32_C(field.data(), field.size());
    // Low byte first, as ReadIdentityFile puts it together: 0x12345678 is stored as 78 56 34 12
    // (hex).
    const uint8_t head[kCrcSize] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                                    static_cast<uint8_t>(crc >> 16),
                                    static_cast<uint8_t>(crc >> 24)};
    std::fwrite(head, 1, sizeof head, file);
    std::fwrite(field.data(), 1, field.size(), file);
    std::fclose(file);
}

}  // namespace

std::string PrimaryIdentityFile() {
    return vesk::DevicePath("/mnt/sdcard/Android/reg.code");
}

std::string SecondaryIdentityFile() {
    return vesk::WritableFolder() + "reg.code";
}

bool ReadIdentityFile(const std::string& path, std::string* field) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string bytes;
    char buffer[256];
    size_t n;
    // The file is small; a longer one is read only up to a sane bound.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() < 4096) {
        bytes.append(buffer, n);
    }
    std::fclose(file);
    // Also guarantees the four CRC bytes read below. A file written here has 4 + 64 = 68 bytes.
    if (bytes.size() <= kShortestFile) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t stored = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    const std::string rest = bytes.substr(kCrcSize);
    if (stored == 0 || stored != CRC32_C(rest.data(), rest.size())) return false;
    *field = rest;
    return true;
}

std::string MachineCode(const std::string& primary, const std::string& secondary,
                        const std::string& hardwareAddress) {
    std::string field;
    if (!primary.empty() && ReadIdentityFile(primary, &field)) return FieldText(field);
    if (!secondary.empty() && ReadIdentityFile(secondary, &field)) return FieldText(field);

    field.assign(kIdentityFieldSize, '\0');
    if (!hardwareAddress.empty()) {
        // Room for 32 digits and a terminator; only the digits are copied, and the zero bytes left
        // in the field end the text for FieldText.
        char digest[33];
        MDString(hardwareAddress.data(), hardwareAddress.size(), digest);
        std::memcpy(&field[0], digest, 32);
    }
    if (!primary.empty()) WriteIdentityFile(primary, field);
    if (!secondary.empty()) WriteIdentityFile(secondary, field);
    return FieldText(field);
}

}  // namespace vesk::account

std::string MyGetMachineCode() {
    using namespace vesk::account;
    const std::string primary = PrimaryIdentityFile();
    // The result of mkdir is not needed: the folder may exist already, and if it cannot be made,
    // WriteIdentityFile fails to open its file and skips that copy.
    if (!primary.empty()) {
        ::mkdir(vesk::DevicePath("/mnt/sdcard/Android").c_str(), 0755);
    }
    return MachineCode(primary, SecondaryIdentityFile(), GetLocalMacAddress());
}
