// nuvctl: discover, drive and read hubs from a shell.

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "link/LinkError.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/UsageFormatter.h"
#include "version/Version.h"

// Works in two stages: the parse fills `options` and settles what `action` holds, then the action
// runs and its result becomes the exit status. The work has its own try block, so a link failure
// is reported differently from a bad command line.
int main(int argc, char** argv) {
  using namespace nuv::ctl;
  CLI::App app{
      "nuvctl: talk to the hubs on a serial port from the shell\n\n"
      "motor ADDR CH power and servo ADDR CH pulse leave the output enabled, and the hub's own "
      "guard cuts it about 2.5 s after nuvctl ends (hub firmware disables every motor and servo "
      "when it hears no packet for that long); --hold [SECONDS] keeps the hub alive, then "
      "disables the output. One program at a time can use a hub port: nuvctl ends with status "
      "3 when another one (the console, say) holds it, and names that program."};
  // Exactly one subcommand has to be given; a bare "nuvctl" fails in the parse, so the call of
  // action() below is not reached without a command.
  app.require_subcommand(1);
  // Set before the subcommands are made, which take both: the global options may follow
  // the subcommand too, and a subcommand's help shows the whole command line.
  app.fallthrough();
  app.formatter(std::make_shared<UsageFormatter>());
  app.footer(
      "--port, --json, --log and --trace may also follow the subcommand: nuvctl adc 2 0 --port "
      "/dev/ttyUSB0.");
  app.set_version_flag("--version", std::string("nuvctl ") + nuv::kVersion);
  // CLI11 keeps references to these fields and writes them during parse(), so the object has to
  // live as long as `app` is used. While the commands below are being added it still holds its
  // defaults; the values from the command line are there once the parse is done.
  GlobalOptions options;
  app.add_option(
      "--port", options.port,
      "Serial device to use, or a hub served on the network: tcp://HOST:PORT, "
      "rfc2217://HOST:PORT, rfc2217+tls://HOST:PORT?ca=FILE (default: the first port whose USB "
      "serial number marks a hub)");
  app.add_flag("--json", options.json, "Print results as JSON, one record per line");
  app.add_option("--log", options.logPath,
                 "Write every packet sent and received to FILE as JSON lines, the format of "
                 "nuv-hubsim's --log (with direction, round trip and decoded fields)")
      ->type_name("FILE");
  app.add_flag("--trace", options.trace,
               "Print every packet sent and received (on standard error, with the other "
               "diagnostics)");

  Action action;
  addPortsCommand(app, options, action);
  addDiscoverCommand(app, options, action);
  addSendCommand(app, options, action);
  addMotorCommand(app, options, action);
  addServoCommand(app, options, action);
  addDioCommand(app, options, action);
  addAdcCommand(app, options, action);
  addVersionCommand(app, options, action);
  addAddressCommand(app, options, action);
  addEstopCommand(app, options, action);
  addI2CCommand(app, options, action);
  addImuCommand(app, options, action);
  addSelfTestCommand(app, options, action);
  addSettingsCommand(app, options, action);
  addFlashCommand(app, options, action);
  addHistoryCommand(app, options, action);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version as ParseErrors too: exit() prints their text and returns
    // 0. For a real mistake it prints the error and returns one of CLI11's own codes, which are
    // all folded into kUsage.
    const int status = app.exit(error);
    return status == 0 ? 0 : nuv::tools::kUsage;
  }
  try {
    // A Failure brings its own exit status, while a LinkError has its status worked out by
    // exitStatusOf(). Both print one line to standard error, apart from the output.
    return action();
  } catch (const Failure& failure) {
    std::cerr << "nuvctl: " << failure.what() << std::endl;
    return failure.exitCode();
  } catch (const nuv::LinkError& error) {
    std::cerr << "nuvctl: " << error.what() << std::endl;
    return nuv::tools::exitStatusOf(error);
  }
}
