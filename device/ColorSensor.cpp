/*
 * Drives a colour and proximity sensor on a hub's I2C channel. Each access starts with a command
 * byte that selects the register: writes send it together with the value, reads send it first and
 * then fetch one or two bytes. initSensor() switches the chip on and should come before readings
 * are taken.
 */
#include "device/ColorSensor.h"

#include <chrono>
#include <iostream>

#include "link/LinkError.h"

namespace nuv {
namespace {

constexpr std::uint8_t kPowerAndAllFunctionsOn = 0x07;
constexpr std::uint8_t kLongestIntegrationTime = 0xFF;
constexpr std::uint8_t kProximityPulses = 0x08;
constexpr std::uint8_t kUnreadableIdentity = 0xFF;
constexpr std::chrono::milliseconds kColourSettling{50};

constexpr std::uint8_t commandByte(std::uint8_t reg) { return COMMAND_REGISTER_BIT | reg; }
constexpr std::uint8_t multiByteCommand(std::uint8_t reg) {
  return COMMAND_REGISTER_BIT | MULTI_BYTE_BIT | reg;
}

}  // namespace

ColorSensor::ColorSensor(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule)
    : I2CDevice(commObj, channel, destinationModule, COLOR_SENSOR_ADDRESS) {}

void ColorSensor::writeRegister(std::uint8_t reg, std::uint8_t value) {
  // The chip takes a register value only in the same transaction as its command byte.
  writeMultipleBytes(2, commandByte(reg) + UInt128{value} * 256);
}

bool ColorSensor::initSensor() {
  writeRegister(ENABLE_REGISTER, kPowerAndAllFunctionsOn);
  writeRegister(ATIME_REGISTER, kLongestIntegrationTime);
  writeRegister(PPULSE_REGISTER, kProximityPulses);
  // If the identity cannot be read, this value stays and is what gets compared below. The three
  // writes stand outside the try, so a failure thrown there reaches the caller.
  std::uint8_t identity = kUnreadableIdentity;
  try {
    identity = getDeviceID();
  } catch (const LinkError&) {
  }
  return identity == COLOR_SENSOR_ID;
}

std::uint8_t ColorSensor::getDeviceID() {
  writeByte(multiByteCommand(ID_REGISTER));
  return readByte();
}

std::uint8_t ColorSensor::getEnable() {
  writeByte(commandByte(ENABLE_REGISTER));
  return readByte();
}

// Each 16-bit reading is fetched in one two-byte read.
std::uint16_t ColorSensor::getRegisterValue(std::uint8_t reg) {
  writeByte(multiByteCommand(reg));
  return static_cast<std::uint16_t>(readMultipleBytes(2));
}

std::uint16_t ColorSensor::getClearValue() { return getRegisterValue(CDATA_REGISTER); }
std::uint16_t ColorSensor::getRedValue() { return getRegisterValue(RDATA_REGISTER); }
std::uint16_t ColorSensor::getGreenValue() { return getRegisterValue(GDATA_REGISTER); }
std::uint16_t ColorSensor::getBlueValue() { return getRegisterValue(BDATA_REGISTER); }
std::uint16_t ColorSensor::getProxValue() { return getRegisterValue(PDATA_REGISTER); }

// A colour must be strictly greater than both others: red 200, green 120, blue 90 gives kRed,
// while red 200, blue 200, green 50 is a tie and gives kNoDominantColor. The clear value plays no
// part.
int ColorSensor::getDominantColor() {
  comm().pauseOrThrow(kColourSettling, "the colour reading of " + describe());
  const auto red = getRedValue();
  const auto green = getGreenValue();
  const auto blue = getBlueValue();
  if (red > blue && red > green) {
    std::cout << "RED" << std::endl;
    return kRed;
  }
  if (blue > red && blue > green) {
    std::cout << "BLUE" << std::endl;
    return kBlue;
  }
  if (green > red && green > blue) {
    std::cout << "GREEN" << std::endl;
    return kGreen;
  }
  return kNoDominantColor;
}

}  // namespace nuv
