/*
 * Sends the switch-off commands for one motor or servo and records whether the hub acknowledged
 * them. now() and the destructor share switchOff(): the first throws its failure, the second,
 * which must not throw, stores the text.
 */
#include "selftest/SwitchOffGuard.h"

#include <string>

#include "device/NUVMotor.h"
#include "device/NUVServo.h"

namespace nuv::selftest {

SwitchOffGuard::~SwitchOffGuard() {
  if (done_) return;
  if (const auto failure = switchOff()) {
    auto& unreported = context_.switchOffs.unreported;
    unreported = (unreported ? *unreported + "; " : std::string()) + failure->what();
  }
}

void SwitchOffGuard::now() {
  if (const auto failure = switchOff()) throw *failure;
}

std::optional<LinkError> SwitchOffGuard::switchOff() {
  // Set before anything is sent, so that when now() throws, the destructor does not send it all
  // again.
  done_ = true;
  NUVcomm& comm = context_.comm;
  const NUVcomm::PolicyScope everyChance(comm, {.transmissions = NUVcomm::MaxRetries + 1});
  const bool motor = output_ == Output::Motor;
  const std::string output = std::string(motor ? "motor " : "servo ") + std::to_string(channel_);
  const std::string name = channelOfHub(motor ? "motor" : "servo", channel_, context_.address);

  std::optional<LinkError> powerFailure;
  if (motor) {
    Motor driven(comm, channel_, context_.address);
    driven.setPower(0);
    // Asked before disable() makes its own exchange; the disable goes out even when this one
    // failed.
    powerFailure = acknowledgementFailure(comm, "the power 0 of " + name);
    driven.disable();
  } else {
    setServoEnable(comm, context_.address, channel_, 0);
  }
  const auto disableFailure = acknowledgementFailure(comm, "the disable of " + name);

  SwitchOffs& record = context_.switchOffs;
  // An acknowledged disable sets the channel's bit (channel 2 gives 0b100) even if the power
  // command failed.
  if (!disableFailure) {
    (motor ? record.motors : record.servos) |= static_cast<std::uint8_t>(1u << channel_);
    return powerFailure;
  }
  record.mayBeEnabled = true;
  return LinkError(disableFailure->reason(),
                   output + " may still be enabled: " + disableFailure->what());
}

}  // namespace nuv::selftest
