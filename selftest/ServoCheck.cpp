// Each servo output takes a pulse width and an enable, and is disabled again.

#include "device/NUVServo.h"
#include "selftest/HubChecks.h"
#include "selftest/SwitchOffGuard.h"

namespace nuv::selftest {

Finding servoCheck(const CheckContext& context, std::uint8_t servo) {
  NUVcomm& comm = context.comm;
  const std::string name = channelOfHub("servo", servo, context.address);
  setServoPulseWidth(comm, context.address, servo, kServoTestPulse_us);
  requireAcknowledged(comm, "the pulse width of " + name);
  SwitchOffGuard disable(context, SwitchOffGuard::Output::Servo, servo);
  setServoEnable(comm, context.address, servo, 1);
  requireAcknowledged(comm, "the enable of " + name);
  disable.now();
  return {Verdict::Pass, numberText(kServoTestPulse_us) + " µs, enabled, disabled", ""};
}

}  // namespace nuv::selftest
