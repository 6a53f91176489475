#pragma once

#include <cstdint>

#include "sim/i2c/RegisterChip.h"

namespace nuv::sim {

// The hub's inertial unit at 0x28 on bus 0. Identity 0xA0 at 0x00. It starts in the
// configuration mode, in which the data registers read zero and the system status (0x39)
// is 0 (idle). Writing an operating mode to 0x3D brings it up: modes 1 to 7 give raw
// accelerometer, magnetometer and gyroscope data (status 6), the fusion modes 8 to 12 also
// Euler angles, quaternion, linear acceleration and gravity (status 5), kModeSwitchTime
// after the mode was written (idle, with zero data, until then). 0x80 written to 0x3F
// resets it to its power-on state; it then acknowledges nothing for kResetTime. Units follow 0x3B:
// acceleration in m/s² × 100 or mg, rates in dps × 16 or rad/s × 900, Euler angles in degrees × 16
// or radians × 900. The orientation turns slowly and rocks, so every reading changes.
class ImuChip final : public RegisterChip {
 public:
  static constexpr std::uint8_t kChipId = 0xA0;
  static constexpr std::uint8_t kFusionRunning = 5;
  static constexpr std::uint8_t kRunningWithoutFusion = 6;
  static constexpr double kResetTime = 0.65;
  static constexpr double kModeSwitchTime = 0.02;

  ImuChip();

  // The orientation at time `now`, in degrees.
  struct Orientation {
    double heading, roll, pitch;
  };
  static Orientation orientationAt(double now);

 protected:
  void store(std::uint8_t reg, std::uint8_t value, double now) override;
  void refresh(double now) override;
  [[nodiscard]] bool acknowledges(double now) const override { return now >= restartedAt_; }

 private:
  void powerOn();
  void clearData();

  double restartedAt_ = 0;  // the end of the last reset
  double modeReadyAt_ = 0;  // when the last operating mode written takes effect
};

}  // namespace nuv::sim
