#include "sensors/SensorProbe.h"

#include <exception>
#include <iostream>
#include <memory>

#include "sensors/NUVColorSensorZent.h"
#include "sensors/NUVLumoSensor.h"

namespace nuv {
namespace {

bool isDistanceSensor(NUVLumoSensor& sensor) {
  try {
    return sensor.IsLumoDistanceSensor();
  } catch (const std::exception&) {
    return false;
  }
}

// The probing steps; `probe` records how far they got.
void runProbe(BusProbe& probe, NUVcomm& comm, I2CChannel& channel, std::uint8_t hubAddress,
              const std::string& key) {
  const std::uint8_t bus = channel.getChannel();
  auto distance = std::make_unique<NUVLumoSensor>(comm, bus, hubAddress);
  if (isDistanceSensor(*distance)) {
    probe.sensor = ProbedSensor::Distance;
    probe.initialised = channel.addI2CDevice(key, std::move(distance)).initialize();
    return;
  }
  auto zent = std::make_unique<NUVColorSensorZent>(comm, bus, hubAddress);
  if (zent->initSensor()) {
    probe.sensor = ProbedSensor::Zent;
    channel.addI2CDevice(key, std::move(zent));
    probe.initialised = true;
    return;
  }
  probe.sensor = ProbedSensor::Kiro;
  probe.initialised = channel.addColorSensor(key).initSensor();
}

}  // namespace

BusProbe probeBus(NUVcomm& comm, I2CChannel& channel, std::uint8_t hubAddress,
                  const std::string& key) {
  BusProbe probe;
  try {
    runProbe(probe, comm, channel, hubAddress, key);
  } catch (const std::exception& error) {
    probe.initialised = false;
    std::cout << "INIT on I2C bus " << int{channel.getChannel()} << " of hub " << int{hubAddress}
              << " failed: " << error.what() << std::endl;
  }
  const auto& devices = channel.getDevices();
  if (const auto stored = devices.find(key); stored != devices.end()) {
    probe.storedType = stored->second->getType();
  }
  return probe;
}

}  // namespace nuv
