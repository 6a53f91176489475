#include "console/app/SimulatedHubs.h"

namespace nuv::console {
std::unique_ptr<sim::SimulatedChain> startSimulatedHubs() {
  sim::HubConfig first;
  first.address = 2;
  first.parent = 1;
  first.chips = {{1, sim::ChipKind::Lumo}, {2, sim::ChipKind::Zent}, {3, sim::ChipKind::Kiro}};
  sim::HubConfig second;
  second.address = 3;
  second.parent = 0;
  return std::make_unique<sim::SimulatedChain>(std::vector<sim::HubConfig>{first, second});
}

NUVComPorts::PortSource portsWithSimulatedHubs(const sim::SimulatedChain& chain) {
  return [path = chain.ptyPath()] {
    auto ports = getPorts();
    ports.insert(ports.begin(), comPort{kSimulatedSerialNumber, path});
    return ports;
  };
}

}  // namespace nuv::console
