/*
 * Sets up the simulated hub chain and puts it where the console looks for real hardware: its pty
 * heads the list of serial ports, and its bridge replaces the standard one in a new Firmware tab.
 */
#include "console/app/SimulatedHubs.h"

#include "console/app/Application.h"
#include "console/firmware/FirmwareTab.h"
#include "console/firmware/SimulatedBridge.h"

namespace nuv::console {

std::vector<sim::HubConfig> simulatedHubs(int count) {
  std::vector<sim::HubConfig> hubs(static_cast<std::size_t>(count));
  for (std::size_t m = 0; m < hubs.size(); ++m) {
    // Three hubs get addresses 2, 3 and 4, with parents 1, 0 and 0.
    hubs[m].address = static_cast<std::uint8_t>(2 + m);
    hubs[m].parent = m == 0 ? 1 : 0;
  }
  if (!hubs.empty()) {
    hubs[0].chips = {{1, sim::ChipKind::Lumo}, {2, sim::ChipKind::Zent}, {3, sim::ChipKind::Kiro}};
  }
  return hubs;
}

std::unique_ptr<sim::SimulatedChain> startSimulatedHubs() {
  return std::make_unique<sim::SimulatedChain>(simulatedHubs(2));
}

NUVComPorts::PortSource portsWithSimulatedHubs(const sim::SimulatedChain& chain) {
  // The path is copied, so the source keeps no reference to the chain; the real ports are read
  // afresh at each call.
  return [path = chain.ptyPath()] {
    auto ports = getPorts();
    ports.insert(ports.begin(), comPort{kSimulatedSerialNumber, path});
    return ports;
  };
}

void useSimulatedBridge(Application& app, sim::SimulatedChain& chain) {
  FlashTools tools = FlashTools::standard();
  tools.bridge = simulatedBridge(chain);
  app.setTabContent(Application::kFirmwareTab,
                    std::make_unique<FirmwareTab>(app, std::move(tools)));
}

}  // namespace nuv::console
