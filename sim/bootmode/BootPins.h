#pragma once

#include <cstdint>

namespace nuv::sim {

// How a hub is wired to the CBUS pins of its USB bridge: CBUS0 drives the hub's reset line
// (low holds the hub in reset), CBUS1 its boot-select line, which the hub reads when it
// comes out of reset (low: start the boot loader, high: start the firmware). A pin that is
// not an output floats high.
class BootPins {
 public:
  // The pins change: bit n of `outputs` makes CBUSn an output, bit n of `levels` is its
  // level. True when this releases the reset with boot-select low: the hub starts its
  // boot loader.
  bool drive(std::uint8_t outputs, std::uint8_t levels);

 private:
  bool resetHeld_ = false;
};

}  // namespace nuv::sim
