/*
 * Turns IMU angles and gravity into display text and picks a font size from a text's length.
 */
#include "console/panels/i2c/SensorReadouts.h"

#include <fmt/format.h>
#include <fmt/printf.h>

namespace nuv::console {
namespace {

constexpr std::size_t kLongestLargeFontText = 28;
constexpr int kSmallPointSize = 8;
constexpr int kLargePointSize = 10;

}  // namespace

int readoutPointSize(std::size_t textLength) {
  // The limit is inclusive: 28 characters still get size 10, 29 get size 8.
  return textLength > kLongestLargeFontText ? kSmallPointSize : kLargePointSize;
}

std::string eulerReadout(const EulerAngles& angles) {
  // The width of 2 never pads, as three decimals already take five characters. A pitch of 12.5
  // shows as -12.500.
  return fmt::sprintf("%2.3f, %2.3f, %2.3f", angles.heading, angles.roll, -angles.pitch);
}

std::string gravityReadout(const Vector3& gravity) {
  return fmt::sprintf("X: %2.3f, Y: %2.3f, Z: %2.3f", gravity.x, gravity.y, gravity.z);
}

}  // namespace nuv::console
