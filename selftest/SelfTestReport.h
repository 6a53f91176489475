#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "selftest/SelfTestLimits.h"

namespace nuv::selftest {

enum class Verdict { Pass, Fail, Skip };

// "PASS", "FAIL", "SKIP".
std::string_view verdictText(Verdict verdict);

// A number a check measured, with its unit and the limit it was held against.
struct Measurement {
  std::string quantity;  // the limit's name: "battery", "motor_current"
  double value = 0;
  std::string unit;  // "mV"
  Range range;       // an open end is ±kNoLimit
};

// One check of the self-test and how it ended. A check passes only on what the hub
// confirmed; one that did not run (an empty bus, motors not asked for, an E-STOP) is skipped.
struct SelfTestCheck {
  std::string name;  // "5 V monitor", "servo 3", "I2C bus 1", "motor 0"
  Verdict verdict = Verdict::Skip;
  std::string measured;  // what the hub reported, with its unit: "5012 mV"
  std::string limits;    // what passes: "4750–5250 mV", "each acknowledged"
  std::string detail;    // why it failed or was skipped, or what was found
  // The numbers behind `measured`, where the check measures any (none when it did not get
  // that far).
  std::vector<Measurement> measurements{};
};

// The whole run as a verdict.
enum class Outcome {
  Pass,        // no check failed and every check ran (skipped ones do not fail)
  Fail,        // at least one check failed
  Incomplete,  // an E-STOP ended the run before any check failed
};

// "PASS", "FAIL", "INCOMPLETE".
std::string_view outcomeText(Outcome outcome);

// Where and by whom a self-test ran, as the history keeps it with the run. An empty field is
// not known (a bridge serial number: the port is not a USB bridge's, a pty, a network port).
struct TestBench {
  std::string station;       // the bench computer: its host name, or a configured name
  std::string operatorName;  // the login name, or a configured name
  std::string bridgeSerial;  // USB serial number of the hub's bridge
};

// What a self-test of one hub found.
struct SelfTestReport {
  std::uint8_t hubAddress = 0;
  std::string firmwareVersion;  // empty when the hub did not tell
  std::chrono::system_clock::time_point startedAt;
  bool motorsRun = false;
  int motorPower = 0;  // with motorsRun
  std::vector<SelfTestCheck> checks;
  // Filled in by the program that ran the test (runSelfTest leaves it empty).
  TestBench bench;
  // An E-STOP (a cancelled exchange) ended the run; the checks it cut short are skipped.
  bool stoppedByEmergencyStop = false;
  // A switch-off of the run that the hub did not confirm: that servo or motor may still be
  // enabled, and whoever ran the test must stop the hub.
  bool outputsMayBeEnabled = false;
  // The channels whose switch-off the hub confirmed during the run, one bit per channel
  // (bit k: motor k, servo k). Channels the run never touched keep whatever state they had.
  std::uint8_t motorsSwitchedOff = 0;
  std::uint8_t servosSwitchedOff = 0;

  [[nodiscard]] Outcome outcome() const;
  [[nodiscard]] int count(Verdict verdict) const;
};

// "17 passed, 1 failed, 8 skipped".
std::string countsText(const SelfTestReport& report);
// What every form of the report says when outputsMayBeEnabled: "hub 2 did not confirm
// every switch-off: a motor or servo may still be enabled".
std::string outputsWarning(const SelfTestReport& report);

// The time in UTC, ISO 8601: "2024-05-17T14:03:09Z".
std::string isoTime(std::chrono::system_clock::time_point time);

}  // namespace nuv::selftest
