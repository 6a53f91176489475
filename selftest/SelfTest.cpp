/*
 * Builds the list of checks from the options and runs them one by one against a hub, turning each
 * result or exception into an entry of the report. sequence() is the single source of names,
 * limits and order, so the plan and a real run agree. In a run each step goes through runStep and
 * attemptStep; once one of them sets notRun, the later steps are recorded as skipped without being
 * called. The SwitchOffs object in the context is shared by the steps and gathers what became of
 * the outputs.
 */
#include "selftest/SelfTest.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "device/NUVADC.h"
#include "device/NUVModule.h"
#include "link/LinkError.h"
#include "selftest/HubChecks.h"

namespace nuv::selftest {
namespace {

// One check of the sequence: its name, what passes, and how it is made.
struct Step {
  std::string name;
  std::string limits;
  // Makes the check with its channel already bound; it may throw, which attemptStep turns into a
  // finding.
  std::function<Finding(const CheckContext&)> run;
};

// The firmware step keeps a reference to `version`, so that string must outlive the returned
// steps. The limit texts are fixed here, while the checks read their limits from the context when
// they run.
std::vector<Step> sequence(const SelfTestOptions& options, std::string& version) {
  const auto monitor = [&options](std::string name, std::uint8_t channel, LimitId limit) {
    // The inner closure copies channel and limit, because this helper is gone by the time the step
    // runs.
    return Step{
        std::move(name), limitText(limit, options.limits[limit]),
        [channel, limit](const CheckContext& c) { return monitorCheck(c, channel, limit); }};
  };
  std::vector<Step> steps{
      {"firmware version", "answered",
       [&version](const CheckContext& c) { return firmwareCheck(c, version); }},
      {"module status", "status and motor alerts 0x00", moduleStatusCheck},
  };
  // settingsCheck dereferences options.settings, so its step may exist only when a profile is set.
  if (options.settings) {
    steps.push_back({"settings match " + options.settings->name, "each value as in the profile",
                     settingsCheck});
  }
  steps.insert(steps.end(), {monitor("5 V monitor", VOLTAGE_5V_MONITOR, LimitId::FiveVoltMonitor),
                             monitor("battery", VOLTAGE_BATTERY_MONITOR, LimitId::Battery),
                             monitor("controller temperature", CONTROLLER_TEMPERATURE,
                                     LimitId::ControllerTemperature),
                             {"digital pins", "each pin read", digitalPinsCheck}});
  for (std::uint8_t servo = 0; servo < Module::kServos; ++servo) {
    steps.push_back({"servo " + std::to_string(servo), "each acknowledged",
                     [servo](const CheckContext& c) { return servoCheck(c, servo); }});
  }
  for (std::uint8_t bus = 0; bus < Module::kI2CChannels; ++bus) {
    steps.push_back({"I2C bus " + std::to_string(bus), "sensor comes up and reads",
                     [bus](const CheckContext& c) { return i2cBusCheck(c, bus); }});
  }
  steps.push_back({"IMU", limitText(LimitId::Gravity, options.limits[LimitId::Gravity]), imuCheck});
  const std::string motorLimits =
      limitText(LimitId::MotorCounts, options.limits[LimitId::MotorCounts]) + ", " +
      limitText(LimitId::MotorCurrent, options.limits[LimitId::MotorCurrent]);
  for (std::uint8_t motor = 0; motor < Module::kMotors; ++motor) {
    steps.push_back(
        {"motor " + std::to_string(motor), motorLimits, [motor](const CheckContext& c) {
           // Decided when the step runs, not when the list is built, so the plan and the report
           // name the motors even when they stay still.
           if (!c.options.runMotors) {
             return Finding{Verdict::Skip, "", "not run: the motor test was not asked for"};
           }
           return motorCheck(c, motor);
         }});
  }
  return steps;
}

// Runs one step. A failed exchange fails the check; `notRun` learns why later checks
// cannot run, when that is so.
Finding attemptStep(const Step& step, const CheckContext& context, SelfTestReport& report,
                    std::optional<std::string>& notRun) {
  try {
    return step.run(context);
  } catch (const LinkError& error) {
    switch (error.reason()) {
      // Skip rather than Fail, so a run stopped before any failure can still end as Incomplete.
      case LinkError::Reason::Cancelled:
        report.stoppedByEmergencyStop = true;
        notRun = "not run: stopped by E-STOP";
        return {Verdict::Skip, "", "stopped by E-STOP"};
      case LinkError::Reason::SerialFault:
        notRun = "not run: the serial port failed";
        break;
      case LinkError::Reason::NoAnswer:
        // One missed answer fails just this check. Later checks are given up only if the link no
        // longer counts the hub as answering; for hub 2 they then read "not run: hub 2 does not
        // answer".
        if (!context.comm.isAnswering(context.address)) {
          notRun = "not run: hub " + std::to_string(context.address) + " does not answer";
        }
        break;
      default:
        break;
    }
    return {Verdict::Fail, "", error.what()};
  } catch (const std::exception& error) {
    return {Verdict::Fail, "", error.what()};
  }
}

// attemptStep, failing the check also for a switch-off the hub did not confirm on the way
// out of it (unless an E-STOP cut it short: its own sweep stops the hub).
Finding runStep(const Step& step, const CheckContext& context, SelfTestReport& report,
                std::optional<std::string>& notRun) {
  Finding finding = attemptStep(step, context, report, notRun);
  // Read after attemptStep has returned, when the check's guards are gone and have left any
  // failure here. Taking it out also clears it, so the next check is not failed for the same
  // switch-off.
  const auto unconfirmed = std::exchange(context.switchOffs.unreported, std::nullopt);
  if (unconfirmed && !report.stoppedByEmergencyStop) {
    finding.verdict = Verdict::Fail;
    // Joined to the check's own reason, if it has one: "no answer" becomes "no answer; motor 0 may
    // still be enabled: ...".
    finding.detail += (finding.detail.empty() ? "" : "; ") + *unconfirmed;
  }
  return finding;
}

}  // namespace

std::string motorRunTimeText() {
  // Counted in fractional seconds, so 1000 ms prints as "1 s" and 1500 ms would print as "1.5 s".
  return numberText(std::chrono::duration<double>(kMotorRunTime).count()) + " s";
}

std::string servoWarning() {
  return "The servos move to their centre (" + numberText(kServoTestPulse_us) +
         " µs): free them first";
}

std::string motorWarning() { return "The motors turn: free them first"; }

std::vector<std::string> selfTestPlan(const SelfTestOptions& options) {
  // Only there for the firmware step to refer to; no step is run here.
  std::string version;
  std::vector<std::string> names;
  for (const auto& step : sequence(options, version)) names.push_back(step.name);
  return names;
}

SelfTestReport runSelfTest(NUVcomm& comm, std::uint8_t address, const SelfTestOptions& options,
                           const std::function<void(const SelfTestCheck&)>& onCheck) {
  // Checked before anything is sent, and also when the motors are not to run.
  if (options.motorPower == 0 || options.motorPower < -32768 || options.motorPower > 32767) {
    throw std::invalid_argument("the motor power must be from -32768 to 32767, and not 0");
  }
  SelfTestReport report;
  report.hubAddress = address;
  report.startedAt = std::chrono::system_clock::now();
  report.motorsRun = options.runMotors;
  report.motorPower = options.runMotors ? options.motorPower : 0;

  SwitchOffs switchOffs;
  const CheckContext context{comm, address, options, switchOffs};
  std::optional<std::string> notRun;
  // The firmware step writes straight into the report, which lives as long as the steps do.
  for (const auto& step : sequence(options, report.firmwareVersion)) {
    // The step that sets notRun keeps its own finding; the text applies from the next step on.
    const Finding finding =
        notRun ? Finding{Verdict::Skip, "", *notRun} : runStep(step, context, report, notRun);
    report.checks.push_back({step.name, finding.verdict, finding.measured, step.limits,
                             finding.detail, finding.measurements});
    // The reference holds only until the next check is added, so a callback that needs the check
    // later must copy it.
    if (onCheck) onCheck(report.checks.back());
  }
  // Copied after the loop, since any step up to the last may still change these.
  report.outputsMayBeEnabled = switchOffs.mayBeEnabled;
  report.motorsSwitchedOff = switchOffs.motors;
  report.servosSwitchedOff = switchOffs.servos;
  return report;
}

}  // namespace nuv::selftest
