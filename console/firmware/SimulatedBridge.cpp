/*
 * Ties the simulated FT230X to a simulated chain, which it holds by reference and which must
 * therefore outlive it.
 */
#include "console/firmware/SimulatedBridge.h"

#include "console/ftdi/SimulatedFt230x.h"
#include "sim/SimulatedChain.h"

namespace nuv::console {
std::shared_ptr<FtdiAccess> simulatedBridge(sim::SimulatedChain& chain) {
  return std::make_shared<SimulatedFt230x>(kSimulatedSerialNumber,
                                           [&chain] { chain.enterBootLoader(); });
}

}  // namespace nuv::console
