#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/HubSettings.h"
#include "link/NUVcomm.h"
#include "selftest/SelfTestLimits.h"
#include "selftest/SelfTestReport.h"

namespace nuv::selftest {

// How long each motor runs in the motor checks.
inline constexpr std::chrono::milliseconds kMotorRunTime{1000};
// "1 s": kMotorRunTime as reports print it.
std::string motorRunTimeText();
// The pulse width every servo check enables its servo at: the centre of a servo's travel.
inline constexpr double kServoTestPulse_us = 1500;

// What a self-test moves, as the tools warn before it runs: every servo, always
// ("The servos move to their centre (1500 µs): free them first"), and with runMotors every
// motor ("The motors turn: free them first").
std::string servoWarning();
std::string motorWarning();

struct SelfTestOptions {
  static constexpr int kDefaultMotorPower = 8000;

  // Runs every motor for kMotorRunTime. Without it the motor checks are skipped.
  bool runMotors = false;
  // The motors' constant power, -32768 to 32767 but not 0; its sign is the direction.
  int motorPower = kDefaultMotorPower;
  SelfTestLimits limits;
  // A settings profile the hub's settings must match (the check "settings match NAME",
  // after the module status): each value that differs is a failed measurement. None: no
  // such check.
  struct SettingsProfile {
    std::string name;     // what the check is called after: the profile's file name
    SettingWires values;  // as parseProfile gives them
  };
  std::optional<SettingsProfile> settings;
};

// The profile in the file at `path` for SelfTestOptions::settings, named after the file (its
// name without the folder). Throws ProfileError, naming the line and key of each problem, for
// a file that cannot be read or is no valid profile: nothing is sent to a hub then.
SelfTestOptions::SettingsProfile settingsProfileFile(const std::string& path);

// The names of the checks runSelfTest makes with `options`, in their order: the firmware
// version, the module status, the 5 V and battery monitors, the controller temperature,
// the digital pins, each servo, each I2C bus, the IMU, each motor.
std::vector<std::string> selfTestPlan(const SelfTestOptions& options);

// Runs the self-test on the hub at `address`, one check after the other, and calls
// `onCheck` with each check as it ends (on the calling thread). Addresses the hub directly:
// no Discovery, no start-up messages.
//
// Must run on the thread that uses `comm`. An exchange that ends cancelled
// (comm.cancelExchanges() from another thread, as an E-STOP does) ends the run at once:
// the check it cut short and every later one are skipped and the report is flagged
// stoppedByEmergencyStop; the caller then resumes the exchanges and stops the hubs.
// Once the hub does not answer at all (or the serial port fails), the later checks are
// skipped too, saying so, rather than each waiting for a silent hub.
//
// Servos and motors are disabled again on every way out of their checks, each command with
// all its retransmissions; a disable the hub does not confirm fails its check ("motor 0 may
// still be enabled: ...") and sets report.outputsMayBeEnabled: the caller must then stop
// the hub. After an E-STOP those disables end cancelled at once (the report is flagged
// too), and the E-STOP's own sweep stops the hub.
//
// Throws std::invalid_argument when options.motorPower is 0 or out of range; hub failures
// are findings in the report, never exceptions.
SelfTestReport runSelfTest(NUVcomm& comm, std::uint8_t address, const SelfTestOptions& options,
                           const std::function<void(const SelfTestCheck&)>& onCheck = {});

}  // namespace nuv::selftest
