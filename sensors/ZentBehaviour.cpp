// The third-generation colour sensor's row: NUVColorSensorZent, all counts in one read,
// shown as red, green, blue, clear and proximity.

#include "sensors/NUVColorSensorZent.h"
#include "sensors/SensorBehaviour.h"

namespace nuv {
namespace {

constexpr const char* kCount = "count";

// The part ID check and the configuration are one step of the driver: a Zent that
// answers is up.
bool identify(I2CDevice& driver) { return static_cast<NUVColorSensorZent&>(driver).initSensor(); }

bool bringUp(I2CDevice&) { return true; }

std::vector<SensorReading> read(I2CDevice& driver) {
  const auto all = static_cast<NUVColorSensorZent&>(driver).getAll();
  const auto clear = rgbi2c(all.red, all.green, all.blue, all.infrared);
  return {{"red", static_cast<double>(all.red), kCount},
          {"green", static_cast<double>(all.green), kCount},
          {"blue", static_cast<double>(all.blue), kCount},
          {"clear", static_cast<double>(clear), kCount},
          {"infrared", static_cast<double>(all.infrared), kCount},
          {"proximity", static_cast<double>(all.proximity), kCount}};
}

std::string readout(const std::vector<SensorReading>& readings) {
  return wholeValues(readings, {"red", "green", "blue", "clear", "proximity"});
}

}  // namespace

const SensorBehaviour kZentBehaviour{makeDriverOf<NUVColorSensorZent>, identify, bringUp,
                                     isDriverOf<NUVColorSensorZent>,   read,     readout,
                                     /*readoutFitsFont=*/false};

}  // namespace nuv
