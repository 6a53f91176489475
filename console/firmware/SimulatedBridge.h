#pragma once

#include <memory>

#include "link/ftdi/FtdiAccess.h"

namespace nuv::sim {
class SimulatedChain;
}

namespace nuv::console {

// The serial number the simulated chain's port is listed with: a hub bridge's.
inline constexpr const char* kSimulatedSerialNumber = "DSIMULATED";

// The simulated chain's FT230X, listed with the serial number of the simulated hub port:
// its CBUS sequence puts the chain's USB-attached hub into its boot loader.
std::shared_ptr<FtdiAccess> simulatedBridge(sim::SimulatedChain& chain);

}  // namespace nuv::console
