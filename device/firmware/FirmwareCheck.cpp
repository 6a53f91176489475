#include "device/firmware/FirmwareCheck.h"

#include <filesystem>
#include <system_error>

namespace nuv {

std::string fileExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot == std::string::npos || base.find_first_not_of('.') >= dot) return {};
  return base.substr(dot);
}

FirmwareCheck isValidFirmware(const std::string& filename) {
  if (fileExtension(filename) != ".bin") {
    return {false, "Invalid file name, firmware file extension is '.bin'"};
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(filename, error);
  if (error) return {false, "Cannot read the size of the file: " + error.message()};
  if (size < kMinFirmwareBytes || size > kMaxFirmwareBytes) {
    return {false, "Invalid binary size, valid firmware is < 1MB"};
  }
  return {true, {}};
}

}  // namespace nuv
