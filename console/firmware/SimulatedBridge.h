#pragma once

#include <memory>

#include "console/ftdi/FtdiAccess.h"

namespace nuv::sim {
class SimulatedChain;
}

namespace nuv::console {

class Application;

// The simulated chain's FT230X, listed with the serial number of the simulated hub port:
// its CBUS sequence puts the chain's USB-attached hub into its boot loader.
std::shared_ptr<FtdiAccess> simulatedBridge(sim::SimulatedChain& chain);

// For --simulate: gives the window a fresh Firmware tab that flashes through
// simulatedBridge(chain) instead of libftdi.
void useSimulatedBridge(Application& app, sim::SimulatedChain& chain);

}  // namespace nuv::console
