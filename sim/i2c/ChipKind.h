#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "sensors/SensorKind.h"

namespace nuv::sim {

class I2CChip;

// The chips the simulator can put on an I2C bus: the sensors of sensors/SensorKinds.def,
// and the hub's own inertial unit at 0x28, on bus 0 of every hub.
enum class ChipKind {
#define NUV_SENSOR(kind, ...) kind,
#include "sensors/SensorKinds.def"
#undef NUV_SENSOR
  Imu,
};

// The chip's fixed 7-bit bus address.
std::uint8_t chipAddress(ChipKind kind);
// The models of the sensor chips, one per row of sensors/SensorKinds.def, each defined
// beside its chip.
#define NUV_SENSOR(kind, name, address, what, deviceLabel, foundText, valueLabel, behaviour, \
                   makeChip)                                                                 \
  std::unique_ptr<I2CChip> makeChip();
#include "sensors/SensorKinds.def"
#undef NUV_SENSOR

// The kind of that name: a sensor's name, or "imu".
std::optional<ChipKind> chipKindFromName(std::string_view name);
// A new chip of that kind in its power-on state.
std::unique_ptr<I2CChip> makeChip(ChipKind kind);

}  // namespace nuv::sim
