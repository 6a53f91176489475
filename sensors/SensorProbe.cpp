#include "sensors/SensorProbe.h"

#include <exception>
#include <memory>

#include "sensors/NUVColorSensorZent.h"
#include "sensors/NUVLumoSensor.h"

namespace nuv {
namespace {

static_assert(sensorInfo(SensorKind::Kiro).chipAddress == COLOR_SENSOR_ADDRESS);

// Where one probing step got: whether its sensor is there, and whether it came up.
struct Step {
  bool found = false;
  bool initialised = false;
};

bool isDistanceSensor(NUVLumoSensor& sensor) {
  try {
    return sensor.IsLumoDistanceSensor();
  } catch (const std::exception&) {
    return false;
  }
}

Step probeFor(SensorKind kind, NUVcomm& comm, I2CChannel& channel, std::uint8_t hubAddress,
              const std::string& key) {
  const std::uint8_t bus = channel.getChannel();
  switch (kind) {
    case SensorKind::Lumo: {
      auto distance = std::make_unique<NUVLumoSensor>(comm, bus, hubAddress);
      if (!isDistanceSensor(*distance)) return {};
      return {true, channel.addI2CDevice(key, std::move(distance)).initialize()};
    }
    case SensorKind::Zent: {
      auto zent = std::make_unique<NUVColorSensorZent>(comm, bus, hubAddress);
      if (!zent->initSensor()) return {};
      channel.addI2CDevice(key, std::move(zent));
      return {true, true};
    }
    case SensorKind::Kiro:
      return {true, channel.addColorSensor(key).initSensor()};
  }
  return {};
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
    probe.storedType = stored->second->getType();
  }
  return probe;
}

}  // namespace nuv
