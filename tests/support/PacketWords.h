#pragma once

#include <string>
#include <vector>

#include "protocol/WireLine.h"

namespace nuv::test {

// How a field's value is written: as the wire decodes it (unsigned), or read as a two's
// complement number of the field's width (a power of -8000, not 57536).
enum class Numbers { Decoded, Signed };

// One payload field of a received packet: its name and its value in words.
struct FieldInWords {
  std::string name;
  std::string value;
};

// The payload fields of `record` (a packet of a simulated chain's wire log), in wire order;
// none for a packet that cannot be decoded.
std::vector<FieldInWords> fieldsInWords(const WireLine& record, Numbers numbers);

// A received packet in words, its payload fields in wire order as they decode:
// "SetDIODirection to 3: dioPin 3, directionOutput 1"; without fields "KeepAlive to 3".
// A packet that cannot be decoded reads as its log name.
std::string packetInWords(const WireLine& record);
std::vector<std::string> packetsInWords(const std::vector<WireLine>& records);

}  // namespace nuv::test
