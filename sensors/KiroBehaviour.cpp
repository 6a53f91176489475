// The second-generation colour sensor's row: ColorSensor, five counts read one by one.
// It is the table's fallback: whatever answers on a bus counts as a Kiro.

#include "device/ColorSensor.h"
#include "sensors/SensorBehaviour.h"

namespace nuv {
namespace {

constexpr const char* kCount = "count";

static_assert(sensorInfo(SensorKind::Kiro).chipAddress == COLOR_SENSOR_ADDRESS);

bool bringUp(I2CDevice& driver) { return static_cast<ColorSensor&>(driver).initSensor(); }

std::vector<SensorReading> read(I2CDevice& driver) {
  auto& kiro = static_cast<ColorSensor&>(driver);
  // Five reads, in this order, each its own exchange.
  const double red = kiro.getRedValue();
  const double green = kiro.getGreenValue();
  const double blue = kiro.getBlueValue();
  const double clear = kiro.getClearValue();
  const double proximity = kiro.getProxValue();
  return {{"red", red, kCount},
          {"green", green, kCount},
          {"blue", blue, kCount},
          {"clear", clear, kCount},
          {"proximity", proximity, kCount}};
}

std::string readout(const std::vector<SensorReading>& readings) {
  return wholeValues(readings, {"red", "green", "blue", "clear", "proximity"});
}

}  // namespace

const SensorBehaviour kKiroBehaviour{makeDriverOf<ColorSensor>, alwaysThere, bringUp,
                                     isDriverOf<ColorSensor>,   read,        readout,
                                     /*readoutFitsFont=*/true};

}  // namespace nuv
