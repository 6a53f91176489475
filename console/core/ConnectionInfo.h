#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nuv::console {

// What CONNECT learned of the hubs; the window refers to hubs by module number.
struct ConnectionInfo {
  std::vector<std::uint8_t> addresses;  // index: module number (discovery order)
  std::string firmwareVersion;          // version text of hub 0, zero characters kept

  [[nodiscard]] int moduleCount() const { return static_cast<int>(addresses.size()); }
};

}  // namespace nuv::console
