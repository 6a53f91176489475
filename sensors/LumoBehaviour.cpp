// The distance sensor's row: NUVLumoSensor, one range per round, shown as "123mm".

#include <exception>

#include "sensors/NUVLumoSensor.h"
#include "sensors/SensorBehaviour.h"

namespace nuv {
namespace {

// Any failure of the identification means there is no distance sensor.
bool identify(I2CDevice& driver) {
  try {
    return static_cast<NUVLumoSensor&>(driver).IsLumoDistanceSensor();
  } catch (const std::exception&) {
    return false;
  }
}

bool bringUp(I2CDevice& driver) { return static_cast<NUVLumoSensor&>(driver).initialize(); }

std::vector<SensorReading> read(I2CDevice& driver) {
  const auto distance = static_cast<NUVLumoSensor&>(driver).readRangeContinuousMillimeters();
  return {{"distance", static_cast<double>(distance), "mm"}};
}

std::string readout(const std::vector<SensorReading>& readings) {
  return std::to_string(wholeValue(readings, "distance")) + "mm";
}

}  // namespace

const SensorBehaviour kLumoBehaviour{makeDriverOf<NUVLumoSensor>, identify, bringUp,
                                     isDriverOf<NUVLumoSensor>,   read,     readout,
                                     /*readoutFitsFont=*/false};

}  // namespace nuv
