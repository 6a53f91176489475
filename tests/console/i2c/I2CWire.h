#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/WireLog.h"

namespace nuv::console::test {

// One I2C command of the wire log, as the hub received it.
struct I2CCommand {
  std::string name;  // "I2CWriteSingleByte", "I2CReadMultipleBytes", ...
  int bus = 0;
  int slaveAddress = 0;
  std::vector<std::uint8_t> busBytes;  // the bytes a write puts on the bus; empty for reads
};

// The I2C commands to the hub at `hubAddress` that name a slave, in order of arrival.
std::vector<I2CCommand> i2cCommands(const std::vector<sim::WireRecord>& records,
                                    std::uint8_t hubAddress);

// The slave addresses those commands name on bus `bus`, each once, in order of first use.
std::vector<int> slavesInOrder(const std::vector<I2CCommand>& commands, int bus);

}  // namespace nuv::console::test
