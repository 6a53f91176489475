#pragma once

#include <cstdint>

#include "sim/i2c/RegisterChip.h"

namespace nuv::sim {

// The third-generation colour/proximity chip at 0x52. The identity 0xC2 sits at 0x06.
// Main control (0x00) bit 0 enables proximity, bit 1 light sensing, bit 2 the red and
// blue channels; until enabled the data registers read zero. Proximity is 11 bits at
// 0x08-0x09, infrared, green, blue and red 24 bits each from 0x0A on, low byte first;
// the light counts scale with the gain at 0x05. Main status (0x07) bit 0 and bit 3 flag
// proximity and light data.
class ZentChip final : public RegisterChip {
 public:
  static constexpr std::uint8_t kPartId = 0xC2;

  ZentChip();

 protected:
  void refresh(double now) override;
};

}  // namespace nuv::sim
