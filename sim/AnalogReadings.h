#pragma once

#include <cstdint>

#include "sim/HubState.h"

namespace nuv::sim {

inline constexpr std::uint8_t kAdcChannelCount = 15;

// The reading of ADC channel `channel` (0 to 14) at time `now`, in the hub's units:
// millivolts for the four analog inputs (slow waves within 0-3.3 V) and the 5 V and
// battery monitors, milliamperes for the currents (the motors', the servos' by their
// pulse widths, the pins', the I2C buses' by their chips, the battery's as their sum
// plus the hub's own), degrees Celsius for the controller temperature. A channel listed
// in hub.fixedReadings reads its fixed value instead.
std::uint16_t adcReading(const HubState& hub, std::uint8_t channel, double now);

}  // namespace nuv::sim
