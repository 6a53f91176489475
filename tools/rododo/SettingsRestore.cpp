/*
 * Sets up hub communication on the given port, lets restoreHub() do the work with real sleeps as
 * its pauses, and turns its result into report lines and a yes or no.
 */
#include "tools/rododo/SettingsRestore.h"

#include <thread>

#include "device/firmware/KeptSettings.h"
#include "link/NUVcomm.h"

namespace nuv::rododo {

bool restoreSettings(const std::string& device, std::uint8_t address, const SettingWires& profile,
                     std::ostream& out) {
  NUVcomm comm;
  // An empty handler discards the link's diagnostics; the report tells the outcome.
  comm.setDiagnostics([](const std::string&) {});
  comm.setFixedPort(device);
  const KeptHub kept{address, profile, {}};
  const auto restored = restoreHub(
      comm, kept, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
  for (const auto& line : restoreReport(kept, restored)) out << line << std::endl;
  return restoredEverything(kept, restored);
}

}  // namespace nuv::rododo
