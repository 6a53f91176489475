#pragma once

#include <string>
#include <vector>

#include "device/I2CDevice.h"
#include "sensors/SensorKind.h"

namespace nuv {

// One value a sensor gives, with its unit ("mm", "count").
struct SensorReading {
  std::string quantity;
  double value = 0;
  std::string unit;
};

// Every value of the sensor of `kind` that `driver` (its driver) reads, in one round of
// reads. Throws LinkError when a read fails. Runs on the thread of the driver's NUVcomm.
std::vector<SensorReading> readSensor(I2CDevice& driver, SensorKind kind);

// The console's readout of one round of readings of the sensor of `kind`, e.g. "123mm".
std::string sensorReadout(SensorKind kind, const std::vector<SensorReading>& readings);

}  // namespace nuv
