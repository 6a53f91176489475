#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "device/HubSettings.h"

namespace nuv::rododo {

// After the new image runs: waits for the hub to answer on `device` (hub packets at the
// hub's own speed), puts it back at `address` if it came up at another, writes `profile` to
// it and reads every value back, printing how that went (restoreReport()). True when it
// answers at `address` and took every value.
bool restoreSettings(const std::string& device, std::uint8_t address, const SettingWires& profile,
                     std::ostream& out);

}  // namespace nuv::rododo
