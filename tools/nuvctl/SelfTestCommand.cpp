/*
 * Builds the `selftest` command and runs the test from the checked arguments to the exit status.
 * Whatever can be refused without the hub is refused first: the limits, the settings profile, the
 * history database and the report file. Then the port is opened and the checks run, with signals
 * cutting exchanges short instead of ending the program. The hub is stopped if the run was
 * interrupted or a switch-off went unconfirmed. Only after that is the finished report kept in the
 * history, printed and written to its file.
 */
#include <iostream>
#include <memory>
#include <system_error>

#include "device/EmergencyStop.h"
#include "device/NUVModule.h"
#include "device/SettingsProfile.h"
#include "history/ReportText.h"
#include "selftest/ReportHtml.h"
#include "selftest/ReportJson.h"
#include "selftest/ReportTable.h"
#include "selftest/SelfTest.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/InterruptStop.h"
#include "tools/nuvctl/NuvctlExitStatus.h"
#include "tools/nuvctl/ReplacedFile.h"
#include "tools/nuvctl/SelfTestHistory.h"

namespace nuv::ctl {
namespace {

using selftest::SelfTestOptions;

// Filled by the parser and read when the action runs. An empty file name means the option was not
// given.
struct SelfTestArguments {
  int address = 0;
  bool motors = false;
  int power = SelfTestOptions::kDefaultMotorPower;
  std::string limitsFile;
  std::string settingsFile;
  std::string reportFile;
  HistoryOptions history;
};

bool endsWith(const std::string& text, const std::string& ending) {
  // The length is compared first: for a shorter text the subtraction would wrap around and
  // compare() would throw. Case matters, so "a.HTML" does not end with ".html".
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

SelfTestOptions testOptions(const SelfTestArguments& arguments) {
  SelfTestOptions options;
  options.runMotors = arguments.motors;
  options.motorPower = arguments.power;
  // The parser's range runs from -32768 to 32767 and so lets 0 through; it is refused here.
  if (arguments.power == 0) {
    throw Failure(tools::kUsage, "--power 0 turns no motor: give a power from -32768 to 32767");
  }
  if (!arguments.limitsFile.empty()) {
    try {
      // The overrides go on top of the defaults already in options.limits, so a limit the file
      // does not name keeps its default.
      options.limits.applyOverridesFromFile(arguments.limitsFile);
    } catch (const selftest::LimitsError& error) {
      throw Failure(tools::kUsage, std::string("limits file ") + error.what());
    }
  }
  if (!arguments.settingsFile.empty()) {
    try {
      options.settings = selftest::settingsProfileFile(arguments.settingsFile);
    } catch (const ProfileError& error) {
      throw Failure(tools::kUsage, std::string("settings profile ") + error.what());
    }
  }
  return options;
}

// The report file, made before the test runs so that a path that cannot be written costs
// no test run; it is written only at the end, whole, and an earlier file of that name
// stays as it was until then.
std::unique_ptr<ReplacedFile> reportFileAt(const std::string& path) {
  // A null pointer means no report was asked for; runSelfTest tests for it before the commit.
  if (path.empty()) return nullptr;
  try {
    return std::make_unique<ReplacedFile>(path);
  } catch (const std::system_error& error) {
    throw Failure(tools::kUsage, "cannot write the report file " + path + ": " + error.what());
  }
}

// After an interruption, or a switch-off the hub did not confirm: disables every motor and
// servo of the hub, as E-STOP does, and says whether the hub confirmed it. When it did,
// nothing the run enabled is left enabled, and the report says so.
void stopTheHub(NUVcomm& comm, std::uint8_t address, const std::string& why,
                selftest::SelfTestReport& report) {
  const std::uint8_t hubs[] = {address};
  // One hub goes in, so the first result is the one for this hub.
  const auto stop = stopEveryHub(comm, hubs).front();
  std::cerr << "nuvctl: " << why << "; "
            << (stop.stopped
                    ? "every motor and servo of hub " + std::to_string(address) + " is disabled"
                    : "hub " + std::to_string(address) +
                          " did not confirm the stop: " + stop.reason)
            << std::endl;
  // Without the confirmation the report keeps what the run recorded, including that outputs may
  // still be enabled.
  if (!stop.stopped) return;
  report.outputsMayBeEnabled = false;
  // One bit for each output, all set: with four motors, (1 << 4) - 1 = 15, binary 1111.
  report.motorsSwitchedOff = static_cast<std::uint8_t>((1u << Module::kMotors) - 1);
  report.servosSwitchedOff = static_cast<std::uint8_t>((1u << Module::kServos) - 1);
}

// The order of the first steps matters: each may throw, and they come before the port is opened so
// that a bad argument does not touch the hub. The report file then exists only as a temporary one,
// which its destructor removes if a later step throws.
int runSelfTest(const GlobalOptions& global, const SelfTestArguments& arguments) {
  const SelfTestOptions options = testOptions(arguments);
  checkHistoryOptions(arguments.history);
  const auto reportFile = reportFileAt(arguments.reportFile);
  const auto address = static_cast<std::uint8_t>(arguments.address);
  NUVcomm comm;
  openHubPort(comm, global);
  // Until nuvctl exits: a signal after the stop has nothing left to cut short, and must not
  // end the program while the report file is being replaced.
  InterruptStop interruption(comm);
  // The hub hears from us throughout, also while a check waits.
  comm.guardHubs({address});

  const auto report = [&] {
    // With --json the table is left out, so standard output carries just the one JSON line printed
    // at the end. Otherwise each row is flushed as its check finishes, so the user can follow the
    // test.
    if (!global.json) std::cout << selftest::tableHeader() << std::flush;
    auto report =
        selftest::runSelfTest(comm, address, options, [&](const selftest::SelfTestCheck& check) {
          if (!global.json)
            std::cout << selftest::tableRow(history::terminalCheck(check)) << std::flush;
        });
    // Must come before stopTheHub: after a signal the exchanges are cancelled, and the stop
    // commands would be cut short as well. From here on a further signal is still noted but no
    // longer cuts anything.
    interruption.stopping();
    if (interruption.interrupted()) {
      // An interruption takes precedence as the reason, even when a switch-off was also
      // unconfirmed; the hub is stopped once.
      stopTheHub(comm, address, "interrupted", report);
    } else if (report.outputsMayBeEnabled) {
      stopTheHub(comm, address, "a switch-off was not confirmed", report);
    }
    report.bench = testBench(arguments.history, comm.bridgeSerial());
    return history::validReport(std::move(report));
  }();

  // Comes after the stop, so the run is kept with the final state of the outputs.
  const auto note =
      keepInHistory(arguments.history, report, options.limits, interruption.interrupted());
  // Built once for both standard output and a .json report, so a note that the run was not kept
  // appears in both. The HTML page is made from the report itself.
  auto json = selftest::reportJson(report);
  if (note) addHistoryNote(json, *note);
  if (global.json) {
    std::cout << json.dump() << std::endl;
  } else {
    std::cout << selftest::tableVerdict(report);
  }
  if (reportFile) {
    try {
      reportFile->commit(endsWith(arguments.reportFile, ".html") ? selftest::reportHtml(report)
                                                                 : json.dump(2) + "\n");
    } catch (const std::system_error& error) {
      // The test has already run and its verdict is printed, so this is a failure and not a usage
      // error.
      throw Failure(tools::kFailed,
                    "cannot write the report file " + arguments.reportFile + ": " + error.what());
    }
  }
  // The first condition that holds decides: a lost port outranks a run that was not kept, and that
  // outranks the verdict. A test that passed but could be kept nowhere therefore ends with 4, not
  // 0.
  if (!comm.isOpen()) return tools::kSerialFault;
  if (note && !note->kept) return kNotKept;
  return report.outcome() == selftest::Outcome::Pass ? tools::kOk : tools::kFailed;
}

}  // namespace

void addSelfTestCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto arguments = std::make_shared<SelfTestArguments>();
  auto* command = app.add_subcommand(
      "selftest", "Run the self-test on a hub: one line per check, PASS, FAIL or SKIP");
  // The pulse, run time and warnings are taken from the selftest code, so the help follows when
  // those change.
  command->footer(
      "Checks, in this order: the firmware version, the module status, with --settings the "
      "settings, the 5 V and "
      "battery monitors, the controller temperature, every digital pin, every servo (enabled at " +
      selftest::numberText(selftest::kServoTestPulse_us) +
      " µs for a moment, then disabled), every I2C bus, the IMU and, with --motors, every "
      "motor. Each line gives the measured value and its limits. " +
      selftest::servoWarning() +
      ".\n"
      "Exit status: 0 no check failed (skipped ones do not fail), 1 a check failed or the test "
      "was interrupted, 2 bad command line, limits file or history database, 3 serial port "
      "error, 4 the run could be kept in no history (where runs are kept; the verdict still says "
      "how the hub did).\n"
      "Ctrl-C (also SIGTERM, SIGHUP, SIGQUIT) stops the test as E-STOP does: every motor and "
      "servo of the hub is disabled, with all retransmissions, before nuvctl exits. A "
      "switch-off the hub did not confirm during the test stops the hub the same way." +
      historyFooter());
  // The range keeps the address within a byte, so the cast in runSelfTest loses nothing.
  command->add_option("ADDR", arguments->address, "Address of the hub")
      ->required()
      ->check(CLI::Range(1, 254));
  auto* motors = command->add_flag(
      "--motors", arguments->motors,
      "Also run each motor for " + selftest::motorRunTimeText() +
          " at power P: its encoder must count in the power's direction and its current must "
          "flow. " +
          selftest::motorWarning());
  command
      ->add_option("--power", arguments->power,
                   "Motor power P for --motors, -32768 to 32767 but not 0; its sign is the "
                   "direction")
      ->check(CLI::Range(-32768, 32767))
      ->needs(motors)
      ->capture_default_str();
  command
      ->add_option("--limits", arguments->limitsFile,
                   "JSON file whose limits replace the defaults by name, e.g. "
                   "{\"battery\": {\"min\": 10500, \"max\": 14800}}. Names: 5v_monitor (mV), "
                   "battery (mV), controller_temperature (°C), gravity (m/s²), motor_counts "
                   "(counts in 1 s), motor_current (mA)")
      ->type_name("FILE");
  command
      ->add_option("--settings", arguments->settingsFile,
                   "Settings profile (docs/settings.md) the hub's settings must match: the "
                   "check \"settings match FILE\" fails for each value that differs")
      ->type_name("FILE");
  command
      ->add_option("--report", arguments->reportFile,
                   "Also write the report to FILE: a self-contained HTML page when FILE ends "
                   "in .html, JSON when it ends in .json")
      ->type_name("FILE")
      ->check([](const std::string& path) {
        // A CLI11 check accepts the value by returning an empty string; any other text is the
        // error shown.
        return endsWith(path, ".html") || endsWith(path, ".json")
                   ? std::string()
                   : std::string("the report file must end in .html or .json");
      });
  addHistoryOptions(*command, arguments->history);
  command->callback([&, arguments] {
    // Holds its own share of the arguments, since the action runs after parsing has ended.
    action = [&options, arguments] { return runSelfTest(options, *arguments); };
  });
}

}  // namespace nuv::ctl
