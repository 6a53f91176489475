#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/i2c/ChipKind.h"

namespace nuv::sim {

// What a simulated hub starts with.
struct HubConfig {
  static constexpr std::string_view kDefaultVersion = "NUV Corvane Hub 1.0.0 (simulated)";
  // The version text travels in a field of this many bytes.
  static constexpr std::size_t kMaxVersionLength = 40;

  // A sensor chip plugged into one of the hub's I2C buses (0 to 3).
  struct Chip {
    std::uint8_t bus = 0;
    ChipKind kind = ChipKind::Lumo;
  };

  std::uint8_t address = 2;  // bus address, 1 to 254
  std::uint8_t parent = 1;   // the Discovery answer's parent field: 1 USB-attached, 0 chained
  std::string version = std::string(kDefaultVersion);
  std::vector<Chip> chips;       // besides the IMU that every hub carries on bus 0
  std::uint8_t inputLevels = 0;  // external level of each digital pin, bit n = pin n
  // Hub firmware's own guard, on as on a real hub.
  static constexpr std::chrono::milliseconds kDefaultKeepAliveTimeout{2500};

  // The hub's own guard: once it has heard a packet, a silence this long disables every
  // motor and servo and sets ModuleState::kKeepAliveTimedOut. Unset: the hub never does,
  // which is kinder than any real hub; a test that unsets it says why.
  std::optional<std::chrono::milliseconds> keepAliveTimeout = kDefaultKeepAliveTimeout;
};

}  // namespace nuv::sim
