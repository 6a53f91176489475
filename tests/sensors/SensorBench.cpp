/*
 * Puts the given chips on one simulated hub and opens the link to it through the chain's pty; what
 * the link then sends is read back from the chain's wire log.
 */
#include "tests/sensors/SensorBench.h"

#include "sim/SimulatedHub.h"
#include "tests/support/I2CWire.h"

namespace nuv::test {
namespace {

std::vector<sim::HubConfig> hubWith(std::vector<sim::HubConfig::Chip> chips) {
  sim::HubConfig hub;
  hub.address = SensorBench::kHub;
  hub.chips = std::move(chips);
  return {hub};
}

}  // namespace

SensorBench::SensorBench(std::vector<sim::HubConfig::Chip> chips)
    : chain(hubWith(std::move(chips))) {
  comm.setFixedPort(chain.ptyPath());
  comm.openActivePort();
}

std::vector<std::string> SensorBench::transcript(std::uint8_t bus,
                                                 std::uint8_t slaveAddress) const {
  return i2cTranscript(chain.wireLog(), bus, slaveAddress);
}

// Writes to the chip directly, at the hub's current time, without sending a packet. A chip must
// exist at that address.
void SensorBench::pokeChip(std::uint8_t bus, std::uint8_t slaveAddress,
                           std::initializer_list<std::uint8_t> bytes) {
  chain.withHub(kHub, [&](sim::SimulatedHub& hub) {
    const std::vector<std::uint8_t> transaction(bytes);
    hub.state().i2c.at(bus).chip(slaveAddress)->write(transaction, hub.state().time);
  });
}

}  // namespace nuv::test
