#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/WireLog.h"

namespace nuv::test {

// The I2C transactions the hub was asked to run for one slave on one bus, in order, as
// the bus sees them: "W 88 00" for a write transaction of those bytes (uppercase hex),
// "R 2" for a read transaction of two bytes. Status queries and other packets are left
// out.
std::vector<std::string> i2cTranscript(const std::vector<sim::WireRecord>& records,
                                       std::uint8_t bus, std::uint8_t slaveAddress);

}  // namespace nuv::test
