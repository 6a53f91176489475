#pragma once

#include <cstdint>

#include "device/I2CDevice.h"

namespace nuv::test {

// The driver of a made-up level sensor at 0x44: register 0x0F reads kIdentity, writing 1
// to register 0x20 starts it (0x20 then reads 1), and 0x10-0x11 hold its level, low
// byte first.
class DummySensor : public I2CDevice {
 public:
  static constexpr std::uint8_t kAddress = 0x44;
  static constexpr std::uint8_t kIdentityRegister = 0x0F;
  static constexpr std::uint8_t kIdentity = 0x5A;
  static constexpr std::uint8_t kControlRegister = 0x20;
  static constexpr std::uint8_t kLevelRegister = 0x10;

  DummySensor(NUVcomm& comm, std::uint8_t bus, std::uint8_t hubAddress)
      : I2CDevice(comm, bus, hubAddress, kAddress) {
    setType("DummySensor");
  }

  bool identify() { return readRegister(kIdentityRegister) == kIdentity; }
  bool start() {
    writeMultipleBytes(2, kControlRegister + 1 * 256);
    return readRegister(kControlRegister) == 1;
  }
  std::uint16_t level() {
    writeByte(kLevelRegister);
    return static_cast<std::uint16_t>(readMultipleBytes(2));
  }

 private:
  std::uint8_t readRegister(std::uint8_t reg) {
    writeByte(reg);
    return readByte();
  }
};

}  // namespace nuv::test
