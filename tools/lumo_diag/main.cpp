// nuv-lumo-diag: checks the distance sensor on bus 0 of the first hub and prints ranges.

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>

#include "link/LinkError.h"
#include "link/NUVcomm.h"
#include "tools/lumo_diag/LumoDiag.h"
#include "version/Version.h"

// Runs in three stages: parse the command line, open the hub port, then run the diagnostic with
// the port closed again afterwards. A stage that fails ends the program with its own status.
int main(int argc, char** argv) {
  using namespace nuv::lumo_diag;
  CLI::App app{
      "nuv-lumo-diag: find the hubs, check the distance sensor on an I2C bus (bus 0 unless "
      "told otherwise) of the first hub and print " +
      std::to_string(kRangeCount) + " ranges in millimetres"};
  app.set_version_flag("--version", std::string("nuv-lumo-diag ") + nuv::kVersion);
  std::optional<std::string> port;
  unsigned bus = 0;
  // Only 0 to 3 get past parsing, so the later cast of `bus` to std::uint8_t loses nothing.
  app.add_option("--bus", bus, "I2C bus of the distance sensor")
      ->check(CLI::Range(0, 3))
      ->capture_default_str();
  app.add_option(
      "--port", port,
      "Serial device to use, or a hub served on the network: tcp://HOST:PORT, "
      "rfc2217://HOST:PORT, rfc2217+tls://HOST:PORT?ca=FILE (default: the first port whose USB "
      "serial number marks a hub)");
  app.footer(
      "Exit status: 0 ranges printed; 1 no hub answered, no distance sensor on the bus of "
      "the first hub, or the hub failed (the message on standard error tells which); 2 bad "
      "command line; 3 the serial port could not be opened or failed.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 throws for --help and --version too; exit() prints their text and returns 0. Its other
    // codes are folded into one usage status. The nuv::tools:: qualifier is needed, since the
    // using-directive above also brings in a kUsage, with the value 64.
    const int status = app.exit(error);
    return status == 0 ? 0 : nuv::tools::kUsage;
  }

  nuv::NUVcomm comm;
  if (port) comm.setFixedPort(*port);
  comm.openActivePort();
  if (!comm.isOpen()) {
    // Other failures were printed as they happened.
    if (const auto& failure = comm.lastOpenFailure(); failure && failure->inUse) {
      std::cerr << "nuv-lumo-diag: " << failure->reason << std::endl;
    }
    return nuv::tools::kSerialFault;
  }
  int status = nuv::tools::kFailed;
  try {
    status = runLumoDiag(comm, std::cout, static_cast<std::uint8_t>(bus));
  } catch (const nuv::LinkError& error) {
    std::cerr << "nuv-lumo-diag: the hub failed: " << error.what() << std::endl;
    // A LinkError is handled here rather than leaving main, so the port is closed below after a
    // failed session as well.
    status = nuv::tools::exitStatusOf(error);
  }
  comm.closeActivePort();
  return status;
}
