/*
 * Moves one simulated motor in time steps and derives its readings from the result. advance()
 * turns the mode and its set point into a speed, moves position_ and leaves the speed reached in
 * velocity_; encoder, velocity and current are computed from these on request. Set points are
 * public fields, so a new one moves the motor only at the next advance(), while loopTerms() and
 * atTarget() use it at once. position_ is a double so that short steps do not lose fractions of a
 * count.
 */
#include "sim/MotorChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sim/Waves.h"

namespace nuv::sim {
namespace {

// Multiplies in 64 bits, then drops the 16 fraction bits: 98304 stands for 1.5, so an error of 100
// gives 150. The division rounds towards zero.
std::int32_t proportional(std::int32_t coefficient, std::int64_t error) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(coefficient) * error / 65536);
}

}  // namespace

double MotorChannel::commandedVelocity() const {
  switch (mode) {
    case kConstantVelocity:
      return std::clamp<double>(targetVelocity, -kMaxCountsPerSecond, kMaxCountsPerSecond);
    case kPositionTarget:
      // The sign of power is dropped, as advance() takes the direction from the distance.
      return std::abs(power) / kFullPower * kMaxCountsPerSecond;
    default:
      return power / kFullPower * kMaxCountsPerSecond;
  }
}

void MotorChannel::advance(double seconds) {
  // A dead encoder counts nothing, so velocity and position stand still as if blocked.
  if (!enabled || seconds <= 0 || fault != Fault::kNone) {
    velocity_ = 0;
    return;
  }
  if (mode == kPositionTarget) {
    const double distance = targetPosition - position_;
    // The smaller value prevents overshoot: with 50 counts left, 2800 counts per second and 0.1 s,
    // the step is 50 and not 280, and velocity_ becomes 500.
    const double step = std::min(std::abs(distance), commandedVelocity() * seconds);
    position_ += std::copysign(step, distance);
    velocity_ = std::copysign(step / seconds, distance);
    return;
  }
  velocity_ = commandedVelocity();
  position_ += velocity_ * seconds;
}

std::int32_t MotorChannel::encoder() const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::llround(position_)));
}

std::int16_t MotorChannel::velocity() const {
  return static_cast<std::int16_t>(std::lround(velocity_));
}

double MotorChannel::effort() const {
  if (mode == kConstantVelocity || mode == kPositionTarget) {
    return std::abs(velocity_) / kMaxCountsPerSecond;
  }
  return std::abs(power) / kFullPower;
}

std::uint16_t MotorChannel::currentMilliamps(double now) const {
  if (!enabled) return 0;
  // A stalled motor has velocity_ 0, so its load is taken from the commanded speed instead.
  const double load = fault == Fault::kStalled
                          ? kStallMilliamps * std::abs(commandedVelocity()) / kMaxCountsPerSecond
                          : kFullLoadMilliamps * effort();
  const double milliamps = kIdleMilliamps + load + 6 * wave(now, 0.05);
  return static_cast<std::uint16_t>(std::lround(std::max(0.0, milliamps)));
}

bool MotorChannel::atTarget() const {
  return std::abs(static_cast<double>(targetPosition) - position_) <= targetTolerance;
}

bool MotorChannel::overCurrent(double now) const {
  return currentAlertLevel != 0 && currentMilliamps(now) > currentAlertLevel;
}

MotorChannel::LoopTerms MotorChannel::loopTerms(std::uint8_t loop, double now) const {
  std::int64_t command = 0;
  std::int64_t measured = 0;
  switch (loop) {
    case kConstantVelocity:
      command = std::lround(enabled ? commandedVelocity() : 0);
      measured = velocity();
      break;
    case kPositionTarget:
      command = targetPosition;
      measured = encoder();
      break;
    default:
      command = currentAlertLevel;
      measured = currentMilliamps(now);
      break;
  }
  const std::int64_t error = command - measured;
  // Loops are numbered from 1, so callers must have ruled out 0 with isLoop().
  const std::int32_t p = proportional(pid_[loop - 1].p, error);
  return {p, 0, 0, p, static_cast<std::int32_t>(command), static_cast<std::int32_t>(error)};
}

}  // namespace nuv::sim
