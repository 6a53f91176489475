/*
 * Builds the texts the console shows from the results of keep-alive rounds, stops and CONNECT
 * attempts. The functions keep no state: each text depends on the arguments alone. Notes about
 * hubs name them through `hubName`, which turns an address into a module number by its place in
 * the list passed along. Lists grow from an empty string, and whether it is still empty decides
 * between the lead-in and a separator.
 */
#include "console/core/StatusTexts.h"

#include <algorithm>

#include "device/ModuleStatus.h"

namespace nuv::console {
namespace {

std::string moduleName(std::size_t module, std::uint8_t address) {
  return "module " + std::to_string(module) + " (address " + std::to_string(address) + ")";
}

// "module 0 (address 2), module 1 (address 3)" for the hubs `pick` selects.
template <class Pick>
std::string hubList(const std::vector<HubStop>& stops, const std::vector<std::uint8_t>& modules,
                    Pick pick) {
  std::string list;
  for (const auto& stop : stops) {
    if (pick(stop)) list += (list.empty() ? "" : ", ") + hubName(stop.address, modules);
  }
  return list;
}

}  // namespace

std::string connectionStatus(const std::vector<bool>& answering,
                             const std::vector<std::uint8_t>& addresses) {
  std::string silent;
  // Entry m of both lists means the same module. The loop ends with the shorter list, so lists of
  // unequal length are not read past their end.
  for (std::size_t m = 0; m < answering.size() && m < addresses.size(); ++m) {
    if (answering[m]) continue;
    // With neither of addresses 2 and 3 answering: "No answer from module 0 (address 2), module 1
    // (address 3)".
    silent += (silent.empty() ? "No answer from " : ", ") + moduleName(m, addresses[m]);
  }
  return silent.empty() ? kConnected : silent;
}

std::string hubName(std::uint8_t address, const std::vector<std::uint8_t>& modules) {
  const auto listed = std::find(modules.begin(), modules.end(), address);
  // The module number is the position found, so `modules` must be in module order.
  if (listed == modules.end()) {
    return "the hub at address " + std::to_string(address) + " (no longer listed)";
  }
  return moduleName(static_cast<std::size_t>(listed - modules.begin()), address);
}

std::string stoppingNote(const std::vector<HubStop>& soFar,
                         const std::vector<std::uint8_t>& modules) {
  if (soFar.empty()) return "E-STOP: disabling every motor and servo...";
  // With address 2 stopped and address 3 not, of modules {2, 3}, the note names "module 1 (address
  // 3)" as pending.
  const auto pending = hubList(soFar, modules, [](const HubStop& stop) { return !stop.stopped; });
  if (pending.empty()) return "E-STOP: every hub confirmed; closing the port...";
  return "E-STOP: not confirmed yet by " + pending + "; retrying...";
}

std::string stopNote(const std::vector<HubStop>& stops, const std::vector<std::uint8_t>& modules) {
  std::string note;
  for (const auto& stop : stops) {
    if (stop.stopped) continue;
    note += (note.empty() ? "NOT CONFIRMED STOPPED, may still be live: " : "; ") +
            hubName(stop.address, modules) + ": " + stop.reason;
  }
  return note;
}

// Expects at least one address: unlike `stopNote`, it has no empty text for nothing to report.
std::string keepAliveTimedOutNote(const std::vector<std::uint8_t>& addresses,
                                  const std::vector<std::uint8_t>& modules) {
  std::string hubs;
  for (const auto address : addresses) {
    hubs += (hubs.empty() ? "" : ", ") + hubName(address, modules);
  }
  return "KEEP-ALIVE GUARD FIRED on " + hubs + ": " + kKeepAliveTimedOutText;
}

std::string connectFailureText(const ConnectOutcome& outcome) {
  switch (outcome.kind) {
    case ConnectOutcome::Kind::NoHubPort:
      return "No hub port found: no USB serial port has a hub's serial number.\n"
             "Check the USB cable, or start the console with --port PATH to use a given "
             "serial device.";
    case ConnectOutcome::Kind::CannotOpen:
      return "The hub port cannot be opened.\n" + outcome.reason;
    case ConnectOutcome::Kind::NoHubAnswered:
      return "No hub answered. Check the cable and the hub's power, then press CONNECT "
             "again.";
    case ConnectOutcome::Kind::InBootLoader:
      return kInBootLoaderText;
    // Neither outcome is a failure to explain, so the text stays empty.
    case ConnectOutcome::Kind::Found:
    case ConnectOutcome::Kind::Cancelled:
      break;
  }
  return {};
}

}  // namespace nuv::console
