// The self-test run against a simulated hub over a pseudo-terminal: a healthy hub passes,
// each simulated fault fails its own check and nothing else, an E-STOP ends the run, a
// silent hub ends it after one check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "device/EmergencyStop.h"
#include "protocol/ADCChannel.h"
#include "protocol/NUVmessages.h"
#include "selftest/SelfTest.h"
#include "sim/SimulatedChain.h"

namespace nuv::selftest {
namespace {

using testing::HasSubstr;

// The expected messages below spell this address out as "hub 2", so the two must change together.
constexpr std::uint8_t kHub = 2;
// The bus with a sensor; the other three are empty.
constexpr std::uint8_t kSensorBus = 1;

// One simulated hub with a distance sensor on kSensorBus, and a link to it.
struct Bench {
  // The chain is built first because the link needs the path of its pseudo-terminal, and the port
  // is fixed to that path so that no real device is opened.
  Bench() : chain(hubs()) {
    comm.setDiagnostics([](const std::string&) {});
    comm.setFixedPort(chain.ptyPath());
    comm.openActivePort();
  }

  static std::vector<sim::HubConfig> hubs() {
    sim::HubConfig hub;
    hub.address = kHub;
    hub.chips = {{kSensorBus, sim::ChipKind::Lumo}};
    return {hub};
  }

  // Which motors and servos of the hub are enabled.
  [[nodiscard]] std::vector<std::string> enabledOutputs() {
    std::vector<std::string> enabled;
    // The state is read from the simulated hub itself, not asked for over the link. It therefore
    // adds nothing to the wire log and still works after the exchanges were cancelled.
    chain.withHub(kHub, [&](sim::SimulatedHub& hub) {
      for (std::size_t n = 0; n < hub.state().motors.size(); ++n) {
        if (hub.state().motors[n].enabled) enabled.push_back("motor " + std::to_string(n));
      }
      // Motors are listed before servos, each by rising number, so a test can compare the whole
      // list with an expected one.
      for (std::size_t n = 0; n < hub.state().servos.size(); ++n) {
        if (hub.state().servos[n].enabled) enabled.push_back("servo " + std::to_string(n));
      }
    });
    return enabled;
  }

  // The order of these two members matters: the chain is constructed before the link and destroyed
  // after it, so the pseudo-terminal outlives the connection to it.
  sim::SimulatedChain chain;
  NUVcomm comm;
};

SelfTestOptions withMotors() {
  SelfTestOptions options;
  options.runMotors = true;
  return options;
}

// What a healthy bench gives: every check passes but the empty buses, which find nothing.
Verdict healthyVerdict(const std::string& check) {
  // With the sensor on bus 1, "I2C bus 0" is expected to be skipped and "I2C bus 1" to pass, as is
  // a name that does not start with "I2C bus".
  const bool emptyBus =
      check.starts_with("I2C bus") && check != "I2C bus " + std::to_string(kSensorBus);
  return emptyBus ? Verdict::Skip : Verdict::Pass;
}

// The names keep the order of the report, so comparing them with selfTestPlan checks the sequence
// as well as the set.
std::vector<std::string> namesOf(const SelfTestReport& report) {
  std::vector<std::string> names;
  for (const auto& check : report.checks) names.push_back(check.name);
  return names;
}

// The result refers into the report, which must outlive it.
const SelfTestCheck& checkNamed(const SelfTestReport& report, const std::string& name) {
  const auto it = std::find_if(report.checks.begin(), report.checks.end(),
                               [&](const SelfTestCheck& check) { return check.name == name; });
  // A missing check throws, which fails the test with the name instead of reading past the end of
  // the list.
  if (it == report.checks.end()) throw std::out_of_range("no check " + name);
  return *it;
}

TEST(SelfTestRun, HealthyHubPassesEveryCheck) {
  struct Case {
    bool motors;
    int power;
  };
  // Without motors the report must give power 0. The negative power turns the motors backwards, to
  // show that direction is taken into account.
  const Case cases[] = {{false, 0}, {true, SelfTestOptions::kDefaultMotorPower}, {true, -8000}};
  struct Run {
    SelfTestReport report;
    std::vector<std::string> heard;  // the checks onCheck heard of
    std::vector<std::string> enabledAfterwards;
  };
  std::vector<std::future<Run>> runs;
  for (const auto& c : cases) {
    // Each task has its own bench, so the runs share no hub, link or terminal. If an assertion
    // leaves the test early, the futures still wait for their tasks when they are destroyed.
    runs.push_back(std::async(std::launch::async, [c] {
      Bench bench;
      SelfTestOptions options;
      options.runMotors = c.motors;
      if (c.motors) options.motorPower = c.power;
      Run run;
      run.report = runSelfTest(bench.comm, kHub, options, [&](const SelfTestCheck& check) {
        run.heard.push_back(check.name);
      });
      // This has to be read inside the task, since the bench and its hub are gone once the task
      // returns.
      run.enabledAfterwards = bench.enabledOutputs();
      return run;
    }));
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].motors ? "motors at power " + std::to_string(cases[k].power)
                                 : "without motors");
    const auto run = runs[k].get();
    const auto& report = run.report;
    SelfTestOptions options;
    options.runMotors = cases[k].motors;
    // The plan lists the motor checks even when motors are not to run; they then appear as
    // skipped, so the report has the same shape either way.
    EXPECT_EQ(namesOf(report), selfTestPlan(options));
    EXPECT_EQ(run.heard, selfTestPlan(options)) << "each check is reported as it ends";
    for (const auto& check : report.checks) {
      SCOPED_TRACE(check.name);
      // This comes before the healthy verdict because a motor check that was not asked for is
      // skipped even on a sound hub.
      const bool motorNotAskedFor = !cases[k].motors && check.name.starts_with("motor");
      EXPECT_EQ(check.verdict, motorNotAskedFor ? Verdict::Skip : healthyVerdict(check.name))
          << check.detail;
      EXPECT_FALSE(check.limits.empty());
    }
    // Skipped checks, here the empty buses and perhaps the motors, do not keep the outcome from
    // being a pass.
    EXPECT_EQ(report.outcome(), Outcome::Pass);
    EXPECT_FALSE(report.stoppedByEmergencyStop);
    EXPECT_EQ(report.hubAddress, kHub);
    EXPECT_EQ(report.firmwareVersion, sim::HubConfig::kDefaultVersion);
    EXPECT_EQ(report.motorsRun, cases[k].motors);
    EXPECT_EQ(report.motorPower, cases[k].power);
    EXPECT_EQ(checkNamed(report, "5 V monitor").limits, "4750–5250 mV");
    // Each number behind a measured text, with its unit and range.
    const auto& fiveVolt = checkNamed(report, "5 V monitor").measurements;
    // The lines below index the first measurement, so a wrong size must end the test here.
    ASSERT_EQ(fiveVolt.size(), 1u);
    EXPECT_EQ(fiveVolt[0].quantity, "5v_monitor");
    EXPECT_EQ(fiveVolt[0].unit, "mV");
    // The measured text is built from the same number that is stored, so the two cannot disagree
    // in a report.
    EXPECT_EQ(numberText(fiveVolt[0].value) + " mV", checkNamed(report, "5 V monitor").measured);
    EXPECT_EQ(fiveVolt[0].range.min, 4750);
    EXPECT_EQ(checkNamed(report, "IMU").measurements.size(), 1u);
    EXPECT_TRUE(checkNamed(report, "digital pins").measurements.empty());
    const auto& motor = checkNamed(report, "motor 1").measurements;
    // A motor check that ran holds two numbers in a fixed order, the counts and then the current.
    // One that was skipped holds none.
    ASSERT_EQ(motor.size(), cases[k].motors ? 2u : 0u);
    if (cases[k].motors) {
      EXPECT_EQ(motor[0].quantity, "motor_counts");
      // At power -8000 the encoder runs backwards, yet the value must still be at least +100: the
      // sign is taken relative to the commanded direction.
      EXPECT_GE(motor[0].value, 100) << "counted in the power's direction";
      EXPECT_EQ(motor[1].quantity, "motor_current");
      EXPECT_EQ(motor[1].unit, "mA");
    }
    EXPECT_EQ(checkNamed(report, "I2C bus " + std::to_string(kSensorBus)).measured, "lumo");
    EXPECT_TRUE(run.enabledAfterwards.empty()) << "every servo and motor is disabled again";
    EXPECT_FALSE(report.outputsMayBeEnabled);
    // Bit n stands for output n: six servos give 0b111111 and four motors 0b1111. Motors that were
    // not run have no switch-off to confirm, so their mask stays 0.
    EXPECT_EQ(report.servosSwitchedOff, 0b111111) << "each servo's disable was confirmed";
    EXPECT_EQ(report.motorsSwitchedOff, cases[k].motors ? 0b1111 : 0);
  }
}

TEST(SelfTestRun, EachFaultFailsItsOwnCheckAndNothingElse) {
  struct Case {
    std::string fault;
    std::function<void(sim::SimulatedChain&)> inject;
    std::string failingCheck;
    std::string detail;
  };
  // Each fault names the one check it should fail and a part of the detail expected there. Both
  // motor faults read as 0 counts, since neither lets the encoder move.
  const Case cases[] = {
      {"dead encoder",
       [](auto& chain) { chain.setMotorFault(kHub, 1, sim::MotorChannel::Fault::kDeadEncoder); },
       "motor 1", "encoder moved 0 counts"},
      {"stalled motor",
       [](auto& chain) { chain.setMotorFault(kHub, 3, sim::MotorChannel::Fault::kStalled); },
       "motor 3", "encoder moved 0 counts"},
      {"5 V rail low", [](auto& chain) { chain.setFixedReading(kHub, ADC_5VMonitor, 4300); },
       "5 V monitor", "out of range"},
      {"flat battery", [](auto& chain) { chain.setFixedReading(kHub, ADC_BatteryMonitor, 9000); },
       "battery", "out of range"},
      {"hot controller", [](auto& chain) { chain.setFixedReading(kHub, ADC_CPUTemp, 95); },
       "controller temperature", "out of range"},
      {"no IMU", [](auto& chain) { chain.removeImu(kHub); }, "IMU", "no IMU answered at 0x28"},
  };
  // Each run waits for its motors, mostly: the benches run side by side.
  std::vector<std::future<SelfTestReport>> runs;
  for (const auto& c : cases) {
    // Taking the case by reference is sound because the table is declared before the futures, and
    // these wait for their tasks before the table goes out of scope.
    runs.push_back(std::async(std::launch::async, [&c] {
      Bench bench;
      // The fault is in place before the run starts, so the check meets it on its first reading.
      c.inject(bench.chain);
      return runSelfTest(bench.comm, kHub, withMotors());
    }));
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].fault);
    const auto report = runs[k].get();
    for (const auto& check : report.checks) {
      SCOPED_TRACE(check.name);
      if (check.name == cases[k].failingCheck) {
        EXPECT_EQ(check.verdict, Verdict::Fail);
        EXPECT_THAT(check.detail, HasSubstr(cases[k].detail));
      } else {
        // This branch is the other half of the test: a fault must not spill over, so dead motor 1
        // leaves motors 0, 2 and 3 passing.
        EXPECT_EQ(check.verdict, healthyVerdict(check.name)) << check.detail;
      }
    }
    EXPECT_EQ(report.outcome(), Outcome::Fail);
  }
}

TEST(SelfTestRun, AMotorCheckCutShortStillDisablesItsMotor) {
  Bench bench;
  // The hub runs the motor, then refuses the keep-alives sent while it turns.
  bench.chain.setRefused(kHub, KeepAlive::kType, true);
  // The refusal stays in force for the whole run, so each of the four motor checks is cut short,
  // not just the first.
  const auto report = runSelfTest(bench.comm, kHub, withMotors());

  for (const auto& check : report.checks) {
    SCOPED_TRACE(check.name);
    if (check.name.starts_with("motor")) {
      EXPECT_EQ(check.verdict, Verdict::Fail);
      // The detail names the keep-alive as the cause, so a motor failing for some other reason
      // would not pass this test.
      EXPECT_THAT(check.detail, HasSubstr("the hub refused the keep-alive to hub 2"));
    } else {
      EXPECT_EQ(check.verdict, healthyVerdict(check.name)) << check.detail;
    }
  }
  EXPECT_TRUE(bench.enabledOutputs().empty()) << "each motor was disabled on the way out";
}

// A switch-off the hub does not confirm fails its check, whether or not the check had
// failed already, and flags the report: that output may still be enabled.
TEST(SelfTestRun, AnUnconfirmedSwitchOffFailsItsCheckAndFlagsTheReport) {
  // The failures map holds just the checks expected to fail; a check not found in it must give its
  // healthy verdict. The two masks have a bit for each output whose disable the hub confirmed.
  struct Case {
    std::string what;
    std::vector<sim::Refusal> refusals;
    std::map<std::string, std::vector<std::string>> failures;  // check: texts of its detail
    bool mayBeEnabled;
    std::uint8_t motorsSwitchedOff;
    std::uint8_t servosSwitchedOff;
  };
  // The whole sentence is built here, so the test pins which servo is named, on which hub, and the
  // hub's refusal code.
  const auto servoDisable = [](int servo) {
    const auto name = std::to_string(servo);
    return "servo " + name + " may still be enabled: the hub refused the disable of servo " + name +
           " of hub 2 (NACK code 4)";
  };
  const auto motorDisable = [](int motor) {
    const auto name = std::to_string(motor);
    return "motor " + name + " may still be enabled: the hub refused the disable of motor " + name +
           " of hub 2 (NACK code 4)";
  };
  const std::string keepAlive = "the hub refused the keep-alive to hub 2";
  // In the first case the third disable is the one of servo 2, so servos 0 and 1 are confirmed and
  // the mask is 0b000011. In the last case just the zero power is refused and the disables
  // succeed, so the checks fail but the flag stays false and the motor mask is 0b1111.
  const Case cases[] = {
      {"the servo disables refused from the third on",
       {{SetServoEnable::kType, "enable", 0, 3}},
       {{"servo 2", {servoDisable(2)}},
        {"servo 3", {servoDisable(3)}},
        {"servo 4", {servoDisable(4)}},
        {"servo 5", {servoDisable(5)}}},
       true,
       0b1111,
       0b000011},
      {"a motor check cut short whose disable is refused too",
       {{KeepAlive::kType, "", 0, 1}, {SetMotorChannelEnable::kType, "enabled", 0, 1}},
       {{"motor 0", {keepAlive, motorDisable(0)}},
        {"motor 1", {keepAlive, motorDisable(1)}},
        {"motor 2", {keepAlive, motorDisable(2)}},
        {"motor 3", {keepAlive, motorDisable(3)}}},
       true,
       0,
       0b111111},
      {"the motors' power 0 refused: disabled, but the check fails",
       {{SetMotorConstantPower::kType, "powerLevel", 0, 1}},
       {{"motor 0", {"the hub refused the power 0 of motor 0 of hub 2"}},
        {"motor 1", {"the hub refused the power 0 of motor 1 of hub 2"}},
        {"motor 2", {"the hub refused the power 0 of motor 2 of hub 2"}},
        {"motor 3", {"the hub refused the power 0 of motor 3 of hub 2"}}},
       false,
       0b1111,
       0b111111},
  };
  std::vector<std::future<std::pair<SelfTestReport, std::vector<std::string>>>> runs;
  for (const auto& c : cases) {
    runs.push_back(std::async(std::launch::async, [&c] {
      Bench bench;
      // The refusals are added before the run, so their counting starts with the run's own
      // commands.
      for (const auto& refusal : c.refusals) bench.chain.addRefusal(kHub, refusal);
      auto report = runSelfTest(bench.comm, kHub, withMotors());
      // The outputs are read after the run and before the bench is destroyed, so they show what
      // the self-test left behind.
      return std::pair{report, bench.enabledOutputs()};
    }));
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.what);
    const auto [report, enabled] = runs[k].get();
    for (const auto& check : report.checks) {
      SCOPED_TRACE(check.name);
      const auto failure = c.failures.find(check.name);
      if (failure == c.failures.end()) {
        EXPECT_EQ(check.verdict, healthyVerdict(check.name)) << check.detail;
        continue;
      }
      EXPECT_EQ(check.verdict, Verdict::Fail);
      // A check can fail for two reasons at once, as when the keep-alive and then the disable are
      // refused. The detail must hold both texts, so the second failure may not overwrite the
      // first.
      for (const auto& text : failure->second) EXPECT_THAT(check.detail, HasSubstr(text));
    }
    EXPECT_EQ(report.outputsMayBeEnabled, c.mayBeEnabled);
    EXPECT_EQ(report.motorsSwitchedOff, c.motorsSwitchedOff);
    EXPECT_EQ(report.servosSwitchedOff, c.servosSwitchedOff);
    // This compares the report with the hub's real state: the flag is set exactly when some output
    // was left enabled.
    EXPECT_EQ(enabled.empty(), !c.mayBeEnabled) << "the report flags what the hub left enabled";
  }
}

TEST(SelfTestRun, EmergencyStopEndsTheRunWhileAMotorTurns) {
  Bench bench;
  // The console's E-STOP, pressed while motor 1 turns (or, failing, at the deadline).
  std::jthread emergencyStop([&] {
    // A motor counts as turning once the hub has it enabled. The second thread can watch this
    // while the self-test is using the link.
    const auto motorOneTurns = [&] {
      const auto enabled = bench.enabledOutputs();
      return std::find(enabled.begin(), enabled.end(), "motor 1") != enabled.end();
    };
    // The deadline keeps the loop from waiting for ever if motor 1 is never enabled. The cancel
    // below is then still sent, so the run ends too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!motorOneTurns()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "motor 1 never turned";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This is called from the second thread while runSelfTest is busy on the same link in the main
    // one, just as a stop button would.
    bench.comm.cancelExchanges();
  });
  const auto report = runSelfTest(bench.comm, kHub, withMotors());
  // The join makes sure that the cancel has happened before the exchanges are resumed further
  // down; a late one would cancel the final sweep.
  emergencyStop.join();

  EXPECT_TRUE(report.stoppedByEmergencyStop);
  EXPECT_EQ(report.outcome(), Outcome::Incomplete);
  // The checks that did not run are still listed, so a stopped report is as long as a full one.
  ASSERT_EQ(namesOf(report), selfTestPlan(withMotors()));
  for (const auto& check : report.checks) {
    SCOPED_TRACE(check.name);
    // Three stages are told apart: the motor that was interrupted, the ones after it that never
    // started, and those before it, which keep their results.
    if (check.name == "motor 1") {
      EXPECT_EQ(check.verdict, Verdict::Skip);
      EXPECT_EQ(check.detail, "stopped by E-STOP");
    } else if (check.name == "motor 2" || check.name == "motor 3") {
      EXPECT_EQ(check.verdict, Verdict::Skip);
      EXPECT_EQ(check.detail, "not run: stopped by E-STOP");
    } else {
      EXPECT_EQ(check.verdict, healthyVerdict(check.name)) << check.detail;
    }
  }
  // Nothing went out after the E-STOP: motor 1 is left to the E-STOP's own sweep.
  EXPECT_EQ(bench.enabledOutputs(), std::vector<std::string>{"motor 1"});
  EXPECT_TRUE(report.outputsMayBeEnabled);
  // Motor 0 had finished and been switched off, which sets bit 0. Motor 1 was cut off before its
  // disable, so bit 1 stays clear and the report flags it.
  EXPECT_EQ(report.motorsSwitchedOff, 0b01) << "motor 0's switch-off was confirmed";
  // The link was cancelled above, so it has to be resumed before the sweep can send its commands
  // and get the hub's confirmation.
  bench.comm.resumeExchanges();
  const std::uint8_t hubs[] = {kHub};
  EXPECT_TRUE(stopEveryHub(bench.comm, hubs).front().stopped);
  EXPECT_TRUE(bench.enabledOutputs().empty());
}

TEST(SelfTestRun, SilentHubEndsTheRunAfterItsFirstCheck) {
  Bench bench;
  // The hub is silent from the start, so the first question of the run already goes unanswered.
  bench.chain.setSilent(kHub, true);
  const auto report = runSelfTest(bench.comm, kHub, withMotors());

  ASSERT_FALSE(report.checks.empty());
  EXPECT_EQ(report.checks.front().verdict, Verdict::Fail);
  EXPECT_EQ(report.checks.front().detail, "no answer to ReadVersionString to hub 2");
  // Counting starts at 1 because the first check is the one that failed. The rest are skipped at
  // once rather than each waiting for its own timeout.
  for (std::size_t k = 1; k < report.checks.size(); ++k) {
    EXPECT_EQ(report.checks[k].verdict, Verdict::Skip);
    EXPECT_EQ(report.checks[k].detail, "not run: hub 2 does not answer");
  }
  // The failed first check makes this a failure, not an incomplete run, which is kept for an
  // E-STOP.
  EXPECT_EQ(report.outcome(), Outcome::Fail);
  EXPECT_TRUE(report.firmwareVersion.empty());
  // The log may hold the version read more than once, so names are compared and not the number of
  // packets. No motor or servo command may follow it.
  for (const auto& record : bench.chain.wireLog()) {
    EXPECT_EQ(record.name, "ReadVersionString") << "only the version read went out";
  }
}

}  // namespace
}  // namespace nuv::selftest
