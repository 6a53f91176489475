#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/WireLine.h"

namespace nuv::test {

// One I2C command of a simulated chain's wire log (sim::WireLog), as the hub received it.
struct I2CCommand {
  std::string name;  // "I2CWriteSingleByte", "I2CReadMultipleBytes", ...
  int bus = 0;
  int slaveAddress = 0;
  std::vector<std::uint8_t> busBytes;  // the bytes a write puts on the bus; empty for reads
  int readCount = 0;                   // the bytes a read asks for; 0 for writes
  std::uint8_t destination = 0;        // the hub's address
};

// The I2C commands that name a slave (writes and reads), in order of arrival, to every hub;
// a record whose checksum failed is left out.
std::vector<I2CCommand> i2cCommands(const std::vector<WireLine>& records);
// The same, to the hub at `hubAddress` only.
std::vector<I2CCommand> i2cCommands(const std::vector<WireLine>& records, std::uint8_t hubAddress);

// The slave addresses those commands name on bus `bus`, each once, in order of first use.
std::vector<int> slavesInOrder(const std::vector<I2CCommand>& commands, int bus);

// The I2C transactions the hubs were asked to run for one slave on one bus, in order, as
// the bus sees them: "W 88 00" for a write transaction of those bytes (uppercase hex),
// "R 2" for a read transaction of two bytes. Status queries and other packets are left
// out.
std::vector<std::string> i2cTranscript(const std::vector<WireLine>& records, std::uint8_t bus,
                                       std::uint8_t slaveAddress);

}  // namespace nuv::test
