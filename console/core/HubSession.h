#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device/NUVModule.h"
#include "link/NUVcomm.h"

namespace nuv::console {

// The exchange object and the discovered hubs. Touched only on the hub I/O thread
// (except for NUVcomm::cancelExchanges); the window refers to hubs by module number.
struct HubSession {
  explicit HubSession(std::unique_ptr<NUVcomm> comm) : commMod(std::move(comm)) {}

  std::unique_ptr<NUVcomm> commMod;
  std::vector<std::unique_ptr<Module>> NUVModules;

  // The listed hubs may have their motors and servos enabled: from CONNECT until a stop
  // was sent to them.
  bool modulesLive = false;
  // Hubs whose stop they did not confirm (listed or not): every later stop tries them again,
  // until they confirm or a CONNECT finds them again.
  std::vector<std::uint8_t> unconfirmedHubs;

  // The hub of module number m, or nullptr when there is no such hub (any more).
  [[nodiscard]] Module* module(int m) const {
    return m >= 0 && m < static_cast<int>(NUVModules.size()) ? NUVModules[m].get() : nullptr;
  }
};

}  // namespace nuv::console
