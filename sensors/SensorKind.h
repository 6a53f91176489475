#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuv {

// The sensors of sensors/SensorKinds.def. Header-only, so the simulator can list the
// same chips without linking the drivers.
enum class SensorKind {
#define NUV_SENSOR(kind, ...) kind,
#include "sensors/SensorKinds.def"
#undef NUV_SENSOR
};

struct SensorInfo {
  SensorKind kind;
  std::string_view name;
  std::uint8_t chipAddress;
  std::string_view what;
  std::string_view deviceLabel;
  std::string_view foundText;
  std::string_view valueLabel;
};

// Every sensor, in probe order.
inline constexpr std::array kSensors{
#define NUV_SENSOR(kind, name, address, what, deviceLabel, foundText, valueLabel, ...) \
  SensorInfo{SensorKind::kind, name, address, what, deviceLabel, foundText, valueLabel},
#include "sensors/SensorKinds.def"
#undef NUV_SENSOR
};

constexpr const SensorInfo& sensorInfo(SensorKind kind) {
  return kSensors[static_cast<std::size_t>(kind)];
}

// "lumo, zent, kiro": every sensor's name, in probe order, joined by `separator`.
inline std::string sensorNames(std::string_view separator = ", ") {
  std::string names;
  for (const auto& sensor : kSensors) {
    if (!names.empty()) names += separator;
    names += sensor.name;
  }
  return names;
}

constexpr std::optional<SensorKind> sensorKindNamed(std::string_view name) {
  for (const auto& sensor : kSensors) {
    if (sensor.name == name) return sensor.kind;
  }
  return std::nullopt;
}

}  // namespace nuv
