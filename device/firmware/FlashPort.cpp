#include "device/firmware/FlashPort.h"

#include "link/NetworkPortName.h"
#include "link/SerialError.h"

namespace nuv {
namespace {

std::optional<std::string> awaitPortOf(NUVcomm& comm, const std::string& serialNumber,
                                       const Pause& pause) {
  for (auto waited = std::chrono::milliseconds{0};; waited += kPortPollPause) {
    for (const auto& port : comm.listPorts()) {
      if (port.getSN() == serialNumber) return port.getName();
    }
    if (waited >= kPortReturnTimeout) return std::nullopt;
    pause(kPortPollPause);
  }
}

}  // namespace

std::optional<std::string> flashPortRefusal(const std::string& port) {
  if (!isNetworkPortName(port)) return std::nullopt;
  return "Flashing needs the hub's own USB port: its boot loader is entered through the CBUS "
         "pins of the USB bridge beside the hub, which a network port cannot reach. Nothing was "
         "stopped or sent. Flash the hub on the computer it is plugged into.";
}

std::optional<FlashPort> enterBootLoaderMode(FtdiAccess& bridge, NUVcomm& comm, const Pause& pause,
                                             std::ostream& out) {
  std::optional<std::string> serialNumber;
  try {
    serialNumber = findFt230x(bridge, out);
    if (!serialNumber) return std::nullopt;
    enterBootLoader(bridge, *serialNumber, pause, out);
  } catch (const FtdiError& error) {
    out << "FTDI access failed: " << error.what() << std::endl;
    return std::nullopt;
  }
  // A port given on the command line is the hub's by the user's word.
  if (comm.fixedPort()) return FlashPort{*comm.fixedPort()};
  try {
    // The bridge is back with the kernel after the CBUS sequence, but its serial device
    // may take a moment to return, and under another name: found again by the bridge's
    // serial number.
    if (auto path = awaitPortOf(comm, *serialNumber, pause)) return FlashPort{*path};
    out << "The serial port of the FT230X " << *serialNumber << " did not come back" << std::endl;
    // The port last opened; without one, the first hub port listed.
    if (!comm.portName().empty()) return FlashPort{comm.portName()};
    const auto hubPorts = comm.listPorts();
    if (!hubPorts.empty()) return FlashPort{hubPorts.front().getName()};
  } catch (const SerialError& error) {
    out << "Cannot list the serial ports: " << error.what() << std::endl;
  }
  return FlashPort{{}, true};
}

std::vector<std::string> flasherArguments(const std::string& firmwarePath,
                                          const std::string& port) {
  return {firmwarePath, "-c", port, "-b", "230400", "-s", "252"};
}

}  // namespace nuv
