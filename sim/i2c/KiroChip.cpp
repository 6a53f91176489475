/*
 * Simulates a colour and proximity chip whose data registers are recomputed for the moment of each
 * read. A command byte sets the index and the increment mode, and both persist into later reads.
 * refresh turns enable bits, integration time and gain into counts, leaving zeros for a converter
 * that is off.
 */
#include "sim/i2c/KiroChip.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/Waves.h"
#include "sim/i2c/ChipKind.h"

namespace nuv::sim {
namespace {

constexpr std::uint8_t kCommandBit = 0x80;
constexpr std::uint8_t kRegisterMask = 0x1F;
constexpr std::uint8_t kTransactionTypeMask = 0x60;
constexpr std::uint8_t kAutoIncrement = 0x20;

constexpr std::uint8_t kEnable = 0x00;
constexpr std::uint8_t kIntegrationTime = 0x01;
constexpr std::uint8_t kControl = 0x0F;
constexpr std::uint8_t kIdRegister = 0x12;
constexpr std::uint8_t kStatus = 0x13;
constexpr std::uint8_t kClear = 0x14;
constexpr std::uint8_t kRed = 0x16;
constexpr std::uint8_t kGreen = 0x18;
constexpr std::uint8_t kBlue = 0x1A;
constexpr std::uint8_t kProximity = 0x1C;

constexpr std::uint8_t kPowerOn = 0x01;
constexpr std::uint8_t kColourEnable = 0x02;
constexpr std::uint8_t kProximityEnable = 0x04;

constexpr std::array<int, 4> kGainFactor{1, 4, 16, 64};

}  // namespace

KiroChip::KiroChip() {
  registers_[kIntegrationTime] = 0xFF;
  registers_[0x11] = 0x01;  // chip revision
  registers_[kIdRegister] = kId;
}

// A byte without the command bit returns before anything changes, so the next read continues from
// the old index. 0xB4 selects 0x14 with auto-increment, 0x94 selects it without.
bool KiroChip::selectIndex(std::uint8_t firstByte) {
  if ((firstByte & kCommandBit) == 0) return false;
  index_ = firstByte & kRegisterMask;
  autoIncrement_ = (firstByte & kTransactionTypeMask) == kAutoIncrement;
  return true;
}

// The mask wraps 0x1F to 0x00, staying within the 32 registers.
std::uint8_t KiroChip::nextIndex(std::uint8_t index) const {
  return autoIncrement_ ? static_cast<std::uint8_t>((index + 1) & kRegisterMask) : index;
}

void KiroChip::refresh(double now) {
  const std::uint8_t enable = registers_[kEnable];
  const bool powered = (enable & kPowerOn) != 0;
  const bool colour = powered && (enable & kColourEnable) != 0;
  const bool proximity = powered && (enable & kProximityEnable) != 0;

  // Full scale is 1024 counts per integration cycle, at most 65535.
  const long cycles = 256 - registers_[kIntegrationTime];
  // 0xFF means one cycle and 1024 counts; 0x00 means 256 cycles, whose 262144 counts are capped to
  // fit 16 bits.
  const long fullScale = std::min(65535L, 1024 * cycles);
  const int gain = kGainFactor[registers_[kControl] & 0x03];
  const auto count = [&](double level) {
    // With one cycle and gain 1, level 0.30 gives 1024 * 0.30 / 2, rounded to 154; at gain 64 it
    // saturates at 1024.
    return colour ? std::min(fullScale, std::lround(fullScale * level * gain / 2)) : 0L;
  };
  const long red = count(0.30 + 0.15 * wave(now, 5.0));
  const long green = count(0.35 + 0.15 * wave(now, 6.0, 2.0));
  const long blue = count(0.25 + 0.15 * wave(now, 4.0, 4.0));
  put16LittleEndian(kClear, static_cast<int>(std::min(fullScale, red + green + blue)));
  put16LittleEndian(kRed, static_cast<int>(red));
  put16LittleEndian(kGreen, static_cast<int>(green));
  put16LittleEndian(kBlue, static_cast<int>(blue));
  put16LittleEndian(kProximity,
                    proximity ? static_cast<int>(std::lround(500 + 300 * wave(now, 5.0))) : 0);
  registers_[kStatus] =
      static_cast<std::uint8_t>((colour ? 0x01 : 0x00) | (proximity ? 0x02 : 0x00));
}

std::unique_ptr<I2CChip> makeKiroChip() { return std::make_unique<KiroChip>(); }

}  // namespace nuv::sim
