#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/firmware/BootLoaderEntry.h"
#include "link/NUVcomm.h"
#include "link/ftdi/FtdiAccess.h"

namespace nuv::ctl {

// The exit statuses of `nuvctl flash` beyond the shared ones (tools/ExitStatus.h).
enum FlashExitStatus : int {
  kNoBootLoaderEntry = 4,  // no FT230X, or the FTDI access failed: the flasher was not run
};

struct FlashRequest {
  std::string firmwarePath;
  // Where the hub's settings are saved before the flash and taken from after it; nothing:
  // only the hub's address is kept.
  std::optional<std::string> settingsFile;
};

// Runs the flasher with its arguments (after the program's name); its exit status, or -1
// when it could not be started or did not exit normally.
using FlasherRun = std::function<int(const std::vector<std::string>& arguments)>;

// The flash sequence of the console's Flash, from a shell: every hub that answers stopped
// (E-STOP), the hub on USB kept (its address; its settings into request.settingsFile), the
// port closed, the boot loader entered through `bridge`'s CBUS pins, the flasher run, and
// the hub's address and settings written back and read back once the new image answers.
// Progress and results go to `out`. `comm` has its port set (or finds the hub port) and is
// closed. Returns the exit status: 0 when the hub runs the new image at its address with
// every kept setting read back; throws Failure for what stops the sequence early (a file
// or port refused before anything is sent, a port that does not open).
int flashFirmware(const FlashRequest& request, NUVcomm& comm, FtdiAccess& bridge,
                  const Pause& pause, const FlasherRun& runFlasher, std::ostream& out);

}  // namespace nuv::ctl
