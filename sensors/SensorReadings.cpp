/*
 * Forwards to the kind's behaviour row; `kind` must match the driver, because a row may downcast
 * it unchecked.
 */
#include "sensors/SensorReadings.h"

#include "sensors/SensorBehaviour.h"

namespace nuv {

std::vector<SensorReading> readSensor(I2CDevice& driver, SensorKind kind) {
  return sensorBehaviour(kind).read(driver);
}

std::string sensorReadout(SensorKind kind, const std::vector<SensorReading>& readings) {
  return sensorBehaviour(kind).readout(readings);
}

}  // namespace nuv
