#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/NUVI2C.h"
#include "link/NUVcomm.h"
#include "sensors/SensorKind.h"

namespace nuv {

struct BusProbe {
  // The sensor the probe ended in: the first one found, or the last one tried.
  SensorKind sensor = kSensors.back().kind;
  bool initialised = false;
  // The sensor whose driver is stored under the bus's key afterwards, if any.
  std::optional<SensorKind> storedSensor;
};

// Looks for the sensors of sensors/SensorKinds.def on `channel` of the hub at
// `hubAddress`, in table order, stores the driver of the first one identified under
// `key` and brings it up. The last sensor of the table is always taken as found (its
// driver is stored even when it does not come up). A failure the identification of a
// sensor does not take as "not there" ends the probe with the bus not initialised.
// Never throws. Runs on the thread that uses `comm`.
BusProbe probeBus(NUVcomm& comm, I2CChannel& channel, std::uint8_t hubAddress,
                  const std::string& key);

}  // namespace nuv
