#include "sensors/SensorReadings.h"

#include "device/NUVI2C.h"
#include "sensors/NUVColorSensorZent.h"
#include "sensors/NUVLumoSensor.h"

namespace nuv {
namespace {

constexpr const char* kCount = "count";

}  // namespace

std::vector<SensorReading> readSensor(I2CDevice& driver, SensorKind kind) {
  switch (kind) {
    case SensorKind::Lumo: {
      const auto distance = dynamic_cast<NUVLumoSensor&>(driver).readRangeContinuousMillimeters();
      return {{"distance", static_cast<double>(distance), "mm"}};
    }
    case SensorKind::Zent: {
      const auto all = dynamic_cast<NUVColorSensorZent&>(driver).getAll();
      return {{"red", static_cast<double>(all.red), kCount},
              {"green", static_cast<double>(all.green), kCount},
              {"blue", static_cast<double>(all.blue), kCount},
              {"clear", static_cast<double>(rgbi2c(all.red, all.green, all.blue, all.infrared)),
               kCount},
              {"infrared", static_cast<double>(all.infrared), kCount},
              {"proximity", static_cast<double>(all.proximity), kCount}};
    }
    case SensorKind::Kiro: {
      auto& kiro = dynamic_cast<ColorSensor&>(driver);
      return {{"red", static_cast<double>(kiro.getRedValue()), kCount},
              {"green", static_cast<double>(kiro.getGreenValue()), kCount},
              {"blue", static_cast<double>(kiro.getBlueValue()), kCount},
              {"clear", static_cast<double>(kiro.getClearValue()), kCount},
              {"proximity", static_cast<double>(kiro.getProxValue()), kCount}};
    }
  }
  return {};
}

}  // namespace nuv
