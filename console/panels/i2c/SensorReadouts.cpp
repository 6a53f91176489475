#include "console/panels/i2c/SensorReadouts.h"

#include <fmt/format.h>
#include <fmt/printf.h>

namespace nuv::console {
namespace {

constexpr std::size_t kLongestLargeFontText = 28;
constexpr int kSmallPointSize = 8;
constexpr int kLargePointSize = 10;

}  // namespace

std::string distanceReadout(std::uint16_t millimetres) {
  return std::to_string(millimetres) + "mm";
}

std::string zentReadout(const ZentAllReading& reading) {
  const auto clear = rgbi2c(reading.red, reading.green, reading.blue, reading.infrared);
  return fmt::format("{}, {}, {}, {}, {}", reading.red, reading.green, reading.blue, clear,
                     reading.proximity);
}

std::string kiroReadout(const KiroReading& reading) {
  return fmt::format("{}, {}, {}, {}, {}", reading.red, reading.green, reading.blue, reading.clear,
                     reading.proximity);
}

int kiroReadoutPointSize(std::size_t textLength) {
  return textLength > kLongestLargeFontText ? kSmallPointSize : kLargePointSize;
}

std::string eulerReadout(const EulerAngles& angles) {
  return fmt::sprintf("%2.3f, %2.3f, %2.3f", angles.heading, angles.roll, -angles.pitch);
}

std::string gravityReadout(const Vector3& gravity) {
  return fmt::sprintf("X: %2.3f, Y: %2.3f, Z: %2.3f", gravity.x, gravity.y, gravity.z);
}

}  // namespace nuv::console
