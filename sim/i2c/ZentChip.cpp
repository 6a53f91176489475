/*
 * Keeps a simulated light and proximity chip's registers in step with simulated time. The
 * constructor fills in the starting values, and refresh() then derives the data registers and the
 * status from whatever control and gain hold at that moment. A change to either therefore shows
 * from the next refresh() on.
 */
#include "sim/i2c/ZentChip.h"

#include <array>
#include <cmath>

#include "sim/Waves.h"
#include "sim/i2c/ChipKind.h"

namespace nuv::sim {
namespace {

constexpr std::uint8_t kMainControl = 0x00;
constexpr std::uint8_t kGain = 0x05;
constexpr std::uint8_t kPartIdRegister = 0x06;
constexpr std::uint8_t kMainStatus = 0x07;
constexpr std::uint8_t kProximity = 0x08;
constexpr std::uint8_t kInfrared = 0x0A;
constexpr std::uint8_t kGreen = 0x0D;
constexpr std::uint8_t kBlue = 0x10;
constexpr std::uint8_t kRed = 0x13;

constexpr std::uint8_t kProximityEnable = 0x01;
constexpr std::uint8_t kLightEnable = 0x02;
constexpr std::uint8_t kRgbMode = 0x04;
constexpr std::uint8_t kProximityDataReady = 0x01;
constexpr std::uint8_t kLightDataReady = 0x08;

constexpr std::array<int, 5> kGainFactor{1, 3, 6, 9, 18};

long lightCount(double base, double now, double period, std::uint8_t gainCode) {
  // A code past the end of the table falls back to entry 0, factor 1. With base 700, code 1 and
  // wave() at 0 the count is 700 * 3 = 2100.
  const int gain = kGainFactor[gainCode < kGainFactor.size() ? gainCode : 0];
  return std::lround(base * (1.0 + 0.5 * wave(now, period)) * gain);
}

}  // namespace

ZentChip::ZentChip() {
  registers_[0x01] = 0x36;
  registers_[0x02] = 0x08;
  registers_[0x03] = 0x05;
  registers_[0x04] = 0x22;
  registers_[kGain] = 0x01;
  registers_[kPartIdRegister] = kPartId;
}

void ZentChip::refresh(double now) {
  const std::uint8_t control = registers_[kMainControl];
  const std::uint8_t gain = registers_[kGain];
  const bool proximity = (control & kProximityEnable) != 0;
  const bool light = (control & kLightEnable) != 0;
  // The RGB bit alone is not enough: control 0x04 leaves blue and red at zero, 0x06 fills them.
  const bool colour = light && (control & kRgbMode) != 0;

  put16LittleEndian(kProximity,
                    proximity ? static_cast<int>(std::lround(600 + 400 * wave(now, 5.0))) : 0);
  put24LittleEndian(kInfrared, light ? lightCount(120, now, 9.0, gain) : 0);
  put24LittleEndian(kGreen, light ? lightCount(700, now, 6.0, gain) : 0);
  put24LittleEndian(kBlue, colour ? lightCount(450, now, 4.0, gain) : 0);
  put24LittleEndian(kRed, colour ? lightCount(550, now, 5.0, gain) : 0);
  // Rebuilt from the enable bits alone, so a ready flag disappears once its sensor is switched
  // off.
  registers_[kMainStatus] = static_cast<std::uint8_t>((proximity ? kProximityDataReady : 0) |
                                                      (light ? kLightDataReady : 0));
}

std::unique_ptr<I2CChip> makeZentChip() { return std::make_unique<ZentChip>(); }

}  // namespace nuv::sim
