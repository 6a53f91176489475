#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/LinkError.h"
#include "link/NUVcomm.h"
#include "selftest/SelfTest.h"

// The checks of the self-test, one function each. A check returns what it found and throws
// LinkError when an exchange it needed failed: the runner turns that into the check's
// failure, or into the end of the run.
namespace nuv::selftest {

// What the switch-offs of the servo and motor checks achieved (SwitchOffGuard).
struct SwitchOffs {
  std::uint8_t motors = 0;  // bit k: the hub confirmed the disable of motor k
  std::uint8_t servos = 0;
  bool mayBeEnabled = false;  // a disable the hub did not confirm
  // Why the switch-off of a check that was already failing was not confirmed; the runner
  // adds it to that check's detail.
  std::optional<std::string> unreported;
};

// What every check works on.
struct CheckContext {
  NUVcomm& comm;
  std::uint8_t address;
  const SelfTestOptions& options;
  SwitchOffs& switchOffs;
};

// What a check found: its SelfTestCheck without the name and limits, which the runner knows.
struct Finding {
  Verdict verdict = Verdict::Skip;
  std::string measured;
  std::string detail;
  std::vector<Measurement> measurements{};
};

// `value` as a measurement of the limit `limit`, with the range the run holds it against.
// The hub's settings against options.settings: each value that differs a measurement
// whose range is the profile's value.
Finding settingsCheck(const CheckContext& context);

Measurement measurementOf(const CheckContext& context, LimitId limit, double value);

// Why the last exchange of `comm`, `request`, was not acknowledged, as a LinkError naming
// it; nothing when it was.
std::optional<LinkError> acknowledgementFailure(const NUVcomm& comm, const std::string& request);
// Throws that failure, if any.
void requireAcknowledged(const NUVcomm& comm, const std::string& request);
// "0x28".
std::string hexByte(std::int64_t value);
// "motor 2 of hub 5".
std::string channelOfHub(const std::string& channel, int number, std::uint8_t address);

// Also stores the version text in `version`.
Finding firmwareCheck(const CheckContext& context, std::string& version);
Finding moduleStatusCheck(const CheckContext& context);
// One monitor channel (5 V, battery, temperature) against its limit.
Finding monitorCheck(const CheckContext& context, std::uint8_t adcChannel, LimitId limit);
Finding digitalPinsCheck(const CheckContext& context);
Finding servoCheck(const CheckContext& context, std::uint8_t servo);
Finding i2cBusCheck(const CheckContext& context, std::uint8_t bus);
Finding imuCheck(const CheckContext& context);
Finding motorCheck(const CheckContext& context, std::uint8_t motor);

}  // namespace nuv::selftest
