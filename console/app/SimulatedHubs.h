#pragma once

#include <memory>

#include "link/NUVComPorts.h"
#include "sim/SimulatedChain.h"

namespace nuv::console {

// The serial number the simulated chain's port is listed with: a hub bridge's.
inline constexpr const char* kSimulatedSerialNumber = "DSIMULATED";

// The simulated chain the console uses with --simulate: two hubs, a distance sensor
// on bus 1, a Zent colour sensor on bus 2 and a Kiro colour sensor on bus 3 of the first.
std::unique_ptr<sim::SimulatedChain> startSimulatedHubs();

// The computer's serial ports plus the simulated chain's, listed as a hub port.
NUVComPorts::PortSource portsWithSimulatedHubs(const sim::SimulatedChain& chain);

}  // namespace nuv::console
