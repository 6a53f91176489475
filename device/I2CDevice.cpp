#include "device/I2CDevice.h"

#include <algorithm>
#include <utility>

#include "device/I2CCommands.h"

namespace nuv {

I2CDevice::I2CDevice(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule,
                     std::uint8_t address)
    : commObj_(commObj),
      channel_(channel),
      destinationModule_(destinationModule),
      address_(address) {}

void I2CDevice::setType(std::string type) { type_ = std::move(type); }
const std::string& I2CDevice::getType() const { return type_; }
void I2CDevice::setChannel(std::uint8_t channel) { channel_ = channel; }
std::uint8_t I2CDevice::getChannel() const { return channel_; }
void I2CDevice::setDestination(std::uint8_t destinationModule) {
  destinationModule_ = destinationModule;
}
std::uint8_t I2CDevice::getDestination() const { return destinationModule_; }
void I2CDevice::setAddress(std::uint8_t address) { address_ = address; }
std::uint8_t I2CDevice::getAddress() const { return address_; }

void I2CDevice::writeByte(std::uint8_t byteToWrite) {
  i2cWriteSingleByte(commObj_, destinationModule_, channel_, address_, byteToWrite);
}

void I2CDevice::writeMultipleBytes(std::uint8_t numBytes, UInt128 bytesToWrite) {
  i2cWriteMultipleBytes(commObj_, destinationModule_, channel_, address_, numBytes, bytesToWrite);
}

std::uint8_t I2CDevice::readByte() {
  i2cReadSingleByte(commObj_, destinationModule_, channel_, address_);
  return static_cast<std::uint8_t>(readResult(1));
}

UInt128 I2CDevice::readMultipleBytes(std::uint8_t numBytes) {
  i2cReadMultipleBytes(commObj_, destinationModule_, channel_, address_, numBytes);
  return readResult(numBytes);
}

UInt128 I2CDevice::readResult(std::uint8_t numBytes) {
  const auto status = i2cReadStatusQuery(commObj_, destinationModule_, channel_);
  const std::size_t kept = std::min<std::size_t>(numBytes, sizeof(UInt128));
  UInt128 value = 0;
  for (std::size_t k = 0; k < kept; ++k) {
    value |= static_cast<UInt128>(status.payloadBytes.byteAt(k)) << (8 * k);
  }
  return value;
}

void I2CDevice::setBlockReadConfig(std::uint8_t startRegister, std::uint8_t numberOfBytes,
                                   std::uint8_t readInterval_ms) {
  i2cBlockReadConfig(commObj_, destinationModule_, channel_, address_, startRegister, numberOfBytes,
                     readInterval_ms);
}

ExchangeResult I2CDevice::getBlockReadConfig() {
  return i2cBlockReadQuery(commObj_, destinationModule_);
}

}  // namespace nuv
