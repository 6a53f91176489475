// The dummy sensor's behaviour, named by its row in DummyRow.def.

#include "sensors/SensorBehaviour.h"
#include "tests/sensors/table/DummySensor.h"

namespace nuv {
namespace {

using test::DummySensor;

// The casts in these functions are unchecked, so the driver passed in must really be a
// DummySensor.
bool identify(I2CDevice& driver) { return static_cast<DummySensor&>(driver).identify(); }

bool bringUp(I2CDevice& driver) { return static_cast<DummySensor&>(driver).start(); }

std::vector<SensorReading> read(I2CDevice& driver) {
  // The quantity name is the key by which readout finds the value, so both must change together.
  return {{"level", static_cast<double>(static_cast<DummySensor&>(driver).level()), "count"}};
}

std::string readout(const std::vector<SensorReading>& readings) {
  return "level " + std::to_string(wholeValue(readings, "level"));
}

}  // namespace

// The members are filled by position, so their order must follow the struct's declaration.
const SensorBehaviour kDummyBehaviour{makeDriverOf<DummySensor>, identify, bringUp,
                                      isDriverOf<DummySensor>,   read,     readout,
                                      /*readoutFitsFont=*/false};

}  // namespace nuv
