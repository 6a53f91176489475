#pragma once

#include <cstdint>
#include <string>

#include "device/NUVI2C.h"
#include "link/NUVcomm.h"
#include "sensors/SensorKind.h"

namespace nuv {

struct BusProbe {
  // The sensor the probe ended in: the first one found, or the last one tried.
  SensorKind sensor = kSensors.back().kind;
  bool initialised = false;
  // The type of the driver stored under the bus's key afterwards; empty when there is none.
  std::string storedType;
};

// Looks for the sensors of sensors/SensorKinds.def on `channel` of the hub at
// `hubAddress`, in table order, brings up the first one found and stores its driver
// under `key`. The last sensor of the table is always taken as found (its driver is
// stored even when it does not come up). A failed identification means that sensor is
// not there; any other failure ends the probe with the bus not initialised. Never throws.
BusProbe probeBus(NUVcomm& comm, I2CChannel& channel, std::uint8_t hubAddress,
                  const std::string& key);

}  // namespace nuv
