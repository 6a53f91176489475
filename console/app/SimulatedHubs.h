#pragma once

#include <memory>
#include <vector>

#include "link/NUVComPorts.h"
#include "sim/SimulatedChain.h"

namespace nuv::console {

class Application;

// `count` simulated hubs at addresses 2, 3, …: the first on USB with a distance sensor on
// bus 1, a Zent colour sensor on bus 2 and a Kiro colour sensor on bus 3; the others
// chained behind it.
std::vector<sim::HubConfig> simulatedHubs(int count);

// The simulated chain the console uses with --simulate: two hubs as above.
std::unique_ptr<sim::SimulatedChain> startSimulatedHubs();

// The computer's serial ports plus the simulated chain's, listed as a hub port.
NUVComPorts::PortSource portsWithSimulatedHubs(const sim::SimulatedChain& chain);

// For --simulate: gives the window a fresh Firmware tab that flashes through
// simulatedBridge(chain) instead of libftdi.
void useSimulatedBridge(Application& app, sim::SimulatedChain& chain);

}  // namespace nuv::console
