#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/firmware/BootLoaderEntry.h"
#include "link/NUVcomm.h"
#include "link/ftdi/FtdiAccess.h"

namespace nuv {

// Why a hub cannot be flashed through `port` (a port name as given with --port or chosen as a
// remote hub), or nothing when it can: the boot loader is entered through the CBUS pins of the
// hub's own USB bridge, which a network port does not reach. Asked before anything is stopped
// or sent.
std::optional<std::string> flashPortRefusal(const std::string& port);

// Where the flasher reaches the hub once its boot loader runs.
struct FlashPort {
  std::string device;      // the serial device; empty when there is none
  bool noHubPort = false;  // never connected, and no hub port listed either
};

// How long the bridge's serial device may take to come back after the CBUS sequence.
inline constexpr std::chrono::milliseconds kPortReturnTimeout{5000};
inline constexpr std::chrono::milliseconds kPortPollPause{100};

// The boot-loader entry of a flash, once every hub is stopped and the port closed: finds the
// FT230X (findFt230x), drives its CBUS pins (enterBootLoader), then finds the hub's serial
// device again: the one given with --port; else the bridge's, by its serial number, waited for
// up to kPortReturnTimeout; else the port last opened, or the first hub port listed. Every step
// is printed to `out`. Nothing when the flash stops here (no FT230X, an FTDI failure: `out`
// says why).
std::optional<FlashPort> enterBootLoaderMode(FtdiAccess& bridge, NUVcomm& comm, const Pause& pause,
                                             std::ostream& out);

// What follows the flasher's name on its command line: the firmware path, "-c" and the port,
// "-b 230400", "-s 252". Each is one argument, whatever characters it holds.
std::vector<std::string> flasherArguments(const std::string& firmwarePath, const std::string& port);

}  // namespace nuv
