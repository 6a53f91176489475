#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nuv::rododo {

// The whole content of the firmware file at `path`. Throws FlashFailure(kUnreadableFile)
// when it cannot be read or is empty.
[[nodiscard]] std::vector<std::uint8_t> readFirmwareFile(const std::string& path);

}  // namespace nuv::rododo
