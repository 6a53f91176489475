/*
 * Simulates an inertial unit whose readings are computed for the time of the read. Writes pass
 * through store, which handles the reset and times mode switches; before a read, refresh clears
 * the data registers and refills those that the operating mode and unit selection call for. The
 * motion readings derive from orientationAt plus a small vibration, so acceleration, rates, angles
 * and quaternion describe the same motion.
 */
#include "sim/i2c/ImuChip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/Waves.h"

namespace nuv::sim {
namespace {

constexpr std::uint8_t kAccData = 0x08;
constexpr std::uint8_t kMagData = 0x0E;
constexpr std::uint8_t kGyrData = 0x14;
constexpr std::uint8_t kEuler = 0x1A;
constexpr std::uint8_t kQuaternion = 0x20;
constexpr std::uint8_t kLinearAcc = 0x28;
constexpr std::uint8_t kGravity = 0x2E;
constexpr std::uint8_t kTemperature = 0x34;
constexpr std::uint8_t kCalibrationStatus = 0x35;
constexpr std::uint8_t kSystemStatus = 0x39;
constexpr std::uint8_t kUnitSelect = 0x3B;
constexpr std::uint8_t kOperatingMode = 0x3D;
constexpr std::uint8_t kSystemTrigger = 0x3F;

constexpr std::uint8_t kResetSystem = 0x80;
constexpr std::uint8_t kAccInMilliG = 0x01;
constexpr std::uint8_t kRatesInRadians = 0x02;
constexpr std::uint8_t kEulerInRadians = 0x04;
constexpr std::uint8_t kFirstFusionMode = 8;
constexpr std::uint8_t kLastMode = 12;

constexpr double kStandardGravity = 9.80665;
constexpr double kDegreesPerSecondHeading = 12;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

ImuChip::ImuChip() { powerOn(); }

// Also run by a reset, so it clears everything, including the operating mode, which puts the chip
// back in configuration mode.
void ImuChip::powerOn() {
  registers_.fill(0);
  registers_[0x00] = kChipId;
  registers_[0x01] = 0xFB;  // accelerometer id
  registers_[0x02] = 0x32;  // magnetometer id
  registers_[0x03] = 0x0F;  // gyroscope id
  registers_[0x04] = 0x11;  // software revision, low then high byte
  registers_[0x05] = 0x03;
  registers_[0x06] = 0x15;  // boot-loader version
  registers_[0x36] = 0x0F;  // every self test passed
  registers_[kUnitSelect] = 0x80;
  registers_[0x41] = 0x24;  // axis map
}

ImuChip::Orientation ImuChip::orientationAt(double now) {
  // A full turn takes 30 s (360 / 12); roll swings 20 degrees and pitch 12 either way.
  return {std::fmod(kDegreesPerSecondHeading * now, 360.0), 20 * wave(now, 9.0),
          12 * wave(now, 13.0)};
}

void ImuChip::store(std::uint8_t reg, std::uint8_t value, double now) {
  if (reg == kSystemTrigger && (value & kResetSystem) != 0) {
    powerOn();
    restartedAt_ = now + kResetTime;
    return;
  }
  // Compared before the base class stores the value; rewriting the current mode does not restart
  // the delay.
  if (reg == kOperatingMode && value != registers_[kOperatingMode]) {
    modeReadyAt_ = now + kModeSwitchTime;
  }
  RegisterChip::store(reg, value, now);
}

void ImuChip::clearData() {
  // The range runs from 0x08 through 0x35, so the self-test result at 0x36 survives.
  std::fill(registers_.begin() + kAccData, registers_.begin() + kCalibrationStatus + 1, 0);
}

void ImuChip::refresh(double now) {
  clearData();
  const std::uint8_t mode = registers_[kOperatingMode];
  if (mode == 0 || mode > kLastMode || now < modeReadyAt_) {
    registers_[kSystemStatus] = 0;
    return;
  }
  const bool fusion = mode >= kFirstFusionMode;
  registers_[kSystemStatus] = fusion ? kFusionRunning : kRunningWithoutFusion;

  const std::uint8_t units = registers_[kUnitSelect];
  // 1 g becomes 1000 in mg, or 981 in hundredths of m/s².
  const double accScale = (units & kAccInMilliG) != 0 ? 1000 / kStandardGravity : 100;
  const double rateScale = (units & kRatesInRadians) != 0 ? 900 * std::numbers::pi / 180 : 16;
  const double eulerScale = (units & kEulerInRadians) != 0 ? 900 * std::numbers::pi / 180 : 16;
  const auto put3 = [this](std::uint8_t reg, double x, double y, double z, double scale) {
    for (const double value : {x, y, z}) {
      // Clamping precedes the split into bytes, which would otherwise wrap large values; -640 is
      // stored as 0x80, 0xFD.
      put16LittleEndian(reg,
                        static_cast<int>(std::clamp(std::lround(value * scale), -32768L, 32767L)));
      reg = static_cast<std::uint8_t>(reg + 2);
    }
  };

  const Orientation o = orientationAt(now);
  const double roll = radians(o.roll);
  const double pitch = radians(o.pitch);
  const double heading = radians(o.heading);
  const double gx = kStandardGravity * std::sin(pitch);
  const double gy = -kStandardGravity * std::sin(roll) * std::cos(pitch);
  const double gz = kStandardGravity * std::cos(roll) * std::cos(pitch);
  const double lx = 0.05 * wave(now, 0.7);
  const double ly = 0.05 * wave(now, 0.9);
  const double lz = 0.05 * wave(now, 1.1);
  // Derivatives of the roll and pitch in orientationAt: the quarter-period phase turns sine into
  // cosine. The amplitudes 20 and 12 and the periods 9 and 13 must match the ones there.
  const double rollRate = 20 * 2 * std::numbers::pi / 9.0 * wave(now, 9.0, std::numbers::pi / 2);
  const double pitchRate = 12 * 2 * std::numbers::pi / 13.0 * wave(now, 13.0, std::numbers::pi / 2);

  put3(kAccData, gx + lx, gy + ly, gz + lz, accScale);
  put3(kMagData, 25 * std::cos(heading), -25 * std::sin(heading), -40, 16);
  put3(kGyrData, rollRate, pitchRate, kDegreesPerSecondHeading, rateScale);
  registers_[kTemperature] = 26;
  if (!fusion) return;

  put3(kEuler, o.heading, o.roll, o.pitch, eulerScale);
  // The quaternion is built from half angles, with 16384 standing for 1. At time 0 all three
  // angles are zero, so it is stored as 16384, 0, 0, 0.
  const double cy = std::cos(heading / 2), sy = std::sin(heading / 2);
  const double cr = std::cos(roll / 2), sr = std::sin(roll / 2);
  const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
  put16LittleEndian(kQuaternion,
                    static_cast<int>(std::lround((cr * cp * cy + sr * sp * sy) * 16384)));
  put3(kQuaternion + 2, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy,
       cr * cp * sy - sr * sp * cy, 16384);
  put3(kLinearAcc, lx, ly, lz, accScale);
  put3(kGravity, gx, gy, gz, accScale);
  registers_[kCalibrationStatus] = 0xFF;
}

}  // namespace nuv::sim
