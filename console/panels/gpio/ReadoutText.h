#pragma once

#include <string>

namespace nuv::console {

// A reading in whole millivolts as volts in decimal, with as many decimals as the value
// needs, at least one and at most three: 1234 -> "1.234", 500 -> "0.5", 2000 -> "2.0".
std::string voltsText(unsigned millivolts);

}  // namespace nuv::console
