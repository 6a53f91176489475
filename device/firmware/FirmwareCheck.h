#pragma once

#include <cstdint>
#include <string>

namespace nuv {

// Whether a file may be flashed, and why not.
struct FirmwareCheck {
  bool valid = false;
  std::string reason;  // empty when valid
};

inline constexpr std::uintmax_t kMinFirmwareBytes = 1000;
inline constexpr std::uintmax_t kMaxFirmwareBytes = 1048576;

// The extension of the path's base name from its last "."; empty without a dot, and
// when only dots come before the last one (".bin" has no extension).
std::string fileExtension(const std::string& path);

// A firmware file ends in ".bin" (case-sensitive) and holds 1000 to 1048576 bytes; the
// extension is checked first. A file whose size cannot be read is invalid too.
FirmwareCheck isValidFirmware(const std::string& filename);

}  // namespace nuv
