/*
 * Carries out a firmware flash as one fixed sequence: check the port and image, stop the hubs,
 * keep what must survive, enter the boot loader, run the flasher, then restore and report. What
 * stopAndKeep returns steers the end: with a kept hub the result is verified, without one there is
 * nothing to compare with. The checks made before the boot loader is entered throw Failure, while
 * the later steps print a line and return a status. The hub port has to be closed before the boot
 * loader is entered, which stopAndKeep sees to.
 */
#include "tools/nuvctl/FirmwareFlash.h"

#include <memory>

#include "device/EmergencyStop.h"
#include "device/NUVModule.h"
#include "device/SettingsProfile.h"
#include "device/firmware/BootLoaderProbe.h"
#include "device/firmware/FirmwareCheck.h"
#include "device/firmware/FlashPort.h"
#include "device/firmware/KeptSettings.h"
#include "link/ComPortName.h"
#include "link/NetworkPortName.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Session.h"

namespace nuv::ctl {
namespace {

// Stops every hub that answers and keeps the one on USB; nothing when no hub answered (a
// hub left in its boot loader is said so) or none answered as the one on USB. The port is
// closed afterwards.
std::optional<KeptHub> stopAndKeep(const FlashRequest& request, NUVcomm& comm, std::ostream& out) {
  // Owns no memory: its deleter only closes the port, so each return and throw below leaves it
  // closed. Where no hub answered the port is closed by hand as well, so closeActivePort must
  // accept a second call.
  const std::unique_ptr<NUVcomm, void (*)(NUVcomm*)> closer(
      &comm, [](NUVcomm* opened) { opened->closeActivePort(); });
  auto hubs = discovery(comm);
  if (hubs.empty()) {
    // The probe below is given the port's name, not this connection, so the port is released
    // first.
    comm.closeActivePort();
    if (answersAsBootLoader(comm.portName())) {
      out << "The hub is in its boot loader already: flashing it" << std::endl;
    } else {
      out << "No hub answered Discovery: flashing without checking the hub afterwards" << std::endl;
    }
    // Holds even when the boot loader answered: going on would program the hub without the save
    // that was asked for.
    if (request.settingsFile) {
      throw Failure(tools::kFailed,
                    "no hub answered, so its settings cannot be saved; nothing was flashed "
                    "(leave out --keep-settings to flash without them)");
    }
    return std::nullopt;
  }
  std::vector<std::uint8_t> addresses;
  std::string answered;
  for (const auto& hub : hubs) {
    addresses.push_back(hub->getAddress());
    // Addresses 1 and 3 give "hub 1, 3".
    answered += (answered.empty() ? "hub " : ", ") + std::to_string(hub->getAddress());
  }
  // The flash programs the hub on USB: none of those that answered stands in for it.
  const Module* usb = usbAttachedHub(hubs);
  // Decided before the stop below, so this refusal leaves motors and servos as they were.
  if (usb == nullptr && request.settingsFile) {
    throw Failure(tools::kFailed, "no hub answered as the one on USB (" + answered +
                                      " answered, behind it), so the settings of the hub to be "
                                      "flashed cannot be saved; nothing was flashed (leave out "
                                      "--keep-settings to flash without them)");
  }
  // A stop that is not confirmed is reported with its reason but does not end the sequence.
  for (const auto& stop : stopEveryHub(comm, addresses)) {
    out << "hub " << int{stop.address}
        << (stop.stopped ? ": every motor and servo disabled"
                         : ": NOT CONFIRMED STOPPED (" + stop.reason + ")")
        << std::endl;
  }
  if (usb == nullptr) {
    out << "No hub answered as the one on USB (" << answered
        << " answered, behind it): flashing without checking the hub afterwards" << std::endl;
    return std::nullopt;
  }
  const std::uint8_t address = usb->getAddress();
  // The settings are read only when there is a file to save them to; otherwise the address alone
  // is kept.
  auto kept = keepHub(comm, address, request.settingsFile.has_value());
  // One unread setting is enough to give up, since the profile would be incomplete; each is listed
  // on its own line.
  if (!kept.unread.empty()) {
    std::string keys;
    for (const auto& unread : kept.unread) keys += "\n  " + unread;
    throw Failure(tools::kFailed, "the settings of hub " + std::to_string(address) +
                                      " could not all be read; nothing was flashed:" + keys);
  }
  if (kept.settings) {
    // Saved before programming, so the settings are on disk if the flash fails. A file that cannot
    // be written counts as a usage error, as its name came from the command line.
    try {
      saveProfile(*request.settingsFile, *kept.settings);
    } catch (const std::exception& error) {
      throw Failure(tools::kUsage, std::string(error.what()) + "; nothing was flashed");
    }
    out << "Settings of hub " << int{address} << " saved to " << *request.settingsFile << std::endl;
  }
  return kept;
}

}  // namespace

int flashFirmware(const FlashRequest& request, NUVcomm& comm, FtdiAccess& bridge,
                  const Pause& pause, const FlasherRun& runFlasher, std::ostream& out) {
  // Refused before anything is sent.
  if (const auto refusal = flashPortRefusal(comm.fixedPort().value_or(std::string()))) {
    throw Failure(tools::kUsage, *refusal);
  }
  // The image is checked before the port is opened, so a bad file costs the hub nothing.
  const auto file = isValidFirmware(request.firmwarePath);
  if (!file.valid) throw Failure(tools::kUsage, request.firmwarePath + ": " + file.reason);
  comm.openActivePort();
  if (!comm.isOpen()) {
    const auto& why = comm.lastOpenFailure();
    throw Failure(tools::kSerialFault,
                  "cannot open the hub port" +
                      (why && !why->reason.empty() ? ": " + why->reason : std::string()));
  }
  const auto kept = stopAndKeep(request, comm, out);

  // Two outcomes stop here: no value means the boot loader was not entered, and a value with an
  // empty device name leaves nothing to hand to the flasher.
  const auto port = enterBootLoaderMode(bridge, comm, pause, out);
  if (!port) {
    out << "The flasher was not run" << (kept ? "; the hub still runs its old image" : "")
        << std::endl;
    return kNoBootLoaderEntry;
  }
  if (port->device.empty()) {
    out << "No hub port to flash through: the flasher was not run" << std::endl;
    return tools::kSerialFault;
  }
  const auto arguments = flasherArguments(request.firmwarePath, flasherPortArgument(port->device));
  out << "Programming the hub on " << port->device << " with " << request.firmwarePath
      << "; do not remove power while programming" << std::endl;
  // A negative status means the flasher did not start or exit normally; 2 would print "exited with
  // status 2". No restore is tried after a failure.
  if (const int status = runFlasher(arguments); status != 0) {
    out << "Programming FAILED: rododo "
        << (status < 0 ? std::string("did not run to its end")
                       : "exited with status " + std::to_string(status))
        << ". The hub is still in its boot loader: check the cable and the file, then flash "
           "again"
        << (kept && kept->settings ? " (its settings are in " + *request.settingsFile + ")"
                                   : std::string())
        << std::endl;
    return tools::kFailed;
  }
  // Without a kept hub there is no address to look for, so the flasher's own success decides the
  // status.
  if (!kept) {
    out << "Programmed. No hub answered before the flash, so its address and settings are "
           "not checked"
        << std::endl;
    return tools::kOk;
  }
  // The report is printed in either case; the status is kOk only when everything kept was
  // restored.
  const auto restored = restoreHub(comm, *kept, pause);
  for (const auto& line : restoreReport(*kept, restored)) out << line << std::endl;
  return restoredEverything(*kept, restored) ? tools::kOk : tools::kFailed;
}

}  // namespace nuv::ctl
