#pragma once

#include <array>
#include <cstdint>

namespace nuv::sim {

// One DC motor channel of a simulated hub with its encoder.
//
// While enabled the motor turns at once at the speed its mode asks for, without
// inertia: constant power (and constant current) at power / kFullPower of
// kMaxCountsPerSecond, constant velocity at the target velocity in counts per second,
// run-to-position towards the target at the speed the power allows, stopping there.
// Disabled, it stands still. Its current follows the effort: 0 mA disabled, otherwise
// kIdleMilliamps plus up to kFullLoadMilliamps more at full effort, with a little ripple.
// A fault (`fault`) breaks the encoder or blocks the shaft.
class MotorChannel {
 public:
  static constexpr double kFullPower = 32767;
  static constexpr double kMaxCountsPerSecond = 2800;
  static constexpr double kIdleMilliamps = 100;
  static constexpr double kFullLoadMilliamps = 1900;
  // What a blocked motor draws at full drive: with no back-EMF, far more than when it turns.
  static constexpr double kStallMilliamps = 6000;

  enum class Fault : std::uint8_t {
    kNone,
    kDeadEncoder,  // the motor turns and draws its current, the encoder counts nothing
    kStalled,      // the shaft is blocked: no movement, the stall current while driven
  };

  enum Mode : std::uint8_t {
    kConstantPower = 0,
    kConstantVelocity = 1,
    kPositionTarget = 2,
    kConstantCurrent = 3,
  };
  static constexpr std::uint8_t kLastMode = kConstantCurrent;

  // Coefficients of one control loop, fixed point with 16 fraction bits as sent.
  struct Pid {
    std::int32_t p = 0, i = 0, d = 0;
  };
  // What one loop computes; the simulated loops are purely proportional.
  struct LoopTerms {
    std::int32_t p = 0, i = 0, d = 0, output = 0, command = 0, error = 0;
  };

  // Advances the motor by `seconds`.
  void advance(double seconds);
  void resetEncoder() { position_ = 0; }

  // The encoder count, wrapping in 32 bits.
  [[nodiscard]] std::int32_t encoder() const;
  // Counts per second.
  [[nodiscard]] std::int16_t velocity() const;
  [[nodiscard]] std::uint16_t currentMilliamps(double now) const;
  [[nodiscard]] bool atTarget() const;
  [[nodiscard]] bool overCurrent(double now) const;
  // The loop selected by a PID mode number: kConstantVelocity, kPositionTarget or
  // kConstantCurrent.
  [[nodiscard]] Pid& pid(std::uint8_t loop) { return pid_[loop - 1]; }
  [[nodiscard]] const Pid& pid(std::uint8_t loop) const { return pid_[loop - 1]; }
  [[nodiscard]] LoopTerms loopTerms(std::uint8_t loop, double now) const;
  [[nodiscard]] static bool isLoop(std::uint8_t mode) { return mode >= 1 && mode <= kLastMode; }

  std::uint8_t mode = kConstantPower;
  bool floatAtZero = true;
  bool enabled = false;
  std::uint16_t currentAlertLevel = 0;  // mA; 0 raises no alert
  std::int16_t power = 0;
  std::int16_t targetVelocity = 0;
  std::int32_t targetPosition = 0;
  std::uint16_t targetTolerance = 0;
  Fault fault = Fault::kNone;

 private:
  // The speed the mode asks for, counts per second (run-to-position: its speed limit).
  [[nodiscard]] double commandedVelocity() const;
  [[nodiscard]] double effort() const;

  std::array<Pid, kLastMode> pid_{};
  double position_ = 0;
  double velocity_ = 0;
};

}  // namespace nuv::sim
