#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/NUVcomm.h"
#include "sim/HubConfig.h"
#include "sim/SimulatedChain.h"

namespace nuv::test {

// One simulated hub at kHub with the given chips, reached over a real pseudo-terminal.
class SensorBench : public testing::Test {
 public:
  static constexpr std::uint8_t kHub = 2;

 protected:
  explicit SensorBench(std::vector<sim::HubConfig::Chip> chips);

  // The I2C transactions for `slaveAddress` on `bus` since the last clearWireLog().
  [[nodiscard]] std::vector<std::string> transcript(std::uint8_t bus,
                                                    std::uint8_t slaveAddress) const;
  // Writes one transaction to the chip at `slaveAddress` on `bus`, bypassing the hub's
  // wire: the first byte selects the register, the others are stored from there on.
  void pokeChip(std::uint8_t bus, std::uint8_t slaveAddress,
                std::initializer_list<std::uint8_t> bytes);

  sim::SimulatedChain chain;
  NUVcomm comm;
};

}  // namespace nuv::test
