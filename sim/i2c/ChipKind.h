#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace nuv::sim {

class I2CChip;

// The sensor chips the simulator can put on an I2C bus.
enum class ChipKind {
  Lumo,  // time-of-flight distance chip at 0x29
  Zent,  // third-generation colour/proximity chip at 0x52
  Kiro,  // second-generation colour/proximity chip at 0x39
  Imu,   // the hub's own inertial unit at 0x28, on bus 0 of every hub
};

// The chip's fixed 7-bit bus address.
std::uint8_t chipAddress(ChipKind kind);
// The kind called "lumo", "zent", "kiro" or "imu".
std::optional<ChipKind> chipKindFromName(std::string_view name);
// A new chip of that kind in its power-on state.
std::unique_ptr<I2CChip> makeChip(ChipKind kind);

}  // namespace nuv::sim
