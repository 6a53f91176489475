/*
 * Simulates a distance chip by comparing times: store records when a measurement or memory fetch
 * began, and refresh works out at the next read what has completed since. cell directs each access
 * to the selected page, with page 0 in registers_. Back-to-back ranging counts completed periods
 * against those already cleared, while a single measurement has its own start time and marks the
 * chip uncalibrated if ended early.
 */
#include "sim/i2c/LumoChip.h"

#include <algorithm>
#include <cmath>

#include "sim/Waves.h"
#include "sim/i2c/ChipKind.h"

namespace nuv::sim {
namespace {

constexpr std::uint8_t kPageSelect = 0xFF;
constexpr std::uint8_t kRangeStart = 0x00;
constexpr std::uint8_t kInterruptClear = 0x0B;
constexpr std::uint8_t kInterruptStatus = 0x13;
constexpr std::uint8_t kRangeStatus = 0x14;
constexpr std::uint8_t kRangeMillimetres = 0x1E;
constexpr std::uint8_t kNewSampleReady = 0x04;
constexpr std::uint8_t kRangeValid = 0x0B << 3;
constexpr std::uint8_t kVhvCalibration = 0x40;
constexpr std::uint8_t kRangeInvalid = 0x00;
constexpr std::uint8_t kMemoryPage = 7;
constexpr std::uint8_t kFetchTrigger = 0x83;
constexpr std::uint8_t kSpadInfoRegister = 0x92;

}  // namespace

LumoChip::LumoChip() {
  registers_[0xC0] = 0xEE;
  registers_[0xC1] = 0xAA;
  registers_[0xC2] = 0x10;
  registers_[0x01] = 0xFF;       // every sequence step enabled
  put16BigEndian(0x44, 0x0020);  // signal-rate limit 0.25 MCPS
  registers_[0x46] = 0x25;
  registers_[0x50] = 0x06;
  put16BigEndian(0x51, 0x0096);
  registers_[0x70] = 0x04;
  put16BigEndian(0x71, 0x01FE);
  registers_[0x84] = 0x11;
  std::copy(kFactorySpadMap.begin(), kFactorySpadMap.end(), registers_.begin() + 0xB0);
  otherPages_[1][0x91] = kStopVariable;
}

// Stays between 196 and 704 mm, well below kOutOfRange.
int LumoChip::distanceAt(double now) {
  return static_cast<int>(std::lround(450 + 250 * wave(now, 7.0) + 4 * wave(now, 0.37)));
}

// Pages other than 0 are created filled with zeros on first access.
std::uint8_t& LumoChip::cell(std::uint8_t reg) {
  if (reg == kPageSelect) return page_;
  return page_ == 0 ? registers_[reg] : otherPages_[page_][reg];
}

long LumoChip::completedSamples(double now) const {
  return static_cast<long>(std::floor((now - rangingStart_) / kMeasurementPeriod));
}

bool LumoChip::singleDone(double now) const {
  return singleRunning_ && now >= singleStart_ + kMeasurementPeriod;
}

// Ending a completed measurement leaves the calibration flag as it was; only starting a new single
// measurement clears it.
void LumoChip::endSingle(double now) {
  if (singleRunning_ && !singleDone(now)) uncalibrated_ = true;
  singleRunning_ = false;
}

void LumoChip::store(std::uint8_t reg, std::uint8_t value, double now) {
  // Stored first, so a write to 0xFF has already changed page_ when the checks below run.
  RegisterChip::store(reg, value, now);
  if (page_ == kMemoryPage && reg == kFetchTrigger && value == 0x00) {
    fetching_ = true;
    fetchStart_ = now;
  }
  if (page_ != 0 || reg == kPageSelect) return;
  if (reg == kRangeStart) {
    if ((value & 0x02) != 0) {
      continuous_ = true;
      rangingStart_ = now;
      clearedSamples_ = 0;
    } else if ((value & 0x01) != 0) {
      // Bit 0 stops back-to-back ranging; with the calibration bit, or while idle, it
      // starts a single measurement.
      const bool single = !continuous_ || (value & kVhvCalibration) != 0;
      // Must follow the computation of single, which needs the old value: 0x01 during ranging only
      // stops it, 0x41 stops it and starts a single measurement.
      continuous_ = false;
      if (single) {
        singleRunning_ = true;
        singleStart_ = now;
        uncalibrated_ = false;
      }
    } else {
      endSingle(now);
    }
  } else if (reg == kInterruptClear && (value & 0x01) != 0) {
    endSingle(now);
    // When cleared 0.10 s after the start, three samples count as taken, and no new result is
    // reported until the fourth completes.
    if (continuous_) clearedSamples_ = completedSamples(now);
  }
}

void LumoChip::refresh(double now) {
  if (page_ == kMemoryPage) {
    const bool fetched = fetching_ && now >= fetchStart_ + kMemoryFetchTime;
    if (fetching_) otherPages_[kMemoryPage][kFetchTrigger] = fetched ? 0x01 : 0x00;
    otherPages_[kMemoryPage][kSpadInfoRegister] = fetched ? kSpadInfo : 0x00;
    return;
  }
  const bool continuousResult = continuous_ && completedSamples(now) > clearedSamples_;
  if (continuousResult) {
    // Keeping the completion time, not the read time, makes repeated reads return the same
    // distance until the next result: a read at 0.10 s uses 0.09 s.
    lastResultTime_ =
        rangingStart_ + static_cast<double>(completedSamples(now)) * kMeasurementPeriod;
  } else if (singleDone(now)) {
    lastResultTime_ = singleStart_ + kMeasurementPeriod;
  }
  registers_[kInterruptStatus] = continuousResult || singleDone(now) ? kNewSampleReady : 0;
  registers_[kRangeStatus] = uncalibrated_ ? kRangeInvalid : kRangeValid;
  put16BigEndian(kRangeMillimetres, uncalibrated_ ? kOutOfRange : distanceAt(lastResultTime_));
}

std::unique_ptr<I2CChip> makeLumoChip() { return std::make_unique<LumoChip>(); }

}  // namespace nuv::sim
