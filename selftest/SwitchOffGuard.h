#pragma once

#include <cstdint>
#include <optional>

#include "link/LinkError.h"
#include "selftest/HubChecks.h"

namespace nuv::selftest {

// Switches a servo or motor off again on every way out of the check that switched it on:
// a motor gets power 0 and its disable, a servo its disable. Every command goes out with
// all its retransmissions, also to a hub that has just missed an exchange: a switch-off
// must have every chance. What the hub confirmed goes to the context's SwitchOffs.
//
// now() switches off and throws when the hub did not confirm it. Otherwise the guard
// switches off when it goes (a failure or an exception left the check), and a failure is
// kept in SwitchOffs::unreported for the runner to add to the check's detail. Either way
// an unconfirmed disable reads "motor 0 may still be enabled: <why>".
class SwitchOffGuard {
 public:
  enum class Output { Motor, Servo };

  SwitchOffGuard(const CheckContext& context, Output output, std::uint8_t channel)
      : context_(context), output_(output), channel_(channel) {}
  ~SwitchOffGuard();
  SwitchOffGuard(const SwitchOffGuard&) = delete;
  SwitchOffGuard& operator=(const SwitchOffGuard&) = delete;

  void now();

 private:
  // Sends the switch-off and notes the outcome; the first command the hub did not confirm.
  std::optional<LinkError> switchOff();

  const CheckContext& context_;
  Output output_;
  std::uint8_t channel_;
  bool done_ = false;
};

}  // namespace nuv::selftest
