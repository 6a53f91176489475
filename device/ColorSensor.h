#pragma once

#include <cstdint>

#include "device/I2CDevice.h"
#include "link/NUVcomm.h"

namespace nuv {

// The second-generation colour and proximity chip. Every access starts with a command
// byte: COMMAND_REGISTER_BIT, the register in bits 0-4 and, for the identity and data
// reads, MULTI_BYTE_BIT.
inline constexpr std::uint8_t COMMAND_REGISTER_BIT = 0x80;
inline constexpr std::uint8_t MULTI_BYTE_BIT = 0x20;
inline constexpr std::uint8_t SINGLE_BYTE_BIT = 0x00;
inline constexpr std::uint8_t COLOR_SENSOR_ADDRESS = 0x39;
inline constexpr std::uint8_t COLOR_SENSOR_ID = 0x60;

inline constexpr std::uint8_t ENABLE_REGISTER = 0x00;
inline constexpr std::uint8_t ATIME_REGISTER = 0x01;
inline constexpr std::uint8_t WTIME_REGISTER = 0x03;
inline constexpr std::uint8_t AILTL_REGISTER = 0x04;
inline constexpr std::uint8_t AILTH_REGISTER = 0x05;
inline constexpr std::uint8_t AIHTL_REGISTER = 0x06;
inline constexpr std::uint8_t AIHTH_REGISTER = 0x07;
inline constexpr std::uint8_t PILTL_REGISTER = 0x08;
inline constexpr std::uint8_t PILTH_REGISTER = 0x09;
inline constexpr std::uint8_t PIHTL_REGISTER = 0x0A;
inline constexpr std::uint8_t PIHTH_REGISTER = 0x0B;
inline constexpr std::uint8_t PERS_REGISTER = 0x0C;
inline constexpr std::uint8_t CONFIG_REGISTER = 0x0D;
inline constexpr std::uint8_t PPULSE_REGISTER = 0x0E;
inline constexpr std::uint8_t CONTROL_REGISTER = 0x0F;
inline constexpr std::uint8_t ID_REGISTER = 0x12;
inline constexpr std::uint8_t STATUS_REGISTER = 0x13;
// Data: low byte, then high byte.
inline constexpr std::uint8_t CDATA_REGISTER = 0x14;
inline constexpr std::uint8_t CDATAH_REGISTER = 0x15;
inline constexpr std::uint8_t RDATA_REGISTER = 0x16;
inline constexpr std::uint8_t RDATAH_REGISTER = 0x17;
inline constexpr std::uint8_t GDATA_REGISTER = 0x18;
inline constexpr std::uint8_t GDATAH_REGISTER = 0x19;
inline constexpr std::uint8_t BDATA_REGISTER = 0x1A;
inline constexpr std::uint8_t BDATAH_REGISTER = 0x1B;
inline constexpr std::uint8_t PDATA_REGISTER = 0x1C;
inline constexpr std::uint8_t PDATAH_REGISTER = 0x1D;

// Driver of the second-generation colour chip at COLOR_SENSOR_ADDRESS. Its type stays
// "Generic". Getters return raw counts and throw LinkError when a read fails.
class ColorSensor : public I2CDevice {
 public:
  // The colour codes of getDominantColor.
  static constexpr int kRed = 0;
  static constexpr int kBlue = 1;
  static constexpr int kGreen = 2;
  static constexpr int kNoDominantColor = -1;

  // Sends nothing.
  ColorSensor(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule);

  // Powers the chip up (enable, integration time, proximity pulses, each command byte
  // with its value in one write), then reads the identity. True when it is
  // COLOR_SENSOR_ID; a failed identity read counts as 255.
  bool initSensor();
  std::uint8_t getDeviceID();
  std::uint8_t getEnable();
  // The 16-bit value whose low byte is at `reg` and high byte at `reg` + 1.
  std::uint16_t getRegisterValue(std::uint8_t reg);
  std::uint16_t getClearValue();
  std::uint16_t getRedValue();
  std::uint16_t getGreenValue();
  std::uint16_t getBlueValue();
  std::uint16_t getProxValue();
  // After a 50 ms settling pause: kRed, kBlue or kGreen for the strictly largest of the
  // three, whose name is printed on a line of its own, else kNoDominantColor.
  int getDominantColor();

 private:
  void writeRegister(std::uint8_t reg, std::uint8_t value);
};

}  // namespace nuv
