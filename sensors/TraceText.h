#pragma once

#include <cstdint>
#include <string>

namespace nuv {

// How the sensor drivers write numbers into their trace lines.

// Lowercase hexadecimal with "0x" and no leading zeros: 0 gives "0x0", 238 gives "0xee".
std::string hexText(std::uint64_t value);
// "True" or "False".
std::string boolText(bool value);
// Decimal with up to 12 significant digits and at least one digit after the point
// unless written with an exponent: 0.25 gives "0.25", 60 gives "60.0".
std::string realText(double value);

}  // namespace nuv
