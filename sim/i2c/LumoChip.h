#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "sim/i2c/RegisterChip.h"

namespace nuv::sim {

// The time-of-flight distance chip at 0x29.
//
// Register 0xFF selects a register page; page 0 holds the identity (0xC0 = 0xEE,
// 0xC1 = 0xAA, 0xC2 = 0x10), the configuration the driver reads and the results, pages
// 1, 6 and 7 hold the stop variable (0x91), the SPAD trigger (0x83) and the SPAD
// information (0x92). The SPAD information is fetched from the chip's memory when 0x00
// is written to 0x83 on page 7: 0x83 reads 0 and 0x92 holds nothing until kMemoryFetchTime
// later. Writing 0x02 to 0x00 starts back-to-back ranging, 0x01 a single measurement (a
// reference calibration with bit 6 or none) or stops back-to-back ranging; a measurement
// completes every kMeasurementPeriod seconds. 0x13 reports 0x04 while a completed result
// waits, 0x0B = 1 clears it, and 0x1E-0x1F hold the last distance in millimetres, high
// byte first. A calibration cleared or stopped before it completed leaves the chip
// uncalibrated: every range then reads kOutOfRange.
class LumoChip final : public RegisterChip {
 public:
  static constexpr double kMeasurementPeriod = 0.03;
  static constexpr double kMemoryFetchTime = 0.005;
  static constexpr int kOutOfRange = 8190;
  static constexpr std::uint8_t kStopVariable = 0x3C;
  static constexpr std::uint8_t kSpadInfo = 0x85;  // aperture SPADs, count 5
  static constexpr std::array<std::uint8_t, 6> kFactorySpadMap{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};

  LumoChip();

  // The distance the chip measures at time `now`, in millimetres.
  static int distanceAt(double now);

 protected:
  void store(std::uint8_t reg, std::uint8_t value, double now) override;
  void refresh(double now) override;
  std::uint8_t& cell(std::uint8_t reg) override;

 private:
  // Index of the last measurement completed by `now` in back-to-back ranging.
  [[nodiscard]] long completedSamples(double now) const;

  std::uint8_t page_ = 0;
  std::map<std::uint8_t, std::array<std::uint8_t, 256>> otherPages_;
  // Whether the single measurement started at `singleStart_` has completed by `now`.
  [[nodiscard]] bool singleDone(double now) const;
  void endSingle(double now);

  bool continuous_ = false;
  double rangingStart_ = 0;
  long clearedSamples_ = 0;  // back-to-back results taken so far
  bool singleRunning_ = false;
  double singleStart_ = 0;
  bool uncalibrated_ = false;
  double lastResultTime_ = 0;
  bool fetching_ = false;  // the SPAD information is being or has been fetched
  double fetchStart_ = 0;
};

}  // namespace nuv::sim
