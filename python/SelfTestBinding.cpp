#include "python/SelfTestBinding.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "device/EmergencyStop.h"
#include "device/NUVModule.h"
#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/OutsideText.h"
#include "history/ReportText.h"
#include "history/RunKeeper.h"
#include "python/Bindings.h"
#include "python/Errors.h"
#include "selftest/ReportJson.h"
#include "selftest/SelfTest.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;

selftest::SelfTestOptions optionsOf(bool motors, const Integer& number, const pyb::object& limits) {
  selftest::SelfTestOptions options;
  options.runMotors = motors;
  const int power = checkedRange(number, -32768, 32767, "motor power");
  // Applies even when motors is false, so power=0 raises in either case.
  if (power == 0) throw pyb::value_error("power 0 turns no motor: give -32768 to 32767 but not 0");
  options.motorPower = power;
  try {
    if (pyb::isinstance<pyb::dict>(limits)) {
      // The dict is turned into JSON text, the form applyOverrides takes. A str is treated as a
      // file path below, never as JSON.
      options.limits.applyOverrides(
          pyb::module_::import("json").attr("dumps")(limits).cast<std::string>());
    } else if (pyb::isinstance<pyb::str>(limits) ||
               pyb::isinstance(limits, pyb::module_::import("os").attr("PathLike"))) {
      options.limits.applyOverridesFromFile(
          pyb::str(pyb::module_::import("os").attr("fspath")(limits)).cast<std::string>());
    } else if (!limits.is_none()) {
      throw pyb::type_error("limits must be a dict, a file path or None");
    }
  } catch (const selftest::LimitsError& error) {
    // Only LimitsError is translated; the type_error above and errors raised by Python's json or
    // os pass through as they are.
    throw pyb::value_error(std::string("limits: ") + error.what());
  }
  return options;
}

// Like nuvctl's stop after an interruption or an unconfirmed switch-off: every motor and
// servo of the hub disabled, as E-STOP does; the report says so when the hub confirmed it.
void stopTheHub(NUVcomm& comm, const HubHandle& hub, selftest::SelfTestReport& report) {
  const std::uint8_t hubs[] = {hub.address};
  const auto stop = stopEveryHub(comm, hubs).front();
  if (!stop.stopped) {
    // Left to the Bus's own switch-off, which warns if it fails again.
    for (std::uint8_t motor = 0; motor < Module::kMotors; ++motor) {
      // Which outputs are still on is not known, so every channel is entered, including those the
      // test never enabled.
      hub.bus->noteEnabled({hub.address, Output::Kind::Motor, motor});
    }
    for (std::uint8_t servo = 0; servo < Module::kServos; ++servo) {
      hub.bus->noteEnabled({hub.address, Output::Kind::Servo, servo});
    }
    return;
  }
  hub.bus->noteStopped(hub.address);
  report.outputsMayBeEnabled = false;
  // One bit per channel: with four motors, (1 << 4) - 1 = 15 sets bits 0 to 3.
  report.motorsSwitchedOff = static_cast<std::uint8_t>((1u << Module::kMotors) - 1);
  report.servosSwitchedOff = static_cast<std::uint8_t>((1u << Module::kServos) - 1);
}

// The history database the run goes to, as nuvctl chooses it without --db: NUV_HISTORY_DB,
// else the user's own file. One no run could be kept in is refused before the test runs.
std::string historyDatabase() {
  const std::string url = history::chosenDatabase(std::nullopt);
  try {
    history::addressOf(url);
  } catch (const history::HistoryError& error) {
    throw pyb::value_error(std::string("the history database: ") + error.what() +
                           " (keep_in_history=False runs the self-test without keeping it)");
  }
  return url;
}

// What became of the run in the history: nothing to say, or a warning.
struct HistoryOutcome {
  std::optional<std::string> notKept;  // why the run was kept nowhere
  std::optional<std::string> warning;
};

// Keeps the run as nuvctl keeps its own: the same record, the same databases, an outbox for
// a server that cannot take it. Never throws: what went wrong is in the outcome.
HistoryOutcome keepInHistory(const selftest::SelfTestReport& report,
                             const selftest::SelfTestLimits& limits, const std::string& url,
                             bool interrupted) {
  const auto record =
      history::recordOf(report, limits, interrupted ? history::kEndedByInterrupt : "");
  const std::string local = history::defaultDatabasePath();
  HistoryOutcome outcome;
  try {
    const auto kept = history::keepRun(record, url, local);
    if (kept.waiting) {
      outcome.warning = kept.problem + "; run " + record.id + " waits in the outbox of " + local +
                        "; the next run or `nuvctl history sync` uploads it";
    } else if (!kept.uploadProblem.empty()) {
      outcome.warning = std::to_string(kept.stillWaiting) +
                        " earlier run(s) still wait in the outbox of " + local +
                        " for this server: " + kept.uploadProblem;
    }
  } catch (const std::exception& error) {
    outcome.notKept = error.what();
    outcome.warning = "run " + record.id + " was not kept: " + error.what();
  }
  if (outcome.warning) outcome.warning = history::validText(*outcome.warning);
  return outcome;
}

}  // namespace

pyb::dict runHubSelfTest(const HubHandle& hub, bool motors, const Integer& power,
                         const pyb::object& limits, const pyb::object& onCheck,
                         bool keepInHistoryToo) {
  const auto options = optionsOf(motors, power, limits);
  if (!onCheck.is_none() && !PyCallable_Check(onCheck.ptr())) {
    throw pyb::type_error("on_check must be callable or None");
  }
  const std::optional<std::string> database =
      keepInHistoryToo ? std::optional(historyDatabase()) : std::nullopt;
  std::exception_ptr callbackFailure;
  HistoryOutcome history;
  // Said however the call ends: a run kept nowhere is never passed over in silence, also when
  // Ctrl-C ends the call with KeyboardInterrupt.
  const auto warnOfHistory = [&history] {
    if (history.warning) warnHistory(*std::exchange(history.warning, std::nullopt));
  };
  std::string json;
  try {
    json = hub.bus->run([&](NUVcomm& comm, Interruption& interruption) {
      const NUVcomm::GuardedHub keptAlive(comm, hub.address);
      auto report = selftest::runSelfTest(comm, hub.address, options,
                                          [&](const selftest::SelfTestCheck& check) {
                                            if (onCheck.is_none() || callbackFailure) return;
                                            const pyb::gil_scoped_acquire gil;
                                            try {
                                              selftest::SelfTestReport one;
                                              one.checks.push_back(check);
                                              onCheck(pyb::module_::import("json").attr("loads")(
                                                  selftest::reportJson(one)["checks"][0].dump()));
                                            } catch (...) {
                                              // The script's callback failed: the run ends as an
                                              // E-STOP ends it.
                                              callbackFailure = std::current_exception();
                                              comm.cancelExchanges();
                                            }
                                          });
      if (interruption.interrupted() || callbackFailure || report.outputsMayBeEnabled) {
        interruption.stopping();
        comm.resumeExchanges();
        stopTheHub(comm, hub, report);
      }
      report.bench = history::thisBench();
      report.bench.bridgeSerial = comm.bridgeSerial();
      report = history::validReport(std::move(report));
      if (database) {
        history = keepInHistory(report, options.limits, *database, interruption.interrupted());
      }
      auto reportJson = selftest::reportJson(report);
      if (history.notKept) history::addNotKeptNote(reportJson, *history.notKept);
      return reportJson.dump();
    });
  } catch (...) {
    warnOfHistory();
    throw;
  }
  warnOfHistory();
  if (callbackFailure) std::rethrow_exception(callbackFailure);
  return pyb::module_::import("json").attr("loads")(json);
}

}  // namespace nuv::py
