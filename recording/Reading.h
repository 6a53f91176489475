#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace nuv {

// One value read from a hub: what the console's refresh shows and plots, what a recording
// keeps, what `nuvctl ... --csv` prints.
struct Reading {
  std::chrono::system_clock::time_point time;
  std::uint8_t hub = 0;  // the hub's address
  std::string channel;   // "motor 2", "analog 0", "bus 1", "imu", "pin 5", "hub"
  std::string quantity;  // "current", "encoder", "distance", "heading", "keep-alive"
  double value = 0;
  std::string unit;  // "mA", "count", "mm", "V", "deg", "m/s^2"; empty when it has none
};

}  // namespace nuv
