/*
 * Puts the flash subcommand on nuvctl's command line and ties the flash sequence to the real
 * machine: the FTDI bridge, a sleeping pause, the external flasher and standard output. Parsing
 * only fills a request and stores an action; the hub is not touched until that action runs.
 */
#include <iostream>
#include <memory>
#include <thread>

#include "link/ftdi/PlatformFtdi.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/FirmwareFlash.h"
#include "tools/nuvctl/FlasherProgram.h"

namespace nuv::ctl {

void addFlashCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  // Shared, because CLI11 writes into the request while parsing and the action reads it later,
  // both after this function has returned.
  auto request = std::make_shared<FlashRequest>();
  auto* command = app.add_subcommand(
      "flash",
      "Program a firmware image into the hub on USB, as the console's Flash does: every hub "
      "stopped, the hub's boot loader entered through its USB bridge's CBUS pins (libftdi), "
      "rododo run on the hub's port, then the hub checked at its address again");
  command->add_option("FILE", request->firmwarePath, "Firmware image (.bin, 1000 to 1048576 bytes)")
      ->required();
  command
      ->add_option("--keep-settings", request->settingsFile,
                   "Save every setting of the hub to FILE (a settings profile) before the flash "
                   "and write them back after it, each read back")
      ->type_name("FILE");
  command->footer(
      "The hub must be on this computer's USB: a network port (tcp://, rfc2217://) is refused "
      "before anything is sent.\n\n"
      "Exit status:\n"
      "  0  programmed; the hub answers at its address with every kept setting read back\n"
      "  1  rododo failed (the hub stays in its boot loader), or the hub did not come back at\n"
      "     its address or did not take a kept setting (each is named)\n"
      "  2  bad command line, firmware file or settings file, or a network port\n"
      "  3  the hub port cannot be opened\n"
      "  4  no FT230X found, or the FTDI access failed: the flasher was not run");
  // `options` and `action` are captured by reference, so both must outlive the parse, and
  // `options` the action's run too.
  command->callback([&, request] {
    action = [&options, request] {
      NUVcomm comm;
      if (options.port) comm.setFixedPort(*options.port);
      // Diagnostics go to standard error, apart from the progress on standard output.
      comm.setDiagnostics([](const std::string& line) { std::cerr << line << std::endl; });
      PlatformFtdi bridge;
      return flashFirmware(
          *request, comm, bridge,
          [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); },
          runFlasherProgram, std::cout);
    };
  });
}

}  // namespace nuv::ctl
