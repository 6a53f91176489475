/*
 * Replaces only the FTDI bridge of the standard tools with a simulated one; the file dialog, the
 * flasher search and the pauses stay real.
 */
#include "console/firmware/SimulatedBridge.h"

#include "console/app/Application.h"
#include "console/app/SimulatedHubs.h"
#include "console/firmware/FirmwareTab.h"
#include "console/ftdi/SimulatedFt230x.h"
#include "sim/SimulatedChain.h"

namespace nuv::console {
std::shared_ptr<FtdiAccess> simulatedBridge(sim::SimulatedChain& chain) {
  // The callback holds the chain by reference, so the chain must outlive the bridge.
  return std::make_shared<SimulatedFt230x>(kSimulatedSerialNumber,
                                           [&chain] { chain.enterBootLoader(); });
}

void useSimulatedBridge(Application& app, sim::SimulatedChain& chain) {
  FlashTools tools = FlashTools::standard();
  tools.bridge = simulatedBridge(chain);
  app.setTabContent(Application::kFirmwareTab,
                    std::make_unique<FirmwareTab>(app, std::move(tools)));
}

}  // namespace nuv::console
