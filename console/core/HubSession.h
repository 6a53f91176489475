#pragma once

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

  // The hub of module number m, or nullptr when there is no such hub (any more).
  [[nodiscard]] Module* module(int m) const {
    return m >= 0 && m < static_cast<int>(NUVModules.size()) ? NUVModules[m].get() : nullptr;
  }
};

}  // namespace nuv::console
