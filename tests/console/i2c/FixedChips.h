#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "sensors/ZentReadings.h"
#include "sim/SimulatedChain.h"
#include "sim/i2c/ChipKind.h"
#include "sim/i2c/RegisterChip.h"

namespace nuv::console::test {

// The five counts of the second-generation colour sensor, in the order they are read.
struct KiroReading {
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
  std::uint16_t clear = 0;
  std::uint16_t proximity = 0;
};

// A sensor chip whose registers hold fixed values, so readouts can be checked exactly.
// Writes are stored like on the real chip; nothing changes by itself.
class FixedRegisterChip : public sim::RegisterChip {
 public:
  // `indexMask` keeps the register bits of a write's first byte (a command byte may
  // carry flags above them).
  explicit FixedRegisterChip(std::uint8_t indexMask = 0xFF) : indexMask_(indexMask) {}

  // Puts `bytes` into the registers from `reg` on.
  void put(std::uint8_t reg, std::initializer_list<std::uint8_t> bytes);
  // `value` in `width` bytes from `reg` on, least significant first.
  void putLittleEndian(std::uint8_t reg, long value, int width);

 protected:
  bool selectIndex(std::uint8_t firstByte) override;

 private:
  std::uint8_t indexMask_;
};

// A distance chip holding a finished range of `millimetres`, or one whose range never
// becomes ready.
std::unique_ptr<FixedRegisterChip> distanceChip(std::uint16_t millimetres, bool ready = true);
// A Zent colour chip holding these values.
std::unique_ptr<FixedRegisterChip> zentChip(const ZentAllReading& reading);
// A Kiro colour chip holding these counts.
std::unique_ptr<FixedRegisterChip> kiroChip(const KiroReading& reading);
// A chip at a sensor's address that identifies as nothing: the sensor has been removed.
std::unique_ptr<FixedRegisterChip> blankChip();

// IMU counts: Euler angles in 1/16 degree, gravity in 1/100 m/s².
struct ImuCounts {
  std::int16_t heading = 0;
  std::int16_t roll = 0;
  std::int16_t pitch = 0;
  std::int16_t gravityX = 0;
  std::int16_t gravityY = 0;
  std::int16_t gravityZ = 0;
};
// An IMU that comes up at once and reports these counts.
std::unique_ptr<FixedRegisterChip> imuChip(const ImuCounts& counts);

// Plugs `chip` into bus `bus` of the simulated hub at `hubAddress`, at the address of
// `kind`, replacing the chip there.
void plugIn(sim::SimulatedChain& chain, std::uint8_t hubAddress, std::uint8_t bus,
            sim::ChipKind kind, std::unique_ptr<sim::I2CChip> chip);

}  // namespace nuv::console::test
