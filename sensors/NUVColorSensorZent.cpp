/*
 * Drives the chip through the inherited I2C calls: a one-byte write moves the chip's register
 * index, and the read after it starts there. initSensor has to succeed first, because it checks
 * the identity and switches the measurements on. The getters then fetch raw bytes, leave block
 * splitting to the Zent helpers and log the result. The register index is state inside the chip,
 * so nothing else may address the chip between such a write and its read.
 */
#include "sensors/NUVColorSensorZent.h"

#include <fmt/printf.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <string>

#include "link/LinkError.h"

namespace nuv {
namespace {

std::shared_ptr<spdlog::logger> zentLogChannel() {
  const std::string name(NUVColorSensorZent::kLogChannelName);
  // spdlog refuses a second logger of the same name, so later instances have to pick up the
  // registered one.
  if (auto existing = spdlog::get(name)) return existing;
  try {
    return spdlog::stderr_color_mt(name);
  } catch (const spdlog::spdlog_ex&) {
    return spdlog::get(name);  // another thread registered it first
  }
}

template <class... Args>
void logDebug(spdlog::logger& logger, const char* format, const Args&... args) {
  // The level is checked first so that a silent channel costs no formatting. The arguments are
  // still evaluated by the caller.
  if (logger.should_log(spdlog::level::debug)) logger.debug(fmt::sprintf(format, args...));
}

}  // namespace

NUVColorSensorZent::NUVColorSensorZent(NUVcomm& commObj, std::uint8_t channel,
                                       std::uint8_t destinationModule)
    : I2CDevice(commObj, channel, destinationModule, _NUV_COLOR_SENSOR_ADDRESS),
      logger(zentLogChannel()) {
  setType("NUVColorSensorZent");
}

bool NUVColorSensorZent::initSensor() {
  std::uint8_t partId = 0;
  try {
    partId = readRegister(_PART_ID);
  } catch (const LinkError&) {
    logDebug(*logger, "Error reading device ID");
    return false;
  }
  logDebug(*logger, "Device ID: 0x%0X", partId);
  if (partId != _NUV_COLOR_SENSOR_ID) return false;

  try {
    writeRegister(_MAIN_CTRL, _RGB_MODE | _LS_EN | _PS_EN);
    printRegister(_MAIN_CTRL);
    writeRegister(_PS_PULSES, 32);
    printRegister(_PS_PULSES);
    // The two fields share one register and are combined by OR: 24 | 5 = 29.
    writeRegister(_PS_MEAS_RATE, _PS_RES_11_BIT | _PS_MEAS_RATE_100ms);
    printRegister(_PS_MEAS_RATE);
    writeRegister(_LS_GAIN, _LS_GAIN_9);
    printRegister(_LS_GAIN);
  } catch (const LinkError&) {
    return false;
  }
  return true;
}

ZentAllReading NUVColorSensorZent::getAll() {
  // Starting at 0x08, 14 bytes cover two of proximity and four channels of three, ending at 0x15.
  writeByte(_PS_DATA);
  const ZentAllReading reading = splitZentAllBlock(readMultipleBytes(14));
  logDebug(*logger, "R: %d, G: %d, B: %d, I: %d, Prox: %d", reading.red, reading.green,
           reading.blue, reading.infrared, reading.proximity);
  return reading;
}

ZentRGBCReading NUVColorSensorZent::getRGBC() {
  writeByte(_LS_DATA_IR);
  const ZentRGBCReading reading = splitZentColorBlock(readMultipleBytes(12));
  logDebug(*logger, "R: %d, G: %d, B: %d, C: %d", reading.red, reading.green, reading.blue,
           reading.clear);
  return reading;
}

std::uint16_t NUVColorSensorZent::getProxValue() {
  const std::uint16_t word = readWord(_PS_DATA);
  const std::uint16_t proximity = zentProximity(word);
  logDebug(*logger, "Prox: %d, Ovf: %d", proximity, zentProximityOverflow(word) ? 1 : 0);
  return proximity;
}

std::uint32_t NUVColorSensorZent::readChannel(std::uint8_t reg, const char* format) {
  writeByte(reg);
  // Three bytes give at most 0xFFFFFF, so the value stays positive when printed with %d.
  const auto value = static_cast<std::uint32_t>(readMultipleBytes(3));
  logDebug(*logger, format, value);
  return value;
}

std::uint32_t NUVColorSensorZent::getIrValue() { return readChannel(_LS_DATA_IR, "IR: %d"); }

std::uint32_t NUVColorSensorZent::getGreenValue() { return readChannel(_LS_DATA_GREEN, "G: %d"); }

std::uint32_t NUVColorSensorZent::getBlueValue() { return readChannel(_LS_DATA_BLUE, "B: %d"); }

std::uint32_t NUVColorSensorZent::getRedValue() { return readChannel(_LS_DATA_RED, "R: %d"); }

std::uint8_t NUVColorSensorZent::readRegister(std::uint8_t addr) {
  writeByte(addr);
  const std::uint8_t value = readByte();
  logDebug(*logger, "Reading 0x%02X 0x%02X", addr, value);
  return value;
}

std::uint16_t NUVColorSensorZent::readWord(std::uint8_t addr) {
  writeByte(addr);
  const auto value = static_cast<std::uint16_t>(readMultipleBytes(2));
  logDebug(*logger, "Reading 0x%02X 0x%04X", addr, value);
  return value;
}

void NUVColorSensorZent::printRegister(std::uint8_t addr) {
  // The read is an argument, so it goes over the bus and can throw LinkError even when debug
  // records are off.
  logDebug(*logger, "Register 0x%02X: 0x%02X", addr, readRegister(addr));
}

void NUVColorSensorZent::writeRegister(std::uint8_t reg, std::uint8_t value) {
  logDebug(*logger, "Writing 0x%02X 0x%02X", reg, value);
  // The low byte goes out first: register 0x02 with value 32 makes 0x2002, sent as 0x02, then
  // 0x20.
  writeMultipleBytes(2, reg + (UInt128{value} << 8));
}

}  // namespace nuv
