#include "tools/rododo/SettingsRestore.h"

#include <chrono>
#include <thread>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"

namespace nuv::rododo {
namespace {

// How long the restarted hub may take before it answers hub packets.
constexpr auto kStartTime = std::chrono::seconds(10);

}  // namespace

bool restoreSettings(const std::string& device, std::uint8_t address, const SettingWires& profile,
                     std::ostream& out) {
  NUVcomm comm;
  comm.setDiagnostics([](const std::string&) {});
  comm.setFixedPort(device);
  comm.openActivePort();
  if (!comm.isOpen()) {
    out << "rododo: error: cannot open " << device << " to restore the settings" << std::endl;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartTime;
  while (comm.keepAlive(address).as<ACK>() == nullptr) {
    if (!comm.isOpen() || std::chrono::steady_clock::now() > deadline) {
      out << "rododo: error: hub " << int{address}
          << " did not answer after the new image started: its settings are not restored"
          << std::endl;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const auto outcomes = applySettings(comm, address, profile);
  std::size_t taken = 0;
  for (const auto& outcome : outcomes) {
    if (outcome.status == SettingOutcome::Status::kTaken) {
      ++taken;
      continue;
    }
    out << "rododo: error: hub " << int{address} << " " << outcome.key->key << " = "
        << settingText(*outcome.key->value, outcome.wanted) << ": " << statusText(outcome.status)
        << " (" << outcome.problem << ")" << std::endl;
  }
  out << "Settings of hub " << int{address} << ": " << taken << " of " << outcomes.size()
      << " restored and read back" << std::endl;
  return taken == outcomes.size();
}

}  // namespace nuv::rododo
