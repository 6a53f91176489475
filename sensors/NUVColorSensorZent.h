#pragma once

#include <spdlog/logger.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "device/NUVI2C.h"
#include "link/NUVcomm.h"
#include "sensors/SensorKind.h"
#include "sensors/ZentReadings.h"

namespace nuv {

// Driver of the third-generation colour/proximity sensor ("Color Sensor Zent"), a chip
// at 0x52 with four 24-bit light channels (infrared, green, blue, red) and an 11-bit
// proximity value.
//
// Every operation writes debug-level records to the log channel "NUVColorSensorZent".
// Nothing configures that channel, so at its default level none of them is shown; raise
// its level (or the global one) to see them. Reads throw LinkError when the hub gives no
// usable answer; initSensor answers false instead. Light channels and proximity are raw
// counts. Threads: as every I2CDevice, on its NUVcomm's thread only.
class NUVColorSensorZent : public I2CDevice {
 public:
  static constexpr std::string_view kLogChannelName = "NUVColorSensorZent";

  static constexpr std::uint8_t _NUV_COLOR_SENSOR_ADDRESS =
      sensorInfo(SensorKind::Zent).chipAddress;
  static constexpr std::uint8_t _NUV_COLOR_SENSOR_ID = 0xC2;

  // Registers.
  static constexpr std::uint8_t _MAIN_CTRL = 0x00;
  static constexpr std::uint8_t _PS_LED = 0x01;
  static constexpr std::uint8_t _PS_PULSES = 0x02;
  static constexpr std::uint8_t _PS_MEAS_RATE = 0x03;
  static constexpr std::uint8_t _LS_MEAS_RATE = 0x04;
  static constexpr std::uint8_t _LS_GAIN = 0x05;
  static constexpr std::uint8_t _PART_ID = 0x06;
  static constexpr std::uint8_t _MAIN_STATUS = 0x07;
  static constexpr std::uint8_t _PS_DATA = 0x08;
  static constexpr std::uint8_t _LS_DATA_IR = 0x0A;
  static constexpr std::uint8_t _LS_DATA_GREEN = 0x0D;
  static constexpr std::uint8_t _LS_DATA_BLUE = 0x10;
  static constexpr std::uint8_t _LS_DATA_RED = 0x13;
  static constexpr std::uint8_t _INT_CFG = 0x19;
  static constexpr std::uint8_t _INT_PST = 0x1A;
  static constexpr std::uint8_t _PS_THRES_UP = 0x1B;
  static constexpr std::uint8_t _PS_THRES_LOW = 0x1D;
  static constexpr std::uint8_t _PS_CAN = 0x1F;
  static constexpr std::uint8_t _LS_THRES_UP = 0x21;
  static constexpr std::uint8_t _LS_THRES_LOW = 0x24;
  static constexpr std::uint8_t _LS_THRES_VAR = 0x27;

  // Bits of _MAIN_CTRL.
  static constexpr std::uint8_t _PS_EN = 1;
  static constexpr std::uint8_t _LS_EN = 2;
  static constexpr std::uint8_t _RGB_MODE = 4;

  // Rate field of _PS_MEAS_RATE.
  static constexpr std::uint8_t _PS_MEAS_RATE_6_25ms = 1;
  static constexpr std::uint8_t _PS_MEAS_RATE_12_5ms = 2;
  static constexpr std::uint8_t _PS_MEAS_RATE_25ms = 3;
  static constexpr std::uint8_t _PS_MEAS_RATE_50ms = 4;
  static constexpr std::uint8_t _PS_MEAS_RATE_100ms = 5;
  static constexpr std::uint8_t _PS_MEAS_RATE_200ms = 6;
  static constexpr std::uint8_t _PS_MEAS_RATE_400ms = 7;

  // Resolution field of _PS_MEAS_RATE.
  static constexpr std::uint8_t _PS_RES_8_BIT = 0;
  static constexpr std::uint8_t _PS_RES_9_BIT = 8;
  static constexpr std::uint8_t _PS_RES_10_BIT = 16;
  static constexpr std::uint8_t _PS_RES_11_BIT = 24;

  // Values of _LS_GAIN.
  static constexpr std::uint8_t _LS_GAIN_1 = 0;
  static constexpr std::uint8_t _LS_GAIN_3 = 1;
  static constexpr std::uint8_t _LS_GAIN_6 = 2;
  static constexpr std::uint8_t _LS_GAIN_9 = 3;
  static constexpr std::uint8_t _LS_GAIN_18 = 4;

  // Sends nothing. `commObj` is shared and must outlive the driver.
  NUVColorSensorZent(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule);

  // Checks the identity, then enables proximity, light and colour sensing with 32 pulses,
  // 11-bit proximity every 100 ms and gain 9, reading each setting back into the log.
  // False on a failed read or a wrong identity; settings already written stay.
  bool initSensor();
  // All five values with one 14-byte read.
  ZentAllReading getAll();
  // The colour channels with one 12-byte read, and the clear value rgbi2c gives.
  ZentRGBCReading getRGBC();
  std::uint16_t getProxValue();
  std::uint32_t getIrValue();
  std::uint32_t getGreenValue();
  std::uint32_t getBlueValue();
  std::uint32_t getRedValue();

  std::uint8_t readRegister(std::uint8_t addr);
  // Two bytes from addr, the first one low.
  std::uint16_t readWord(std::uint8_t addr);
  // Reads the register into the log.
  void printRegister(std::uint8_t addr);
  // One write transaction of the register index and the value.
  void writeRegister(std::uint8_t reg, std::uint8_t value);

  // The log channel; shared by every instance.
  std::shared_ptr<spdlog::logger> logger;

 private:
  std::uint32_t readChannel(std::uint8_t reg, const char* format);
};

}  // namespace nuv
