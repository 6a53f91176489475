#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "device/IMU.h"
#include "sensors/ZentReadings.h"

namespace nuv::console {

// The five counts of the second-generation colour sensor, read one by one.
struct KiroReading {
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
  std::uint16_t clear = 0;
  std::uint16_t proximity = 0;
};

// "123mm".
std::string distanceReadout(std::uint16_t millimetres);
// Red, green, blue, clear and proximity, clear estimated from the colour channels.
std::string zentReadout(const ZentAllReading& reading);
// Red, green, blue, clear and proximity.
std::string kiroReadout(const KiroReading& reading);
// The point size the colour readout is shown at: long texts get the smaller font.
int kiroReadoutPointSize(std::size_t textLength);
// Heading, roll and pitch; pitch is shown with its sign turned.
std::string eulerReadout(const EulerAngles& angles);
std::string gravityReadout(const Vector3& gravity);

}  // namespace nuv::console
