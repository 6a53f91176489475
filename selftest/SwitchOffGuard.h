#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "link/LinkError.h"

namespace nuv::selftest {

// Switches a servo or motor off again on every way out of the check that switched it on.
// `switchOff` sends the disabling commands and returns the first that the hub did not
// acknowledge, if any. now() runs it and throws that failure; otherwise the guard runs it
// when it goes (a failure or an exception left the check), and then a failure can only be
// ignored: the check already fails for what cut it short.
class SwitchOffGuard {
 public:
  using SwitchOff = std::function<std::optional<LinkError>()>;

  explicit SwitchOffGuard(SwitchOff switchOff) : switchOff_(std::move(switchOff)) {}
  ~SwitchOffGuard() {
    if (switchOff_) switchOff_();
  }
  SwitchOffGuard(const SwitchOffGuard&) = delete;
  SwitchOffGuard& operator=(const SwitchOffGuard&) = delete;

  void now() {
    const auto failure = std::exchange(switchOff_, nullptr)();
    if (failure) throw *failure;
  }

 private:
  SwitchOff switchOff_;
};

}  // namespace nuv::selftest
