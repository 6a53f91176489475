#pragma once

#include <string>

#include "link/NUVComPorts.h"

namespace nuv::py {

// The ports of the nuvhub.Simulators running in this process, listed as hubs' bridges (as the
// console lists its simulated chain): nuvhub.ports() shows them and Bus() without a port finds
// them, first. Thread-safe.

// The USB serial number a Simulator's port is listed with.
inline constexpr const char* kSimulatorSerialNumber = "DNUVHUBSIM";

void listSimulatorPort(const std::string& path);
void unlistSimulatorPort(const std::string& path);
// The USB serial ports of this computer after the Simulators' ports.
NUVComPorts::PortSource portsWithSimulators();

}  // namespace nuv::py
