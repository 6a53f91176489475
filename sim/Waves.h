#pragma once

#include <cmath>
#include <numbers>

namespace nuv::sim {

// A slow sine between -1 and 1, so that simulated readings move: `now` and the period in
// seconds, the phase in radians.
inline double wave(double now, double periodSeconds, double phase = 0) {
  return std::sin(2 * std::numbers::pi * now / periodSeconds + phase);
}

}  // namespace nuv::sim
