#include "sensors/SensorProbe.h"

#include <exception>

#include "sensors/SensorBehaviour.h"

namespace nuv {
namespace {

// Where probing for one sensor got: whether it is there, and whether it came up.
struct Step {
  bool found = false;
  bool initialised = false;
};

// Looks for `sensor`; once identified, its driver is stored under `key` and brought up.
Step probeFor(SensorKind sensor, NUVcomm& comm, I2CChannel& channel, std::uint8_t hubAddress,
              const std::string& key) {
  const SensorBehaviour& behaviour = sensorBehaviour(sensor);
  auto driver = behaviour.makeDriver(comm, channel.getChannel(), hubAddress);
  if (!behaviour.identify(*driver)) return {};
  return {true, behaviour.bringUp(channel.addI2CDevice(key, std::move(driver)))};
}

}  // namespace

BusProbe probeBus(NUVcomm& comm, I2CChannel& channel, std::uint8_t hubAddress,
                  const std::string& key) {
  BusProbe probe;
  try {
    for (const auto& sensor : kSensors) {
      probe.sensor = sensor.kind;
      const Step step = probeFor(sensor.kind, comm, channel, hubAddress, key);
      probe.initialised = step.initialised;
      if (step.found) break;
    }
  } catch (const std::exception& error) {
    probe.initialised = false;
    comm.diagnose("INIT on I2C bus " + std::to_string(channel.getChannel()) + " of hub " +
                  std::to_string(hubAddress) + " failed: " + error.what());
  }
  const auto& devices = channel.getDevices();
  if (const auto stored = devices.find(key); stored != devices.end()) {
    probe.storedSensor = sensorDriven(*stored->second);
  }
  return probe;
}

}  // namespace nuv
