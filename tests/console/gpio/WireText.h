#pragma once

#include <string>
#include <vector>

#include "sim/WireLog.h"

namespace nuv::console::test {

// A received packet in words, its payload fields in wire order:
// "SetDIODirection to 3: dioPin 3, directionOutput 1"; without fields "KeepAlive to 3".
// A packet that cannot be decoded reads as its log name.
std::string describe(const sim::WireRecord& record);
std::vector<std::string> describe(const std::vector<sim::WireRecord>& records);

}  // namespace nuv::console::test
