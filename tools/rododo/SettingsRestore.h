#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "device/HubSettings.h"

namespace nuv::rododo {

// After the new image runs: waits for the hub at `address` to answer on `device` (hub
// packets at the hub's own speed), writes `profile` to it and reads every value back,
// printing one line per value the hub did not take. True when it took every value; false
// (the reason printed) when the hub never answered or did not take one.
bool restoreSettings(const std::string& device, std::uint8_t address, const SettingWires& profile,
                     std::ostream& out);

}  // namespace nuv::rododo
