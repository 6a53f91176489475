// Each motor runs at the test power for a second: its encoder must count in the power's
// direction and its current must show a motor is there.

#include <string>

#include "device/NUVMotor.h"
#include "selftest/HubChecks.h"
#include "selftest/SwitchOffGuard.h"

namespace nuv::selftest {
namespace {

// Lets the motor run for kMotorRunTime. Meanwhile the engine keeps the hub under test alive
// (whoever else the caller guards) so that its own guard does not cut the motor, and an
// E-STOP ends the wait at once. The hub must still take a keep-alive at the end.
void keepRunning(const CheckContext& context) {
  const NUVcomm::GuardedHub guarded(context.comm, context.address);
  context.comm.pauseOrThrow(kMotorRunTime, "the motor run");
  context.comm.keepAlive(context.address);
  requireAcknowledged(context.comm, "the keep-alive to hub " + std::to_string(context.address));
}

std::string signedText(std::int64_t value) {
  return (value > 0 ? "+" : "") + std::to_string(value);
}

}  // namespace

Finding motorCheck(const CheckContext& context, std::uint8_t channel) {
  NUVcomm& comm = context.comm;
  const int power = context.options.motorPower;
  const std::string name = channelOfHub("motor", channel, context.address);
  Motor motor(comm, channel, context.address);
  motor.setMode(MODE_CONSTANT_POWER, FLOAT_AT_ZERO);
  requireAcknowledged(comm, "the constant-power mode of " + name);
  const std::int32_t start = motor.getPosition();

  SwitchOffGuard stop(context, SwitchOffGuard::Output::Motor, channel);
  motor.setPower(power);
  requireAcknowledged(comm, "the power of " + name);
  motor.enable();
  requireAcknowledged(comm, "the enable of " + name);
  keepRunning(context);
  const std::int32_t end = motor.getPosition();
  const double current = motor.getCurrent();
  stop.now();

  // The count wraps in 32 bits.
  const std::int64_t moved = static_cast<std::int32_t>(static_cast<std::uint32_t>(end) -
                                                       static_cast<std::uint32_t>(start));
  const double movedForward = power > 0 ? moved : -moved;
  const Range& counts = context.options.limits[LimitId::MotorCounts];
  const Range& currents = context.options.limits[LimitId::MotorCurrent];
  std::string problems;
  if (!counts.contains(movedForward)) {
    problems = "encoder moved " + signedText(moved) + " counts, expected " +
               limitText(LimitId::MotorCounts, counts) + " in the power's direction";
  }
  if (!currents.contains(current)) {
    problems += (problems.empty() ? "" : "; ") + std::string("current ") + numberText(current) +
                " mA, expected " + limitText(LimitId::MotorCurrent, currents);
  }
  const std::string measured = signedText(moved) + " counts, " + numberText(current) + " mA";
  const std::string run = "power " + std::to_string(power) + " for " + motorRunTimeText();
  std::vector<Measurement> measurements{measurementOf(context, LimitId::MotorCounts, movedForward),
                                        measurementOf(context, LimitId::MotorCurrent, current)};
  if (!problems.empty()) {
    return {Verdict::Fail, measured, problems + " (" + run + ")", std::move(measurements)};
  }
  return {Verdict::Pass, measured, run + "; counts in the power's direction",
          std::move(measurements)};
}

}  // namespace nuv::selftest
