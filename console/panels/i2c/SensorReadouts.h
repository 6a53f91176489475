#pragma once

#include <cstddef>
#include <string>

#include "device/IMU.h"

namespace nuv::console {

// The point size a readout whose font fits its length is shown at: long texts get the
// smaller font.
int readoutPointSize(std::size_t textLength);
// Heading, roll and pitch; pitch is shown with its sign turned.
std::string eulerReadout(const EulerAngles& angles);
std::string gravityReadout(const Vector3& gravity);

}  // namespace nuv::console
