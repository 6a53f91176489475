#pragma once

#include <cstdint>

#include "sim/i2c/RegisterChip.h"

namespace nuv::sim {

// The second-generation colour/proximity chip at 0x39, 32 registers.
//
// Every transaction starts with a command byte: bit 7 marks it, bits 0-4 give the
// register and bits 5-6 = 01 ask for auto-increment (otherwise the same register repeats).
// A write whose first byte lacks bit 7 is ignored. The identity 0x60 sits at 0x12. Enable (0x00)
// bit 0 powers the chip up, bit 1 starts the colour converter, bit 2 proximity; until then the data
// registers (clear, red, green, blue, proximity, 16 bits each from 0x14 on, low byte first) read
// zero. Colour counts grow with the integration time (0x01) and the gain (0x0F bits 0-1); status
// (0x13) bits 0 and 1 flag colour and proximity data.
class KiroChip final : public RegisterChip {
 public:
  static constexpr std::uint8_t kId = 0x60;

  KiroChip();

 protected:
  bool selectIndex(std::uint8_t firstByte) override;
  std::uint8_t nextIndex(std::uint8_t index) const override;
  void refresh(double now) override;

 private:
  bool autoIncrement_ = false;
};

}  // namespace nuv::sim
