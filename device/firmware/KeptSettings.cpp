#include "device/firmware/KeptSettings.h"

#include <algorithm>
#include <memory>

#include "protocol/NUVmessages.h"

namespace nuv {
namespace {

constexpr std::uint8_t kUsbParent = 1;  // the Discovery answer's parent field
constexpr std::chrono::milliseconds kRetryPause{200};

// The flashed hub among those that answered Discovery: at its kept address, else the one on
// USB (it may have come back at another address); none while neither answers.
Module* flashedHub(const std::vector<std::unique_ptr<Module>>& hubs, std::uint8_t address) {
  for (const auto& hub : hubs) {
    if (hub->getAddress() == address) return hub.get();
  }
  return usbAttachedHub(hubs);
}

std::string hubText(std::uint8_t address) { return "hub " + std::to_string(address); }

}  // namespace

Module* usbAttachedHub(const std::vector<std::unique_ptr<Module>>& hubs) {
  const auto usb = std::find_if(hubs.begin(), hubs.end(), [](const auto& hub) {
    return hub->getParentStatus() == kUsbParent;
  });
  return usb != hubs.end() ? usb->get() : nullptr;
}

KeptHub keepHub(NUVcomm& comm, std::uint8_t address, bool withSettings) {
  KeptHub kept;
  kept.address = address;
  if (!withSettings) return kept;
  const auto readings = readSettings(comm, address);
  kept.settings = knownValues(readings);
  for (const auto& reading : readings) {
    if (!reading.wire) kept.unread.push_back(reading.key->key + ": " + reading.problem);
  }
  return kept;
}

RestoredHub restoreHub(NUVcomm& comm, const KeptHub& kept, const Pause& pause,
                       std::chrono::milliseconds startTime) {
  RestoredHub restored;
  comm.openActivePort();
  if (!comm.isOpen()) {
    const auto& why = comm.lastOpenFailure();
    restored.problem = "the hub port cannot be opened" +
                       (why && !why->reason.empty() ? ": " + why->reason : std::string());
    return restored;
  }
  const std::unique_ptr<NUVcomm, void (*)(NUVcomm*)> closer(
      &comm, [](NUVcomm* opened) { opened->closeActivePort(); });
  const auto deadline = std::chrono::steady_clock::now() + startTime;
  std::vector<std::unique_ptr<Module>> hubs;
  Module* hub = nullptr;
  while ((hub = flashedHub(hubs = discovery(comm), kept.address)) == nullptr) {
    if (comm.lastOutcome().kind == ExchangeResult::Kind::Cancelled) {
      restored.problem = "an emergency stop cut the check short";
      return restored;
    }
    if (!comm.isOpen() || std::chrono::steady_clock::now() >= deadline) return restored;
    pause(kRetryPause);
  }
  restored.answeredAt = hub->getAddress();
  if (hub->getAddress() != kept.address) {
    // The hub must answer at its kept address too, not only acknowledge the change.
    restored.addressRestored = hub->setAddress(kept.address) && hub->sendKA().packet() != nullptr;
    if (!restored.addressRestored) return restored;
  } else {
    restored.addressRestored = true;
  }
  if (kept.settings) restored.settings = applySettings(comm, kept.address, *kept.settings);
  return restored;
}

bool restoredEverything(const KeptHub& kept, const RestoredHub& restored) {
  if (!restored.answeredAt || !restored.addressRestored) return false;
  return !kept.settings || allTaken(restored.settings);
}

std::vector<std::string> restoreReport(const KeptHub& kept, const RestoredHub& restored) {
  const std::string name = hubText(kept.address);
  if (!restored.problem.empty()) {
    return {"NOT CHECKED: " + restored.problem + "; whether " + name +
            " runs the new image, and its address and settings, are unknown."};
  }
  if (!restored.answeredAt) {
    return {"NOT RESTORED: no hub answered after the flash; " + name +
            "'s address and settings are unknown. Power-cycle the hub and connect again."};
  }
  std::vector<std::string> lines;
  if (*restored.answeredAt == kept.address) {
    lines.push_back(name + " answers at its address again.");
  } else if (restored.addressRestored) {
    lines.push_back("The flashed hub came back at address " + std::to_string(*restored.answeredAt) +
                    " and took its address " + std::to_string(kept.address) + " again.");
  } else {
    lines.push_back("NOT RESTORED: the flashed hub answers at address " +
                    std::to_string(*restored.answeredAt) + " and did not take its address " +
                    std::to_string(kept.address) + " again; its settings were not written.");
    return lines;
  }
  if (!kept.settings) return lines;
  std::size_t taken = 0;
  for (const auto& outcome : restored.settings) {
    if (outcome.status == SettingOutcome::Status::kTaken) {
      ++taken;
      continue;
    }
    lines.push_back("NOT RESTORED: " + name + " " + outcome.key->key + " = " +
                    settingText(*outcome.key->value, outcome.wanted) + ": " +
                    statusText(outcome.status) + " (" + outcome.problem + ")");
  }
  lines.push_back("Settings of " + name + ": " + std::to_string(taken) + " of " +
                  std::to_string(restored.settings.size()) + " restored and read back.");
  return lines;
}

}  // namespace nuv
