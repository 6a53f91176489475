#pragma once

// What a firmware update keeps of the hub it flashes: its bus address always, and on request
// every setting of protocol/settings.def. Read before the flash (keepHub), written again and
// read back once the new image answers (restoreHub). The console's Flash and `nuvctl flash`
// share these steps.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/HubSettings.h"
#include "device/NUVModule.h"
#include "device/firmware/BootLoaderEntry.h"
#include "link/NUVcomm.h"

namespace nuv {

struct KeptHub {
  std::uint8_t address = 0;
  // Every value read, when the settings are kept.
  std::optional<SettingWires> settings;
  // The keys whose values could not be read, each with why; the flash should not go on.
  std::vector<std::string> unread;
};

// The hub the flash reaches through the USB bridge: the first whose Discovery answer says it
// hangs on USB (parent 1); nullptr when none does. No other hub stands in for it: the flash
// programs the hub on USB whichever hubs answer, and keeping another's address and settings
// for it would give it them.
Module* usbAttachedHub(const std::vector<std::unique_ptr<Module>>& hubs);

// Keeps the hub at `address`, reading every setting when `withSettings`. The port must be open.
KeptHub keepHub(NUVcomm& comm, std::uint8_t address, bool withSettings);

// How long the new image may take before it answers hub packets.
inline constexpr std::chrono::seconds kFlashedHubStartTime{10};

// What the hub took back after the flash.
struct RestoredHub {
  // The address the hub answered at after the flash; nothing: no hub answered.
  std::optional<std::uint8_t> answeredAt;
  // Answered elsewhere: whether it took its kept address back and answers there.
  bool addressRestored = false;
  // One outcome per kept value, read back (SettingOutcome).
  std::vector<SettingOutcome> settings;
  // Why nothing could be checked (the port did not open), else empty.
  std::string problem;
};

// After the flasher: opens the port and waits (Discovery rounds, up to `startTime`) for the
// flashed hub to answer; moves it back to its kept address when it answers at another one;
// writes the kept settings and reads each back; closes the port.
RestoredHub restoreHub(NUVcomm& comm, const KeptHub& kept, const Pause& pause,
                       std::chrono::milliseconds startTime = kFlashedHubStartTime);

// Whether the hub answers at its kept address with every kept setting read back as written.
bool restoredEverything(const KeptHub& kept, const RestoredHub& restored);
// The lines that tell the user how the restore went: one for the address, one per setting the
// hub did not take (what is unknown said as such), one summing the settings up.
std::vector<std::string> restoreReport(const KeptHub& kept, const RestoredHub& restored);

}  // namespace nuv
