#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/WideInt.h"

namespace nuv {

std::string toDecimal(Int128 value);
std::string toDecimal(UInt128 value);
// The unsigned number of any count of little-endian bytes, in decimal.
std::string bigDecimal(std::span<const std::uint8_t> littleEndian);
// Shortest text that reads back as the same double.
std::string formatReal(double value);
// Two uppercase hexadecimal digits per byte, in the given order, joined by separator.
std::string toHexText(std::span<const std::uint8_t> bytes, std::string_view separator);

}  // namespace nuv
