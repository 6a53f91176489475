// SimulatedChain's boot-loader mode: the USB-attached hub runs its boot loader on the line.

#include <algorithm>

#include "sim/SimulatedChain.h"

namespace nuv::sim {
namespace {

constexpr std::uint8_t kUsbAttached = 1;  // the Discovery answer's parent field

SimulatedHub& usbAttachedHub(std::vector<SimulatedHub>& hubs) {
  const auto it = std::find_if(hubs.begin(), hubs.end(), [](const SimulatedHub& hub) {
    return hub.state().module.parent == kUsbAttached;
  });
  return it != hubs.end() ? *it : hubs.front();
}

}  // namespace

void SimulatedChain::enterBootLoader(boot::TargetFault fault) {
  const std::lock_guard lock(mutex_);
  bootLoader_.emplace(boot::FlashLayout{}, fault);
}

bool SimulatedChain::inBootLoader() const {
  const std::lock_guard lock(mutex_);
  return bootLoader_.has_value();
}

bool SimulatedChain::serveBootLoader(std::span<const std::uint8_t> bytes) {
  const std::lock_guard lock(mutex_);
  if (!bootLoader_) return false;
  const auto answer = bootLoader_->onBytes(bytes);
  output_.insert(output_.end(), answer.begin(), answer.end());
  if (const auto version = bootLoader_->startedVersion()) {
    SimulatedHub& hub = usbAttachedHub(hubs_);
    hub.state().module.version = *version;
    hub.restart();
    bootLoader_.reset();
    reader_.reset();  // whatever hub bytes came before the boot loader ran
  }
  return true;
}

}  // namespace nuv::sim
