#pragma once

#include <cstdint>
#include <string>

#include "device/NUVI2C.h"
#include "link/NUVcomm.h"

namespace nuv {

// The sensor whose probing step "INIT" ended in.
enum class ProbedSensor {
  Distance,  // the distance sensor identified itself
  Zent,      // the third-generation colour sensor came up
  Kiro,      // neither: the second-generation colour sensor was tried last
};

struct BusProbe {
  ProbedSensor sensor = ProbedSensor::Kiro;
  bool initialised = false;
  // The type of the driver stored under the bus's key afterwards; empty when there is none.
  std::string storedType;
};

// Looks for a sensor on `channel` of the hub at `hubAddress`: the distance sensor, then
// the Zent colour sensor, then the Kiro colour sensor. Brings up the first one found and
// stores its driver under `key` (the Kiro driver is stored even when it does not come
// up). A failed identification of the distance sensor means there is none; any other
// failure ends the probe with the bus not initialised. Runs on the hub I/O thread and
// never throws.
BusProbe probeBus(NUVcomm& comm, I2CChannel& channel, std::uint8_t hubAddress,
                  const std::string& key);

}  // namespace nuv
