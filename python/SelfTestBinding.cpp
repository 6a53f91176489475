/*
 * Runs the self-test for a script and returns its report as a Python dict. The Python arguments
 * become options first, so a bad one raises before the bus is used; the test then runs inside
 * bus->run, and its report crosses to Python as JSON text. Each finished check takes the same
 * route to the callback. An exception from the callback is held in callbackFailure while the hub
 * is stopped, and is rethrown once run() has returned.
 */
#include "python/SelfTestBinding.h"

#include <exception>
#include <string>

#include "device/EmergencyStop.h"
#include "device/NUVModule.h"
#include "python/Bindings.h"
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

}  // namespace

pyb::dict runHubSelfTest(const HubHandle& hub, bool motors, const Integer& power,
                         const pyb::object& limits, const pyb::object& onCheck) {
  const auto options = optionsOf(motors, power, limits);
  if (!onCheck.is_none() && !PyCallable_Check(onCheck.ptr())) {
    throw pyb::type_error("on_check must be callable or None");
  }
  std::exception_ptr callbackFailure;
  // The lambda returns text, not a dict: it holds the GIL only around the callback, so the Python
  // object is built after run() is over.
  const auto json = hub.bus->run([&](NUVcomm& comm, Interruption& interruption) {
    const NUVcomm::GuardedHub keptAlive(comm, hub.address);
    auto report = selftest::runSelfTest(comm, hub.address, options,
                                        [&](const selftest::SelfTestCheck& check) {
                                          // Tested before the GIL is taken. After one failure the
                                          // remaining checks are no longer passed to the script.
                                          if (onCheck.is_none() || callbackFailure) return;
                                          const pyb::gil_scoped_acquire gil;
                                          try {
                                            // reportJson takes a whole report, so the check is
                                            // wrapped in one of its own and picked out again as
                                            // checks[0].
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
      // A failed callback has cancelled the exchanges; they must be resumed before stopTheHub,
      // which needs them to reach the hub.
      comm.resumeExchanges();
      stopTheHub(comm, hub, report);
    }
    return selftest::reportJson(report).dump();
  });
  if (callbackFailure) std::rethrow_exception(callbackFailure);
  return pyb::module_::import("json").attr("loads")(json);
}

}  // namespace nuv::py
