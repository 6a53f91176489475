#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "device/ColorSensor.h"
#include "device/I2CDevice.h"
#include "device/IMU.h"
#include "link/NUVcomm.h"

namespace nuv {

// One I2C bus of one hub, with the devices registered on it by name. The channel owns
// its devices; adding under a name already taken destroys the earlier device.
// Threads: the channel and its devices send through the NUVcomm it was given, which serves one
// thread at a time, so it is called on that NUVcomm's thread only (the console's hub I/O thread,
// nuvctl's main thread, the thread holding a Python Bus).
class I2CChannel {
 public:
  using DeviceMap = std::map<std::string, std::unique_ptr<I2CDevice>>;

  // Sends nothing. `commObj` is shared and must outlive the channel.
  I2CChannel(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule);

  void setChannel(std::uint8_t channel);
  [[nodiscard]] std::uint8_t getChannel() const;
  // Devices already registered keep the hub address they were created with.
  void setDestination(std::uint8_t destinationModule);
  [[nodiscard]] std::uint8_t getDestination() const;

  // The add operations send nothing; callers initialise the drivers they add.
  I2CDevice& addDevice(std::uint8_t address, const std::string& name);
  template <std::derived_from<I2CDevice> Driver>
  Driver& addI2CDevice(const std::string& name, std::unique_ptr<Driver> device) {
    Driver& added = *device;
    devices_[name] = std::move(device);
    return added;
  }
  ColorSensor& addColorSensor(const std::string& name);
  IMU& addIMU(const std::string& name);
  [[nodiscard]] DeviceMap& getDevices();

  // Configures the bus speed, then asks the hub for it: the speed code it reports.
  // Throws LinkError when the query gets no usable answer.
  std::uint8_t setSpeed(std::uint8_t speedCode);

 private:
  NUVcomm* commObj_;
  std::uint8_t channel_;
  std::uint8_t destinationModule_;
  DeviceMap devices_;
};

}  // namespace nuv
