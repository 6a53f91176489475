/*
 * Builds devices with the hub address and bus number held here and gives them to the name map,
 * which owns them. The add methods go through addI2CDevice, whose returned reference is valid only
 * while the map keeps that entry. Later channel or destination changes reach new devices and
 * setSpeed only.
 */
#include "device/I2CChannel.h"

#include "device/I2CCommands.h"

namespace nuv {

I2CChannel::I2CChannel(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule)
    : commObj_(&commObj), channel_(channel), destinationModule_(destinationModule) {}

void I2CChannel::setChannel(std::uint8_t channel) { channel_ = channel; }
std::uint8_t I2CChannel::getChannel() const { return channel_; }
void I2CChannel::setDestination(std::uint8_t destinationModule) {
  destinationModule_ = destinationModule;
}
std::uint8_t I2CChannel::getDestination() const { return destinationModule_; }

I2CDevice& I2CChannel::addDevice(std::uint8_t address, const std::string& name) {
  return addI2CDevice(
      name, std::make_unique<I2CDevice>(*commObj_, channel_, destinationModule_, address));
}

ColorSensor& I2CChannel::addColorSensor(const std::string& name) {
  return addI2CDevice(name, std::make_unique<ColorSensor>(*commObj_, channel_, destinationModule_));
}

IMU& I2CChannel::addIMU(const std::string& name) {
  return addI2CDevice(name, std::make_unique<IMU>(*commObj_, channel_, destinationModule_));
}

I2CChannel::DeviceMap& I2CChannel::getDevices() { return devices_; }

std::uint8_t I2CChannel::setSpeed(std::uint8_t speedCode) {
  // The outcome of this exchange is ignored, so the query below is what shows the speed in force.
  i2cConfigureChannel(*commObj_, destinationModule_, channel_, speedCode);
  return i2cConfigureQuery(*commObj_, destinationModule_, channel_);
}

}  // namespace nuv
