#include <fstream>
#include <iostream>
#include <memory>

#include "device/EmergencyStop.h"
#include "selftest/ReportHtml.h"
#include "selftest/ReportJson.h"
#include "selftest/ReportTable.h"
#include "selftest/SelfTest.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/InterruptStop.h"

namespace nuv::ctl {
namespace {

using selftest::SelfTestOptions;

struct SelfTestArguments {
  int address = 0;
  bool motors = false;
  int power = SelfTestOptions::kDefaultMotorPower;
  std::string limitsFile;
  std::string reportFile;
};

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

SelfTestOptions testOptions(const SelfTestArguments& arguments) {
  SelfTestOptions options;
  options.runMotors = arguments.motors;
  options.motorPower = arguments.power;
  if (arguments.power == 0) {
    throw Failure(tools::kUsage, "--power 0 turns no motor: give a power from -32768 to 32767");
  }
  if (!arguments.limitsFile.empty()) {
    try {
      options.limits.applyOverridesFromFile(arguments.limitsFile);
    } catch (const selftest::LimitsError& error) {
      throw Failure(tools::kUsage, std::string("limits file ") + error.what());
    }
  }
  return options;
}

// The report file, opened before the test runs so that a path that cannot be written
// costs no test run.
std::unique_ptr<std::ofstream> openReport(const std::string& path) {
  if (path.empty()) return nullptr;
  auto file = std::make_unique<std::ofstream>(path);
  if (!*file) throw Failure(tools::kUsage, "cannot write the report file " + path);
  return file;
}

// After an interruption: disables the hub's motors and servos, as E-STOP does, and says
// whether the hub confirmed it.
void stopAfterInterruption(NUVcomm& comm, std::uint8_t address) {
  comm.resumeExchanges();
  const std::uint8_t hubs[] = {address};
  const auto stop = stopEveryHub(comm, hubs).front();
  std::cerr << "nuvctl: interrupted; "
            << (stop.stopped
                    ? "every motor and servo of hub " + std::to_string(address) + " is disabled"
                    : "hub " + std::to_string(address) +
                          " did not confirm the stop: " + stop.reason)
            << std::endl;
}

int runSelfTest(const GlobalOptions& global, const SelfTestArguments& arguments) {
  const SelfTestOptions options = testOptions(arguments);
  const auto reportFile = openReport(arguments.reportFile);
  const auto address = static_cast<std::uint8_t>(arguments.address);
  NUVcomm comm;
  openHubPort(comm, global);
  // The hub hears from us throughout, also while a check waits.
  comm.guardHubs({address});

  const auto report = [&] {
    const InterruptStop interruption(comm);
    if (!global.json) std::cout << selftest::tableHeader() << std::flush;
    auto report =
        selftest::runSelfTest(comm, address, options, [&](const selftest::SelfTestCheck& check) {
          if (!global.json) std::cout << selftest::tableRow(check) << std::flush;
        });
    if (interruption.interrupted()) stopAfterInterruption(comm, address);
    return report;
  }();

  if (global.json) {
    std::cout << selftest::reportJson(report).dump() << std::endl;
  } else {
    std::cout << selftest::tableVerdict(report);
  }
  if (reportFile) {
    *reportFile << (endsWith(arguments.reportFile, ".html")
                        ? selftest::reportHtml(report)
                        : selftest::reportJson(report).dump(2) + "\n");
    reportFile->close();
    if (!*reportFile)
      throw Failure(tools::kFailed, "cannot write the report file " + arguments.reportFile);
  }
  if (!comm.isOpen()) return tools::kSerialFault;
  return report.outcome() == selftest::Outcome::Pass ? tools::kOk : tools::kFailed;
}

}  // namespace

void addSelfTestCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto arguments = std::make_shared<SelfTestArguments>();
  auto* command = app.add_subcommand(
      "selftest", "Run the self-test on a hub: one line per check, PASS, FAIL or SKIP");
  command->footer(
      "Checks, in this order: the firmware version, the module status, the 5 V and battery "
      "monitors, the controller temperature, every digital pin, every servo (enabled at "
      "1500 us for a moment, then disabled), every I2C bus, the IMU and, with --motors, every "
      "motor. Each line gives the measured value and its limits.\n"
      "Exit status: 0 no check failed (skipped ones do not fail), 1 a check failed or the test "
      "was interrupted, 2 bad command line or limits file, 3 serial port error.\n"
      "Ctrl-C stops the test as E-STOP does: every motor and servo of the hub is disabled.");
  command->add_option("ADDR", arguments->address, "Address of the hub")
      ->required()
      ->check(CLI::Range(1, 254));
  auto* motors = command->add_flag(
      "--motors", arguments->motors,
      "Also run each motor for 1 s at power P: its encoder must count in the power's "
      "direction and its current must flow. The motors turn: free them first");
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
      ->add_option("--report", arguments->reportFile,
                   "Also write the report to FILE: a self-contained HTML page when FILE ends "
                   "in .html, JSON when it ends in .json")
      ->type_name("FILE")
      ->check([](const std::string& path) {
        return endsWith(path, ".html") || endsWith(path, ".json")
                   ? std::string()
                   : std::string("the report file must end in .html or .json");
      });
  command->callback([&, arguments] {
    action = [&options, arguments] { return runSelfTest(options, *arguments); };
  });
}

}  // namespace nuv::ctl
